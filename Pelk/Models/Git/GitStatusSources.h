#pragma once

#include "GitStatusSource.h"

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

private:
    GitService &m_service;
    GitStatusTiming m_timing;
    QHash<QUrl, std::weak_ptr<GitStatusSource>> m_sources;
    QList<QPointer<GitStatusSource>> m_retired; // stopped, waiting for their deferred deletion
};

} // namespace Pelk
