#pragma once

#include "Filesystem/FileEntry.h"
#include "Filesystem/FilesystemCache.h"
#include "Filesystem/FilesystemDriver.h"
#include "Platform/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <optional>

namespace Pelk {

class FileListController;
class TabState;

// How a file list loads its folder: the tab's cache and the snapshot cache of a watched
// location, then the listing stream of the location's driver (local or remote alike): chunks
// while it reads, then the complete listing or the failure, shown inline over the rows read.
// It keeps what the list shows of the load (its error, stale rows, the loading bar); the
// list's rows, the folder shown and the listing's pacing are the controller's, whose part it is.
class FileListLoader : public QObject
{
    Q_OBJECT
public:
    explicit FileListLoader(FileListController &list);

    const std::optional<QString> &loadError() const { return m_loadError; }
    bool isStale() const { return m_isStale; }
    bool isLoadingVisible() const { return m_isLoadingVisible; }
    bool isPartialListing() const { return m_partialListing; }
    qint64 lastListingMs() const { return m_lastListingMs; }

    void dismissLoadError();
    void relist();
    void schedulePrefetch(const QUrl &folder);
    QCoro::Task<> reload(CancellationToken token, bool fromSource = false);
    void storeTabCache(TabState *tab, const QList<FileEntry> &entries);
    void setLoadError(std::optional<QString> error);

private:
    // How a load starts: whether the rows show the folder already (then they stay, and the
    // listing is applied as its differences), and whether they were just taken from the tab's
    // cache.
    struct Start
    {
        bool showingThisFolder = false;
        bool fromTabCache = false;
    };
    Start startFrom(TabState *tab, const QUrl &url, const std::optional<QUrl> &previous, bool cached);
    // Shows the snapshot cache's listing; true when it is fresh, and so all there is to do.
    bool showHit(const FilesystemCache::Entry &hit, const QUrl &url, bool fromTabCache, bool showingThisFolder, TabState *tab);
    void keepOrClearRows(bool keep);
    // The listing's end: its failure over the rows read, or the rows it completes.
    void showEnd(const QUrl &url, std::optional<ListingEvent> end, bool sameFolderShown, int shownChunks,
                 qsizetype chunkedCount, TabState *tab);
    bool stillCurrent(const CancellationToken &token, const QUrl &url) const;
    void showFromTabCache(TabState *tab, const QUrl &url, bool switchedTab);
    bool showSnapshot(const FilesystemCache::Entry &hit, const QUrl &url, bool showingThisFolder, TabState *tab);
    QCoro::Task<bool> keepsPreviousRows(std::optional<QUrl> previous, QUrl url);
    ListingOptions listingOptions(const QUrl &url, bool showHidden, bool sameFolderShown, TabState *tab) const;
    void showChunk(const QList<FileEntry> &chunk, bool first, QElapsedTimer &sinceFirstChunk);
    void showComplete(const QUrl &url, const QList<FileEntry> &all, bool rowsOfThisFolder, bool rowsComplete, TabState *tab);
    QCoro::Task<> consumeListing(ListingStream stream, QUrl url, bool sameFolderShown, QPointer<TabState> tab,
                                 CancellationToken token);
    void showFailure(const QUrl &url, const QString &message, bool rowsOfThisFolder);
    void finishLoad();
    void setStale(bool stale);
    void setLoadingVisible(bool visible);
    void startLoadingBar(bool immediately);
    void stopLoadingBar();

    FileListController &m_list;
    std::optional<QString> m_loadError;
    bool m_isStale = false;
    bool m_isLoadingVisible = false;
    bool m_partialListing = false;
    QTimer m_loadingBarTimer;
    qint64 m_lastListingMs = 0;
};

} // namespace Pelk
