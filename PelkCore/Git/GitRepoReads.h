#pragma once

#include "GitFileEntry.h"
#include "GitRunner.h"
#include "RepoInfo.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace Pelk {

// The reads of where a repository is and what its work tree holds, each blocking the calling
// worker: the top and branch, the status, the files outside the work tree that its status
// depends on, and the index's changes before a commit. GitService runs them on its workers.
class GitRepoReads
{
public:
    // A repository at its top with every change in it (GitService::RepoSnapshot).
    struct Snapshot
    {
        RepoInfo info;
        QList<GitFileEntry> entries;
    };

    // See GitService::topLevelSync, repoHeadSync, snapshotAtSync, statusSync and
    // outsideStatusFilesSync.
    static std::optional<QUrl> topLevel(const GitRunner &runner, const QUrl &at);
    static std::optional<RepoInfo> repoHead(const GitRunner &runner, const QUrl &at);
    static Snapshot snapshotAt(const GitRunner &runner, const QUrl &root);
    static QList<GitFileEntry> status(const GitRunner &runner, const QUrl &at, bool renames);
    static QList<QByteArray> outsideStatusFiles(const GitRunner &runner, const QUrl &root);

    // Throws indexChanged when the index changes a path against HEAD that is none of `allowed`
    // (local paths without a trailing slash) and lies in none of them. An unmerged path is no
    // staged change: git refuses the commit itself, with its own reason.
    static void checkIndexHoldsOnly(const GitRunner &runner, const QUrl &in, const QStringList &allowed);

    // The branch a "rev-parse --abbrev-ref HEAD" names (trimmed); none when HEAD is detached.
    static std::optional<QString> branchName(const QString &trimmed);
};

} // namespace Pelk
