/*
 * Turns requests for new entries, another sort or another filter into ordering jobs, and answers a
 * view's questions about each row. Requests are recorded and a single timer is posted; schedule()
 * then moves what is waiting into a job, run on this thread or on the CPU pool, and apply() brings
 * the result into the rows and calls schedule() again until nothing waits. m_jobRunning keeps this
 * to one job at a time. Row marks such as git status or folder sizes bypass the jobs: they are
 * kept by path or URL and announced with dataChanged.
 */
#include "FileListModel.h"

#include "FileListDateFormatting.h"
#include "FileListRoles.h"

#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Filesystem/FilesystemDrivers.h"

#include <QDate>
#include <QDir>
#include <QMimeData>
#include <QTimer>
#include <QCoro/QCoroFuture>
#include <QPointer>

#include <algorithm>

namespace Pelk {

FileListModel::FileListModel(QObject *parent) : FileListRowsModel(parent) {}

FileListModel::~FileListModel()
{
    // The pool tasks hold their own pointers to these pieces, so the pieces can outlive the model;
    // abandoning them says their keys are no longer wanted here.
    for (const auto &batch : m_pendingBatches)
        batch->abandon();
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows().size()))
        return {};
    const FileListItem &item = itemAt(index.row());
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
        // The empty check comes first so that outside a repository no path is cleaned for each row
        // drawn.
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
        // A folder not counted yet gives an invalid QVariant, which a delegate can tell from a
        // count of 0.
        return it != m_folderCounts.constEnd() ? QVariant(*it) : QVariant();
    }
    case FileListRole::CalculatedFolderSize: {
        if (!entry.isDirectory() || m_folderSizes.isEmpty())
            return {};
        const auto it = m_folderSizes.constFind(entry.url());
        return it != m_folderSizes.constEnd() ? QVariant(*it) : QVariant();
    }
    case FileListRole::Renaming:
        // An empty m_renamingURL means no row is being renamed, so it is ruled out before the
        // comparison.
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
    // Must name the format that QMimeData::setUrls() writes in mimeData().
    return {QStringLiteral("text/uri-list")};
}

QMimeData *FileListModel::mimeData(const QModelIndexList &indexes) const
{
    QList<QUrl> urls;
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && index.row() < int(rows().size()))
            urls.push_back(urlAt(index.row()));
    }
    // The caller takes ownership of the returned object, as Qt's model interface requires.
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
    // A new listing supersedes whatever still waits, so changes, update and batches are dropped
    // before the new entries are queued; queued earlier, they would be dropped too. A job already
    // running is not stopped: its result is applied first and then replaced. With an empty list no
    // batch is queued, but m_pendingReplace alone still makes schedule() empty the rows, which
    // clear() relies on.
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
    // Only a replacement not yet started takes this way. If it is already running,
    // m_pendingReplace is false again and the update waits to be compared with the rows that job
    // produces.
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
        // The task copies the pointer before the next line moves it into the queue; in the other
        // order it would capture an empty one.
        WorkPool::run(WorkPool::cpu(), [piece] { piece->makeAhead(); });
        m_pendingBatches.push_back(std::move(piece));
    }
}

qsizetype FileListModel::expectedEntryCount() const
{
    // A waiting update stands for the whole folder, so rows shown and running work do not count;
    // only batches that arrived after it are added.
    if (m_pendingUpdate)
        return m_pendingUpdate->size() + [this] {
            qsizetype n = 0;
            for (const auto &batch : m_pendingBatches)
                n += batch->size();
            return n;
        }();
    qsizetype count = 0;
    // A waiting replacement discards what is shown and what is running, leaving just the queued
    // batches. Otherwise a running replacement or update counts alone, while running batches add
    // to the entries held. With 5000 entries held, 1000 running and 200 queued this gives 6200, or
    // 1200 if the running job is a replacement.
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

void FileListModel::applyChanges(const FolderChange &change)
{
    if (change.isEmpty())
        return;
    // Applying a change ahead of waiting work would break the order of arrival, and a running job
    // was built from the rows as they were when it started.
    if (!isSettled() || m_pendingReplace) {
        m_pendingChanges.push_back(change);
        requestSchedule();
        return;
    }
    applyChangesNow(change);
    compactIfWorthIt(m_jobRunning);
    Q_EMIT settled();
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
    // The typed text is kept even when its normalized form equals the current filter and the rows
    // need no new ordering.
    m_filterQuery = query;
    const QString filter = FileListOrdering::normalizedFilter(query);
    if (m_spec.filter == filter)
        return;
    m_spec.filter = filter;
    requestSchedule();
}

std::optional<FileListModel::Shown> FileListModel::shown() const
{
    if (!isSettled())
        return std::nullopt;
    return shownRows();
}

bool FileListModel::restoreShown(const Shown &shown)
{
    // Being settled means the current rows already match m_spec, so comparing the snapshot's spec
    // with it is enough to rule out rows in another order or under another filter.
    if (!isSettled() || !(shown.spec == m_spec))
        return false;
    showAgain(shown);
    Q_EMIT settled();
    return true;
}

// --- Ordering work ---------------------------------------------------------------------------

bool FileListModel::hasPendingWork() const
{
    // A sort or filter that differs from the one the rows were made with is work in itself.
    // Switching the sort and back before the timer fires leaves both equal, so no job runs.
    // Waiting folder changes are left out because they need no job; isSettled() checks them
    // separately.
    return m_pendingReplace || m_pendingUpdate || !m_pendingBatches.empty() || !(rowsSpec() == m_spec);
}

void FileListModel::requestSchedule()
{
    // Batches that arrive in one turn of the event loop are ordered together; once many rows
    // are shown, batches are gathered for a moment longer, since each merge touches every row.
    if (m_schedulePosted)
        return;
    m_schedulePosted = true;
    // The delay is fixed when the timer is posted: with 1999 rows a batch goes in the next turn,
    // with 2000 it waits 40 ms. A replacement or update asked for during that wait uses the timer
    // already posted.
    const bool gather = !m_pendingReplace && !m_pendingUpdate && rows().size() >= size_t(gatherAfterRows);
    QTimer::singleShot(gather ? gatherMs : 0, this, [this] {
        // Cleared before schedule() runs, so that a request made from within it, for example by a
        // slot of settled(), can post a new timer.
        m_schedulePosted = false;
        schedule();
    });
}

void FileListModel::schedule()
{
    if (m_jobRunning)
        return; // picked up when the running work has been applied
    if (!hasPendingWork()) {
        // The list is emptied before the loop, so the changes are applied in order of arrival and
        // none is applied twice.
        for (const FolderChange &change : std::exchange(m_pendingChanges, {}))
            applyChangesNow(change);
        compactIfWorthIt(m_jobRunning);
        Q_EMIT settled();
        return;
    }
    FileListOrderingJob job;
    // Taking the waiting state out of the members makes anything that arrives while the job runs
    // count as new work for the next pass.
    job.replace = std::exchange(m_pendingReplace, false);
    // Batches queued after an update stay behind in m_pendingBatches and are merged in the next
    // pass, once the update's rows are in place.
    if (!job.replace && m_pendingUpdate) {
        job.listing = std::move(m_pendingUpdate);
        m_pendingUpdate.reset();
    } else {
        job.batches = std::exchange(m_pendingBatches, {});
    }
    // The existing order can be kept and merged into only when the same sort and filter still
    // apply.
    job.fullOrder = job.replace || !(rowsSpec() == m_spec);
    if (!job.replace) {
        job.base = blocks(); // also keeps the items of live and baseRows alive
        job.live = liveItems();
    }
    // The current rows are needed to merge into or, for a listing, to find what was removed,
    // changed or inserted; a replacement needs neither.
    if (!job.fullOrder || job.listing)
        job.baseRows = rows();
    job.rowsSpec = rowsSpec();
    job.spec = m_spec;
    // With the default threshold a job of 3999 items runs here and one of 4000 goes to the pool.
    if (job.size() < m_asyncThreshold) {
        // Nothing reads the index until the result is applied: lend it rather than copy it.
        if (!job.replace)
            job.index = lendIndex();
        apply(FileListOrderingWork::run(std::move(job)));
        return;
    }
    // The worker extends its own copy (made there: the copy is shared until it changes), so
    // this thread neither hashes nor copies the index.
    if (!job.replace)
        job.index = itemIndex();
    // Set before the job starts, so schedule() holds back further jobs and isSettled() is false
    // meanwhile. The fields below record what the job will add for expectedEntryCount(), since the
    // job itself is moved away at the end.
    m_jobRunning = true;
    m_runningReplace = job.replace;
    m_runningUpdate = job.listing.has_value();
    m_runningAdded = job.listing ? job.listing->size() : 0;
    for (const auto &batch : job.batches)
        m_runningAdded += batch->size();
    job.inBackground = true;
    runInBackground(std::move(job));
}

QCoro::Task<> FileListModel::runInBackground(FileListOrderingJob job)
{
    // The model may be destroyed while the pool works; the guard then ends the coroutine before it
    // touches a member, and the result is dropped.
    QPointer<FileListModel> self(this);
    QFuture<FileListOrderingResult> running =
        WorkPool::run(WorkPool::cpu(), [job = std::move(job)] { return FileListOrderingWork::run(job); });
    FileListOrderingResult result = co_await WorkPool::joining(running);
    if (!self)
        co_return;
    // Must be cleared before apply(), whose call to schedule() would otherwise return at once and
    // leave later work waiting and settled() unsent.
    m_jobRunning = false;
    apply(std::move(result));
}

void FileListModel::apply(FileListOrderingResult result)
{
    applyResult(result);
    schedule(); // more work may have arrived meanwhile; emits settled() when there is none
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
    // A folder without a count reads as -1, so a first count of 0 is still stored and announced.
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
    // Presence is tested separately because a missing size would read as 0, and a folder whose
    // first computed size is 0 would be skipped.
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
    // The cached row texts were made with these numbers, so they go before the signal makes views
    // ask for the texts again.
    textCache().clear();
    emitAllRowsChanged({FileListRole::FolderItemCount, FileListRole::CalculatedFolderSize, FileListRole::RowTexts});
}

void FileListModel::clearFolderCounts()
{
    if (m_folderCounts.isEmpty())
        return;
    m_folderCounts.clear();
    textCache().clear();
    emitAllRowsChanged({FileListRole::FolderItemCount, FileListRole::RowTexts});
}

void FileListModel::setRenamingURL(const QUrl &url)
{
    if (m_renamingURL == url)
        return;
    // The new URL is in place before either signal, so a view that reads the Renaming role in
    // response finds the old row unmarked and the new one marked.
    const QUrl previous = std::exchange(m_renamingURL, url);
    emitRowsChanged(previous, {FileListRole::Renaming});
    emitRowsChanged(url, {FileListRole::Renaming});
}

void FileListModel::setDraggingURLs(const QSet<QUrl> &urls)
{
    if (m_dragging == urls)
        return;
    const QSet<QUrl> previous = std::exchange(m_dragging, urls);
    // Going from {a, b} to {b, c} signals a, b and c; URLs without a row are passed over in
    // emitRowsChanged().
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
    // The cached text is dropped before the signal, because views may read it while handling
    // dataChanged. This does not depend on the entry having a row, so one without a row does not
    // keep an outdated text.
    if (const FileListItem *item = itemFor(url))
        textCache().remove(item);
    const int row = rowOf(url);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row), roles);
}

void FileListModel::emitAllRowsChanged(const QList<int> &roles)
{
    // Without rows there is no valid first or last index to report.
    if (!rows().empty())
        Q_EMIT dataChanged(index(0), index(int(rows().size()) - 1), roles);
}

const FileRowTexts &FileListModel::rowTexts(const FileListItem &item) const
{
    const QDate today = QDate::currentDate();
    QHash<const FileListItem *, FileRowTexts> &texts = textCache();
    auto it = texts.find(&item);
    // Texts are made when first asked for and kept by item address. They are made again once they
    // are no longer current for today's date, as after midnight. The returned reference points
    // into the cache and holds only until the cache changes; data() copies it at once.
    if (it == texts.end() || !it->isCurrent(today)) {
        std::optional<int> count;
        std::optional<qint64> bytes;
        // The URL is built only for a folder, and only when some count or size is known, which
        // spares that work for the other rows.
        if (item.entry.isDirectory() && (!m_folderCounts.isEmpty() || !m_folderSizes.isEmpty())) {
            const QUrl url = item.entry.url();
            count = folderItemCount(url);
            bytes = folderSize(url);
        }
        it = texts.insert(&item, FileRowText::make(item.entry, count, bytes));
    }
    return *it;
}

QString FileListModel::accessibilityLabel(const FileEntry &entry)
{
    QString label = entry.isDirectory() ? QStringLiteral("Folder") : QStringLiteral("File");
    label += QStringLiteral(": ") + entry.name();
    // A folder is announced without a size, as in "Folder: Music, modified" and the date, even
    // when its computed size is known.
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
