#pragma once

#include <QByteArray>
#include <QString>

namespace Pelk {

// What a watch of a work tree has to cover for its events to tell every change of what
// `git status` reports, and where inotify cannot tell them at all. A status source reads git
// only when its watch reported something (or a safety interval passed), so whatever this lets
// go unwatched must be something the status never depends on.
namespace StatusWatchScope {

// Whether a folder below the work tree's top (both raw bytes, without a trailing slash) holds
// nothing the status reads, so that it need not be watched: of the repository's git folder
// (and of a submodule's, under .git/modules) the object store (a new object always comes with
// a change of the index or of a ref), the hooks, the LFS store and the linked work trees' own
// state; and the logs of single refs (a ref's log is written with the ref itself; only
// logs/refs/stash, a file, counts the stashes). May look at the disk (a submodule's git
// folder is the one holding HEAD): on a walk's thread, never the main one.
bool isUnread(const QByteArray &top, const QByteArray &folder);

// Whether the events of a watch of the whole tree at `top` tell every change of its status:
// its git folder is `top/.git` itself (not a .git file naming one elsewhere, as a linked work
// tree or a submodule has), it lies on a local file system whose changes all pass through
// this kernel (inotify hears nothing another machine writes to a network or FUSE file system)
// and no other file system is mounted below it (a tree walk stays on its own). Reads the disk.
bool hearsEverything(const QString &top);

// Whether the file system a path lies on has every change made through this kernel, so that
// inotify hears it. Reads the disk.
bool isOnLocalFileSystem(const QByteArray &path);

} // namespace StatusWatchScope

} // namespace Pelk
