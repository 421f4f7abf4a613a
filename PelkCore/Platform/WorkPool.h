#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>

namespace Pelk {

// Thread pools of the process, owned by its PlatformServices (which waits for them at
// shutdown). Blocking work (disk, processes, network waits) goes to io(), never to cpu(),
// whose few threads (one per core) stay free for CPU work such as sorting and hashing. A hung
// mount can then stall only the threads that touch it.
namespace WorkPool {
QThreadPool *io();
QThreadPool *cpu();
// The pool of blocking threads for one kind of work that must not compete with io(), made on
// first use and kept as long as the services; idle threads end after 30 s.
QThreadPool *dedicated(const QString &name, int maxThreads);
// A new pool; its owner deletes it.
QThreadPool *makePool(const QString &name, int maxThreads);

namespace detail {
// Runs work and hands its value, or the very exception it threw, to the promise, then
// finishes it.
template<typename R, typename F>
void fulfil(QPromise<R> &promise, F &work)
{
    try {
        if constexpr (std::is_void_v<R>)
            work();
        else
            promise.addResult(work());
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
}
} // namespace detail

// Runs work on pool; the future carries its value or the exception it threw, unchanged, so
// callers catch the service's own error type (QtConcurrent would wrap an exception that is
// not a QException).
template<typename F, typename R = std::invoke_result_t<F>>
QFuture<R> run(QThreadPool *pool, F work, int priority = 0)
{
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    pool->start([promise, work = std::move(work)]() mutable { detail::fulfil(*promise, work); }, priority);
    return future;
}
} // namespace WorkPool

} // namespace Pelk
