#pragma once

#include <QFuture>
#include <QPromise>
#include <QScopeGuard>
#include <QString>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

class QObject;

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

// The address that names a future's shared state, the same from every copy of the future and
// from its promise: the end of the task is announced on it.
template<typename T>
const void *endOf(const QFuture<T> &future)
{
    return &QFutureInterfaceBase::get(future).mutex();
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
#if defined(__SANITIZE_THREAD__)
    // A waiter learns of the end inside Qt (see joined); what the work wrote comes before it.
    handOver(endOf(promise.future()));
#endif
    promise.finish();
}
} // namespace detail

// Tells the thread sanitizer that the task of future, started by run() or a SerialQueue, has
// ended and that what it wrote is now this thread's to read: call it after waiting. waitFor(),
// blockingWait() and `co_await joining(future)` (PoolAwaiter.h) call it themselves. A value
// carried in the future needs it not, its lock is taken in code compiled into ours; the end of
// a future without one, and an exception it carries, are seen only inside Qt. Nothing in other
// builds.
template<typename T>
void joined([[maybe_unused]] const QFuture<T> &future)
{
#if defined(__SANITIZE_THREAD__)
    detail::takeOver(detail::endOf(future));
#endif
}

// Under the thread sanitizer, an event filter for the application that takes over what a task
// wrote (see joined) as a QFutureWatcher of its future is told of the future's end: code that
// watches a future itself (a watcher's finished signal, awaited or connected) runs from Qt's
// code, which shows the sanitizer no order. PlatformServices installs it. nullptr in other
// builds.
std::unique_ptr<QObject> makeFutureEndsFilter();

// Waits on this thread for future's task to end (its exception is rethrown) and takes over
// what it wrote (see joined).
template<typename T>
void waitFor(QFuture<T> future)
{
    const auto joining = qScopeGuard([&future] { joined(future); });
    future.waitForFinished();
}

// QtConcurrent::blockingMap hands each item to a pool thread, and back, inside Qt: the sanitizer
// is told by the item's own address, which the thread that maps it holds without reading what
// the starter wrote. Before the map, handOverEach(items); the map's function is
// eachTakenOver<Item>(fn); after it, takeOverEach(items). Nothing in other builds.
template<typename Sequence>
void handOverEach([[maybe_unused]] Sequence &items)
{
#if defined(__SANITIZE_THREAD__)
    for (auto &item : items)
        detail::handOver(&item);
#endif
}
template<typename Sequence>
void takeOverEach([[maybe_unused]] Sequence &items)
{
#if defined(__SANITIZE_THREAD__)
    for (auto &item : items)
        detail::takeOver(&item);
#endif
}
template<typename Item, typename F>
auto eachTakenOver(const F &fn)
{
    return [&fn](Item &item) {
        detail::takeOver(&item);
        fn(item);
        detail::handOver(&item);
    };
}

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
// Starts task on pool only if a thread is free at once (QThreadPool::tryStart): a helper
// that is of no use later. False, and task dropped, when none is free.
bool tryStart(QThreadPool *pool, std::function<void()> task);
} // namespace WorkPool

} // namespace Pelk
