// How a file list's model takes a new whole listing of what it shows: as its differences.
// Entries that did not change keep their items (and so their rows, selection and current row);
// a changed entry gets a new item in the same row, then moves if its sort place changed; new
// entries are inserted at their places and vanished ones removed. No reset, so nothing blanks.
#include "FileListModel.h"
#include "FileListModelJob.h"

#include "FileListItems.h"

#include "Platform/WorkPool.h"

#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <unordered_map>

namespace Pelk {

namespace {

// Past this many separate ranges of removed or inserted rows, the rows are replaced in a few
// steps rather than one signal per range (never by a reset: the list would show nothing for
// a moment).
constexpr size_t kMaxRanges = 256;

// Runs of consecutive numbers in an ascending list, as (first, count).
std::vector<std::pair<int, int>> runsOf(const std::vector<int> &sorted)
{
    std::vector<std::pair<int, int>> runs;
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1)
            ++j;
        runs.emplace_back(sorted[i], int(j - i + 1));
        i = j + 1;
    }
    return runs;
}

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

// On a worker (or at once for a small folder): match the listing against the items shown.
void FileListModel::runUpdate(Job &job, JobResult &result)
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
void FileListModel::orderUpdate(Job &job, JobResult &result, bool sameSpec)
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

void FileListModel::applyUpdate(JobResult &result, const FileListSortFilter &previous)
{
    if (result.unchanged) {
        m_index = std::move(result.index);
        return;
    }
    for (const auto &block : result.added)
        m_heldItems += qsizetype(block->items.size());
    m_blocks.insert(m_blocks.end(), result.added.begin(), result.added.end());
    m_live = std::move(result.live);
    m_index = std::move(result.index);
    for (const auto &pair : result.changed)
        m_texts.remove(pair.first);
    for (const FileListItem *item : result.removed)
        m_texts.remove(item);
    if (!(result.spec.filter == previous.filter)) {
        resetRowsTo(std::move(result.rows));
    } else if (result.removed.empty() && result.changed.empty()) {
        // Only new entries (the rest of a folder whose first rows are shown): added as one range
        // at the end and moved to their places in one layout change, whatever their number.
        appendThenOrder(result.inserted, std::move(result.rows));
    } else if (!removeRowsOf(result.removed)) {
        replaceRowsBySteps(result.rows);
    } else {
        swapChangedRows(result);
        insertRowsOf(result);
    }
    if (!result.removed.empty())
        Q_EMIT entriesReplaced();
}

// Removes the rows of items that went, bottom up, one signal per range. False (nothing done)
// when they are scattered over too many ranges.
bool FileListModel::removeRowsOf(const FileListRows &removed)
{
    std::vector<int> rows;
    for (const FileListItem *item : removed) {
        const int row = rowOfItem(item);
        if (row >= 0)
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    const auto runs = runsOf(rows);
    if (runs.size() > kMaxRanges)
        return false;
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        beginRemoveRows({}, it->first, it->first + it->second - 1);
        m_rows.erase(m_rows.begin() + it->first, m_rows.begin() + it->first + it->second);
        m_rowOfValid = false;
        endRemoveRows();
    }
    return true;
}

// A changed entry takes its predecessor's row (so a selection or current row on it stays),
// and its cells are drawn again.
void FileListModel::swapChangedRows(const JobResult &result)
{
    if (result.changed.empty())
        return;
    std::unordered_map<const FileListItem *, const FileListItem *> next;
    for (const auto &pair : result.changed)
        next.emplace(pair.first, pair.second);
    std::vector<int> rows;
    for (size_t row = 0; row < m_rows.size(); ++row) {
        const auto it = next.find(m_rows[row]);
        if (it != next.end()) {
            m_rows[row] = it->second;
            rows.push_back(int(row));
        }
    }
    m_rowOfValid = false;
    for (const auto &run : runsOf(rows))
        Q_EMIT dataChanged(index(run.first), index(run.first + run.second - 1));
}

// Moves rows whose sort place changed, then inserts the new items where they belong.
void FileListModel::insertRowsOf(const JobResult &result)
{
    const QSet<const FileListItem *> inserted(result.inserted.begin(), result.inserted.end());
    FileListRows target;
    target.reserve(result.rows.size());
    for (const FileListItem *item : result.rows) {
        if (!inserted.contains(item))
            target.push_back(item);
    }
    if (m_rows != target)
        moveRows(std::move(target));
    std::vector<int> at;
    for (size_t row = 0; row < result.rows.size(); ++row) {
        if (inserted.contains(result.rows[row]))
            at.push_back(int(row));
    }
    const auto runs = runsOf(at);
    if (runs.size() > kMaxRanges) {
        replaceRowsBySteps(result.rows);
        return;
    }
    // Ascending: rows before each run already match the target.
    for (const auto &run : runs) {
        beginInsertRows({}, run.first, run.first + run.second - 1);
        m_rows.insert(m_rows.begin() + run.first, result.rows.begin() + run.first,
                      result.rows.begin() + run.first + run.second);
        m_rowOfValid = false;
        endInsertRows();
    }
}

// Items that are no longer listed stay in their blocks until too many have gathered; then the
// live ones are copied into one new block. The rows keep their order, so views see nothing.
void FileListModel::compactIfWorthIt()
{
    const qsizetype dead = m_heldItems - qsizetype(m_live.size());
    if (m_jobRunning || dead < 2048 || dead < qsizetype(m_live.size()) / 2)
        return;
    FileListBlockPtr block = FileListItemBlock::copyOf(m_live);
    std::unordered_map<const FileListItem *, const FileListItem *> moved;
    moved.reserve(m_live.size());
    for (size_t i = 0; i < m_live.size(); ++i) {
        moved.emplace(m_live[i], &block->items[i]);
        m_live[i] = &block->items[i];
    }
    for (const FileListItem *&row : m_rows)
        row = moved.at(row);
    FileListItemIndex index;
    index.reserve(qsizetype(m_live.size()));
    for (const FileListItem *item : m_live)
        index.insert(FileListItemRef{item});
    m_index = std::move(index);
    m_texts.clear();
    m_rowOfValid = false;
    m_blocks = {std::move(block)};
    m_heldItems = qsizetype(m_live.size());
}

} // namespace Pelk
