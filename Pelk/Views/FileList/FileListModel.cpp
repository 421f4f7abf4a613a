#include "FileListModel.h"
#include "FileListModelJob.h"

#include "FileListDateFormatting.h"
#include "FileListRoles.h"

#include "Platform/PoolAwaiter.h"
#include "Platform/ProcessMemory.h"
#include "Platform/WorkPool.h"
#include "Filesystem/FilesystemDrivers.h"
#include "Filesystem/ListedBytes.h"

#include <QDate>
#include <QDir>
#include <QMimeData>
#include <QTimer>
#include <QCoro/QCoroFuture>
#include <QPointer>

#include <algorithm>

namespace Pelk {

FileListModel::FileListModel(QObject *parent) : QAbstractListModel(parent) {}

FileListModel::~FileListModel()
{
    for (const auto &batch : m_pendingBatches)
        batch->abandon();
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QModelIndex FileListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column != 0 || parent.isValid() || size_t(row) >= m_rows.size())
        return {};
    return createIndex(row, 0);
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const FileListItem &item = *m_rows[size_t(index.row())];
    const FileEntry &entry = item.entry;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return entry.name();
    case Qt::AccessibleTextRole:
        return accessibilityLabel(entry);
    case Qt::AccessibleDescriptionRole:
        return accessibilityHint(entry);
    case FileListRole::Entry:
        return QVariant::fromValue(entry);
    case FileListRole::RowTexts:
        return QVariant::fromValue(rowTexts(item));
    case FileListRole::GitEntry: {
        if (m_gitStatus.isEmpty() || !entry.isLocalFile())
            return {};
        const auto it = m_gitStatus.constFind(QDir::cleanPath(entry.localPath()));
        return it == m_gitStatus.constEnd() ? QVariant() : QVariant::fromValue(*it);
    }
    case FileListRole::InRepo:
        return m_inRepo;
    case FileListRole::FolderItemCount: {
        if (!entry.isDirectory() || m_folderCounts.isEmpty())
            return {};
        const auto it = m_folderCounts.constFind(entry.url());
        return it != m_folderCounts.constEnd() ? QVariant(*it) : QVariant();
    }
    case FileListRole::CalculatedFolderSize: {
        if (!entry.isDirectory() || m_folderSizes.isEmpty())
            return {};
        const auto it = m_folderSizes.constFind(entry.url());
        return it != m_folderSizes.constEnd() ? QVariant(*it) : QVariant();
    }
    case FileListRole::Renaming:
        return !m_renamingURL.isEmpty() && entry.hasURL(m_renamingURL);
    case FileListRole::Dragging:
        return !m_dragging.isEmpty() && m_dragging.contains(entry.url());
    case FileListRole::Stale:
        return m_stale;
    default:
        return {};
    }
}

Qt::ItemFlags FileListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren | Qt::ItemIsDragEnabled;
    if (FilesystemDrivers::capabilitiesOf(entryAt(index.row())).testFlag(DriverCapability::Rename))
        flags |= Qt::ItemIsEditable; // renamed in place (only the Return key starts it)
    return flags;
}

QStringList FileListModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData *FileListModel::mimeData(const QModelIndexList &indexes) const
{
    QList<QUrl> urls;
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && index.row() < int(m_rows.size()))
            urls.push_back(urlAt(index.row()));
    }
    auto *mime = new QMimeData;
    mime->setUrls(urls);
    return mime;
}

Qt::DropActions FileListModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

// --- Entries ---------------------------------------------------------------------------------

void FileListModel::setEntries(const QList<FileEntry> &entries)
{
    m_pendingChanges.clear();
    m_pendingReplace = true;
    m_pendingUpdate.reset();
    for (const auto &batch : m_pendingBatches)
        batch->abandon();
    m_pendingBatches.clear();
    queueBatch(entries);
    requestSchedule();
}

void FileListModel::appendEntries(const QList<FileEntry> &batch)
{
    if (batch.isEmpty())
        return;
    queueBatch(batch);
    requestSchedule();
}

void FileListModel::updateEntries(const QList<FileEntry> &entries)
{
    if (m_pendingReplace) {
        setEntries(entries); // nothing shown yet to compare with
        return;
    }
    // The listing holds whatever batches and changes were still waiting.
    m_pendingChanges.clear();
    for (const auto &batch : m_pendingBatches)
        batch->abandon();
    m_pendingBatches.clear();
    m_pendingUpdate = entries;
    requestSchedule();
}

void FileListModel::queueBatch(const QList<FileEntry> &batch)
{
    // The items' keys are made at once on the CPU pool, in pieces, so that they are ready when
    // the batch's turn comes (the ordering work makes any piece no worker has taken yet).
    for (FileListPendingBlockPtr &piece : FileListPendingBlock::split(batch)) {
        WorkPool::run(WorkPool::cpu(), [piece] { piece->makeAhead(); });
        m_pendingBatches.push_back(std::move(piece));
    }
}

QList<FileEntry> FileListModel::entries() const
{
    QList<FileEntry> all;
    all.reserve(qsizetype(m_live.size()));
    for (const FileListItem *item : m_live)
        all.push_back(item->entry);
    return all;
}

qint64 FileListModel::fileBytes() const
{
    qint64 bytes = 0;
    for (const FileListItem *item : m_live)
        bytes += ListedBytes::of(item->entry);
    return bytes;
}

qsizetype FileListModel::expectedEntryCount() const
{
    if (m_pendingUpdate)
        return m_pendingUpdate->size() + [this] {
            qsizetype n = 0;
            for (const auto &batch : m_pendingBatches)
                n += batch->size();
            return n;
        }();
    qsizetype count = 0;
    if (!m_pendingReplace) {
        if (m_jobRunning && m_runningUpdate)
            count = m_runningAdded;
        else
            count = m_jobRunning && m_runningReplace ? m_runningAdded : entryCount() + (m_jobRunning ? m_runningAdded : 0);
    }
    for (const auto &batch : m_pendingBatches)
        count += batch->size();
    return count;
}

std::optional<FileEntry> FileListModel::entry(const QUrl &url) const
{
    const FileListItem *item = itemFor(url);
    return item ? std::optional<FileEntry>(item->entry) : std::nullopt;
}

// --- Display order ---------------------------------------------------------------------------

void FileListModel::setSortOrder(const FileListSortOrder &order)
{
    if (m_spec.sort == order)
        return;
    m_spec.sort = order;
    requestSchedule();
}

void FileListModel::setFilterQuery(const QString &query)
{
    m_filterQuery = query;
    const QString filter = FileListOrdering::normalizedFilter(query);
    if (m_spec.filter == filter)
        return;
    m_spec.filter = filter;
    requestSchedule();
}

int FileListModel::rowOf(const QUrl &url) const
{
    return rowOfItem(itemFor(url));
}

int FileListModel::rowOfItem(const FileListItem *item) const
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

QModelIndex FileListModel::indexOf(const QUrl &url) const
{
    const int row = rowOf(url);
    return row < 0 ? QModelIndex() : index(row);
}

QList<FileEntry> FileListModel::visibleEntries() const
{
    QList<FileEntry> shown;
    shown.reserve(qsizetype(m_rows.size()));
    for (const FileListItem *item : m_rows)
        shown.push_back(item->entry);
    return shown;
}

std::optional<FileListModel::Shown> FileListModel::shown() const
{
    if (!isSettled())
        return std::nullopt;
    return Shown{m_blocks, m_live, m_rows, m_index, m_rowsSpec};
}

bool FileListModel::restoreShown(const Shown &shown)
{
    if (!isSettled() || !(shown.spec == m_spec))
        return false;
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
    Q_EMIT settled();
    return true;
}

// --- Ordering work -----------------------------------------------------------------------

bool FileListModel::hasPendingWork() const
{
    return m_pendingReplace || m_pendingUpdate || !m_pendingBatches.empty() || !(m_rowsSpec == m_spec);
}

void FileListModel::requestSchedule()
{
    // Batches that arrive in one turn of the event loop are ordered together; once many rows
    // are shown, batches are gathered for a moment longer, since each merge touches every row.
    if (m_schedulePosted)
        return;
    m_schedulePosted = true;
    const bool gather = !m_pendingReplace && !m_pendingUpdate && m_rows.size() >= size_t(gatherAfterRows);
    QTimer::singleShot(gather ? gatherMs : 0, this, [this] {
        m_schedulePosted = false;
        schedule();
    });
}

void FileListModel::schedule()
{
    if (m_jobRunning)
        return; // picked up when the running work has been applied
    if (!hasPendingWork()) {
        for (const FolderChange &change : std::exchange(m_pendingChanges, {}))
            applyChangesNow(change);
        compactIfWorthIt();
        Q_EMIT settled();
        return;
    }
    Job job;
    job.replace = std::exchange(m_pendingReplace, false);
    if (!job.replace && m_pendingUpdate) {
        job.listing = std::move(m_pendingUpdate);
        m_pendingUpdate.reset();
    } else {
        job.batches = std::exchange(m_pendingBatches, {});
    }
    job.fullOrder = job.replace || !(m_rowsSpec == m_spec);
    if (!job.replace) {
        job.base = m_blocks; // also keeps the items of live and baseRows alive
        job.live = m_live;
    }
    if (!job.fullOrder || job.listing)
        job.baseRows = m_rows;
    job.rowsSpec = m_rowsSpec;
    job.spec = m_spec;
    if (job.size() < m_asyncThreshold) {
        // Nothing reads the index until the result is applied: lend it rather than copy it.
        if (!job.replace)
            job.index = std::exchange(m_index, {});
        apply(runJob(std::move(job)));
        return;
    }
    // The worker extends its own copy (made there: the copy is shared until it changes), so
    // this thread neither hashes nor copies the index.
    if (!job.replace)
        job.index = m_index;
    m_jobRunning = true;
    m_runningReplace = job.replace;
    m_runningUpdate = job.listing.has_value();
    m_runningAdded = job.listing ? job.listing->size() : 0;
    for (const auto &batch : job.batches)
        m_runningAdded += batch->size();
    job.inBackground = true;
    runInBackground(std::move(job));
}

QCoro::Task<> FileListModel::runInBackground(Job job)
{
    QPointer<FileListModel> self(this);
    QFuture<JobResult> running = WorkPool::run(WorkPool::cpu(), [job = std::move(job)] { return runJob(job); });
    JobResult result = co_await WorkPool::joining(running);
    if (!self)
        co_return;
    m_jobRunning = false;
    apply(std::move(result));
}

void FileListModel::apply(JobResult result)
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
    schedule(); // more work may have arrived meanwhile; emits settled() when there is none
}

void FileListModel::applyReplacement(JobResult &result)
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

void FileListModel::applyAddition(JobResult &result, const FileListSortFilter &previous)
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
void FileListModel::appendThenOrder(const FileListRows &added, FileListRows rows)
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

void FileListModel::resetRowsTo(FileListRows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_rowOfValid = false;
    endResetModel();
}

void FileListModel::moveRows(FileListRows rows)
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

const FileListItem *FileListModel::itemFor(const QUrl &url) const
{
    return findItem(m_index, url);
}

FileListModel::JobResult FileListModel::runJob(Job job)
{
    JobResult result;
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

// --- Row state -------------------------------------------------------------------------------

void FileListModel::setGitStatus(const QHash<QString, GitFileEntry> &statusByPath, bool inRepo)
{
    if (m_gitStatus == statusByPath && m_inRepo == inRepo)
        return;
    m_gitStatus = statusByPath;
    m_inRepo = inRepo;
    emitAllRowsChanged({FileListRole::GitEntry, FileListRole::InRepo});
}

void FileListModel::setFolderItemCount(const QUrl &folder, int count)
{
    if (m_folderCounts.value(folder, -1) == count)
        return;
    m_folderCounts.insert(folder, count);
    emitRowsChanged(folder, {FileListRole::FolderItemCount, FileListRole::RowTexts});
}

std::optional<int> FileListModel::folderItemCount(const QUrl &folder) const
{
    const auto it = m_folderCounts.constFind(folder);
    return it == m_folderCounts.constEnd() ? std::nullopt : std::optional<int>(*it);
}

void FileListModel::setFolderSize(const QUrl &folder, qint64 bytes)
{
    if (m_folderSizes.contains(folder) && m_folderSizes.value(folder) == bytes)
        return;
    m_folderSizes.insert(folder, bytes);
    emitRowsChanged(folder, {FileListRole::CalculatedFolderSize, FileListRole::RowTexts});
}

std::optional<qint64> FileListModel::folderSize(const QUrl &folder) const
{
    const auto it = m_folderSizes.constFind(folder);
    return it == m_folderSizes.constEnd() ? std::nullopt : std::optional<qint64>(*it);
}

void FileListModel::clearFolderMetrics()
{
    if (m_folderCounts.isEmpty() && m_folderSizes.isEmpty())
        return;
    m_folderCounts.clear();
    m_folderSizes.clear();
    m_texts.clear();
    emitAllRowsChanged({FileListRole::FolderItemCount, FileListRole::CalculatedFolderSize, FileListRole::RowTexts});
}

void FileListModel::clearFolderCounts()
{
    if (m_folderCounts.isEmpty())
        return;
    m_folderCounts.clear();
    m_texts.clear();
    emitAllRowsChanged({FileListRole::FolderItemCount, FileListRole::RowTexts});
}

void FileListModel::setRenamingURL(const QUrl &url)
{
    if (m_renamingURL == url)
        return;
    const QUrl previous = std::exchange(m_renamingURL, url);
    emitRowsChanged(previous, {FileListRole::Renaming});
    emitRowsChanged(url, {FileListRole::Renaming});
}

void FileListModel::setDraggingURLs(const QSet<QUrl> &urls)
{
    if (m_dragging == urls)
        return;
    const QSet<QUrl> previous = std::exchange(m_dragging, urls);
    for (const QUrl &url : previous | urls)
        emitRowsChanged(url, {FileListRole::Dragging});
}

void FileListModel::setStale(bool stale)
{
    if (m_stale == stale)
        return;
    m_stale = stale;
    emitAllRowsChanged({FileListRole::Stale});
}

void FileListModel::emitRowsChanged(const QUrl &url, const QList<int> &roles)
{
    if (url.isEmpty())
        return;
    if (const FileListItem *item = itemFor(url))
        m_texts.remove(item);
    const int row = rowOf(url);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row), roles);
}

void FileListModel::emitAllRowsChanged(const QList<int> &roles)
{
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), roles);
}

const FileRowTexts &FileListModel::rowTexts(const FileListItem &item) const
{
    const QDate today = QDate::currentDate();
    auto it = m_texts.find(&item);
    if (it == m_texts.end() || !it->isCurrent(today)) {
        std::optional<int> count;
        std::optional<qint64> bytes;
        if (item.entry.isDirectory() && (!m_folderCounts.isEmpty() || !m_folderSizes.isEmpty())) {
            const QUrl url = item.entry.url();
            count = folderItemCount(url);
            bytes = folderSize(url);
        }
        it = m_texts.insert(&item, FileRowText::make(item.entry, count, bytes));
    }
    return *it;
}

QString FileListModel::accessibilityLabel(const FileEntry &entry)
{
    QString label = entry.isDirectory() ? QStringLiteral("Folder") : QStringLiteral("File");
    label += QStringLiteral(": ") + entry.name();
    if (!entry.isDirectory())
        label += QStringLiteral(", ") + FileRowText::byteCountWithBytes(entry.size());
    if (entry.modifiedDate())
        label += QStringLiteral(", modified ") + FileListDateFormatting::accessibilityText(*entry.modifiedDate());
    return label;
}

QString FileListModel::accessibilityHint(const FileEntry &entry)
{
    return entry.isDirectory() ? QStringLiteral("Double-tap to open folder") : QStringLiteral("Double-tap to open");
}

} // namespace Pelk
