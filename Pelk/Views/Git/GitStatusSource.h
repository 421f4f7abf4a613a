#pragma once

#include "Git/GitFileEntry.h"
#include "Git/RepoInfo.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace Pelk {

class FilesystemWatcher;
class GitService;

using GitStatusMap = QHash<QString, GitFileEntry>;
using OptionalRepoInfo = std::optional<RepoInfo>;
using OptionalText = std::optional<QString>;

// How often a repository's status is read again while someone shows it.
struct GitStatusTiming
{
    std::chrono::milliseconds pollInterval{5000};  // the poll while the source has users
    std::chrono::milliseconds debounceDelay{250};  // after the last change under the root
};

// The git status of one repository, read for every file list that shows a folder inside it:
// once when it starts, every poll interval, and a debounce delay after the last change a
// watcher on the root reports. Made and ended by GitStatusSources; main thread only.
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

    // Starts the poll and the watcher and reads the status, completing once it has been read;
    // `known` is what the first user's discovery already found, so only the status listing
    // runs. Does nothing when it has started already.
    QCoro::Task<> start(OptionalRepoInfo known, std::optional<QList<GitFileEntry>> knownEntries = std::nullopt);
    bool isStarted() const { return m_running; }
    void stop();
    // Reads the repository and its status again. Never throws.
    QCoro::Task<> refresh();

Q_SIGNALS:
    void pollDue(); // before each poll: users that stopped following let go now
    void updated(); // repo, statusByPath or lastError changed

private:
    QCoro::Task<> loadStatus(quint64 number);
    void poll();
    QCoro::Task<> pollOnce();

    // A copy of the service it was made over (a few shared values): a source, and the reads it
    // runs on the pool, may outlive that service.
    std::shared_ptr<const GitService> m_service;
    QUrl m_root;
    OptionalRepoInfo m_repo;
    GitStatusMap m_statusByPath;
    OptionalText m_lastError;
    bool m_loaded = false;
    bool m_running = false;
    // A poll waits for the one before it: git slower than the interval (a big repository, a
    // busy machine) would otherwise queue reads faster than they finish, and the status read
    // behind them would never get its turn.
    bool m_pollInFlight = false;
    QTimer m_poll;
    QTimer m_debounce;
    std::unique_ptr<FilesystemWatcher> m_watcher;
    // Refreshes overlap (a poll, a change, an explicit refresh); each is numbered when it
    // starts, and one that finishes after a later one has applied its answer leaves it alone.
    quint64 m_refreshesStarted = 0;
    quint64 m_repoAppliedFrom = 0;
    quint64 m_statusAppliedFrom = 0;
};

} // namespace Pelk
