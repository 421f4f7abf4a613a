/*
 * Keeps one list of git repositories current by merging folder walks, pinned and hidden folders,
 * and status reads. The constructor shows the cached list, then sets up timers and watches, whose
 * callbacks lead back to the same scan path that user requests take. Walks and git run elsewhere
 * while the coroutines wait; list changes happen between waits, so a resumed coroutine first
 * checks that the object still exists and looks its row up again before editing it. A newer full
 * scan cancels the older one through a token. Changes are signalled to views and handed to the
 * cache writer.
 */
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
#include "RepoDiscoverySettings.h"
#include "Models/AppState/LocalURL.h"
#include "Platform/PostTo.h"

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
    , m_watches(preferences)
{
    // Connected before installWatchers() runs below, so a change reported by the first watches
    // already has a receiver.
    connect(&m_watches, &RepoRootWatches::changed, this, &RepoDiscovery::handleChangeBurst);
    // The cached list shows at once; a cache that does not decode is simply rebuilt by the
    // next scan.
    if (const std::optional<QJsonDocument> document = m_cache.load()) {
        // Assigned directly, not through publish(): rebuildPublishedList() below looks the cached
        // rows up in m_repos to keep their statuses.
        if (std::optional<QList<DiscoveredRepo>> cached = RepoCacheFormat::decode(*document))
            m_repos = std::move(*cached);
    }
    QList<QUrl> roots;
    for (const DiscoveredRepo &repo : std::as_const(m_repos))
        roots.append(repo.root);
    // The pin and hide files decide over the cache: a cached row that is now hidden and not pinned
    // is dropped, and isManual is set afresh.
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
    m_watches.stop();
    if (m_currentScan)
        m_currentScan->cancel();
}

void RepoDiscovery::flush()
{
    m_cache.flush();
    m_manual.flush();
    m_hidden.flush();
}

// Compares URLs exactly, so a URL from outside must first go through RepoFolderURL::of, as the
// public methods do. Returns -1 when unlisted. An index holds only until the list changes, so look
// it up again after a co_await.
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

// Replaces the whole list, silently when nothing differs, so an unchanged rescan causes no view
// update. The list is stored before the signal, so slots read the new rows. Code that edits
// m_repos in place has to emit reposChanged() itself.
void RepoDiscovery::publish(QList<DiscoveredRepo> repos)
{
    if (repos == m_repos)
        return;
    m_repos = std::move(repos);
    Q_EMIT reposChanged();
}

// Builds the list from these roots alone: a row whose root is missing from them disappears. Rows
// already known keep their status, new ones start unread.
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

// Encodes the rows as they are now, so call it after the list has changed. The write itself comes
// later; flush() forces it.
void RepoDiscovery::persistCache()
{
    m_cache.saveLater(RepoCacheFormat::encode(m_repos));
}

// Static, so the pool can run it without touching the object.
bool RepoDiscovery::directoryContainsGit(const QUrl &url)
{
    const QString path = RepoFolderURL::pathOf(url);
    if (path.isEmpty())
        return false;
    struct stat st;
    // The root folder is special: appending to "/" would give "//.git".
    const QByteArray git = FileNameCodec::encode(path == QLatin1String("/") ? QStringLiteral("/.git") : path + QStringLiteral("/.git"));
    // stat follows links, so a dangling ".git" link counts as absent. A regular file is accepted
    // because linked worktrees and submodules have a ".git" file in place of a folder.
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
    // From here to the status read nothing suspends, so the two stores and the row change together
    // as seen from the main thread.
    m_manual.add(ManualRepoEntry{folder, m_clock->now()});
    m_hidden.remove(folder);
    const qsizetype index = indexOf(folder);
    if (index >= 0) {
        if (!m_repos.at(index).isManual) {
            // The cache is not saved in this branch; refreshStatus() below saves it once the row
            // has been read.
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
    // No check of self is needed after this wait, since no member is used any more.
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
    // With "/src" scanned, unpinning "/src/a" keeps its row, while "/tmp/b" leaves the list.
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

// Hiding threw the row away, so there is nothing to put back: a scan has to find the repository
// and read it again.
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
    // Emptying the list first also drops old refusals and statuses, so the scan builds its rows
    // from nothing. Its end writes the new cache.
    publish({});
    m_cache.removeLater();
    co_await refresh(true);
}

// The scans of RepoDiscovery: full scans of the roots, scans of navigated folders, status
// reads, the two timers and the watches under the roots.
// Counts a scan that a user asked for in isScanning while it lives; the owner may be gone by
// the time the scan's frame ends.
class RepoDiscovery::UserScan
{
public:
    // With counts false the owner stays null, so both the constructor and the destructor leave the
    // counter alone.
    UserScan(RepoDiscovery *owner, bool counts) : m_owner(counts ? owner : nullptr)
    {
        if (m_owner)
            m_owner->setScanning(+1);
    }
    // Runs on whichever co_return ends the scan, cancelled or not, so the counter cannot stay
    // raised.
    ~UserScan()
    {
        if (m_owner)
            m_owner->setScanning(-1);
    }
    // A copy would subtract a second time for one addition.
    UserScan(const UserScan &) = delete;
    UserScan &operator=(const UserScan &) = delete;

private:
    QPointer<RepoDiscovery> m_owner;
};

// A full scan's walk, with the roots as paths and what their links resolve to.
struct RepoDiscovery::ScanWalk
{
    RepoWalk walk;
    QStringList rootPaths;
};

namespace {

QStringList pathsOf(const QList<QUrl> &roots)
{
    QStringList paths;
    for (const QUrl &root : roots)
        paths.append(RepoFolderURL::pathOf(root));
    return paths;
}

} // namespace

// Signals only when the count leaves or reaches zero. Two overlapping user scans take it 0, 1, 2,
// 1, 0 and emit twice, so replacing a running scan with another does not make the indicator
// flicker.
void RepoDiscovery::setScanning(int delta)
{
    const bool before = isScanning();
    m_userScans += delta;
    if (before != isScanning())
        Q_EMIT isScanningChanged();
}

void RepoDiscovery::startRefresh(bool userInitiated)
{
    refresh(userInitiated); // runs on by itself
}

// A user's refresh has git read every repository it lists; an automatic one may take statuses a
// follower already has and keeps earlier refusals.
QCoro::Task<> RepoDiscovery::refresh(bool userInitiated)
{
    return scan(userInitiated, !userInitiated);
}

QCoro::Task<> RepoDiscovery::fill()
{
    return scan(true, true);
}

QCoro::Task<> RepoDiscovery::scan(bool userInitiated, bool shareable)
{
    if (m_currentScan)
        m_currentScan->cancel();
    // A fresh source for this scan. The older scan holds a token of the cancelled source and stops
    // at its next check, unaffected by this replacement.
    m_currentScan.emplace();
    const CancellationToken token = m_currentScan->token();
    co_await runScan(userInitiated, shareable, token);
}

QCoro::Task<> RepoDiscovery::runScan(bool userInitiated, bool shareable, CancellationToken token)
{
    if (token.isCancelled())
        co_return;
    QPointer<RepoDiscovery> self(this);
    // Declared before the first wait, so isScanning is already true when refresh(true) returns its
    // task.
    const UserScan counted(this, userInitiated);
    Q_EMIT scanStarted(userInitiated);

    const RepoDiscoveryConfig config = RepoDiscoverySettings::config(m_preferences);
    // Provisional until the walk ends: a navigation into a root during the walk already counts as
    // covered.
    m_scannedRootPaths = pathsOf(config.roots);
    QFuture<ScanWalk> walking = WorkPool::run(WorkPool::io(), [config, token] {
        ScanWalk result{RepoScanner::walk(config, token), {}};
        for (const QUrl &root : config.roots) {
            const QString path = RepoFolderURL::pathOf(root);
            result.rootPaths.append(path);
            // Both spellings are kept. If "/home/u/src" links to "/data/src", the two paths are
            // listed, and noteNavigation(), which compares resolved paths, finds a match.
            if (const std::optional<QString> resolved = LocalURL::resolvedPath(path); resolved && *resolved != path)
                result.rootPaths.append(*resolved);
        }
        return result;
    });
    const ScanWalk walked = co_await WorkPool::joining(walking);
    // self is tested before any member is touched; the token is the frame's own copy and can be
    // read either way.
    if (!self || token.isCancelled())
        co_return;
    m_scannedRootPaths = walked.rootPaths;

    const QList<QUrl> manualURLs = m_manual.urls();
    const QSet<QUrl> manual(manualURLs.cbegin(), manualURLs.cend());
    // If the walk finds A and B, C is pinned and B is hidden, the list is A and C.
    const QList<QUrl> display = RepoMerge::displayList(walked.walk.found, manualURLs, m_hidden.urls());
    QList<DiscoveredRepo> scanned;
    for (const QUrl &folder : display) {
        if (token.isCancelled())
            co_return;
        if (keepsRefusal(folder, userInitiated)) {
            // indexOf() cannot be -1 here: keepsRefusal() has just found the row, and nothing
            // suspends in between.
            DiscoveredRepo kept = m_repos.at(indexOf(folder));
            kept.isManual = manual.contains(folder);
            scanned.append(std::move(kept));
            continue;
        }
        const StatusRead read = co_await readStatus(folder, shareable);
        if (!self)
            co_return;
        // Starts from an unread row, not the listed one, so the new row carries nothing over from
        // an earlier read.
        DiscoveredRepo repo = DiscoveredRepo::unread(folder, manual.contains(folder));
        read.applyTo(repo, m_clock->now());
        scanned.append(std::move(repo));
    }
    // A scan superseded while it read the last status publishes nothing either.
    if (token.isCancelled())
        co_return;
    sortByName(scanned);
    publish(std::move(scanned));
    // The published list comes from roots and pins, so rows added by navigation outside them are
    // gone. Forgetting those folders lets the next visit scan them again.
    m_recentlyAdHocScanned.clear();
    persistCache();
    // The walk just run says what to watch, unless the settings changed meanwhile.
    if (config == RepoDiscoverySettings::config(m_preferences))
        m_watches.apply(config, walked.walk);
}

// A failure takes precedence over info. With neither set, the read went through but gave no
// repository state, and applyStatus() receives the empty optional.
void RepoDiscovery::StatusRead::applyTo(DiscoveredRepo &repo, const QDateTime &when) const
{
    if (failure)
        repo.applyFailure(*failure, when);
    else
        repo.applyStatus(info, when);
}

// Asks the follower first when allowed, then git. Errors from the git read do not leave this
// coroutine: they come back as failure text, so one bad repository does not end a scan or a round.
QCoro::Task<RepoDiscovery::StatusRead> RepoDiscovery::readStatus(QUrl url, bool shareable)
{
    QPointer<RepoDiscovery> self(this);
    StatusRead read;
    if (shareable && m_sharedStatus) {
        QCoro::Task<std::optional<RepoInfo>> asking = m_sharedStatus(url);
        read.info = co_await std::move(asking);
        // Without self, m_git below must not be reached; the caller tests its own pointer and
        // discards the empty read.
        if (read.info || !self)
            co_return read;
    }
    QFuture<std::optional<RepoInfo>> reading = m_git.discoverRepo(url);
    try {
        read.info = co_await WorkPool::joining(reading);
        co_return read;
    } catch (const GitError &error) {
        qCInfo(lcGit) << "no status for" << url << ":" << error.message();
        // git's own first line ("fatal: detected dubious ownership in repository at ..."), or
        // the error's sentence when git never answered.
        const QString said = error.kind() == GitError::Kind::commandFailed ? error.stderrText().section(QLatin1Char('\n'), 0, 0).trimmed()
                                                                            : QString();
        read.failure = said.isEmpty() ? error.message() : said;
    } catch (const std::exception &error) {
        qCWarning(lcGit) << "no status for" << url << ":" << error.what();
        read.failure = QString::fromLocal8Bit(error.what());
    }
    co_return read;
}

bool RepoDiscovery::keepsRefusal(const QUrl &folder, bool userInitiated) const
{
    if (userInitiated)
        return false;
    const qsizetype index = indexOf(folder);
    return index >= 0 && m_repos.at(index).statusError.has_value();
}

// Passes shareable as false, so git is asked even for a repository that refused last time; this is
// how a refusal gets cleared.
QCoro::Task<> RepoDiscovery::refreshStatus(QUrl url)
{
    const QUrl folder = RepoFolderURL::of(url);
    if (indexOf(folder) < 0)
        co_return;
    QPointer<RepoDiscovery> self(this);
    const StatusRead read = co_await readStatus(folder, false);
    // The list may have changed while git ran: the row is looked up again.
    if (!self)
        co_return;
    const qsizetype index = indexOf(folder);
    if (index < 0)
        co_return;
    read.applyTo(m_repos[index], m_clock->now());
    Q_EMIT reposChanged();
    persistCache();
}

QCoro::Task<> RepoDiscovery::refreshAllStatuses()
{
    QPointer<RepoDiscovery> self(this);
    m_statusRoundRunning = true;
    // A copy, because rows may be added, removed or reordered while a status is awaited. One
    // removed meanwhile costs nothing: refreshStatus() ignores unlisted folders.
    const QList<DiscoveredRepo> listed = m_repos;
    for (const DiscoveredRepo &repo : listed) {
        if (keepsRefusal(repo.root, false))
            continue;
        const QUrl root = repo.root;
        if (takeLiveStatus(root))
            continue;
        co_await refreshStatus(root);
        if (!self)
            co_return;
    }
    m_statusRoundRunning = false;
}

// Returns false when no source is set, the source has no answer or the row is unlisted; the round
// then calls refreshStatus() instead.
bool RepoDiscovery::takeLiveStatus(const QUrl &root)
{
    const std::optional<RepoInfo> live = m_liveStatus ? m_liveStatus(root) : std::nullopt;
    const qsizetype index = live ? indexOf(root) : -1;
    if (index < 0)
        return false;
    m_repos[index].applyStatus(live, m_clock->now());
    Q_EMIT reposChanged();
    persistCache();
    return true;
}

QCoro::Task<> RepoDiscovery::noteNavigation(QUrl url)
{
    const QString path = RepoFolderURL::pathOf(url);
    if (path.isEmpty())
        co_return; // a remote location holds no repository of ours
    QPointer<RepoDiscovery> self(this);
    // The folder's real place: a link into a scanned root leads inside it.
    QFuture<QString> resolving = WorkPool::run(WorkPool::io(), [path] { return LocalURL::resolvedPath(path).value_or(path); });
    const QString target = co_await WorkPool::joining(resolving);
    if (!self)
        co_return;
    for (const QString &root : std::as_const(m_scannedRootPaths)) {
        if (RepoFolderURL::isSameOrInside(target, root))
            co_return;
    }
    // Above a root: the roots are the user's choice of where repositories are looked for.
    QStringList roots = m_scannedRootPaths;
    // The preferences may have changed since the last full scan, or none may have run yet, so the
    // configured roots are checked as well.
    const QList<QUrl> configured = RepoDiscoverySettings::config(m_preferences).roots;
    for (const QUrl &root : configured)
        roots << RepoFolderURL::pathOf(root);
    for (const QString &root : std::as_const(roots)) {
        // With root "/home/u/src", visiting "/home/u" starts no scan. Equality is excluded since
        // isSameOrInside() also accepts the same folder: a configured root not yet scanned may be
        // scanned now.
        if (!root.isEmpty() && root != target && RepoFolderURL::isSameOrInside(root, target))
            co_return;
    }
    const QUrl folder = RepoFolderURL::fromPath(target);
    co_await scanSubtree(folder);
}

QCoro::Task<> RepoDiscovery::scanSubtree(QUrl url)
{
    const QUrl folder = RepoFolderURL::of(url);
    if (m_recentlyAdHocScanned.contains(folder))
        co_return;
    // Marked before the first wait, so a second visit during the walk does not start another one.
    m_recentlyAdHocScanned.insert(folder);
    QPointer<RepoDiscovery> self(this);
    RepoDiscoveryConfig config = RepoDiscoverySettings::config(m_preferences);
    // Only the roots are replaced; the rest of the configuration applies to this walk as it does
    // to a full scan.
    config.roots = {folder};
    QFuture<QList<QUrl>> walking = WorkPool::run(WorkPool::io(), [config] { return RepoScanner::findGitRoots(config); });
    const QList<QUrl> found = co_await WorkPool::joining(walking);
    if (!self)
        co_return;
    bool added = false;
    for (const QUrl &repoFolder : found) {
        // A hidden repository stays hidden, whichever way the user walks into it.
        if (indexOf(repoFolder) >= 0 || !isShown(repoFolder))
            continue;
        const StatusRead read = co_await readStatus(repoFolder, true);
        if (!self)
            co_return;
        if (indexOf(repoFolder) >= 0 || !isShown(repoFolder))
            continue; // listed or hidden while git ran
        DiscoveredRepo repo = DiscoveredRepo::unread(repoFolder, m_manual.contains(repoFolder));
        read.applyTo(repo, m_clock->now());
        // Rows show up at the end of the list as they are read, and are sorted once after the
        // last.
        m_repos.append(std::move(repo));
        Q_EMIT reposChanged();
        added = true;
    }
    if (!added)
        co_return;
    QList<DiscoveredRepo> sorted = m_repos;
    sortByName(sorted);
    publish(std::move(sorted));
    persistCache();
}

void RepoDiscovery::installTimers()
{
    // Both are dropped first, so a preference that now gives no period leaves its timer off.
    m_rescanTimer.reset();
    m_statusTimer.reset();
    if (const auto period = RepoDiscoverySettings::rescanPeriod(m_preferences))
        m_rescanTimer = m_clock->repeat(*period, [this] { startRefresh(false); });
    if (const auto period = RepoDiscoverySettings::statusPeriod(m_preferences)) {
        m_statusTimer = m_clock->repeat(*period, [this] {
            // The flag is cleared at the end of refreshAllStatuses(); until then, ticks are
            // skipped, not queued.
            if (!m_statusRoundRunning)
                refreshAllStatuses();
        });
    }
}

void RepoDiscovery::handleChangeBurst()
{
    // Assigning replaces the pending timer and restarts the delay: changes at 0 and 300 ms lead to
    // one scan at 800 ms.
    m_debounce = m_clock->once(debounceDelay, [this] { startRefresh(false); });
}

} // namespace Pelk
