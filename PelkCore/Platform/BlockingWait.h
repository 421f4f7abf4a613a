#pragma once

#include "PoolAwaiter.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QScopeGuard>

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

// The nested loop both forms of blockingWait run.
template<typename T, typename Awaitable>
T waitUntilDone(Awaitable awaitable)
{
    BlockingState<T> state;
    driveToEnd<T>(state, std::move(awaitable));
    if (!state.done)
        state.loop.exec();
    if (state.error)
        std::rethrow_exception(state.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state.value);
}

} // namespace detail

// Runs a nested event loop until a task or future has finished and returns its value,
// rethrowing its exception. For tests and the benchmark tool only: application code awaits.
template<typename T>
T blockingWait(QCoro::Task<T> task)
{
    return detail::waitUntilDone<T>(std::move(task));
}

template<typename T>
T blockingWait(QFuture<T> future)
{
    return detail::waitUntilDone<T>(WorkPool::joining(future));
}

} // namespace Pelk
