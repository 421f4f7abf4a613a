#pragma once

#include "FileListItems.h"

#include <QList>

#include <optional>
#include <utility>
#include <vector>

namespace Pelk {

// One unit of ordering work: the batches to add (after a replacement, or to what is shown),
// or a whole new listing to compare with what is shown, and the sort and filter to show them
// with. It holds the blocks it reads, so the main thread may drop them meanwhile.
struct FileListOrderingJob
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

struct FileListOrderingResult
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

// The work of putting a file list's items in display order: the items of new batches indexed
// and merged into the rows (or everything ordered afresh for another sort or filter), or a
// whole new listing matched against the items shown, which gives its differences. It reads
// only what the job holds, so it runs on the CPU pool when it is large (and at once when it is
// small); the model applies the result on the main thread.
class FileListOrderingWork
{
public:
    static FileListOrderingResult run(FileListOrderingJob job);

private:
    static void runUpdate(FileListOrderingJob &job, FileListOrderingResult &result);
    static void orderUpdate(FileListOrderingJob &job, FileListOrderingResult &result, bool sameSpec);
};

} // namespace Pelk
