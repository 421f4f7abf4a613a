#pragma once

#include "WorkPool.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QScopeGuard>

#include <coroutine>
#include <type_traits>

namespace Pelk {

// What `co_await WorkPool::joining(future)` awaits: the future's task, as a plain co_await of a
// QFuture would, and then what the task wrote, an exception it threw included (see
// WorkPool::joined). A task that had already ended does not suspend the co_await and no future
// watcher sees its end, so only the awaiter itself can take it over on both paths. Coroutines
// co_await a pool's or a serial queue's future only through it.
template<typename T>
class PoolAwaiter
{
public:
    explicit PoolAwaiter(const QFuture<T> &future)
        : m_future(future)
    {
    }

    bool await_ready() const { return m_future.isFinished() || m_future.isCanceled(); }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        auto *watcher = new QFutureWatcher<T>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, waiting] {
            watcher->deleteLater();
            waiting.resume();
        });
        watcher->setFuture(m_future);
    }

    T await_resume()
    {
        // Taken over as the value or the exception leaves, before the caller reads either.
        const auto joining = qScopeGuard([this] { WorkPool::joined(m_future); });
        if constexpr (std::is_void_v<T>)
            m_future.waitForFinished(); // ended already; rethrows the task's exception
        else
            return m_future.result();
    }

private:
    QFuture<T> m_future;
};

namespace WorkPool {
// By reference: GCC 12 may destroy a temporary made inside a co_await expression twice, so the
// future is a named one, not a copy made for the call.
template<typename T>
PoolAwaiter<T> joining(const QFuture<T> &future)
{
    return PoolAwaiter<T>(future);
}
} // namespace WorkPool

} // namespace Pelk
