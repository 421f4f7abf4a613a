#include "TagsBrowser.h"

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
    QPointer<TagsBrowser> self(this);
    const std::shared_ptr<TagService> service = m_service;
    setLoading(true);
    QList<Tag> tags;
    bool read = false;
    try {
        tags = co_await service->allKnownTags();
        read = true;
    } catch (...) {
        // The list it had stays.
    }
    if (!self)
        co_return;
    if (read && tags != m_tags) {
        m_tags = tags;
        Q_EMIT tagsChanged();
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
