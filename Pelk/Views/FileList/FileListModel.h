#pragma once

#include "FileListItems.h"
#include "FileListOrderingWork.h"
#include "FileListRowsModel.h"
#include "FileRowTexts.h"

#include "Filesystem/FolderChange.h"
#include "Git/GitFileEntry.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <optional>

namespace Pelk {

// The entries of one file list and the rows it shows: the loaded entries filtered by the
// inline name filter and put in display order, without a proxy. Every view style draws from
// it through the roles of FileListRoles.h (one column, one row per shown entry).
//
// Entries arrive whole (setEntries: one reset), in batches (appendEntries: what arrived in
// one turn of the event loop is inserted as one range, then moved to its places with one
// layout change), or as a new whole listing of what is shown (updateEntries: applied as its
// differences: removed rows, changed rows and inserted rows, no reset, so selection, current
// row and scroll position stay). Collation keys are computed once per entry, on the CPU pool as soon as a
// batch arrives; sorting, filtering, merging and indexing run on the CPU pool when the work is
// large, and their result is applied on the main thread. Changes made while such work runs
// are gathered and applied after it, in order, so the rows always show a consistent state,
// possibly a moment behind; settled() says when they have caught up.
//
// The rows themselves, and how each change reaches them as row signals, are its base's
// (FileListRowsModel); the ordering work is FileListOrderingWork. Besides the entries the
// model carries the per-row state every style draws: git status, folder item counts and
// computed sizes, and the renaming, drop-target, dragging and stale marks. Main thread only.
class FileListModel : public FileListRowsModel
{
    Q_OBJECT
public:
    // Work of at least this many items runs off the main thread.
    static constexpr int defaultAsyncThreshold = 4000;
    // With this many rows shown, batches are gathered for gatherMs before they are merged.
    static constexpr int gatherAfterRows = 2000;
    static constexpr int gatherMs = 40;

    explicit FileListModel(QObject *parent = nullptr);
    ~FileListModel() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;

    // --- Entries -----------------------------------------------------------------------
    void setEntries(const QList<FileEntry> &entries); // replaces everything
    void appendEntries(const QList<FileEntry> &batch);
    // The whole listing again (the folder changed): only what differs is removed, changed and
    // inserted. Large changes that would scatter into many ranges are applied as a reset.
    void updateEntries(const QList<FileEntry> &entries);
    void clear() { setEntries({}); }
    // Named entries of the folder shown changed (a watch's change, each entry stat'ed): a new
    // entry is inserted at its place in the display order, a changed one takes its row (moved
    // when its place changed), a vanished one loses its row; one signal per row, never a reset.
    // While ordering work runs, changes wait and are applied after it, in order; a new listing
    // (setEntries, updateEntries) drops those still waiting, since it was read after them.
    void applyChanges(const FolderChange &change);
    // The number of entries once the changes still being applied are in.
    qsizetype expectedEntryCount() const;

    // --- Display order -----------------------------------------------------------------
    const FileListSortOrder &sortOrder() const { return m_spec.sort; }
    void setSortOrder(const FileListSortOrder &order);
    // The filter as typed; rows are filtered by it trimmed.
    const QString &filterQuery() const { return m_filterQuery; }
    void setFilterQuery(const QString &query);

    // Whether the rows reflect every change made so far.
    bool isSettled() const { return !m_jobRunning && !hasPendingWork() && m_pendingChanges.empty(); }

    // The rows as shown (Shown): nothing while changes are still being applied.
    std::optional<Shown> shown() const;
    // Shows `shown` again (one reset) when it was ordered for the current sort and filter and
    // nothing is being applied; false, and nothing changed, otherwise.
    bool restoreShown(const Shown &shown);
    void setAsyncThreshold(int items) { m_asyncThreshold = items; }

    // --- Row state -----------------------------------------------------------------------
    void setGitStatus(const QHash<QString, GitFileEntry> &statusByPath, bool inRepo);
    void setFolderItemCount(const QUrl &folder, int count);
    std::optional<int> folderItemCount(const QUrl &folder) const;
    void setFolderSize(const QUrl &folder, qint64 bytes);
    std::optional<qint64> folderSize(const QUrl &folder) const;
    void clearFolderMetrics();
    // The item counts only (they depend on whether hidden items are shown; sizes do not).
    void clearFolderCounts();
    void setRenamingURL(const QUrl &url); // empty: none
    const QUrl &renamingURL() const { return m_renamingURL; }
    void setDraggingURLs(const QSet<QUrl> &urls);
    const QSet<QUrl> &draggingURLs() const { return m_dragging; }
    void setStale(bool stale);
    bool isStale() const { return m_stale; }

    // The spoken description of a row: kind, name, a file's size, the modification date.
    static QString accessibilityLabel(const FileEntry &entry);
    // What a double click on the row does, as assistive technologies announce it
    // (Qt::AccessibleDescriptionRole).
    static QString accessibilityHint(const FileEntry &entry);

Q_SIGNALS:
    // The rows have caught up with every change (emitted after work that ran off the main
    // thread, and after any change that was applied at once).
    void settled();

private:
    QCoro::Task<> runInBackground(FileListOrderingJob job);
    bool hasPendingWork() const;
    void queueBatch(const QList<FileEntry> &batch);
    void requestSchedule();
    void schedule();
    void apply(FileListOrderingResult result);
    void emitRowsChanged(const QUrl &url, const QList<int> &roles);
    void emitAllRowsChanged(const QList<int> &roles);
    const FileRowTexts &rowTexts(const FileListItem &item) const;

    // Asked for, not yet applied.
    FileListSortFilter m_spec;
    QString m_filterQuery;
    bool m_pendingReplace = false;
    std::vector<FileListPendingBlockPtr> m_pendingBatches;
    std::optional<QList<FileEntry>> m_pendingUpdate;
    std::vector<FolderChange> m_pendingChanges; // applied once nothing else waits
    bool m_jobRunning = false;
    bool m_schedulePosted = false;
    bool m_runningReplace = false; // what the work off the main thread will apply
    bool m_runningUpdate = false;
    qsizetype m_runningAdded = 0;
    int m_asyncThreshold = defaultAsyncThreshold;

    QHash<QString, GitFileEntry> m_gitStatus;
    bool m_inRepo = false;
    QHash<QUrl, int> m_folderCounts;
    QHash<QUrl, qint64> m_folderSizes;
    QUrl m_renamingURL;
    QSet<QUrl> m_dragging;
    bool m_stale = false;
};

} // namespace Pelk
