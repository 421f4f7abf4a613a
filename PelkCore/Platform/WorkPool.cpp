#include "WorkPool.h"

#include <QThreadPool>

namespace Pelk::WorkPool {

QThreadPool *io()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(64);
        p->setExpiryTimeout(30000);
        p->setObjectName(QStringLiteral("pelk.io"));
        return p;
    }();
    return pool;
}

QThreadPool *cpu()
{
    return QThreadPool::globalInstance();
}

} // namespace Pelk::WorkPool
