#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <type_traits>

namespace Pelk {

namespace detail {

template<typename T>
struct BlockingState
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
};

template<typename T, typename Awaitable>
QCoro::Task<> driveToEnd(BlockingState<T> &state, Awaitable awaitable)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(awaitable);
            state.value = true;
        } else {
            state.value = co_await std::move(awaitable);
        }
    } catch (...) {
        state.error = std::current_exception();
    }
    state.done = true;
    state.loop.quit();
}

} // namespace detail

// Runs a nested event loop until a task or future has finished and returns its value,
// rethrowing its exception. For tests and the benchmark tool only: application code awaits.
template<typename T>
T blockingWait(QCoro::Task<T> task)
{
    detail::BlockingState<T> state;
    detail::driveToEnd<T>(state, std::move(task));
    if (!state.done)
        state.loop.exec();
    if (state.error)
        std::rethrow_exception(state.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state.value);
}

template<typename T>
T blockingWait(QFuture<T> future)
{
    detail::BlockingState<T> state;
    detail::driveToEnd<T>(state, std::move(future));
    if (!state.done)
        state.loop.exec();
    if (state.error)
        std::rethrow_exception(state.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state.value);
}

} // namespace Pelk
