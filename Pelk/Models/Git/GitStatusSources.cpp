#include "GitStatusSources.h"

#include "Git/GitService.h"
#include "Models/AppState/LocalURL.h"
#include "Platform/PoolAwaiter.h"

#include <QCoro/QCoroFuture>

#include <coroutine>
#include <memory>

namespace Pelk {

namespace {

// Awaits the next lookingEnded. Not qCoro's signal awaiter: it resumes through one queued call
// per emission, and disconnecting leaves calls already posted, so two looks ending before the
// first call arrived resumed a coroutine that had already ended. Here one emission is taken,
// and a resume posted after the awaiting frame has gone does nothing.
class NextLookingEnd
{
public:
    explicit NextLookingEnd(GitStatusSources *sources) : m_sources(sources) {}
    // The compiler may move the awaiter into the frame before it suspends.
    NextLookingEnd(NextLookingEnd &&other) noexcept
        : m_sources(other.m_sources), m_alive(std::move(other.m_alive)), m_connection(std::move(other.m_connection))
    {
    }
    NextLookingEnd &operator=(NextLookingEnd &&) = delete;
    ~NextLookingEnd()
    {
        if (m_alive)
            *m_alive = false;
        QObject::disconnect(m_connection);
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_connection = QObject::connect(m_sources, &GitStatusSources::lookingEnded, m_sources,
                                        std::bind_front(&NextLookingEnd::postResume, m_sources, m_alive, handle),
                                        Qt::SingleShotConnection);
    }
    void await_resume() const noexcept {}

private:
    // The resume waits for the event loop: the look that ended is still being taken down.
    static void postResume(GitStatusSources *sources, std::shared_ptr<bool> alive, std::coroutine_handle<> handle)
    {
        QMetaObject::invokeMethod(sources, std::bind_front(&NextLookingEnd::resumeIfAlive, std::move(alive), handle),
                                  Qt::QueuedConnection);
    }
    static void resumeIfAlive(const std::shared_ptr<bool> &alive, std::coroutine_handle<> handle)
    {
        if (*alive)
            handle.resume();
    }

    GitStatusSources *m_sources;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QMetaObject::Connection m_connection;
};

} // namespace

GitStatusSources::GitStatusSources(GitService &service, GitStatusTiming timing)
    : m_service(service)
    , m_timing(timing)
{
}

GitStatusSources::~GitStatusSources()
{
    // Sources let go after the event loop ended never get their deferred deletion.
    for (const QPointer<GitStatusSource> &retired : std::as_const(m_retired))
        delete retired.data();
}

std::shared_ptr<GitStatusSource> GitStatusSources::acquire(const QUrl &root)
{
    if (std::shared_ptr<GitStatusSource> running = m_sources.value(root).lock())
        return running;
    for (auto it = m_sources.begin(); it != m_sources.end();) {
        if (it.value().expired())
            it = m_sources.erase(it);
        else
            ++it;
    }
    // The last user's handle stops the source at once; the object itself goes once control
    // is back in the event loop, as a signal of it may be what let the handle go.
    QPointer<GitStatusSources> registry(this);
    std::shared_ptr<GitStatusSource> source(new GitStatusSource(m_service, root, m_timing), [registry](GitStatusSource *gone) {
        gone->stop();
        gone->deleteLater();
        if (registry) {
            registry->m_retired.removeAll(nullptr);
            registry->m_retired.append(gone);
        }
    });
    m_sources.insert(root, source);
    return source;
}

std::shared_ptr<GitStatusSource> GitStatusSources::runningSource(const QUrl &root) const
{
    const std::optional<QString> wanted = LocalURL::cleanPath(root);
    if (!wanted)
        return nullptr;
    for (auto it = m_sources.cbegin(); it != m_sources.cend(); ++it) {
        if (LocalURL::cleanPath(it.key()) != wanted)
            continue;
        if (std::shared_ptr<GitStatusSource> source = it.value().lock(); source && source->isStarted())
            return source;
    }
    return nullptr;
}

OptionalRepoInfo GitStatusSources::currentRepo(const QUrl &root) const
{
    const std::shared_ptr<GitStatusSource> source = runningSource(root);
    return source ? source->currentRepo() : std::nullopt;
}

QCoro::Task<std::shared_ptr<GitStatusSource>> GitStatusSources::sourceFor(QUrl folder)
{
    if (std::shared_ptr<GitStatusSource> running = runningSource(folder))
        co_return running;
    QPointer<GitStatusSources> self(this);
    const QString key = LocalURL::cleanPath(folder).value_or(QString());
    FindingTop finding = m_findingTops.value(key);
    if (!finding.ticket) {
        finding = FindingTop{++m_topTickets, m_service.topLevel(folder)};
        m_findingTops.insert(key, finding);
    }
    const auto heard = [&] {
        if (self && self->m_findingTops.value(key).ticket == finding.ticket)
            self->m_findingTops.remove(key);
    };
    std::optional<QUrl> top;
    try {
        top = co_await WorkPool::joining(finding.answer);
    } catch (...) {
        heard();
        throw;
    }
    heard();
    if (!self || !top)
        co_return std::shared_ptr<GitStatusSource>();
    // The first to hear the answer starts the source; who hears it next finds it running.
    std::shared_ptr<GitStatusSource> source = acquire(*top);
    if (!source->isStarted())
        source->start(); // its first read runs on; settled() tells its end
    co_return source;
}

QCoro::Task<std::optional<GitStatusSources::SharedRead>> GitStatusSources::sharedRead(QUrl root)
{
    // Held through the wait: the source stays as it is until its read has ended.
    std::shared_ptr<GitStatusSource> source = runningSource(root);
    const QString rootPath = LocalURL::cleanPath(root).value_or(QString());
    QPointer<GitStatusSources> self(this);
    while (!source && !m_findingTops.contains(rootPath) && isLookedWithin(rootPath)) {
        // A list inside the repository has not found it yet: its source will read it.
        co_await NextLookingEnd(this);
        if (!self)
            co_return std::nullopt;
        source = runningSource(root);
    }
    if (!source && m_findingTops.contains(rootPath)) {
        // A list is finding this repository's top just now: its source is about to read it.
        try {
            QCoro::Task<std::shared_ptr<GitStatusSource>> starting = sourceFor(root);
            source = co_await std::move(starting);
        } catch (const std::exception &) {
            // Refused: the caller reads, and tells git's words itself.
        }
    }
    if (!source || LocalURL::cleanPath(source->root()) != LocalURL::cleanPath(root))
        co_return std::nullopt;
    const QFuture<void> settling = source->settled();
    co_await WorkPool::joining(settling);
    const OptionalRepoInfo repo = source->currentRepo();
    if (!repo)
        co_return std::nullopt;
    co_return SharedRead{*repo, source->statusByPath()};
}

GitStatusSources::Looking GitStatusSources::lookFrom(const QString &folderPath)
{
    const quint64 ticket = ++m_topTickets;
    m_looking.insert(ticket, folderPath);
    return Looking(this, ticket);
}

bool GitStatusSources::isLookedWithin(const QString &rootPath) const
{
    if (rootPath.isEmpty())
        return false;
    const QString inside = rootPath.endsWith(QLatin1Char('/')) ? rootPath : rootPath + QLatin1Char('/');
    for (const QString &folder : m_looking) {
        if (folder == rootPath || folder.startsWith(inside))
            return true;
    }
    return false;
}

GitStatusSources::Looking &GitStatusSources::Looking::operator=(Looking &&other) noexcept
{
    if (this != &other) {
        end();
        m_sources = other.m_sources;
        m_ticket = std::exchange(other.m_ticket, 0);
    }
    return *this;
}

void GitStatusSources::Looking::end()
{
    const quint64 ticket = std::exchange(m_ticket, 0);
    if (!ticket || !m_sources)
        return;
    m_sources->m_looking.remove(ticket);
    Q_EMIT m_sources->lookingEnded();
}

int GitStatusSources::runningCount() const
{
    int running = 0;
    for (const std::weak_ptr<GitStatusSource> &source : m_sources) {
        if (!source.expired())
            ++running;
    }
    return running;
}

} // namespace Pelk
