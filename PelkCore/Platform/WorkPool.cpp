#include "WorkPool.h"

#include "PlatformServices.h"

#include <QEvent>
#include <QFutureWatcher>
#include <QRunnable>
#include <QThreadPool>

namespace Pelk::WorkPool {

QThreadPool *makePool(const QString &name, int maxThreads)
{
    auto *pool = new QThreadPool;
    pool->setMaxThreadCount(maxThreads);
    pool->setExpiryTimeout(30000);
    pool->setObjectName(name);
    return pool;
}

namespace {
// A pool task that learns of its hand-over from the address the pool calls it by. A task that
// first read a captured pointer to find the address to acquire would make that very read
// unordered with the write of the capture on the starting thread.
class HandedOverTask final : public QRunnable
{
public:
    explicit HandedOverTask(std::function<void()> work) : m_work(std::move(work)) { setAutoDelete(true); }

    void run() override
    {
        detail::takeOver(this);
        m_work();
    }

private:
    std::function<void()> m_work;
};
} // namespace

#if defined(__SANITIZE_THREAD__)
namespace {
// A watcher's future is private to Qt; an explicit instantiation may name a private member, and
// the pointer it yields is called like any other.
using WatcherFuture = const QFutureInterfaceBase &(QFutureWatcherBase::*)() const;
WatcherFuture watcherFuture();
template<WatcherFuture Member>
struct WatcherFutureAccess
{
    friend WatcherFuture watcherFuture() { return Member; }
};
template struct WatcherFutureAccess<&QFutureWatcherBase::futureInterface>;

class FutureEndsFilter final : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FutureCallOut) {
            if (const auto *watcher = qobject_cast<const QFutureWatcherBase *>(watched))
                detail::takeOver(&(watcher->*watcherFuture())().mutex());
        }
        return false;
    }
};
} // namespace

std::unique_ptr<QObject> makeFutureEndsFilter()
{
    return std::make_unique<FutureEndsFilter>();
}
#else
std::unique_ptr<QObject> makeFutureEndsFilter()
{
    return nullptr;
}
#endif

void detail::startTask(QThreadPool *pool, std::function<void()> task, int priority)
{
    // Everything the pool thread reads is written before the hand-over is announced.
    auto *runnable = new HandedOverTask(std::move(task));
    handOver(runnable);
    pool->start(runnable, priority);
}

void start(QThreadPool *pool, std::function<void()> task, int priority)
{
    detail::startTask(pool, std::move(task), priority);
}

bool tryStart(QThreadPool *pool, std::function<void()> task)
{
    auto *runnable = new HandedOverTask(std::move(task));
    detail::handOver(runnable);
    if (pool->tryStart(runnable))
        return true;
    delete runnable; // not taken: still ours
    return false;
}

QThreadPool *io()
{
    return PlatformServices::current().ioPool();
}

QThreadPool *cpu()
{
    return PlatformServices::current().cpuPool();
}

QThreadPool *dedicated(const QString &name, int maxThreads)
{
    return PlatformServices::current().dedicatedPool(name, maxThreads);
}

} // namespace Pelk::WorkPool
