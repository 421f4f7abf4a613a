#pragma once

#include "GitStatusSource.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace Pelk {

class GitService;

// The git status sources of the process, one per repository root, shared by every file list
// (pane, tab) showing a folder inside that repository. A source starts with its first user and
// stops with its last; a folder outside every repository has none, so no git runs for it.
// At start-up every list (of any window) and every other reader of a repository (discovery's
// scans, the inspector) meet here: the top of a work tree is asked of git once for all who ask
// meanwhile, and a running source's read is awaited rather than run again.
// Main thread only; the application's services own the shared one.
class GitStatusSources : public QObject
{
    Q_OBJECT
public:
    GitStatusSources(); // over GitService::shared(), with the standard timing
    explicit GitStatusSources(GitService &service, GitStatusTiming timing = {});
    ~GitStatusSources() override;

    static GitStatusSources &shared();

    GitService &service() const { return m_service; }

    // The source of the repository at root, made when it has no user yet; the caller starts a
    // new one (with what its discovery found). Dropping the last handle stops it.
    std::shared_ptr<GitStatusSource> acquire(const QUrl &root);
    // How many sources run now.
    int runningCount() const;
    // What the running source of the repository at `root` (any form of its folder's URL)
    // knows to be its state now, without running git (GitStatusSource::currentRepo); none
    // when no source runs there or its state may have changed.
    OptionalRepoInfo currentRepo(const QUrl &root) const;

    // The running source of the repository around `folder` (the nearest folder holding
    // ".git"): one already running there, else the top of its work tree is asked of git (one
    // rev-parse, shared by everyone who asks meanwhile) and its source started, reading once
    // its watches stand. The caller keeps the handle and awaits settled() for its first
    // statuses. None outside every work tree; throws GitError when git refuses the repository.
    QCoro::Task<std::shared_ptr<GitStatusSource>> sourceFor(QUrl folder);

    // What the running source of the repository at `root` reads, once the reads it has under
    // way (its first one included) have ended, while it still answers for the repository
    // (currentRepo): its state and the statuses by path. None when no source runs there or
    // it can't answer for it; the caller then reads the repository itself.
    struct SharedRead
    {
        RepoInfo repo;
        GitStatusMap statusByPath;
    };
    QCoro::Task<std::optional<SharedRead>> sharedRead(QUrl root);

private:
    std::shared_ptr<GitStatusSource> runningSource(const QUrl &root) const;

    GitService &m_service;
    GitStatusTiming m_timing;
    QHash<QUrl, std::weak_ptr<GitStatusSource>> m_sources;
    QList<QPointer<GitStatusSource>> m_retired; // stopped, waiting for their deferred deletion
    // The tops being asked of git, by the folder's clean path: kept until the first asker to
    // hear the answer has started the source, so that one who comes meanwhile joins it.
    struct FindingTop
    {
        quint64 ticket = 0;
        QFuture<std::optional<QUrl>> answer;
    };
    QHash<QString, FindingTop> m_findingTops;
    quint64 m_topTickets = 0;
};

} // namespace Pelk
