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
#include <utility>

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
    explicit GitStatusSources(GitService &service, GitStatusTiming timing = {});
    ~GitStatusSources() override;

    // For views and the shell; defined with the application's services.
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

    // A list's search for the repository around its folder, from its navigation until it
    // holds the repository's source (or knows there is none): a reader of a repository that
    // comes meanwhile (the inspector, discovery's scans) awaits its end rather than reading
    // the repository itself, whichever of the two looked at the disk first.
    class Looking
    {
    public:
        Looking() = default;
        Looking(GitStatusSources *sources, quint64 ticket) : m_sources(sources), m_ticket(ticket) {}
        Looking(Looking &&other) noexcept : m_sources(other.m_sources), m_ticket(std::exchange(other.m_ticket, 0)) {}
        Looking &operator=(Looking &&other) noexcept;
        Looking(const Looking &) = delete;
        Looking &operator=(const Looking &) = delete;
        ~Looking() { end(); }
        void end();

    private:
        QPointer<GitStatusSources> m_sources;
        quint64 m_ticket = 0;
    };
    Looking lookFrom(const QString &folderPath);

Q_SIGNALS:
    void lookingEnded();

private:
    bool isLookedWithin(const QString &rootPath) const;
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
    QHash<quint64, QString> m_looking; // the lists' searches under way, by their folder's path
};

} // namespace Pelk
