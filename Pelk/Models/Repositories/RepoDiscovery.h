#pragma once

#include "DiscoveryClock.h"
#include "RepoRootWatches.h"

#include "Git/Discovery/DiscoveredRepo.h"
#include "Git/Discovery/RepoListStore.h"
#include "Git/Discovery/RepoScanner.h"
#include "Platform/CancellationToken.h"
#include "Platform/JsonStoreWriter.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Pelk {

class GitService;
class PreferencesStore;

// Where discovery keeps its three files.
struct RepoDiscoveryFiles
{
    QString cache;  // repos.json: the last published list, shown at once on the next start
    QString manual; // repos-manual.json: the folders the user pinned
    QString hidden; // repos-hidden.json: the repositories the user hid

    static RepoDiscoveryFiles standard(); // in Paths::dataDir()
    static RepoDiscoveryFiles in(const QString &folder);
};

// The repositories outside any file list: what the sidebar's repository section (with its
// hidden-repositories sheet), the settings window's repositories pane and the launcher show.
// One instance per process (AppServices), shared by every view that lists repositories, so a
// pin or hide made anywhere shows everywhere at once and the three files have one writer.
// Main thread only.
//
// The list merges the repositories found under the root folders of the preferences, the
// manual (pinned) ones and the hidden ones: a hidden repository is left out unless it is also
// manual. `repos` is sorted by name; a status refresh changes a row in place.
//
// What keeps it current, all on the main thread with the folder walks on the I/O pool:
// - refresh(): a full scan of the roots (a newer one cancels the one running, which then
//   publishes nothing); the rescan timer, changes under the roots and unhiding start one;
// - the status timer: each listed repository's status read again, one after the other;
// - changes under a root: the folders the walk tests are watched (children only, through the
//   inotify hub's repository share); a folder made, removed or renamed, or a ".git" appearing
//   or going, starts a full scan 500 ms after the last such change;
// - noteNavigation(): a folder a tab shows outside every scanned root is scanned on its own,
//   once between two full scans, adding the repositories it holds;
// - a change of one of the five discovery preferences re-installs the timers (periods) or
//   the watches (roots, depth, skip names); no other preference does.
// Every git call here is one of the git service's reads: nothing a scanned repository names
// (filters, fsmonitor, submodules, a signature checker) runs, and git takes no optional lock.
// One repository costs one status run (and one to find its top).
class RepoDiscovery : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<Pelk::DiscoveredRepo> repos READ repos NOTIFY reposChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
public:
    static constexpr std::chrono::milliseconds debounceDelay{500};

    // For views and the shell; defined with the application's services.
    static RepoDiscovery &shared();

    // The application's is over its git service and preferences, the standard files and the
    // system clock.
    RepoDiscovery(GitService &git, PreferencesStore &preferences, RepoDiscoveryFiles files,
                  std::unique_ptr<DiscoveryClock> clock, QObject *parent = nullptr);
    ~RepoDiscovery() override;

    const QList<DiscoveredRepo> &repos() const { return m_repos; }
    // True while any scan that a user asked for runs.
    bool isScanning() const { return m_userScans > 0; }
    GitService &git() const { return m_git; }

    // Pins a folder; false (and nothing changes) when it holds no ".git". Its row shows at
    // once (also when it was hidden: pinning unhides it) and its status follows.
    QCoro::Task<bool> addManualRepo(QUrl url);
    // Unpins: a repository under a scanned root stays, unpinned; any other leaves the list.
    void removeManualRepo(const QUrl &url);
    // Hides: the row goes at once and stays away until unhidden or pinned.
    void hideRepo(const QUrl &url);
    // Shows a hidden repository again; starts a user-initiated full scan and returns at once.
    void unhideRepo(const QUrl &url);
    QList<QUrl> hiddenURLs() const;
    // Forgets the cached list (and its file) and runs a user-initiated full scan.
    QCoro::Task<> resetCache();
    // Whether the folder directly holds a ".git" folder or file (a link to one whose target
    // exists counts). Reads the disk: not on the main thread.
    static bool directoryContainsGit(const QUrl &url);

    // A full scan of the roots; ends when it has ended (completed or superseded).
    QCoro::Task<> refresh(bool userInitiated);
    // The first scan of an empty list (a fresh start): counted in isScanning as a user's scan
    // is, but a repository that a file list reads already is taken from it (SharedStatus).
    QCoro::Task<> fill();
    // Reads one listed repository's status again (after a pull, say); no git for an unlisted URL.
    QCoro::Task<> refreshStatus(QUrl url);
    // A tab now shows this folder. Returns at its first wait (the folder's links are resolved
    // off this thread); the task, which callers may drop, ends when the folder was found
    // covered by the last full scan's roots or has been scanned on its own.
    QCoro::Task<> noteNavigation(QUrl url);
    // The scan of one folder outside the roots.
    QCoro::Task<> scanSubtree(QUrl url);

    // Blocks until the files are written: shutdown and tests.
    void flush();

    // A repository's state from something that follows it closely enough to answer for it now
    // without git (a shown repository whose watches heard nothing since it was last read), or
    // none. The status timer's round takes it in place of a read; a read the user or an action
    // asks for (refreshStatus, a scan) always runs git.
    using LiveStatus = std::function<std::optional<RepoInfo>(const QUrl &root)>;
    void setLiveStatus(LiveStatus live) { m_liveStatus = std::move(live); }
    // The same for the reads discovery starts by itself (a scan of its own, a navigated
    // folder's): the read that follower has under way is awaited, so a repository shown at
    // start-up is read once, not once more for the sidebar. None: discovery reads it.
    using SharedStatus = std::function<QCoro::Task<std::optional<RepoInfo>>(QUrl root)>;
    void setSharedStatus(SharedStatus shared) { m_sharedStatus = std::move(shared); }

Q_SIGNALS:
    void reposChanged();
    void isScanningChanged();
    // A full scan begins (each refresh, whoever asked).
    void scanStarted(bool userInitiated);

private:
    class UserScan;
    struct ScanWalk;
    // One status read: the repository's state, or git's sentence when it refused or failed.
    struct StatusRead
    {
        std::optional<RepoInfo> info;
        std::optional<QString> failure;
        void applyTo(DiscoveredRepo &repo, const QDateTime &when) const;
    };

    void publish(QList<DiscoveredRepo> repos);
    void rebuildPublishedList(const QList<QUrl> &roots);
    void persistCache();
    qsizetype indexOf(const QUrl &root) const;
    bool isShown(const QUrl &folder) const; // not hidden, or also manual

    // `shareable`: the scan's reads may take what a follower reads (readStatus).
    QCoro::Task<> scan(bool userInitiated, bool shareable);
    QCoro::Task<> runScan(bool userInitiated, bool shareable, CancellationToken token);
    // `shareable`: a read discovery starts by itself, which may take what a follower of the
    // repository reads (SharedStatus); a scan or refresh the user or an action asks for reads.
    QCoro::Task<StatusRead> readStatus(QUrl url, bool shareable);
    // A repository git refused at its last read is asked again only when the user asks (a
    // scan of theirs, a refresh of the row); rounds and scans of their own keep the refusal.
    bool keepsRefusal(const QUrl &folder, bool userInitiated) const;
    QCoro::Task<> refreshAllStatuses();
    bool takeLiveStatus(const QUrl &root);
    void startRefresh(bool userInitiated);
    void installTimers();
    void installWatchers() { m_watches.watch(); }
    void handleChangeBurst();
    void setScanning(int delta);

    GitService &m_git;
    PreferencesStore &m_preferences;
    std::unique_ptr<DiscoveryClock> m_clock;
    JsonStoreWriter m_cache;
    RepoListStore<ManualRepoEntry> m_manual;
    RepoListStore<HiddenRepoEntry> m_hidden;

    QList<DiscoveredRepo> m_repos;
    int m_userScans = 0;
    // The roots of the last full scan that started, as paths, with what their links resolve
    // to once its walk has run: a navigation inside one of them needs no scan of its own.
    QStringList m_scannedRootPaths;
    QSet<QUrl> m_recentlyAdHocScanned;
    std::optional<CancellationSource> m_currentScan;
    std::unique_ptr<DiscoveryClock::Timer> m_rescanTimer;
    std::unique_ptr<DiscoveryClock::Timer> m_statusTimer;
    std::unique_ptr<DiscoveryClock::Timer> m_debounce;
    // A status round that is still reading when the timer fires again is left to finish: a
    // second one beside it would only double the load (git slower than the period).
    bool m_statusRoundRunning = false;
    LiveStatus m_liveStatus;
    SharedStatus m_sharedStatus;
    RepoRootWatches m_watches;
};

} // namespace Pelk
