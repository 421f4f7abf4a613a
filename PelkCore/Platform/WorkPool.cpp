#include "WorkPool.h"

#include "PlatformServices.h"

#include <QThreadPool>

#include <memory>

namespace Pelk::WorkPool {

QThreadPool *makePool(const QString &name, int maxThreads)
{
    auto *pool = new QThreadPool;
    pool->setMaxThreadCount(maxThreads);
    pool->setExpiryTimeout(30000);
    pool->setObjectName(name);
    return pool;
}

void start(QThreadPool *pool, std::function<void()> task, int priority)
{
    // Everything the pool thread reads is written before the hand-over is announced: the task,
    // and the runner around it (moving a std::function moves only its pointer).
    auto shared = std::make_shared<std::function<void()>>(std::move(task));
    std::function<void()> runner = [shared] {
        detail::takeOver(shared.get());
        (*shared)();
    };
    detail::handOver(shared.get());
    pool->start(std::move(runner), priority);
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
