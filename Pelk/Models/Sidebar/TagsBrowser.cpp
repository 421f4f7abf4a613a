#include "TagsBrowser.h"

#include "Platform/PoolAwaiter.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

namespace Pelk {

TagsBrowser::TagsBrowser(std::shared_ptr<TagService> service, QObject *parent)
    : QObject(parent), m_service(std::move(service))
{
}

TagsBrowser::~TagsBrowser() = default;

QCoro::Task<> TagsBrowser::refresh()
{
    co_await search(false);
}

QCoro::Task<> TagsBrowser::goOn()
{
    if (!canGoOn())
        co_return;
    co_await search(true);
}

QCoro::Task<> TagsBrowser::search(bool fromWhereItStopped)
{
    QPointer<TagsBrowser> self(this);
    const std::shared_ptr<TagService> service = m_service;
    const std::shared_ptr<const MetadataResume> from = fromWhereItStopped ? m_resume : nullptr;
    setLoading(true);
    const QFuture<TagService::KnownTags> finding = service->knownTags(from);
    std::optional<TagService::KnownTags> found;
    try {
        found = co_await WorkPool::joining(finding);
    } catch (...) {
        // The list it had stays.
    }
    if (!self)
        co_return;
    if (found) {
        const QList<Tag> tags = fromWhereItStopped ? TagService::merged(m_tags, found->tags) : found->tags;
        m_resume = found->complete ? nullptr : found->resume;
        const bool completeChanged = m_complete != found->complete;
        m_complete = found->complete;
        if (tags != m_tags) {
            m_tags = tags;
            Q_EMIT tagsChanged();
        }
        if (completeChanged)
            Q_EMIT isCompleteChanged();
    }
    setLoading(false);
}

void TagsBrowser::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT isLoadingChanged();
}

} // namespace Pelk
