#pragma once

#include "Platform/CancellationToken.h"

#include <QString>
#include <QUrl>

namespace Pelk {

// Three figures of a folder tree from one walk, in memory that does not grow with the number
// of items (no tree is kept): the bytes and items a size scan counts (SizesService's rules:
// links are neither counted nor followed, unreadable folders count as empty, hidden entries
// are included) and the deepest entry, links included, the first met in listing order winning
// among equals. The walk is the size service's, subfolders read by several threads.
struct SizesSummary
{
    qint64 totalBytes = 0;
    qint64 itemCount = 0;
    QString deepestPath; // absolute; the root's own path when nothing lies deeper
    int deepestDepth = 0;

    // The walk of the item at url (a link at the root is followed; a file gives its size, no
    // items and its own path). Throws SizesError::rootNotFound, CancelledError once token fires.
    // Blocks, and takes helpers from the I/O pool: run it on that pool.
    static SizesSummary calculate(const QUrl &url, const CancellationToken &token = {});
};

} // namespace Pelk
