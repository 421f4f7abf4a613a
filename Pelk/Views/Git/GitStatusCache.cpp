#include "GitStatusCache.h"

#include "Filesystem/FilesystemWatcher.h"
#include "Git/GitService.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QPointer>
#include <QtConcurrent>

namespace Pelk {

namespace {

// Off the main thread: one status listing, keyed for the rows. A failure reads as no
// changes, so badges vanish until the next good refresh rather than showing stale ones.
GitStatusMap loadStatusMap(const GitService &service, const QUrl &root)
{
    QList<GitFileEntry> entries;
    try {
        entries = service.statusSync(root);
    } catch (const std::exception &) {
        return {};
    }
    GitStatusMap map;
    map.reserve(entries.size());
    for (GitFileEntry &entry : entries) {
        QString key = GitStatusCache::pathKey(entry.url);
        map.insert(std::move(key), std::move(entry));
    }
    return map;
}

} // namespace

GitStatusCache::GitStatusCache(QObject *parent)
    : GitStatusCache(GitService::shared(), parent)
{
}

GitStatusCache::GitStatusCache(GitService &service, QObject *parent)
    : QObject(parent)
    , m_service(service)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceDelay);
    connect(&m_debounce, &QTimer::timeout, this, [this] { refresh(); });
}

GitStatusCache::~GitStatusCache()
{
    m_debounce.stop();
    tearDownWatcher();
}

QString GitStatusCache::pathKey(const QUrl &url)
{
    return QDir::cleanPath(url.toLocalFile());
}

QCoro::Task<> GitStatusCache::track(QUrl url, CancellationToken token)
{
    m_currentUrl = url;
    QPointer<GitStatusCache> self(this);
    co_await refresh();
    while (self && !token.isCancelled()) {
        co_await QCoro::sleepFor(pollInterval);
        if (!self || token.isCancelled())
            co_return;
        co_await self->refresh();
    }
}

QCoro::Task<> GitStatusCache::refresh()
{
    if (!m_currentUrl)
        co_return;
    const QUrl url = *m_currentUrl;
    GitService &service = m_service;
    QPointer<GitStatusCache> self(this);
    const quint64 number = ++m_refreshesStarted;

    OptionalRepoInfo info;
    try {
        info = co_await service.discoverRepo(url);
    } catch (const std::exception &error) {
        const auto *pelkError = dynamic_cast<const PelkError *>(&error);
        if (self && number > self->m_repoAppliedFrom)
            self->setLastError(pelkError ? pelkError->message() : QString::fromLocal8Bit(error.what()));
        co_return;
    }
    if (!self || number < m_repoAppliedFrom)
        co_return;
    m_repoAppliedFrom = number;
    setRepo(info);
    setLastError(std::nullopt);
    if (!info) {
        tearDownWatcher();
        m_statusAppliedFrom = number;
        setStatusByPath({});
        co_return;
    }
    installWatcherIfNeeded(info->root);

    const QUrl root = info->root;
    QFuture<GitStatusMap> loading = QtConcurrent::run(WorkPool::io(), loadStatusMap, std::cref(service), root);
    GitStatusMap map = co_await loading;
    if (!self || number < m_statusAppliedFrom)
        co_return;
    m_statusAppliedFrom = number;
    setStatusByPath(std::move(map));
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

void GitStatusCache::installWatcherIfNeeded(const QUrl &root)
{
    if (m_watcher && m_watchedRepoRoot == root)
        return;
    tearDownWatcher();
    // The watcher calls back on its own queue and never after it has stopped, which the
    // destructor does first; the queued call is dropped if the cache goes away meanwhile.
    // The status covers the whole work tree, so the whole tree is watched, out of the
    // repositories' share of the watch budget.
    m_watcher = std::make_unique<FilesystemWatcher>(
        root, [this] { QMetaObject::invokeMethod(this, &GitStatusCache::requestRefresh, Qt::QueuedConnection); },
        FilesystemWatcher::Scope::tree, InotifyHub::Share::repositories);
    m_watcher->start();
    m_watchedRepoRoot = root;
}

void GitStatusCache::tearDownWatcher()
{
    if (m_watcher)
        m_watcher->stop();
    m_watcher.reset();
    m_watchedRepoRoot.clear();
}

void GitStatusCache::requestRefresh()
{
    // A burst of changes closer together than the delay causes one refresh, after the last.
    m_debounce.start();
}

} // namespace Pelk
