#pragma once

#include "Filesystem/FileEntry.h"

#include <QFuture>
#include <QList>
#include <QUrl>

#include <functional>

namespace Pelk {

// How a browser lists the folders it opens itself: by default the shared listing service with
// its snapshot cache. A folder that cannot be listed ends the future with an exception.
using FolderLister = std::function<QFuture<QList<FileEntry>>(const QUrl &folder, bool showHidden)>;

FolderLister defaultFolderLister();
// The hidden-files preference that every file view reads.
bool showsHiddenFiles();

} // namespace Pelk
