#pragma once

#include "Platform/CancellationToken.h"

#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace Pelk {

// What a repository walk covers: the folders to walk, in order; the deepest level examined
// (a root is level 0, its subfolders level 1); the folder names never entered (exact, case
// counts).
struct RepoDiscoveryConfig
{
    QList<QUrl> roots;
    int maxDepth = 3;
    QSet<QString> skipNames;

    // The sixteen names skipped when the user has set no skip list of their own.
    static const QSet<QString> &defaultSkipNames();

    friend bool operator==(const RepoDiscoveryConfig &, const RepoDiscoveryConfig &) = default;
};

// A walk's result.
struct RepoWalk
{
    // The repository folders (those holding a ".git" folder or file), in RepoFolderURL's form,
    // each once, in the order they were found.
    QList<QUrl> found;
    // Per root (in the config's order): the folders the walk tested that are no repository,
    // shallowest first. Only a change among their entries (a folder made, removed or renamed,
    // a ".git" made or removed) can change the result, so these are what a watch covers.
    QList<QStringList> testedFolders;
};

// Finds git repositories under folder roots. A depth-first walk with an explicit stack: a
// folder holding ".git" (a folder, a file, or a link whose target exists) is a repository and
// is not descended into; otherwise its subfolders are pushed in name order, so the last name
// is explored first. Hidden entries, skip names, links and the folders programs keep their
// state in (Paths::stateFolders) are never entered (the roots themselves are walked whatever
// their names, through a link too). Unreadable folders and
// missing roots contribute nothing. Blocking: run it off the main thread. The token is tested
// before every folder and after every root; a cancelled walk ends at once.
namespace RepoScanner {
QList<QUrl> findGitRoots(const RepoDiscoveryConfig &config, const CancellationToken &cancel = {});
RepoWalk walk(const RepoDiscoveryConfig &config, const CancellationToken &cancel = {});
// Whether a change of this entry of a tested folder can change the walk's result: a folder
// the walk would enter, or a ".git" (of any kind) made or removed. A file, a link, a hidden or
// skipped folder cannot.
bool concernsWalk(QByteArrayView name, bool isFolder, const QSet<QString> &skipNames);
} // namespace RepoScanner

// The list of repository folders that the views show: the discovered ones in walk order that
// are not hidden (or are also manual), then the manual ones not found, in pinning order; each
// folder once, every URL in RepoFolderURL's form. A manual folder is listed whether or not it
// is hidden or exists.
namespace RepoMerge {
QList<QUrl> displayList(const QList<QUrl> &discovered, const QList<QUrl> &manual, const QList<QUrl> &hidden);
} // namespace RepoMerge

} // namespace Pelk
