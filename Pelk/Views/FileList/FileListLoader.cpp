#include "FileListLoader.h"

#include "FileListController.h"

#include "Models/AppState/LocalURL.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"

#include "Filesystem/FilesystemActor.h"
#include "Filesystem/FilesystemCache.h"
#include "Filesystem/FilesystemDrivers.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PelkError.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

#include <sys/stat.h>

namespace Pelk {

namespace {

// Whether two folders lie on the same file system; true when either cannot be told.
bool sameVolume(const QUrl &a, const QUrl &b)
{
    struct stat sa{};
    struct stat sb{};
    if (!a.isLocalFile() || !b.isLocalFile() || ::stat(FileNameCodec::encode(FileNameCodec::localPath(a)).constData(), &sa) != 0
        || ::stat(FileNameCodec::encode(FileNameCodec::localPath(b)).constData(), &sb) != 0)
        return true;
    return sa.st_dev == sb.st_dev;
}

// A tab's cached entries are the listing of the folder they lie in; they stand for url only
// when that folder is url (a tab that has moved still holds its previous folder's entries).
bool cachedEntriesBelongTo(const TabState &tab, const QUrl &url)
{
    const QList<FileEntry> &cached = tab.cachedEntries();
    return !cached.isEmpty() && cached.constFirst().folderURL() == url && cached.constLast().folderURL() == url;
}

bool sameListing(const QList<FileEntry> &a, const QList<FileEntry> &b)
{
    return a.isSharedWith(b) || a == b;
}

// Another location of the same connection (a remote tab moving between its folders).
bool sameConnection(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host();
}

} // namespace

FileListLoader::FileListLoader(FileListController &list)
    : m_list(list)
{
    m_loadingBarTimer.setSingleShot(true);
    m_loadingBarTimer.setInterval(FileListController::loadingBarDelayMs);
    connect(&m_loadingBarTimer, &QTimer::timeout, this, [this] { setLoadingVisible(true); });
}

bool FileListLoader::stillCurrent(const CancellationToken &token, const QUrl &url) const
{
    return !token.isCancelled() && m_list.activeTab()->url() == url;
}

void FileListLoader::storeTabCache(TabState *tab, const QList<FileEntry> &entries)
{
    if (tab)
        tab->setCachedEntries(entries);
    m_list.m_tabCacheBehind = false;
}

void FileListLoader::relist()
{
    m_list.keepTabCacheCurrent(m_list.activeTab()); // its names are lent to the listing
    if (m_list.m_loading) {
        m_list.m_relistPending = true; // the running listing may have read the folder before the change
        return;
    }
    m_list.m_relistTimer.stop();
    m_list.m_reloadSource.cancel();
    m_list.m_reloadSource = CancellationSource();
    const CancellationToken token = m_list.m_reloadSource.token();
    reload(token, true);
}

// The tab's cached rows and selection, shown at once while the folder is looked up.
void FileListLoader::showFromTabCache(TabState *tab, const QUrl &url, bool switchedTab)
{
    m_list.m_loadedURL = url;
    m_list.showTabCache(*tab);
    m_list.setSelection(tab->cachedSelection());
    setLoadError(std::nullopt);
    setStale(false);
    setLoadingVisible(false);
    if (switchedTab)
        Q_EMIT m_list.tabRowsRestored(tab);
}

QCoro::Task<> FileListLoader::reload(CancellationToken token, bool fromSource)
{
    QPointer<FileListLoader> self(this);
    TabState *tab = m_list.activeTab();
    const QUrl url = tab->url();
    const bool showHidden = m_list.m_showHidden;
    const std::optional<QUrl> previous = m_list.m_loadedURL;
    QPointer<TabState> tabGuard(tab);
    m_list.m_loading = true;
    stopLoadingBar();
    const std::shared_ptr<FilesystemDriver> driver = FilesystemDrivers::shared().driverFor(url);
    m_list.m_capabilities = driver ? driver->capabilities(url) : DriverCapabilities();
    // Only a location whose changes are announced is served from caches: they cannot go stale.
    const bool cached = !fromSource && m_list.m_capabilities.testFlag(DriverCapability::Watch);
    const Start start = startFrom(tab, url, previous, cached);
    bool showingThisFolder = start.showingThisFolder;
    const bool fromTabCache = start.fromTabCache;

    std::optional<FilesystemCache::Entry> hit;
    if (cached) {
        // Every value a co_await expression uses is named first: this compiler destroys
        // temporaries of such an expression twice.
        const FilesystemCache::Key key{url, showHidden};
        QFuture<std::optional<FilesystemCache::Entry>> lookup = FilesystemCache::shared().get(key);
        hit = co_await WorkPool::joining(lookup);
        if (!self || !stillCurrent(token, url))
            co_return;
    }
    std::optional<ListingStream> early;
    if (hit) {
        if (showHit(*hit, url, fromTabCache, showingThisFolder, tabGuard)) {
            finishLoad();
            co_return;
        }
        showingThisFolder = true; // shown at once, read again below
    } else if (!showingThisFolder) {
        // The folder is read while its volume is compared with the previous folder's.
        if (driver)
            early.emplace(driver->list(url, listingOptions(url, showHidden, false, tabGuard)));
        QCoro::Task<bool> keeping = keepsPreviousRows(previous, url);
        const bool keep = co_await std::move(keeping);
        if (!self || !stillCurrent(token, url))
            co_return;
        keepOrClearRows(keep);
    }
    if (!driver) {
        showFailure(url, QStringLiteral("This location can’t be shown."), false);
        co_return;
    }
    // A blank list shows the loading indication at once; rows on screen get the bar only when
    // the listing is slow.
    startLoadingBar(m_list.m_model->expectedEntryCount() == 0);
    ListingStream stream = early ? std::move(*early) : driver->list(url, listingOptions(url, showHidden, showingThisFolder, tabGuard));
    m_list.m_listingStop = stream.canceller();
    QCoro::Task<> consuming = consumeListing(std::move(stream), url, showingThisFolder, tabGuard, token);
    co_await std::move(consuming);
}

FileListLoader::Start FileListLoader::startFrom(TabState *tab, const QUrl &url, const std::optional<QUrl> &previous, bool cached)
{
    // Whether the rows already show this folder: then they stay, and the new listing is
    // applied as its differences, instead of being rebuilt chunk by chunk. Another tab's rows
    // never count, even at the same folder.
    const bool switchedTab = std::exchange(m_list.m_tabSwitched, false);
    Start start{previous == url && !switchedTab, false};
    if (switchedTab)
        m_list.setSelection(tab->cachedSelection());
    start.fromTabCache = cached && !start.showingThisFolder && cachedEntriesBelongTo(*tab, url);
    if (start.fromTabCache) {
        showFromTabCache(tab, url, switchedTab);
        start.showingThisFolder = true;
    }
    return start;
}

bool FileListLoader::showHit(const FilesystemCache::Entry &hit, const QUrl &url, bool fromTabCache, bool showingThisFolder,
                             TabState *tab)
{
    // The same listing as the tab's cache just shown is not ordered again.
    const bool alreadyShown = fromTabCache && sameListing(hit.snapshot, m_list.m_rowsFromTabCache);
    return alreadyShown ? !FilesystemActor::isStale(hit.loadedAt, QDateTime::currentDateTimeUtc())
                        : showSnapshot(hit, url, showingThisFolder, tab);
}

void FileListLoader::keepOrClearRows(bool keep)
{
    // On the same volume the previous folder's rows stay, dimmed, until the first chunk.
    if (keep) {
        setStale(m_list.m_model->expectedEntryCount() > 0);
    } else {
        m_list.m_model->clear();
        setStale(false);
    }
}

// A snapshot of the folder, shown at once (as differences when its rows are shown already).
// True when it is fresh, and so all there is to do.
bool FileListLoader::showSnapshot(const FilesystemCache::Entry &hit, const QUrl &url, bool showingThisFolder, TabState *tab)
{
    m_list.m_loadedURL = url;
    if (showingThisFolder)
        m_list.m_model->updateEntries(hit.snapshot);
    else
        m_list.m_model->setEntries(hit.snapshot);
    storeTabCache(tab, hit.snapshot);
    m_partialListing = false;
    setLoadError(std::nullopt);
    setStale(false);
    setLoadingVisible(false);
    return !FilesystemActor::isStale(hit.loadedAt, QDateTime::currentDateTimeUtc());
}

// Whether the previous folder's rows stay (dimmed) while another folder loads: on the same
// volume, or another folder of the same connection.
QCoro::Task<bool> FileListLoader::keepsPreviousRows(std::optional<QUrl> previous, QUrl url)
{
    if (!previous)
        co_return false;
    if (!m_list.m_capabilities.testFlag(DriverCapability::LocalPaths))
        co_return sameConnection(*previous, url);
    const QUrl before = *previous;
    QFuture<bool> volumes = WorkPool::run(WorkPool::io(), [before, url] { return sameVolume(before, url); });
    co_return co_await WorkPool::joining(volumes);
}

QCoro::Task<> FileListLoader::consumeListing(ListingStream stream, QUrl url, bool sameFolderShown,
                                                 QPointer<TabState> tab, CancellationToken token)
{
    QPointer<FileListLoader> self(this);
    QElapsedTimer took;
    took.start();
    int shownChunks = 0;
    qsizetype chunkedCount = 0;
    std::optional<ListingEvent> end;
    QElapsedTimer sinceFirstChunk;
    for (;;) {
        QCoro::Task<std::optional<ListingEvent>> next = stream.next();
        std::optional<ListingEvent> event = co_await next;
        if (!event)
            break;
        if (!self || !stillCurrent(token, url)) {
            if (self)
                stopLoadingBar();
            co_return; // dropping the stream stops the read
        }
        if (event->kind == ListingEvent::Kind::firstRows) {
            // The first rows of the final order: shown at once. The chunks that follow are the
            // rest of the folder, all of which sorts after them, so what is painted first stays.
            chunkedCount += event->entries.size();
            showChunk(event->entries, shownChunks++ == 0, sinceFirstChunk);
            continue;
        }
        if (event->kind != ListingEvent::Kind::chunk) {
            end = std::move(event);
            break;
        }
        chunkedCount += event->entries.size();
        if (sameFolderShown)
            continue;
        showChunk(event->entries, shownChunks++ == 0, sinceFirstChunk);
        // Chunks already waiting are all taken in one turn of the event loop. A small folder is
        // through at once and is best shown whole; a large one lets its first rows be shown
        // before it takes the rest.
        if (sinceFirstChunk.isValid() && sinceFirstChunk.elapsed() >= FileListController::firstRowsDelayMs) {
            sinceFirstChunk.invalidate();
            QCoro::Task<> turn = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await turn;
        }
    }
    if (!self || !stillCurrent(token, url)) {
        if (self)
            stopLoadingBar();
        co_return;
    }
    m_lastListingMs = took.elapsed();
    showEnd(url, std::move(end), sameFolderShown, shownChunks, chunkedCount, tab);
}

void FileListLoader::showEnd(const QUrl &url, std::optional<ListingEvent> end, bool sameFolderShown, int shownChunks,
                             qsizetype chunkedCount, TabState *tab)
{
    if (!end) // a stream that ends without saying how it went did not finish
        end = ListingEvent::failure(std::make_exception_ptr(PelkError(QStringLiteral("The folder could not be read."))));
    if (end->kind == ListingEvent::Kind::failed) {
        // The rows read before the failure stay (they are this folder's); nothing goes into
        // the tab's cache, and the driver stored nothing either.
        showFailure(url, end->errorMessage(), sameFolderShown || shownChunks > 0);
        return;
    }
    const bool rowsComplete = !sameFolderShown && shownChunks > 0 && chunkedCount == end->entries.size() && !end->restated;
    showComplete(url, end->entries, sameFolderShown || shownChunks > 0, rowsComplete, tab);
}

ListingOptions FileListLoader::listingOptions(const QUrl &url, bool showHidden, bool sameFolderShown, TabState *tab) const
{
    ListingOptions options;
    options.showHidden = showHidden;
    options.chunkSize = FileListController::chunkSize;
    // The first rows painted are those of the final order: by name they can come before the
    // rest of the folder is read; in any other order only the whole folder says which they are.
    const FileListSortOrder order = m_list.m_model->sortOrder();
    if (order.key == FileListSortKey::name) {
        options.firstRows = FileListController::firstRowsCount;
        options.firstRowsDescending = order.direction == FileListSortDirection::descending;
    } else {
        options.chunks = false;
    }
    if (sameFolderShown) {
        // The rows stay until the complete listing replaces them by its differences: no chunks,
        // and the last listing lends its names, so listing an unchanged folder again costs
        // next to no memory.
        options.chunks = false;
        if (tab && cachedEntriesBelongTo(*tab, url))
            options.earlier = tab->cachedEntries();
    }
    return options;
}

// A chunk of a folder whose rows are not shown yet: the first replaces the rows, the next are
// added to them.
void FileListLoader::showChunk(const QList<FileEntry> &chunk, bool first, QElapsedTimer &sinceFirstChunk)
{
    if (!first) {
        m_list.m_model->appendEntries(chunk);
        return;
    }
    m_list.m_model->setEntries(chunk);
    setStale(false);
    sinceFirstChunk.start();
}

// The whole listing: the rows become it (by its differences when they show the folder, and not
// at all when its chunks already made them), and the tab keeps it.
void FileListLoader::showComplete(const QUrl &url, const QList<FileEntry> &all, bool rowsOfThisFolder,
                                      bool rowsComplete, TabState *tab)
{
    stopLoadingBar();
    setLoadingVisible(false);
    m_list.m_loadedURL = url;
    if (!rowsOfThisFolder)
        m_list.m_model->setEntries(all);
    else if (!rowsComplete)
        m_list.m_model->updateEntries(all);
    m_partialListing = false;
    setStale(false);
    setLoadError(std::nullopt);
    if (m_list.m_capabilities.testFlag(DriverCapability::Watch)) {
        storeTabCache(tab, all);
        if (tab)
            tab->setCachedSelection(m_list.selection());
    }
    finishLoad();
}

void FileListLoader::showFailure(const QUrl &url, const QString &message, bool rowsOfThisFolder)
{
    stopLoadingBar();
    setLoadingVisible(false);
    m_list.m_loadedURL = url;
    if (!rowsOfThisFolder) {
        m_list.m_model->clear();
        // The tab shows nothing of this folder, and keeps nothing of another one. Rows read
        // before a failure are never stored: they are not the folder's listing.
        if (m_list.m_capabilities.testFlag(DriverCapability::Watch)) {
            storeTabCache(m_list.activeTab(), {});
            m_list.activeTab()->setCachedSelection(m_list.selection());
        }
    }
    m_partialListing = rowsOfThisFolder;
    setStale(false);
    setLoadError(message);
    m_list.m_pendingChanges.clear();
    finishLoad();
}

void FileListLoader::finishLoad()
{
    m_list.m_loading = false;
    if (std::exchange(m_list.m_relistPending, false)) {
        m_list.m_pendingChanges.clear();
        m_list.scheduleRelist();
    } else if (m_list.renamingURL().isEmpty() && m_list.m_renamesRunning == 0) {
        m_list.applyPendingChanges();
    }
    Q_EMIT m_list.loadFinished();
}

void FileListLoader::schedulePrefetch(const QUrl &folder)
{
    if (!FilesystemDrivers::capabilitiesOf(folder).testFlag(DriverCapability::Watch))
        return; // only a watched location is cached
    const bool hidden = m_list.m_showHidden;
    // Not bound to the list: leaving the row early does not stop it.
    QTimer::singleShot(FileListController::prefetchDelayMs, QCoreApplication::instance(),
                       [folder, hidden] { FilesystemActor::shared().list(folder, hidden, true); });
}

void FileListLoader::setLoadError(std::optional<QString> error)
{
    if (m_loadError == error)
        return;
    m_loadError = std::move(error);
    Q_EMIT m_list.loadStateChanged();
}

// The view dims (and fades) everything it shows while the rows are stale, whatever the
// style, so the rows themselves are not marked.
void FileListLoader::setStale(bool stale)
{
    if (m_isStale == stale)
        return;
    m_isStale = stale;
    Q_EMIT m_list.loadStateChanged();
}

void FileListLoader::setLoadingVisible(bool visible)
{
    if (m_isLoadingVisible == visible)
        return;
    m_isLoadingVisible = visible;
    Q_EMIT m_list.loadStateChanged();
}

void FileListLoader::dismissLoadError()
{
    if (m_partialListing)
        setLoadError(std::nullopt); // the rows read stay
}

void FileListLoader::startLoadingBar(bool immediately)
{
    if (immediately) {
        m_loadingBarTimer.stop();
        setLoadingVisible(true);
    } else {
        m_loadingBarTimer.start();
    }
}

void FileListLoader::stopLoadingBar()
{
    m_loadingBarTimer.stop();
}

} // namespace Pelk
