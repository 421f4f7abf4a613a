#include "GitStatusCache.h"

#include "GitStatusSources.h"

#include "Filesystem/FilesystemCache.h"
#include "Git/GitService.h"
#include "Models/AppState/LocalURL.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PelkError.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QPointer>

#include <algorithm>

#include <sys/stat.h>

namespace Pelk {

GitStatusCache::GitStatusCache(GitStatusSources &sources, QObject *parent)
    : QObject(parent)
    , m_sources(sources)
{
    // A folder outside every repository is looked at again when its own watch reports a
    // change, so a "git init" there shows badges without any polling.
    connect(FilesystemCache::shared().notifier(), &FilesystemCacheNotifier::invalidated, this,
            &GitStatusCache::onFolderChanged);
    // Of the named changes only a ".git" made or removed there can start or end a repository.
    connect(FilesystemCache::shared().notifier(), &FilesystemCacheNotifier::entriesChanged, this,
            [this](const QUrl &url, const FolderChange &change) {
                const auto isGit = [](const FileEntry &entry) { return entry.name() == QLatin1String(".git"); };
                if (std::any_of(change.present.cbegin(), change.present.cend(), isGit)
                    || std::any_of(change.vanished.cbegin(), change.vanished.cend(), isGit))
                    onFolderChanged(url);
            });
}

GitStatusCache::~GitStatusCache() = default;

QString GitStatusCache::pathKey(const QUrl &url)
{
    // The codec's form, as the git service reports names that are not UTF-8.
    return LocalURL::cleanPath(url).value_or(QString());
}

std::optional<QString> GitStatusCache::folderWithGitEntry(const QString &folder)
{
    QString current = QDir::cleanPath(folder);
    for (;;) {
        struct stat st {};
        const QString gitEntry = current == QLatin1String("/") ? QStringLiteral("/.git") : current + QStringLiteral("/.git");
        const QByteArray candidate = FileNameCodec::encode(gitEntry);
        if (::lstat(candidate.constData(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
            return current;
        const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || current == QLatin1String("/"))
            return std::nullopt;
        current = slash == 0 ? QStringLiteral("/") : current.left(slash);
    }
}

QUrl GitStatusCache::watchedRepoRoot() const
{
    return m_source ? m_source->root() : QUrl();
}

GitService &GitStatusCache::service() const
{
    return m_sources.service();
}

QCoro::Task<> GitStatusCache::track(QUrl url, CancellationToken token)
{
    m_currentUrl = url;
    m_token = token;
    return follow(false);
}

QCoro::Task<> GitStatusCache::refresh()
{
    return follow(true);
}

QCoro::Task<> GitStatusCache::follow(bool readAgain)
{
    if (!m_currentUrl)
        co_return;
    const QUrl url = *m_currentUrl;
    QPointer<GitStatusCache> self(this);
    const quint64 number = ++m_refreshesStarted;
    const QString folder = pathKey(url);
    // Marked before the disk is looked at, so that a reader of the repository who comes
    // meanwhile awaits this list's source instead of running git beside it.
    GitStatusSources::Looking search = m_sources.lookFrom(folder);
    QFuture<std::optional<QString>> looking = WorkPool::run(WorkPool::io(), [folder] { return folderWithGitEntry(folder); });
    const std::optional<QString> gitFolder = co_await WorkPool::joining(looking);
    if (!self || number < m_appliedFrom)
        co_return;
    if (!gitFolder) {
        m_appliedFrom = number;
        leaveRepository();
        co_return;
    }
    // Still inside the repository already followed: a refresh reads it again; moving to
    // another of its folders does only when its source can't answer for it as it is.
    if (m_source && pathKey(m_source->root()) == *gitFolder) {
        m_appliedFrom = number;
        std::shared_ptr<GitStatusSource> source = m_source;
        if (!readAgain) {
            const QFuture<void> settling = source->settled();
            co_await WorkPool::joining(settling);
            if (source->currentRepo())
                co_return;
        }
        QCoro::Task<> reading = source->refresh();
        co_await std::move(reading);
        co_return;
    }

    // The repository's source: running already for another list, or started now, its top
    // found once for every list that asks meanwhile; its reads serve them all.
    std::shared_ptr<GitStatusSource> source;
    try {
        QCoro::Task<std::shared_ptr<GitStatusSource>> finding = m_sources.sourceFor(FileNameCodec::fileUrl(*gitFolder));
        source = co_await std::move(finding);
    } catch (const std::exception &error) {
        const auto *pelkError = dynamic_cast<const PelkError *>(&error);
        if (self && number > self->m_appliedFrom)
            self->setLastError(pelkError ? pelkError->message() : QString::fromLocal8Bit(error.what()));
        co_return;
    }
    if (!self || number < m_appliedFrom)
        co_return;
    m_appliedFrom = number;
    if (!source) {
        leaveRepository();
        co_return;
    }
    useSource(std::move(source));
    search.end();
    QCoro::Task<> settling = awaitSettled(); // the first statuses, read for every list at once
    co_await std::move(settling);
}

QCoro::Task<> GitStatusCache::awaitSettled()
{
    // The list's first statuses come with the read its source has under way.
    if (!m_source)
        co_return;
    const QFuture<void> settling = m_source->settled();
    co_await WorkPool::joining(settling);
}

void GitStatusCache::useSource(std::shared_ptr<GitStatusSource> source)
{
    if (m_source == source) {
        takeFromSource();
        return;
    }
    if (m_source)
        disconnect(m_source.get(), nullptr, this, nullptr);
    m_source = std::move(source);
    connect(m_source.get(), &GitStatusSource::updated, this, &GitStatusCache::takeFromSource);
    connect(m_source.get(), &GitStatusSource::pollDue, this, &GitStatusCache::onPollDue);
    takeFromSource();
}

void GitStatusCache::takeFromSource()
{
    if (!m_source || !m_source->isStarted())
        return;
    if (!m_source->repo() && m_source->isLoaded()) {
        leaveRepository(); // the repository went away
        return;
    }
    // Observers see the repository change before the statuses.
    setRepo(m_source->repo());
    setLastError(m_source->lastError());
    if (m_source->isLoaded())
        setStatusByPath(m_source->statusByPath());
}

void GitStatusCache::forget()
{
    m_currentUrl.reset();
    m_appliedFrom = ++m_refreshesStarted;
    leaveRepository();
}

void GitStatusCache::leaveRepository()
{
    if (m_source) {
        disconnect(m_source.get(), nullptr, this, nullptr);
        m_source.reset();
    }
    setRepo(std::nullopt);
    setLastError(std::nullopt);
    setStatusByPath({});
}

void GitStatusCache::onPollDue()
{
    // Following has ended (the list moved on or shows a remote folder): the poll stops with
    // its last user.
    if (m_token.isCancelled() && m_source) {
        disconnect(m_source.get(), nullptr, this, nullptr);
        m_source.reset();
    }
}

void GitStatusCache::onFolderChanged(const QUrl &url)
{
    if (m_source || !m_currentUrl || m_token.isCancelled() || url != *m_currentUrl)
        return;
    refresh();
}

void GitStatusCache::setRepo(OptionalRepoInfo repo)
{
    if (m_repo == repo)
        return;
    m_repo = std::move(repo);
    Q_EMIT repoChanged();
}

void GitStatusCache::setStatusByPath(GitStatusMap map)
{
    if (m_statusByPath == map)
        return;
    m_statusByPath = std::move(map);
    Q_EMIT statusByPathChanged();
}

void GitStatusCache::setLastError(OptionalText error)
{
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}

} // namespace Pelk
