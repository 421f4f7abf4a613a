#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

class GitService;

// The git work of the file context menu's "Git" submenu, through the git service (time limit,
// literal paths, off the main thread). A list's repository is the one of its first item;
// nothing here reports an outcome: the list's git badges follow on their next poll.
namespace GitFileActions {

// The repository of an item found by the menu's walk (FileMenuProbes::repoRoot); a folder
// that is itself a repository's top inside another's work tree (a submodule) belongs to the
// outer one.
std::optional<QUrl> repoOf(const QUrl &url);
// The item's path below the root without the root's path and one slash; the whole path when
// it does not lie below (the root itself).
QString relativePath(const QUrl &root, const QUrl &url);

QFuture<void> stage(GitService &git, const QList<QUrl> &urls);
QFuture<void> unstage(GitService &git, const QList<QUrl> &urls);
QFuture<void> discard(GitService &git, const QList<QUrl> &urls);
// "Local edits to “name” will be lost." or "Local edits to 3 files will be lost."
QString discardInformative(const QList<QUrl> &urls);

// The current branch of the repository around the item (a file's own folder is asked), or
// nothing: no repository, no branch name (a detached head), or git failed.
QFuture<std::optional<QString>> branchName(GitService &git, const QUrl &url, bool isDirectory);
// Stashes the items' changes together ("git stash push -- PATHS"), run in the repository
// of the first.
QFuture<void> stashFiles(GitService &git, const QList<QUrl> &urls);

} // namespace GitFileActions

} // namespace Pelk
