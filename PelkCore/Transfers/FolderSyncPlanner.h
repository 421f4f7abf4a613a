#pragma once

#include "FolderSnapshot.h"
#include "SyncPlan.h"

namespace Pelk {

// The comparison of two folder listings, apart from taking them.
namespace FolderSyncPlanner {

QString rootPath(const QUrl &root);
// root + "/" + relative, without doubling the slash of "/".
QString joined(const QString &root, const QString &relative);

// Both ways, a path that is a file on one side and a folder on the other is a conflict, and
// nothing at or below it is copied or deleted.
// Mirror left into right: copies of what is new or changed on the left, deletions of what
// only the right has (but never under a left folder that could not be read).
SyncPlan oneWay(const QUrl &left, const QUrl &right, const FolderSnapshot &l, const FolderSnapshot &r);
// Bring both up to date: copies towards the older side; pairs that can't be ordered, files
// that would replace a link, and files the other side could not see are conflicts.
SyncPlan twoWay(const QUrl &a, const QUrl &b, const FolderSnapshot &l, const FolderSnapshot &r);

} // namespace FolderSyncPlanner

} // namespace Pelk
