#pragma once

#include "Git/GitFileEntry.h"
#include "Git/RepoInfo.h"
#include "Platform/CancellationToken.h"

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

// One per file list: the repository around the folder the list shows and the git status of
// each changed file, keyed by absolute path. It keeps itself current three ways: a refresh
// when tracking starts, a poll every 5 seconds while tracking lasts, and a refresh 250 ms
// after the last change a watcher on the repository root reports. Main thread only.
class GitStatusCache : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Pelk::OptionalRepoInfo repo READ repo NOTIFY repoChanged)
    Q_PROPERTY(Pelk::GitStatusMap statusByPath READ statusByPath NOTIFY statusByPathChanged)
    Q_PROPERTY(Pelk::OptionalText lastError READ lastError NOTIFY lastErrorChanged)

public:
    static constexpr std::chrono::milliseconds pollInterval{5000};
    static constexpr std::chrono::milliseconds debounceDelay{250};

    explicit GitStatusCache(QObject *parent = nullptr); // over GitService::shared()
    explicit GitStatusCache(GitService &service, QObject *parent = nullptr);
    ~GitStatusCache() override;

    // Follows `url`: refreshes at once, then every 5 seconds until `token` is cancelled.
    // Returns only then. A new folder means cancelling the old call and starting a new one.
    QCoro::Task<> track(QUrl url, CancellationToken token);
    // Re-reads the repository of the followed folder and its statuses. Never throws; does
    // nothing before a folder has been followed.
    QCoro::Task<> refresh();

    const OptionalRepoInfo &repo() const { return m_repo; }
    const GitStatusMap &statusByPath() const { return m_statusByPath; }
    const OptionalText &lastError() const { return m_lastError; }

    // The key a file's URL has in statusByPath: its absolute path without "." and ".."
    // components or a trailing slash (git reports an untracked folder as "dir/").
    static QString pathKey(const QUrl &url);

    // The repository root being watched for changes; empty when none.
    QUrl watchedRepoRoot() const { return m_watchedRepoRoot; }

Q_SIGNALS:
    void repoChanged();
    void statusByPathChanged();
    void lastErrorChanged();

private:
    void setRepo(OptionalRepoInfo repo);
    void setStatusByPath(GitStatusMap map);
    void setLastError(OptionalText error);
    void installWatcherIfNeeded(const QUrl &root);
    void tearDownWatcher();
    void requestRefresh();

    GitService &m_service;
    OptionalRepoInfo m_repo;
    GitStatusMap m_statusByPath;
    OptionalText m_lastError;
    std::optional<QUrl> m_currentUrl;
    std::unique_ptr<FilesystemWatcher> m_watcher;
    QUrl m_watchedRepoRoot;
    QTimer m_debounce;
    // Refreshes overlap (a poll, a change, a new folder); each is numbered when it starts, and
    // one that finishes after a later one has applied its answer leaves that answer alone.
    quint64 m_refreshesStarted = 0;
    quint64 m_repoAppliedFrom = 0;
    quint64 m_statusAppliedFrom = 0;
};

} // namespace Pelk
