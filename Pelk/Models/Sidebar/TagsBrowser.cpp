/*
 * Keeps a list of tags from two sources: searches of the disk and the application's own tag
 * writes. refresh() and goOn() both run search(), anew or from the saved resume point. noteGiven()
 * and noteTaken() apply a write at once and, while a search runs, also record it, so that search()
 * can correct an answer read before the write. The coroutines check a guard after each wait
 * because the browser may be gone by then.
 */
#include "TagsBrowser.h"

#include "Models/Tags/TagWrites.h"
#include "Platform/Logging.h"
#include "Platform/PoolAwaiter.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

namespace Pelk {

TagsBrowser::TagsBrowser(std::shared_ptr<TagService> service, TagWrites &writes, QObject *parent)
    : QObject(parent), m_service(std::move(service))
{
    connect(&writes, &TagWrites::tagGiven, this, &TagsBrowser::noteGiven);
    connect(&writes, &TagWrites::tagTaken, this, [this](const QString &name) { noteTaken(name); });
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
    // Cleared before loading is set, because from then on noteGiven() and noteTaken() record into
    // these two.
    m_givenDuringSearch.clear();
    m_goneDuringSearch.clear();
    setLoading(true);
    const QFuture<TagService::KnownTags> finding = service->knownTags(from);
    std::optional<TagService::KnownTags> found;
    try {
        found = co_await WorkPool::joining(finding);
    } catch (...) {
        // A failure leaves the tags, the completeness and the resume point untouched, so goOn()
        // can be tried again if it was possible before.
        qCInfo(lcFs) << "the known tags were not read, the list stays:" << droppedFailure();
    }
    if (!self)
        co_return;
    if (found) {
        QList<Tag> tags = fromWhereItStopped ? TagService::merged(m_tags, found->tags) : found->tags;
        // The answer may have been read before the application's own latest writes.
        tags = TagService::merged(m_givenDuringSearch, tags);
        tags.removeIf([this](const Tag &tag) { return m_goneDuringSearch.contains(tag.name); });
        m_resume = found->complete ? nullptr : found->resume;
        const bool completeChanged = m_complete != found->complete;
        m_complete = found->complete;
        setTags(std::move(tags));
        // Signalled only after the tags are in place, so a slot sees the new list together with
        // the new flag.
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

void TagsBrowser::setTags(QList<Tag> tags)
{
    if (tags == m_tags)
        return;
    m_tags = std::move(tags);
    Q_EMIT tagsChanged();
}

void TagsBrowser::noteGiven(const Tag &tag)
{
    m_lastGiven.insert(tag.name, ++m_writesTold);
    if (m_loading) {
        m_givenDuringSearch.removeIf([&tag](const Tag &given) { return given.name == tag.name; });
        m_givenDuringSearch.push_back(tag);
        m_goneDuringSearch.remove(tag.name);
    }
    // The colour just given is the one shown: it is what the user looks for.
    QList<Tag> tags = m_tags;
    // The old entry of that name goes first, so a tag given in another colour is not listed twice.
    tags.removeIf([&tag](const Tag &shown) { return shown.name == tag.name; });
    setTags(TagService::merged({tag}, tags));
}

// The name is taken by value because it must outlive the wait.
QCoro::Task<> TagsBrowser::noteTaken(QString name)
{
    const auto shown = [this, &name] {
        return std::any_of(m_tags.cbegin(), m_tags.cend(), [&name](const Tag &tag) { return tag.name == name; });
    };
    // An unlisted name matters only during a search, whose answer may still bring it in.
    if (!shown() && !m_loading)
        co_return;
    QPointer<TagsBrowser> self(this);
    const quint64 asked = ++m_writesTold;
    const std::shared_ptr<TagService> service = m_service;
    const QFuture<TagService::Use> asking = service->use(name);
    // If the removal was number 5 and the same name was given as number 6 during this wait, 6 > 5
    // and the answer is dropped. A name never given counts as 0 and passes.
    const TagService::Use use = co_await WorkPool::joining(asking);
    // A search that ran out of time proves nothing: the tag stays until a refresh says more.
    if (!self || use != TagService::Use::unused || m_lastGiven.value(name) > asked)
        co_return;
    if (m_loading) {
        m_goneDuringSearch.insert(name);
        m_givenDuringSearch.removeIf([&name](const Tag &given) { return given.name == name; });
    }
    QList<Tag> tags = m_tags;
    tags.removeIf([&name](const Tag &tag) { return tag.name == name; });
    setTags(std::move(tags));
}

} // namespace Pelk
