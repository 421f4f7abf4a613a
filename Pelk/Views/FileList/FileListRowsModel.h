#pragma once

#include "FileListItems.h"
#include "FileListOrderingWork.h"
#include "FileRowTexts.h"

#include "Filesystem/FolderChange.h"

#include <QAbstractListModel>
#include <QHash>
#include <QUrl>

#include <optional>
#include <vector>

namespace Pelk {

// The rows a file list shows, as a list model: the items they are made of (held in blocks,
// found by address through an index) and every change made to them, each announced with the
// row signals views keep their selection, current row and scroll position by. The results of
// ordering work come in as one reset (a replacement), one inserted range and one layout change
// (batches), or their differences (a new listing: removed, changed and inserted rows, never a
// reset); a folder's named changes come in one row signal each. FileListModel, over it,
// decides what is ordered and when, and what each row carries. Main thread only.
class FileListRowsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    int rowCount(const QModelIndex &parent = {}) const override;
    // Without the generic checks' virtual calls: a list view lays out every row again after
    // each inserted or removed row, asking for each row's index.
    QModelIndex index(int row, int column = 0, const QModelIndex &parent = {}) const override;

    // Every loaded entry, also those the filter hides, in the order they arrived. Changes
    // still being applied are not included.
    QList<FileEntry> entries() const;
    qsizetype entryCount() const { return qsizetype(m_live.size()); }
    // The sizes of the loaded entries that are no folders, added up.
    qint64 fileBytes() const;
    bool containsEntry(const QUrl &url) const { return findItem(m_index, url) != nullptr; }
    std::optional<FileEntry> entry(const QUrl &url) const;

    const FileEntry &entryAt(int row) const { return m_rows[size_t(row)]->entry; }
    // Every item the blocks hold, the ones no longer listed included (they go at the next
    // compaction); for the memory figures.
    qsizetype heldItemCount() const { return m_heldItems; }
    QUrl urlAt(int row) const { return entryAt(row).url(); }
    int rowOf(const QUrl &url) const; // -1 when the entry is not shown
    QModelIndex indexOf(const QUrl &url) const;
    QList<FileEntry> visibleEntries() const;

    // The rows as shown, with the entries and keys they were ordered from: kept by the list
    // for a tab it leaves, so that coming back shows them again without ordering anything.
    struct Shown
    {
        std::vector<FileListBlockPtr> blocks;
        FileListRows live;       // every loaded item, the filtered-out ones too
        FileListRows rows;
        FileListItemIndex index; // points into blocks, which this holds
        FileListSortFilter spec;
    };

Q_SIGNALS:
    // A replacement has been applied: the old rows are gone.
    void entriesReplaced();

protected:
    explicit FileListRowsModel(QObject *parent = nullptr);

    // The rows' spec becomes the result's, then the result is applied as the signals above say.
    void applyResult(FileListOrderingResult &result);
    // Each named change at its place in the display order, one row signal each.
    void applyChangesNow(const FolderChange &change);
    // Items no longer listed are let go once enough of them have gathered (never while
    // ordering work runs: its result names the items it read).
    void compactIfWorthIt(bool workRunning);
    Shown shownRows() const { return Shown{m_blocks, m_live, m_rows, m_index, m_rowsSpec}; }
    // shown's rows, with one reset; all of it or nothing.
    void showAgain(const Shown &shown);

    const std::vector<FileListBlockPtr> &blocks() const { return m_blocks; }
    const FileListRows &liveItems() const { return m_live; }
    const FileListRows &rows() const { return m_rows; }
    const FileListSortFilter &rowsSpec() const { return m_rowsSpec; }
    const FileListItemIndex &itemIndex() const { return m_index; }
    // Lent to ordering work that runs at once; the result brings the index back.
    FileListItemIndex lendIndex() { return std::exchange(m_index, {}); }
    const FileListItem &itemAt(int row) const { return *m_rows[size_t(row)]; }
    const FileListItem *itemFor(const QUrl &url) const;
    // The texts drawn for each row, made when first asked; the edits below forget an item's
    // when it leaves.
    QHash<const FileListItem *, FileRowTexts> &textCache() const { return m_texts; }

private:
    void applyReplacement(FileListOrderingResult &result);
    void applyAddition(FileListOrderingResult &result, const FileListSortFilter &previous);
    void applyUpdate(FileListOrderingResult &result, const FileListSortFilter &previous);
    bool removeRowsOf(const FileListRows &removed);
    void swapChangedRows(const FileListOrderingResult &result);
    void insertRowsOf(const FileListOrderingResult &result);
    void resetRowsTo(FileListRows rows);
    void moveRows(FileListRows rows);
    void appendThenOrder(const FileListRows &added, FileListRows rows);
    void replaceRowsBySteps(const FileListRows &target);
    int shownRowOf(const FileListItem *item) const;
    int placeFor(const FileListItem *item) const;
    void removeItem(const FileListItem *item);
    void insertItem(const FileListItem *item);
    void replaceItem(const FileListItem *old, const FileListItem *item);
    int rowOfItem(const FileListItem *item) const;

    std::vector<FileListBlockPtr> m_blocks;
    qsizetype m_heldItems = 0; // items in m_blocks
    FileListRows m_live;       // every loaded entry's item, in the order they arrived
    FileListRows m_rows;
    FileListSortFilter m_rowsSpec;
    FileListItemIndex m_index;
    mutable quint32 m_rowStamp = 1;
    mutable bool m_rowOfValid = false;
    mutable QHash<const FileListItem *, FileRowTexts> m_texts;
};

} // namespace Pelk
