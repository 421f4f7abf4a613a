#include "WorkPool.h"

#include "PlatformServices.h"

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
