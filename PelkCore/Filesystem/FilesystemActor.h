#pragma once

#include "FileEntry.h"
#include "FilesystemCache.h"
#include "FilesystemDriver.h"
#include "FolderReader.h"

#include "Platform/AsyncStream.h"
#include "Remotes/RemoteFilesystemAdapter.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>

namespace Pelk {

// The one service through which local folders are listed: whole, cached or streamed. Entries
// are sorted folders first, then by name in the user's locale ignoring case (stable).
//
// It keeps no state besides its cache and its reader, so nothing needs a strand: every read runs on its own
// task on WorkPool::io(). Reads are deliberately not queued one after another: a folder on a
// hung mount then stalls only the listings of that folder, never every later one. The cache
// is reached through its own awaited operations.
//
// Local operations refuse URLs that are not file: ones (NotLocalFileError) rather than list a
// local folder of the same path.
class FilesystemActor
{
public:
    static constexpr double freshnessWindow = 5.0; // seconds

    // How a folder is read: FolderReader::read unless a test puts a reader of its own (one
    // that fails part-way, say) in its place.
    using FolderReadFunction = std::function<QList<FileEntry>(const QUrl &folder, const FolderReader::Options &options,
                                                              const FolderReader::ChunkSink &sink)>;

    explicit FilesystemActor(FilesystemCache &cache, FolderReadFunction reader = {});

    static FilesystemActor &shared(); // over FilesystemCache::shared()

    // Reads the folder now. Throws FileSystemError (not found, not readable, not a folder) or
    // NotLocalFileError. The cache is not touched.
    QFuture<QList<FileEntry>> list(const QUrl &at, bool showHidden);

    // Forwards to the adapter, unchanged: no sorting, no caching. The caller keeps nothing
    // alive: the adapter is shared for the call's length.
    static QCoro::Task<QList<RemoteListing>> listRemote(std::shared_ptr<RemoteFilesystemAdapter> adapter, QString path);

    // useCache false: as list(at, showHidden). Otherwise a cached snapshot is served at once
    // (and refreshed in the background when freshnessWindow or older); a miss reads the folder
    // and stores the result. A failed read stores nothing.
    QFuture<QList<FileEntry>> list(const QUrl &at, bool showHidden, bool useCache);

    // Returns at once (call it on the consumer's thread). The stream yields chunk events of at
    // most chunkSize entries (each sorted within itself, in listing order; chunkSize <= 0 makes
    // every entry a chunk), then one complete event with the whole sorted listing (also when it
    // is empty), which it stores in the cache; or, when reading fails (at the start or part-way),
    // one failed event with the error after the chunks already read, and nothing is cached.
    // A listing during which the folder changed is not cached either. Dropping the stream stops
    // the read and leaves the cache untouched.
    ListingStream listStreaming(const QUrl &at, bool showHidden, int chunkSize);
    // The same, as ListingOptions say (no chunks at all when options.chunks is false; the
    // names and folder of options.earlier are reused where they match; a listing that is not
    // kept is read on its pool thread alone, and neither watched nor cached).
    ListingStream listStreaming(const QUrl &at, const ListingOptions &options);

    // The listing order, for any list of entries.
    static void sort(QList<FileEntry> &entries);

    // Whether a snapshot loaded at loadedAt is due for a refresh at now.
    static bool isStale(const QDateTime &loadedAt, const QDateTime &now);

private:
    static void scheduleRefresh(std::shared_ptr<FilesystemCache> cache, FolderReadFunction reader, const QUrl &url,
                                bool showHidden);
    // The streamed listing's read, on its pool thread: through the cache (watched first, stored
    // after) when cache is given.
    static void readInto(ListingStream::Writer &out, FilesystemCache *cache, const FolderReadFunction &reader,
                         bool readerWaitsForWatch, const QUrl &at, const ListingOptions &listing);

    // The cache's state, shared with the listings on the pool: a test's actor and cache may end
    // while a refresh still runs.
    std::shared_ptr<FilesystemCache> m_cache;
    FolderReadFunction m_reader;
    bool m_readerWaitsForWatch; // FolderReader::read calls Options::watched before it stats
};

} // namespace Pelk
