// How a file list loads its folder: the tab's cache, the snapshot cache, the streamed listing,
// the whole listing for the error, and the remote session of a remote tab.
#include "FileListController.h"

#include "Models/AppState/LocalURL.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Remotes/RemoteSession.h"

#include "Filesystem/FilesystemActor.h"
#include "Filesystem/FilesystemCache.h"
#include "Platform/PelkError.h"
#include "Platform/WorkPool.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QFile>

#include <sys/stat.h>

namespace Pelk {

namespace {

// Whether two folders lie on the same file system; true when either cannot be told.
bool sameVolume(const QUrl &a, const QUrl &b)
{
    struct stat sa{};
    struct stat sb{};
    if (!a.isLocalFile() || !b.isLocalFile() || ::stat(QFile::encodeName(a.toLocalFile()).constData(), &sa) != 0
        || ::stat(QFile::encodeName(b.toLocalFile()).constData(), &sb) != 0)
        return true;
    return sa.st_dev == sb.st_dev;
}

// A tab's cached entries are the listing of the folder they lie in; they stand for url only
// when that folder is url (a tab that has moved still holds its previous folder's entries).
bool cachedEntriesBelongTo(const TabState &tab, const QUrl &url)
{
    const QList<FileEntry> &cached = tab.cachedEntries();
    return !cached.isEmpty() && LocalURL::parent(cached.constFirst().url) == url
           && LocalURL::parent(cached.constLast().url) == url;
}

QList<FileEntry> joined(const QList<QList<FileEntry>> &chunks)
{
    QList<FileEntry> all;
    qsizetype count = 0;
    for (const QList<FileEntry> &chunk : chunks)
        count += chunk.size();
    all.reserve(count);
    for (const QList<FileEntry> &chunk : chunks)
        all += chunk;
    return all;
}

} // namespace

bool FileListController::stillCurrent(const CancellationToken &token, const QUrl &url) const
{
    return !token.isCancelled() && activeTab()->url() == url;
}

void FileListController::storeTabCache(TabState *tab, const QList<FileEntry> &entries)
{
    if (tab)
        tab->setCachedEntries(entries);
}

QCoro::Task<> FileListController::reload(CancellationToken token)
{
    QPointer<FileListController> self(this);
    TabState *tab = activeTab();
    if (tab->remoteSession()) {
        const std::shared_ptr<RemoteSession> session = tab->sharedRemoteSession();
        co_await reloadFromRemote(session, token);
        co_return;
    }
    const QUrl url = tab->url();
    const bool showHidden = m_showHidden;
    const std::optional<QUrl> previous = m_loadedURL;
    QPointer<TabState> tabGuard(tab);
    m_loading = true;
    stopLoadingBar();
    // Whether the rows already show this folder: then they stay until the new listing is
    // complete, instead of being rebuilt chunk by chunk.
    bool showingThisFolder = previous == url;

    if (!showingThisFolder && cachedEntriesBelongTo(*tab, url)) {
        m_loadedURL = url;
        m_model->setEntries(tab->cachedEntries());
        setSelection(tab->cachedSelection());
        setLoadError(std::nullopt);
        setStale(false);
        setLoadingVisible(false);
        showingThisFolder = true;
    }

    // Every value a co_await expression uses is named first: this compiler destroys temporaries
    // of such an expression twice.
    const FilesystemCache::Key key{url, showHidden};
    QFuture<std::optional<FilesystemCache::Entry>> lookup = FilesystemCache::shared().get(key);
    const std::optional<FilesystemCache::Entry> hit = co_await lookup;
    if (!self || !stillCurrent(token, url))
        co_return;
    if (hit) {
        m_loadedURL = url;
        m_model->setEntries(hit->snapshot);
        storeTabCache(tabGuard, hit->snapshot);
        setLoadError(std::nullopt);
        setStale(false);
        setLoadingVisible(false);
        if (!FilesystemActor::isStale(hit->loadedAt, QDateTime::currentDateTimeUtc())) {
            m_loading = false;
            Q_EMIT loadFinished();
            co_return;
        }
        showingThisFolder = true; // shown at once, read again below
    } else if (!showingThisFolder) {
        bool keep = false;
        if (previous) {
            const QUrl before = *previous;
            QFuture<bool> volumes = WorkPool::run(WorkPool::io(), [before, url] { return sameVolume(before, url); });
            keep = co_await volumes;
        }
        if (!self || !stillCurrent(token, url))
            co_return;
        // On the same volume the previous folder's rows stay, dimmed, until the first chunk.
        if (keep) {
            setStale(m_model->expectedEntryCount() > 0);
        } else {
            m_model->clear();
            setStale(false);
        }
    }
    // A blank list shows the loading indication at once; rows on screen get the bar only when
    // the listing is slow.
    startLoadingBar(m_model->expectedEntryCount() == 0);
    co_await consumeListing(url, showHidden, showingThisFolder, tabGuard, token);
}

QCoro::Task<> FileListController::consumeListing(QUrl url, bool showHidden, bool sameFolderShown,
                                                 QPointer<TabState> tab, CancellationToken token)
{
    QPointer<FileListController> self(this);
    AsyncStream<QList<FileEntry>> stream = FilesystemActor::shared().listStreaming(url, showHidden, chunkSize);
    int received = 0;
    QSet<QUrl> chunkHeads; // the first entry of each chunk; the whole listing starts with one of them
    // The chunks are kept as they came and joined only when no whole listing follows, which
    // spares copying every entry once more on this thread.
    QList<QList<FileEntry>> chunks;
    qsizetype chunkedCount = 0;
    std::optional<QList<FileEntry>> whole;
    QElapsedTimer sinceFirstChunk;
    for (;;) {
        QCoro::Task<std::optional<QList<FileEntry>>> next = stream.next();
        std::optional<QList<FileEntry>> element = co_await next;
        if (!element)
            break;
        if (!self || !stillCurrent(token, url)) {
            if (self)
                stopLoadingBar();
            co_return; // dropping the stream stops the read
        }
        // Chunks are disjoint, so an element that repeats a chunk's head is the whole listing.
        const bool isWhole = element->isEmpty() || chunkHeads.contains(element->constFirst().url);
        ++received;
        if (isWhole) {
            whole = std::move(*element);
            continue;
        }
        chunkHeads.insert(element->constFirst().url);
        chunkedCount += element->size();
        chunks.push_back(*element);
        if (sameFolderShown)
            continue;
        if (chunkHeads.size() == 1) {
            m_model->setEntries(*element);
            setStale(false);
            sinceFirstChunk.start();
            continue;
        }
        m_model->appendEntries(*element);
        // Chunks already waiting are all taken in one turn of the event loop. A small folder is
        // through at once and is best shown whole; a large one lets its first rows be shown
        // before it takes the rest.
        if (sinceFirstChunk.isValid() && sinceFirstChunk.elapsed() >= firstRowsDelayMs) {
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
    if (received == 0) {
        // An unreadable folder streams nothing; the whole listing tells why.
        co_await listWhole(url, showHidden, tab, token);
        co_return;
    }
    stopLoadingBar();
    setLoadingVisible(false);
    m_loadedURL = url;
    const QList<FileEntry> all = whole ? *whole : joined(chunks);
    const bool rowsComplete = !sameFolderShown && chunkedCount > 0 && all.size() == chunkedCount;
    if (!rowsComplete)
        m_model->setEntries(all);
    setStale(false);
    setLoadError(std::nullopt);
    storeTabCache(tab, all);
    if (tab)
        tab->setCachedSelection(m_selection);
    m_loading = false;
    Q_EMIT loadFinished();
}

QCoro::Task<> FileListController::listWhole(QUrl url, bool showHidden, QPointer<TabState> tab, CancellationToken token)
{
    QPointer<FileListController> self(this);
    QList<FileEntry> entries;
    std::optional<QString> error;
    try {
        QFuture<QList<FileEntry>> listing = FilesystemActor::shared().list(url, showHidden);
        entries = co_await listing;
    } catch (const PelkError &failure) {
        error = failure.message();
    } catch (const std::exception &failure) {
        error = QString::fromLocal8Bit(failure.what());
    }
    if (!self || !stillCurrent(token, url)) {
        if (self)
            stopLoadingBar();
        co_return;
    }
    stopLoadingBar();
    setLoadingVisible(false);
    m_loadedURL = url;
    m_model->setEntries(entries);
    setLoadError(error);
    setStale(false);
    storeTabCache(tab, entries);
    if (tab)
        tab->setCachedSelection(m_selection);
    m_loading = false;
    Q_EMIT loadFinished();
}

QCoro::Task<> FileListController::reloadFromRemote(std::shared_ptr<RemoteSession> session, CancellationToken token)
{
    QPointer<FileListController> self(this);
    m_loading = true;
    stopLoadingBar();
    setLoadingVisible(true);
    co_await session->refresh();
    if (!self || token.isCancelled())
        co_return;
    m_model->setEntries(session->entries());
    const QString error = session->lastError();
    setLoadError(error.isEmpty() ? std::nullopt : std::optional<QString>(error));
    m_loadedURL = activeTab()->url();
    setStale(false);
    setLoadingVisible(false);
    m_loading = false;
    Q_EMIT loadFinished();
}

void FileListController::schedulePrefetch(const QUrl &folder)
{
    if (!folder.isLocalFile())
        return;
    const bool hidden = m_showHidden;
    // Not bound to the list: leaving the row early does not stop it.
    QTimer::singleShot(prefetchDelayMs, QCoreApplication::instance(),
                       [folder, hidden] { FilesystemActor::shared().list(folder, hidden, true); });
}

} // namespace Pelk
