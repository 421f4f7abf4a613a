#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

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
// Qt is not built with the thread sanitizer, so it cannot see QThreadPool hand a task over to a
// pool thread: the task says it itself, by the address it is known by (released on the thread
// that starts it, acquired when it runs). The address must reach the pool thread without a read
// of what the starting thread wrote (startTask passes the runnable's own), or that read is
// itself reported. Nothing in other builds.
inline void handOver([[maybe_unused]] const void *task)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void *>(task));
#endif
}
inline void takeOver([[maybe_unused]] const void *task)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void *>(task));
#endif
}

// Starts task on pool as a runnable that announces its own hand-over (see handOver).
void startTask(QThreadPool *pool, std::function<void()> task, int priority);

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
    std::function<void()> task = [promise, work = std::move(work)]() mutable { detail::fulfil(*promise, work); };
    detail::startTask(pool, std::move(task), priority);
    return future;
}

// Starts task on pool, fire and forget (a strand's drain, a preview's long step). The task
// handles its own failures.
void start(QThreadPool *pool, std::function<void()> task, int priority = 0);
} // namespace WorkPool

} // namespace Pelk
