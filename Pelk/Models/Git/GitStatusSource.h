#pragma once

#include "Git/GitFileEntry.h"
#include "Git/RepoInfo.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace Pelk {

class FilesystemWatcher;
class GitService;
class StatusOutsideWatch;

using GitStatusMap = QHash<QString, GitFileEntry>;
using OptionalRepoInfo = std::optional<RepoInfo>;
using OptionalText = std::optional<QString>;

// How often a repository's status is read again while someone shows it.
struct GitStatusTiming
{
    std::chrono::milliseconds pollInterval{5000};  // the poll while the source has users
    std::chrono::milliseconds debounceDelay{250};  // after the last change under the root
    // A poll reads at least this often, even when the watches heard nothing.
    std::chrono::milliseconds safetyInterval{300000};
};

// The git status of one repository, read for every file list that shows a folder inside it:
// once when it starts, as soon as its watches stand (however long that takes: read after they
// stand, it answers for the repository until they hear a change, so nobody reads it again),
// a debounce delay after the last change a watcher on the root (or on the user's git
// configuration and excludes file outside it) reports, and at each poll when something may
// have changed since the last read. A repository at rest runs no git: a poll reads only when
// the watcher heard a change since the last read began, when the watches can't hear every
// change (more folders than their share of the budget, a git folder elsewhere, a network file
// system: see StatusWatchScope) or when the safety interval has passed. A poll or a change
// never starts a read beside one that runs (a slow machine would only be given more to do):
// a change heard meanwhile is read once that read has ended. The watches follow the root's
// path, so a repository removed and made again (a fresh clone) is read again once the new
// tree is watched. Made and ended by GitStatusSources; main thread only.
class GitStatusSource : public QObject
{
    Q_OBJECT
public:
    GitStatusSource(GitService &service, QUrl root, GitStatusTiming timing);
    ~GitStatusSource() override;

    const QUrl &root() const { return m_root; }
    // Absent once a refresh found the repository gone.
    const OptionalRepoInfo &repo() const { return m_repo; }
    const GitStatusMap &statusByPath() const { return m_statusByPath; }
    const OptionalText &lastError() const { return m_lastError; }
    bool isLoaded() const { return m_loaded; }

    // Starts the watches and the poll and reads the status once the watches stand (or are
    // known not to hear every change), completing once it has been read. The root is the top
    // its first user found just now, so only the status listing runs. Does nothing when it has
    // started already.
    QCoro::Task<> start();
    bool isStarted() const { return m_running; }
    // Ends once no read runs or waits to start (at once when none does): what a second user,
    // or another reader of the repository, awaits instead of reading it again.
    QFuture<void> settled() const;
    void stop();
    // Reads the repository and its status again. Never throws.
    QCoro::Task<> refresh();
    // The repository as last read, while nothing can have changed since: the watches hear
    // every change, none was heard since that read began, none is being read and the safety
    // interval has not passed. What another reader of the same repository may take instead
    // of running git (repository discovery's status round); none otherwise.
    OptionalRepoInfo currentRepo() const;

Q_SIGNALS:
    void pollDue(); // before each poll: users that stopped following let go now
    void updated(); // repo, statusByPath or lastError changed

private:
    // What one read found: the repository (none when it is gone) and its changes by path.
    struct Read
    {
        OptionalRepoInfo repo;
        GitStatusMap map;
    };

    // A read of the repository; `findTop` asks git for the top again (whether the root still is
    // one), else the status listing alone runs.
    QCoro::Task<> read(bool findTop);
    void apply(quint64 number, Read read);
    void applyFailure(quint64 number, const QString &failure);
    void poll();
    void onDebounce();
    // Starts the first read once the watches stand, or once one of them is known not to hear
    // every change (no read could answer for the repository then).
    void readWhenStanding();
    QCoro::Task<> awaitFirstWalk();
    QCoro::Task<> learnLayout();
    // Finds the files outside the tree the status depends on and watches them, again after
    // each change there (StatusOutsideWatch).
    QCoro::Task<> watchOutside();
    bool hearsEveryChange() const;
    bool readDue() const;
    void readStarts();
    static void readEnds(const QPointer<GitStatusSource> &source);
    // Keeps settled() pending while a read runs or waits to start.
    void updateSettled();

    // A copy of the service it was made over (a few shared values): a source, and the reads it
    // runs on the pool, may outlive that service.
    std::shared_ptr<const GitService> m_service;
    QUrl m_root;
    OptionalRepoInfo m_repo;
    GitStatusMap m_statusByPath;
    OptionalText m_lastError;
    bool m_loaded = false;
    bool m_running = false;
    // A change heard while a read ran, read once it has ended: git slower than the changes or
    // the poll (a big repository, a busy machine) would otherwise have reads queue up faster
    // than they finish.
    bool m_readAfterRunning = false;
    // Whether something may have changed since the last read began: the watcher reported a
    // change, or that read began before the watches were known to hear everything.
    bool m_changeHeard = true;
    // Whether the root's layout and file system let the watcher hear every change, asked
    // once off this thread when the source starts.
    bool m_layoutHeard = false;
    // Between start() and its first read: which of the watches are known to stand (or not to
    // hear everything).
    bool m_firstReadDue = false;
    bool m_layoutKnown = false;
    bool m_outsideTried = false;
    bool m_walkKnown = false;
    std::optional<QPromise<void>> m_settling;
    QFuture<void> m_settledFuture;
    QElapsedTimer m_sinceRead;
    int m_readsRunning = 0;
    std::chrono::milliseconds m_safetyInterval;
    QTimer m_poll;
    QTimer m_debounce;
    std::unique_ptr<FilesystemWatcher> m_watcher;
    std::unique_ptr<StatusOutsideWatch> m_outside; // none until found, or when it can't be
    quint64 m_outsideFinds = 0;
    // Refreshes overlap (a poll, a change, an explicit refresh); each is numbered when it
    // starts, and one that finishes after a later one has applied its answer leaves it alone.
    quint64 m_refreshesStarted = 0;
    quint64 m_repoAppliedFrom = 0;
    quint64 m_statusAppliedFrom = 0;
};

} // namespace Pelk
