#pragma once

#include "Platform/PoolAwaiter.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>

#include <exception>
#include <optional>
#include <type_traits>

namespace Pelk {

// What one load of a git sheet read: the value, or the failure that stopped it.
template<typename T>
struct LoadOutcome
{
    T value{};
    std::exception_ptr failure;
};

namespace LatestLoadDetail {
template<typename Reading>
struct ValueOf;
template<typename T>
struct ValueOf<QFuture<T>>
{
    using type = T;
};
template<typename T>
struct ValueOf<QCoro::Task<T>>
{
    using type = T;
};
} // namespace LatestLoadDetail

// The step every git sheet's load shares: awaits the read (a future or a task) and hands its
// outcome over only while it is still wanted, that is while the sheet lives and no newer load
// started since (*loads still equals generation, the number this load took). A superseded load
// gives nothing, so an older read never stands over a newer one and nothing of a sheet that
// went is touched.
template<typename Reading, typename T = typename LatestLoadDetail::ValueOf<Reading>::type>
QCoro::Task<std::optional<LoadOutcome<T>>> latestLoad(QPointer<QObject> sheet, const quint64 *loads, quint64 generation,
                                                      Reading reading)
{
    LoadOutcome<T> outcome;
    try {
        if constexpr (std::is_same_v<Reading, QFuture<T>>)
            outcome.value = co_await WorkPool::joining(reading);
        else
            outcome.value = co_await reading;
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    if (!sheet || *loads != generation)
        co_return std::nullopt;
    co_return outcome;
}

} // namespace Pelk
