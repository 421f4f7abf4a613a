/*
 * Runs each tag write as a coroutine that starts it on the service, suspends until it finishes,
 * then emits the matching signal.
 */
#include "TagWrites.h"


#include "Platform/PoolAwaiter.h"
#include "Tags/TagService.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

namespace Pelk {

TagWrites::TagWrites(QObject *parent) : QObject(parent), m_service(std::make_shared<TagService>()) {}

TagWrites::~TagWrites() = default;

QCoro::Task<> TagWrites::add(Tag tag, QUrl item)
{
    QPointer<TagWrites> self(this);
    // Held by the coroutine itself, since this object and its m_service may be gone before the
    // write ends.
    const std::shared_ptr<TagService> service = m_service;
    QFuture<void> adding = service->addTag(tag, item);
    co_await WorkPool::joining(adding);
    if (self)
        Q_EMIT self->tagGiven(tag);
}

QCoro::Task<> TagWrites::remove(QString name, QUrl item)
{
    QPointer<TagWrites> self(this);
    const std::shared_ptr<TagService> service = m_service;
    QFuture<void> removing = service->removeTag(name, item);
    co_await WorkPool::joining(removing);
    // Null if the object was destroyed during the wait; then nothing is emitted.
    if (self)
        Q_EMIT self->tagTaken(name);
}

} // namespace Pelk
