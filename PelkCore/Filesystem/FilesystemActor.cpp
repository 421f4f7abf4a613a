#include "FilesystemActor.h"

#include "FolderReader.h"

#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/Logging.h"
#include "Platform/WorkPool.h"
#include "Services/CoreServices.h"

#include <QPromise>
#include <QThreadPool>

namespace Pelk {

namespace {

QList<FileEntry> readFolder(const FilesystemActor::FolderReadFunction &reader, const QUrl &at, bool showHidden,
                           bool retryByPath = true)
{
    FileOps::requireLocalFile(at);
    FolderReader::Options options;
    options.showHidden = showHidden;
    options.retryByPath = retryByPath;
    return reader(at, options, {});
}

constexpr int kStreamPriority = 2; // a folder the user is waiting to see
constexpr int kRefreshPriority = 0;

} // namespace

FilesystemActor::FilesystemActor(FilesystemCache &cache, FolderReadFunction reader)
    : m_cache(cache.sharedFace())
    , m_reader(reader ? std::move(reader) : FolderReadFunction(&FolderReader::read))
    , m_readerWaitsForWatch(!reader)
{
}

FilesystemActor &FilesystemActor::shared()
{
    return CoreServices::current().filesystem();
}

QFuture<QList<FileEntry>> FilesystemActor::list(const QUrl &at, bool showHidden)
{
    FolderReadFunction reader = m_reader;
    return WorkPool::run(WorkPool::io(), [reader, at, showHidden] { return readFolder(reader, at, showHidden); });
}

QCoro::Task<QList<RemoteListing>> FilesystemActor::listRemote(std::shared_ptr<RemoteFilesystemAdapter> adapter, QString path)
{
    QCoro::Task<QList<RemoteListing>> listing = adapter->listRemote(std::move(path));
    co_return co_await std::move(listing);
}

bool FilesystemActor::isStale(const QDateTime &loadedAt, const QDateTime &now)
{
    return loadedAt.msecsTo(now) >= qint64(freshnessWindow * 1000);
}

QFuture<QList<FileEntry>> FilesystemActor::list(const QUrl &at, bool showHidden, bool useCache)
{
    if (!useCache)
        return list(at, showHidden);
    std::shared_ptr<FilesystemCache> cache = m_cache;
    FolderReadFunction reader = m_reader;
    return WorkPool::run(WorkPool::io(), [cache, reader, at, showHidden] {
        FileOps::requireLocalFile(at);
        const FilesystemCache::Key key{at, showHidden};
        // The cache's strand runs on the CPU pool and never waits on this one, so waiting for
        // it here cannot deadlock.
        std::optional<FilesystemCache::Entry> hit = cache->get(key).result();
        if (!hit) {
            // A listing of the folder that runs now (a file list's) is waited for, not repeated.
            cache->whenListed(key).waitForFinished();
            hit = cache->get(key).result();
        }
        if (hit) {
            if (isStale(hit->loadedAt, QDateTime::currentDateTimeUtc()))
                scheduleRefresh(cache, reader, at, showHidden);
            return hit->snapshot;
        }
        FilesystemCache::ListingTicket running = cache->beginListingOf(key);
        const quint64 generation = running.changesBefore();
        QList<FileEntry> entries = readFolder(reader, at, showHidden);
        cache->set(key, {entries, QDateTime::currentDateTimeUtc()}, generation).waitForFinished();
        return entries;
    });
}

void FilesystemActor::scheduleRefresh(std::shared_ptr<FilesystemCache> cache, FolderReadFunction reader, const QUrl &url,
                                      bool showHidden)
{
    WorkPool::run(
        WorkPool::io(),
        [cache, reader, url, showHidden] {
            QList<FileEntry> entries;
            FilesystemCache::ListingTicket running = cache->beginListingOf({url, showHidden});
            const quint64 generation = running.changesBefore();
            try {
                entries = readFolder(reader, url, showHidden, false);
            } catch (const std::exception &error) {
                qCInfo(lcFs, "refresh of %s failed: %s", qUtf8Printable(url.toString()), error.what());
                return; // the stale snapshot stays and is served (and refreshed) again
            }
            cache->set({url, showHidden}, {entries, QDateTime::currentDateTimeUtc()}, generation).waitForFinished();
        },
        kRefreshPriority);
}

ListingStream FilesystemActor::listStreaming(const QUrl &at, bool showHidden, int chunkSize)
{
    ListingOptions options;
    options.showHidden = showHidden;
    options.chunkSize = chunkSize;
    return listStreaming(at, options);
}

ListingStream FilesystemActor::listStreaming(const QUrl &at, const ListingOptions &listing)
{
    auto [stream, writer] = ListingStream::create();
    auto sharedWriter = std::make_shared<ListingStream::Writer>(std::move(writer));
    std::shared_ptr<FilesystemCache> cache = listing.keep ? m_cache : nullptr;
    FolderReadFunction reader = m_reader;
    const bool readerWaitsForWatch = m_readerWaitsForWatch;
    WorkPool::run(
        WorkPool::io(),
        [sharedWriter, cache, reader, readerWaitsForWatch, at, listing] {
            auto &out = *sharedWriter;
            try {
                FileOps::requireLocalFile(at);
                readInto(out, cache.get(), reader, readerWaitsForWatch, at, listing);
            } catch (const CancelledError &) {
                // The consumer went away: nobody to tell.
            } catch (...) {
                out.yield(ListingEvent::failure(std::current_exception()));
            }
            out.finish();
        },
        kStreamPriority);
    return std::move(stream);
}

void FilesystemActor::readInto(ListingStream::Writer &out, FilesystemCache *cache, const FolderReadFunction &reader,
                               bool readerWaitsForWatch, const QUrl &at, const ListingOptions &listing)
{
    FolderReader::Options options;
    options.showHidden = listing.showHidden;
    options.chunkSize = listing.chunkSize;
    options.earlier = listing.earlier;
    options.token = out.token();
    if (listing.chunks && listing.firstRows > 0) {
        options.firstRows = listing.firstRows;
        options.firstRowsDescending = listing.firstRowsDescending;
        options.firstRowsSink = [&out](QList<FileEntry> first) { return out.yield(ListingEvent::firstRowsOf(std::move(first))); };
    }
    FilesystemCache::ListingTicket running;
    if (cache) {
        // The folder is watched from before the read on, so a change during the read is caught
        // up with (or keeps the result out of the cache) and is announced. Putting the watch of
        // a large folder in place takes the kernel a while (it marks every cached child) and
        // holds up reading its names, so the reader says when: before it stats anything it has
        // not checked again once the watch stands.
        running = cache->beginListingLater({at, listing.showHidden});
        if (readerWaitsForWatch)
            options.watched = [&running] { running.changesBefore(); };
        else
            running.changesBefore();
    }
    bool restated = false;
    options.rowsRestated = [&restated] { restated = true; };
    FolderReader::ChunkSink sink;
    if (listing.chunks)
        sink = [&out](QList<FileEntry> chunk) { return out.yield(ListingEvent::chunkOf(std::move(chunk))); };
    QList<FileEntry> all = reader(at, options, sink);
    const quint64 generation = cache ? running.changesBefore() : 0;
    // A consumer that left before the whole listing arrived leaves the cache as it was.
    if (out.yield(ListingEvent::completeWith(all, restated)) && cache)
        cache->set({at, listing.showHidden}, {all, QDateTime::currentDateTimeUtc()}, generation).waitForFinished();
}

void FilesystemActor::sort(QList<FileEntry> &entries)
{
    FolderReader::sort(entries);
}

} // namespace Pelk
