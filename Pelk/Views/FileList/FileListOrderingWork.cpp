#include "FileListOrderingWork.h"

#include "Platform/WorkPool.h"

#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

namespace Pelk {

namespace {

// The entries of a listing matched against the items shown: the items that stay (in the
// listing's order, a gap where an entry is new or changed) and the entries that need items.
struct ListingMatch
{
    FileListRows live;
    QList<FileEntry> fresh;                     // new or changed entries, in listing order
    std::vector<size_t> freshAt;                // their places in the listing
    std::vector<const FileListItem *> replaced; // the item each fresh entry replaces, if any
};

ListingMatch matchListing(const QList<FileEntry> &listing, const FileListItemIndex &index)
{
    ListingMatch match;
    match.live.assign(size_t(listing.size()), nullptr);
    for (qsizetype i = 0; i < listing.size(); ++i) {
        const FileEntry &entry = listing[i];
        const FileListItem *old = findItem(index, entry);
        if (old && old->entry == entry) {
            match.live[size_t(i)] = old;
            continue;
        }
        match.fresh.push_back(entry);
        match.freshAt.push_back(size_t(i));
        match.replaced.push_back(old);
    }
    return match;
}

} // namespace

FileListOrderingResult FileListOrderingWork::run(FileListOrderingJob job)
{
    FileListOrderingResult result;
    result.replace = job.replace;
    result.spec = job.spec;
    if (job.listing) {
        runUpdate(job, result);
        return result;
    }
    for (const auto &batch : job.batches) {
        if (batch->size() > 0)
            result.added.push_back(batch->block());
    }
    result.index = std::move(job.index);
    result.live = std::move(job.live);
    FileListRows addedItems;
    for (const auto &block : result.added) {
        for (const FileListItem &item : block->items)
            addedItems.push_back(&item);
    }
    if (!addedItems.empty()) {
        result.index.reserve(result.index.size() + qsizetype(addedItems.size()));
        for (const FileListItem *item : addedItems)
            result.index.insert(FileListItemRef{item});
        result.live.insert(result.live.end(), addedItems.begin(), addedItems.end());
    }
    if (job.fullOrder)
        result.rows = FileListOrdering::order(result.live, job.spec);
    else
        result.rows = FileListOrdering::merge(job.baseRows, addedItems, job.spec);
    return result;
}

// On a worker (or at once for a small folder): match the listing against the items shown.
void FileListOrderingWork::runUpdate(FileListOrderingJob &job, FileListOrderingResult &result)
{
    result.update = true;
    ListingMatch match = matchListing(*job.listing, job.index);
    const bool sameSpec = job.spec == job.rowsSpec;
    if (match.fresh.isEmpty() && match.live.size() == job.live.size()) {
        // Every entry is one already shown, and none went: only the order may have to change.
        result.unchanged = sameSpec;
        result.index = std::move(job.index);
        result.live = std::move(job.live);
        result.rows = sameSpec ? std::move(job.baseRows) : FileListOrdering::order(result.live, job.spec);
        return;
    }
    if (!match.fresh.isEmpty()) {
        // Many new entries (a folder whose first rows came first, or that changed a lot) get
        // their keys on every CPU thread, in pieces.
        std::vector<FileListBlockPtr> blocks;
        if (!job.inBackground || match.fresh.size() <= FileListPendingBlock::maxLength) {
            blocks.push_back(FileListItemBlock::make(match.fresh));
        } else {
            std::vector<std::shared_ptr<FileListPendingBlock>> pieces = FileListPendingBlock::split(match.fresh);
            QtConcurrent::blockingMap(WorkPool::cpu(), pieces, [](const std::shared_ptr<FileListPendingBlock> &piece) { piece->block(); });
            for (const auto &piece : pieces)
                blocks.push_back(piece->block());
        }
        size_t k = 0;
        for (FileListBlockPtr &block : blocks) {
            for (const FileListItem &item : block->items) {
                match.live[match.freshAt[k]] = &item;
                if (match.replaced[k])
                    result.changed.emplace_back(match.replaced[k], &item);
                else
                    result.inserted.push_back(&item);
                ++k;
            }
            result.added.push_back(std::move(block));
        }
    }
    result.index.reserve(qsizetype(match.live.size()));
    for (const FileListItem *item : match.live)
        result.index.insert(FileListItemRef{item});
    result.live = std::move(match.live);
    orderUpdate(job, result, sameSpec);
}

// The rows after an update: what stays keeps its order, and changed and new items are merged
// in at their places (or everything is ordered afresh for another sort or filter).
void FileListOrderingWork::orderUpdate(FileListOrderingJob &job, FileListOrderingResult &result, bool sameSpec)
{
    QSet<const FileListItem *> gone; // removed, or replaced by a changed item
    for (const FileListItem *old : job.live) {
        const FileListItem *now = findItem(result.index, old->entry);
        if (!now)
            result.removed.push_back(old);
        if (now != old)
            gone.insert(old);
    }
    if (!sameSpec) {
        result.rows = FileListOrdering::order(result.live, job.spec);
        return;
    }
    FileListRows kept;
    kept.reserve(job.baseRows.size());
    for (const FileListItem *item : job.baseRows) {
        if (!gone.contains(item))
            kept.push_back(item);
    }
    FileListRows incoming = result.inserted;
    for (const auto &pair : result.changed)
        incoming.push_back(pair.second);
    result.rows = FileListOrdering::merge(kept, incoming, job.spec);
}

} // namespace Pelk
