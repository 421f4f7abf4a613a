#pragma once

#include "GitStatusSource.h"

#include "Platform/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace Pelk {

class GitService;
class GitStatusSources;

// One per file list: the repository around the folder the list shows and the git status of
// each changed file, keyed by absolute path. The status itself comes from the repository's
// shared source (GitStatusSources), which reads it when tracking starts, every 5 seconds while
// some list follows a folder in it, and 250 ms after the last change under its root.
//
// No git runs for a folder outside every repository: the folder and its parents are first
// looked at for a ".git" entry, off the main thread. Such a folder is looked at again when the
// list follows a folder anew and when the snapshot cache reports a change in it (a "git init"
// there). Main thread only.
class GitStatusCache : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Pelk::OptionalRepoInfo repo READ repo NOTIFY repoChanged)
    Q_PROPERTY(Pelk::GitStatusMap statusByPath READ statusByPath NOTIFY statusByPathChanged)
    Q_PROPERTY(Pelk::OptionalText lastError READ lastError NOTIFY lastErrorChanged)

public:
    explicit GitStatusCache(GitStatusSources &sources, QObject *parent = nullptr);
    ~GitStatusCache() override;

    // Follows `url`: looks for its repository and reads its status at once (returning then),
    // and keeps the repository's source running until `token` is cancelled (checked before
    // each poll) or another folder is followed. A folder of the repository followed already
    // is read again only when its source can't answer for the repository as it is.
    QCoro::Task<> track(QUrl url, CancellationToken token);
    // Follows nothing: a location git does not read (a remote one) has no repository, and a
    // look-up still under way for the folder followed before is not applied.
    void forget();
    // Re-reads the repository of the followed folder and its statuses. Never throws; does
    // nothing before a folder has been followed.
    QCoro::Task<> refresh();

    const OptionalRepoInfo &repo() const { return m_repo; }
    const GitStatusMap &statusByPath() const { return m_statusByPath; }
    const OptionalText &lastError() const { return m_lastError; }

    // The key a file's URL has in statusByPath: its absolute path without "." and ".."
    // components or a trailing slash (git reports an untracked folder as "dir/").
    static QString pathKey(const QUrl &url);
    // The nearest of the folder and its parents that holds a ".git" entry (folder or file);
    // reads the disk.
    static std::optional<QString> folderWithGitEntry(const QString &folder);

    // The root of the repository whose source this list uses; empty when none.
    QUrl watchedRepoRoot() const;
    // The git service that reads this list's repository (what acts on it uses the same one).
    GitService &service() const;

Q_SIGNALS:
    void repoChanged();
    void statusByPathChanged();
    void lastErrorChanged();

private:
    void setRepo(OptionalRepoInfo repo);
    void setStatusByPath(GitStatusMap map);
    void setLastError(OptionalText error);
    // Looks for the followed folder's repository; `readAgain`: its source reads it again even
    // while it can answer for it (a refresh, not a move to another of its folders).
    QCoro::Task<> follow(bool readAgain);
    void useSource(std::shared_ptr<GitStatusSource> source);
    QCoro::Task<> awaitSettled();
    void leaveRepository();
    void takeFromSource();
    void onPollDue();
    void onFolderChanged(const QUrl &url);

    GitStatusSources &m_sources;
    OptionalRepoInfo m_repo;
    GitStatusMap m_statusByPath;
    OptionalText m_lastError;
    std::optional<QUrl> m_currentUrl;
    CancellationToken m_token;
    std::shared_ptr<GitStatusSource> m_source;
    // Discoveries overlap (a new folder, an explicit refresh); one that finishes after a later
    // one has applied its answer leaves that answer alone.
    quint64 m_refreshesStarted = 0;
    quint64 m_appliedFrom = 0;
};

} // namespace Pelk
