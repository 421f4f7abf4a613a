#pragma once

#include "Filesystem/FileEntry.h"

#include <QList>
#include <QSet>
#include <QUrl>

class QWidget;

namespace Pelk {

// What a drag out of a file list carries and shows.
namespace FileDrag {
// The grabbed row first, then the rest of the selection by path, when the grabbed row is part
// of a selection of two or more; otherwise the grabbed row alone.
QList<QUrl> resolvedURLs(const QUrl &grabbed, const QSet<QUrl> &selection);
// Carries urls (at least one) out of source as file URLs any application can read, showing the
// grabbed item (its icon and name) or the number of items, offering copy, move and link, and
// returns when the drag has ended, however it ended. The source may be gone by then.
void exec(QWidget *source, const QList<QUrl> &urls, const FileEntry &grabbed);
} // namespace FileDrag

} // namespace Pelk
