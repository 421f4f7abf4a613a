#include "FileListRowsModel.h"

#include "Platform/ProcessMemory.h"
#include "Filesystem/ListedBytes.h"

#include <QSet>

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

} // namespace

FileListRowsModel::FileListRowsModel(QObject *parent) : QAbstractListModel(parent) {}

int FileListRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QModelIndex FileListRowsModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column != 0 || parent.isValid() || size_t(row) >= m_rows.size())
        return {};
    return createIndex(row, 0);
}

QList<FileEntry> FileListRowsModel::entries() const
{
    QList<FileEntry> all;
    all.reserve(qsizetype(m_live.size()));
    for (const FileListItem *item : m_live)
        all.push_back(item->entry);
    return all;
}

qint64 FileListRowsModel::fileBytes() const
{
    qint64 bytes = 0;
    for (const FileListItem *item : m_live)
        bytes += ListedBytes::of(item->entry);
    return bytes;
}

std::optional<FileEntry> FileListRowsModel::entry(const QUrl &url) const
{
    const FileListItem *item = itemFor(url);
    return item ? std::optional<FileEntry>(item->entry) : std::nullopt;
}

int FileListRowsModel::rowOf(const QUrl &url) const
{
    return rowOfItem(itemFor(url));
}

int FileListRowsModel::rowOfItem(const FileListItem *item) const
{
    if (!item)
        return -1;
    if (!m_rowOfValid) {
        // A new stamp makes every row written before it void, so items that left the rows
        // need no clearing.
        ++m_rowStamp;
        for (size_t row = 0; row < m_rows.size(); ++row) {
            m_rows[row]->row = int(row);
            m_rows[row]->rowStamp = m_rowStamp;
        }
        m_rowOfValid = true;
    }
    return item->rowStamp == m_rowStamp ? item->row : -1;
}

QModelIndex FileListRowsModel::indexOf(const QUrl &url) const
{
    const int row = rowOf(url);
    return row < 0 ? QModelIndex() : index(row);
}

QList<FileEntry> FileListRowsModel::visibleEntries() const
{
    QList<FileEntry> shown;
    shown.reserve(qsizetype(m_rows.size()));
    for (const FileListItem *item : m_rows)
        shown.push_back(item->entry);
    return shown;
}

void FileListRowsModel::showAgain(const Shown &shown)
{
    beginResetModel();
    // All of it or nothing: loaded items left from the rows before would point into blocks
    // this lets go.
    m_blocks = shown.blocks;
    m_heldItems = 0;
    for (const auto &block : m_blocks)
        m_heldItems += qsizetype(block->items.size());
    m_live = shown.live;
    m_rows = shown.rows;
    m_index = shown.index;
    m_rowsSpec = shown.spec;
    m_texts.clear();
    m_rowOfValid = false;
    endResetModel();
    Q_EMIT entriesReplaced();
}

void FileListRowsModel::applyResult(FileListOrderingResult &result)
{
    // The rows' spec is set first, so that views asking during the signals below find the
    // model settled when nothing else waits.
    const FileListSortFilter previous = std::exchange(m_rowsSpec, result.spec);
    if (result.replace)
        applyReplacement(result);
    else if (result.update)
        applyUpdate(result, previous);
    else
        applyAddition(result, previous);
}

void FileListRowsModel::applyReplacement(FileListOrderingResult &result)
{
    // What the rows held goes with them (unless a job still reads it): the items, their keys,
    // the index, and the entries' names and dates where nothing else holds them.
    constexpr qsizetype kItemBytes = qsizetype(sizeof(FileListItem)) + 96;
    const qsizetype heldBefore = m_heldItems;
    beginResetModel();
    m_blocks = std::move(result.added);
    m_heldItems = 0;
    for (const auto &block : m_blocks)
        m_heldItems += qsizetype(block->items.size());
    m_live = std::move(result.live);
    m_rows = std::move(result.rows);
    m_index = std::move(result.index);
    m_texts.clear();
    m_rowOfValid = false;
    endResetModel();
    Q_EMIT entriesReplaced();
    ProcessMemory::released(qint64(heldBefore) * kItemBytes);
}

void FileListRowsModel::applyAddition(FileListOrderingResult &result, const FileListSortFilter &previous)
{
    m_index = std::move(result.index);
    m_live = std::move(result.live);
    for (const auto &block : result.added)
        m_heldItems += qsizetype(block->items.size());
    m_blocks.insert(m_blocks.end(), result.added.begin(), result.added.end());
    if (!(result.spec.filter == previous.filter)) {
        resetRowsTo(std::move(result.rows)); // another filter shows another set of rows
        return;
    }
    FileListRows added;
    for (const auto &block : result.added) {
        for (const FileListItem &item : block->items)
            added.push_back(&item);
    }
    appendThenOrder(added, std::move(result.rows));
}

// The same filter shows every row it showed before plus the new items that pass: those are
// inserted at the end as one range, then everything moves to its place in one layout change.
void FileListRowsModel::appendThenOrder(const FileListRows &added, FileListRows rows)
{
    FileListRows appended;
    for (const FileListItem *item : added) {
        if (FileListOrdering::passes(*item, m_rowsSpec.filter))
            appended.push_back(item);
    }
    if (!appended.empty()) {
        const int first = int(m_rows.size());
        beginInsertRows({}, first, first + int(appended.size()) - 1);
        m_rows.insert(m_rows.end(), appended.begin(), appended.end());
        m_rowOfValid = false;
        endInsertRows();
    }
    if (m_rows != rows)
        moveRows(std::move(rows));
}

void FileListRowsModel::resetRowsTo(FileListRows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_rowOfValid = false;
    endResetModel();
}

void FileListRowsModel::moveRows(FileListRows rows)
{
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList from = persistentIndexList();
    QHash<const FileListItem *, int> wanted;
    for (const QModelIndex &index : from)
        wanted.insert(m_rows[size_t(index.row())], -1);
    for (size_t row = 0; row < rows.size() && !wanted.isEmpty(); ++row) {
        const auto it = wanted.find(rows[row]);
        if (it != wanted.end())
            *it = int(row);
    }
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &index : from) {
        const int row = wanted.value(m_rows[size_t(index.row())], -1);
        to.push_back(row < 0 ? QModelIndex() : createIndex(row, index.column()));
    }
    m_rows = std::move(rows);
    m_rowOfValid = false;
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

const FileListItem *FileListRowsModel::itemFor(const QUrl &url) const
{
    return findItem(m_index, url);
}

// --- A folder's named changes ----------------------------------------------------------------
// Each entry is put in, moved or taken out at its place in the display order, found by a binary
// search of the rows (they are in display order, and the order is total), so a change costs a
// few comparisons and one row signal however large the folder is.

void FileListRowsModel::applyChangesNow(const FolderChange &change)
{
    bool removed = false;
    for (const FileEntry &gone : change.vanished) {
        if (const FileListItem *item = findItem(m_index, gone)) {
            removeItem(item);
            removed = true;
        }
    }
    QList<FileEntry> fresh;
    std::vector<const FileListItem *> replaced;
    for (const FileEntry &entry : change.present) {
        const FileListItem *old = findItem(m_index, entry);
        if (old && old->entry == entry)
            continue; // written to but unchanged in what a row shows
        fresh.push_back(entry);
        replaced.push_back(old);
    }
    if (!fresh.isEmpty()) {
        // A handful of entries: their keys are made here, at once.
        FileListBlockPtr block = FileListItemBlock::make(fresh);
        m_blocks.push_back(block);
        m_heldItems += qsizetype(block->items.size());
        for (size_t k = 0; k < block->items.size(); ++k) {
            if (replaced[k])
                replaceItem(replaced[k], &block->items[k]);
            else
                insertItem(&block->items[k]);
        }
    }
    if (removed)
        Q_EMIT entriesReplaced();
}

// Where item goes among the rows: the first row that does not sort before it.
int FileListRowsModel::placeFor(const FileListItem *item) const
{
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), item, [this](const FileListItem *a, const FileListItem *b) {
        return FileListOrdering::before(*a, *b, m_rowsSpec.sort);
    });
    return int(at - m_rows.begin());
}

// The row of an item that is shown, found without indexing every row.
int FileListRowsModel::shownRowOf(const FileListItem *item) const
{
    if (!FileListOrdering::passes(*item, m_rowsSpec.filter))
        return -1;
    const int row = placeFor(item);
    return row < int(m_rows.size()) && m_rows[size_t(row)] == item ? row : -1;
}

void FileListRowsModel::removeItem(const FileListItem *item)
{
    const int row = shownRowOf(item);
    m_index.remove(FileListItemRef{item});
    m_live.erase(std::find(m_live.begin(), m_live.end(), item));
    m_texts.remove(item);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    m_rowOfValid = false;
    endRemoveRows();
}

void FileListRowsModel::insertItem(const FileListItem *item)
{
    m_index.insert(FileListItemRef{item});
    m_live.push_back(item);
    if (!FileListOrdering::passes(*item, m_rowsSpec.filter))
        return;
    const int row = placeFor(item);
    beginInsertRows({}, row, row);
    m_rows.insert(m_rows.begin() + row, item);
    m_rowOfValid = false;
    endInsertRows();
}

// A changed entry keeps its row (so the selection and the current row stay on it) and is drawn
// again; it moves when its place in the order changed, and comes or goes with the filter.
void FileListRowsModel::replaceItem(const FileListItem *old, const FileListItem *item)
{
    const int row = shownRowOf(old);
    m_index.remove(FileListItemRef{old});
    m_index.insert(FileListItemRef{item});
    *std::find(m_live.begin(), m_live.end(), old) = item;
    m_texts.remove(old);
    const bool shown = FileListOrdering::passes(*item, m_rowsSpec.filter);
    if (row < 0) {
        if (shown) { // the filter hid it before, not now
            const int at = placeFor(item);
            beginInsertRows({}, at, at);
            m_rows.insert(m_rows.begin() + at, item);
            m_rowOfValid = false;
            endInsertRows();
        }
        return;
    }
    if (!shown) {
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        m_rowOfValid = false;
        endRemoveRows();
        return;
    }
    // The place among the rows as they are (the old item still in them, equal to the new one
    // in place): right before or after it means the row stays where it is.
    const int at = placeFor(item);
    int now = row;
    if (at != row && at != row + 1) {
        beginMoveRows({}, row, row, {}, at);
        m_rows.erase(m_rows.begin() + row);
        now = at > row ? at - 1 : at;
        m_rows.insert(m_rows.begin() + now, item);
        m_rowOfValid = false;
        endMoveRows();
    } else {
        m_rows[size_t(row)] = item;
        m_rowOfValid = false;
    }
    Q_EMIT dataChanged(index(now), index(now));
}

// The rows become target without a reset, in four signals whatever the number of ranges: the
// rows that stay are put in their new order with the leaving ones after them, those go in one
// range, the new ones come in one range at the end, and one layout change puts every row at
// its place. Nothing in between shows an empty list.
void FileListRowsModel::replaceRowsBySteps(const FileListRows &target)
{
    const QSet<const FileListItem *> current(m_rows.begin(), m_rows.end());
    FileListRows order;
    FileListRows added;
    for (const FileListItem *item : target)
        (current.contains(item) ? order : added).push_back(item);
    const size_t staying = order.size();
    const QSet<const FileListItem *> kept(order.begin(), order.end());
    for (const FileListItem *item : m_rows) {
        if (!kept.contains(item))
            order.push_back(item);
    }
    if (order != m_rows)
        moveRows(std::move(order));
    if (m_rows.size() > staying) {
        beginRemoveRows({}, int(staying), int(m_rows.size()) - 1);
        m_rows.resize(staying);
        m_rowOfValid = false;
        endRemoveRows();
    }
    if (!added.empty()) {
        const int from = int(m_rows.size());
        beginInsertRows({}, from, from + int(added.size()) - 1);
        m_rows.insert(m_rows.end(), added.begin(), added.end());
        m_rowOfValid = false;
        endInsertRows();
    }
    if (m_rows != target)
        moveRows(target);
}

// --- A new whole listing ---------------------------------------------------------------------
// Taken as its differences. Entries that did not change keep their items (and so their rows,
// selection and current row); a changed entry gets a new item in the same row, then moves if
// its sort place changed; new entries are inserted at their places and vanished ones removed.
// No reset, so nothing blanks.

void FileListRowsModel::applyUpdate(FileListOrderingResult &result, const FileListSortFilter &previous)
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
bool FileListRowsModel::removeRowsOf(const FileListRows &removed)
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
void FileListRowsModel::swapChangedRows(const FileListOrderingResult &result)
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
void FileListRowsModel::insertRowsOf(const FileListOrderingResult &result)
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
void FileListRowsModel::compactIfWorthIt(bool workRunning)
{
    const qsizetype dead = m_heldItems - qsizetype(m_live.size());
    if (workRunning || dead < 2048 || dead < qsizetype(m_live.size()) / 2)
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
