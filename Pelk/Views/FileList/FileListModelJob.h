#pragma once

// The work a file list's model hands to the CPU pool, and what it gives back; private to
// FileListModel's sources.
#include "FileListItems.h"
#include "FileListModel.h"

#include <optional>
#include <utility>
#include <vector>

namespace Pelk {

// One unit of ordering work: the batches to add (after a replacement, or to what is shown),
// or a whole new listing to compare with what is shown, and the sort and filter to show them
// with. It holds the blocks it reads, so the main thread may drop them meanwhile.
struct FileListModel::Job
{
    bool replace = false;
    bool fullOrder = false;
    std::vector<FileListBlockPtr> base;
    FileListRows live;          // the items loaded so far, when not replacing
    FileListRows baseRows;      // the rows shown, when only a merge is needed
    FileListSortFilter rowsSpec; // what baseRows were ordered by
    FileListItemIndex index;    // of the live items, to be extended or compared with
    std::vector<FileListPendingBlockPtr> batches;
    std::optional<QList<FileEntry>> listing; // a whole listing to apply as differences
    FileListSortFilter spec;
    bool inBackground = false; // on the CPU pool: it may fan out over the pool's threads

    qsizetype size() const
    {
        qsizetype n = listing ? listing->size() : 0;
        for (const auto &batch : batches)
            n += batch->size();
        if (fullOrder || listing)
            n += qsizetype(live.size());
        return n;
    }
};

struct FileListModel::JobResult
{
    bool replace = false;
    bool update = false;
    bool unchanged = false; // an update that found nothing to change
    std::vector<FileListBlockPtr> added;
    FileListRows live;
    FileListRows rows;
    FileListItemIndex index; // of every live entry, the added ones included
    FileListSortFilter spec;
    // An update's differences.
    FileListRows removed;
    std::vector<std::pair<const FileListItem *, const FileListItem *>> changed; // shown before, shown now
    FileListRows inserted;
};

} // namespace Pelk
