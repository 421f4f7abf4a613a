// How a file list's model takes the named changes of the folder it shows: each entry is put in,
// moved or taken out at its place in the display order, found by a binary search of the rows
// (they are in display order, and the order is total), so a change costs a few comparisons and
// one row signal however large the folder is.
#include "FileListModel.h"

#include "FileListItems.h"

#include <algorithm>

namespace Pelk {

void FileListModel::applyChanges(const FolderChange &change)
{
    if (change.isEmpty())
        return;
    if (!isSettled() || m_pendingReplace) {
        m_pendingChanges.push_back(change);
        requestSchedule();
        return;
    }
    applyChangesNow(change);
    compactIfWorthIt();
    Q_EMIT settled();
}

void FileListModel::applyChangesNow(const FolderChange &change)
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
int FileListModel::placeFor(const FileListItem *item) const
{
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), item, [this](const FileListItem *a, const FileListItem *b) {
        return FileListOrdering::before(*a, *b, m_rowsSpec.sort);
    });
    return int(at - m_rows.begin());
}

// The row of an item that is shown, found without indexing every row.
int FileListModel::shownRowOf(const FileListItem *item) const
{
    if (!FileListOrdering::passes(*item, m_rowsSpec.filter))
        return -1;
    const int row = placeFor(item);
    return row < int(m_rows.size()) && m_rows[size_t(row)] == item ? row : -1;
}

void FileListModel::removeItem(const FileListItem *item)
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

void FileListModel::insertItem(const FileListItem *item)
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
void FileListModel::replaceItem(const FileListItem *old, const FileListItem *item)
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
void FileListModel::replaceRowsBySteps(const FileListRows &target)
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

} // namespace Pelk
