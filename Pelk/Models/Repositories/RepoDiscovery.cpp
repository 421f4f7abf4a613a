#include "RepoDiscovery.h"

#include "Filesystem/FilesystemWatcher.h"
#include "Git/Discovery/RepoFolderURL.h"
#include "Git/GitService.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Platform/FileNameCodec.h"
#include "Platform/Logging.h"
#include "Platform/Paths.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QPointer>

#include <sys/stat.h>

namespace Pelk {

RepoDiscoveryFiles RepoDiscoveryFiles::in(const QString &folder)
{
    return {folder + QStringLiteral("/repos.json"), folder + QStringLiteral("/repos-manual.json"),
            folder + QStringLiteral("/repos-hidden.json")};
}

RepoDiscoveryFiles RepoDiscoveryFiles::standard()
{
    return in(Paths::dataDir());
}

RepoDiscovery::RepoDiscovery(GitService &git, PreferencesStore &preferences, RepoDiscoveryFiles files,
                             std::unique_ptr<DiscoveryClock> clock, QObject *parent)
    : QObject(parent)
    , m_git(git)
    , m_preferences(preferences)
    , m_clock(std::move(clock))
    // The cache holds every repository a scan found, as many as there are: it reads back
    // whatever size it was written at.
    , m_cache(files.cache, lcGit, WorkPool::io(), JsonStoreFile::unbounded)
    , m_manual(files.manual)
    , m_hidden(files.hidden)
{
    // The cached list shows at once; a cache that does not decode is simply rebuilt by the
    // next scan.
    if (const std::optional<QJsonDocument> document = m_cache.load()) {
        if (std::optional<QList<DiscoveredRepo>> cached = RepoCacheFormat::decode(*document))
            m_repos = std::move(*cached);
    }
    QList<QUrl> roots;
    for (const DiscoveredRepo &repo : std::as_const(m_repos))
        roots.append(repo.root);
    rebuildPublishedList(roots);

    installTimers();
    installWatchers();
    connect(&m_preferences, &PreferencesStore::repoDiscoveryAutoRefreshIntervalChanged, this, &RepoDiscovery::installTimers);
    connect(&m_preferences, &PreferencesStore::repoDiscoveryStatusRefreshIntervalChanged, this, &RepoDiscovery::installTimers);
    connect(&m_preferences, &PreferencesStore::repoDiscoveryRootsChanged, this, &RepoDiscovery::installWatchers);
    connect(&m_preferences, &PreferencesStore::repoDiscoveryDepthChanged, this, &RepoDiscovery::installWatchers);
    connect(&m_preferences, &PreferencesStore::repoDiscoverySkipListChanged, this, &RepoDiscovery::installWatchers);
}

RepoDiscovery::~RepoDiscovery()
{
    // No watch calls back once this returns; scans still under way end at their next step. What
    // runs on the pool for them (walks, git runs) holds copies of what it reads, and their
    // frames find this object gone when they resume.
    m_watchers.clear();
    if (m_currentScan)
        m_currentScan->cancel();
}

void RepoDiscovery::flush()
{
    m_cache.flush();
    m_manual.flush();
    m_hidden.flush();
}

qsizetype RepoDiscovery::indexOf(const QUrl &root) const
{
    for (qsizetype i = 0; i < m_repos.size(); ++i) {
        if (m_repos.at(i).root == root)
            return i;
    }
    return -1;
}

bool RepoDiscovery::isShown(const QUrl &folder) const
{
    return !m_hidden.contains(folder) || m_manual.contains(folder);
}

void RepoDiscovery::publish(QList<DiscoveredRepo> repos)
{
    if (repos == m_repos)
        return;
    m_repos = std::move(repos);
    Q_EMIT reposChanged();
}

void RepoDiscovery::rebuildPublishedList(const QList<QUrl> &roots)
{
    QList<DiscoveredRepo> rebuilt;
    for (const QUrl &root : roots) {
        if (!isShown(root))
            continue;
        const qsizetype index = indexOf(root);
        DiscoveredRepo repo = index >= 0 ? m_repos.at(index) : DiscoveredRepo::unread(root, false);
        repo.isManual = m_manual.contains(root);
        rebuilt.append(std::move(repo));
    }
    sortByName(rebuilt);
    publish(std::move(rebuilt));
}

void RepoDiscovery::persistCache()
{
    m_cache.saveLater(RepoCacheFormat::encode(m_repos));
}

bool RepoDiscovery::directoryContainsGit(const QUrl &url)
{
    const QString path = RepoFolderURL::pathOf(url);
    if (path.isEmpty())
        return false;
    struct stat st;
    const QByteArray git = FileNameCodec::encode(path == QLatin1String("/") ? QStringLiteral("/.git") : path + QStringLiteral("/.git"));
    return ::stat(git.constData(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode));
}

QCoro::Task<bool> RepoDiscovery::addManualRepo(QUrl url)
{
    QPointer<RepoDiscovery> self(this);
    const QUrl folder = RepoFolderURL::of(url);
    QFuture<bool> probe = WorkPool::run(WorkPool::io(), [folder] { return directoryContainsGit(folder); });
    const bool holdsGit = co_await WorkPool::joining(probe);
    if (!self || !holdsGit)
        co_return false;
    m_manual.add(ManualRepoEntry{folder, m_clock->now()});
    m_hidden.remove(folder);
    const qsizetype index = indexOf(folder);
    if (index >= 0) {
        if (!m_repos.at(index).isManual) {
            m_repos[index].isManual = true;
            Q_EMIT reposChanged();
        }
    } else {
        QList<DiscoveredRepo> repos = m_repos;
        repos.append(DiscoveredRepo::unread(folder, true));
        sortByName(repos);
        publish(std::move(repos));
        persistCache();
    }
    co_await refreshStatus(folder);
    co_return true;
}

void RepoDiscovery::removeManualRepo(const QUrl &url)
{
    const QUrl folder = RepoFolderURL::of(url);
    m_manual.remove(folder);
    const qsizetype index = indexOf(folder);
    if (index < 0)
        return;
    const QString path = RepoFolderURL::pathOf(folder);
    const bool underRoot = std::any_of(m_scannedRootPaths.cbegin(), m_scannedRootPaths.cend(),
                                       [&path](const QString &root) { return RepoFolderURL::isSameOrInside(path, root); });
    // Found by the walk, it stays unpinned; unless the user hid it meanwhile.
    if (underRoot && !m_hidden.contains(folder))
        m_repos[index].isManual = false;
    else
        m_repos.removeAt(index);
    Q_EMIT reposChanged();
    persistCache();
}

void RepoDiscovery::hideRepo(const QUrl &url)
{
    const QUrl folder = RepoFolderURL::of(url);
    m_hidden.add(HiddenRepoEntry{folder, m_clock->now()});
    if (m_repos.removeIf([&folder](const DiscoveredRepo &repo) { return repo.root == folder; }) > 0)
        Q_EMIT reposChanged();
    persistCache();
}

void RepoDiscovery::unhideRepo(const QUrl &url)
{
    m_hidden.remove(RepoFolderURL::of(url));
    startRefresh(true);
}

QList<QUrl> RepoDiscovery::hiddenURLs() const
{
    return m_hidden.urls();
}

QCoro::Task<> RepoDiscovery::resetCache()
{
    publish({});
    m_cache.removeLater();
    co_await refresh(true);
}

} // namespace Pelk
