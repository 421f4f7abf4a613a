#include "WorkPool.h"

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
    static QThreadPool *pool = makePool(QStringLiteral("pelk.io"), 64);
    return pool;
}

QThreadPool *cpu()
{
    return QThreadPool::globalInstance();
}

} // namespace Pelk::WorkPool
