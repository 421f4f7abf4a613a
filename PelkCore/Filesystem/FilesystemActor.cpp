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

QList<FileEntry> readFolder(const QUrl &at, bool showHidden, bool retryByPath = true)
{
    FileOps::requireLocalFile(at);
    FolderReader::Options options;
    options.showHidden = showHidden;
    options.retryByPath = retryByPath;
    return FolderReader::read(at, options);
}

constexpr int kStreamPriority = 2; // a folder the user is waiting to see
constexpr int kRefreshPriority = 0;

} // namespace

FilesystemActor::FilesystemActor(FilesystemCache &cache) : m_cache(&cache) {}

FilesystemActor &FilesystemActor::shared()
{
    return CoreServices::current().filesystem();
}

QFuture<QList<FileEntry>> FilesystemActor::list(const QUrl &at, bool showHidden)
{
    return WorkPool::run(WorkPool::io(), [at, showHidden] { return readFolder(at, showHidden); });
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
    FilesystemCache *cache = m_cache;
    return WorkPool::run(WorkPool::io(), [cache, at, showHidden] {
        FileOps::requireLocalFile(at);
        const FilesystemCache::Key key{at, showHidden};
        // The cache's strand runs on the CPU pool and never waits on this one, so waiting for
        // it here cannot deadlock.
        const std::optional<FilesystemCache::Entry> hit = cache->get(key).result();
        if (hit) {
            if (isStale(hit->loadedAt, QDateTime::currentDateTimeUtc()))
                scheduleRefresh(cache, at, showHidden);
            return hit->snapshot;
        }
        QList<FileEntry> entries = readFolder(at, showHidden);
        cache->set(key, {entries, QDateTime::currentDateTimeUtc()}).waitForFinished();
        return entries;
    });
}

void FilesystemActor::scheduleRefresh(FilesystemCache *cache, const QUrl &url, bool showHidden)
{
    WorkPool::run(
        WorkPool::io(),
        [cache, url, showHidden] {
            QList<FileEntry> entries;
            try {
                entries = readFolder(url, showHidden, false);
            } catch (const std::exception &error) {
                qCInfo(lcFs, "refresh of %s failed: %s", qUtf8Printable(url.toString()), error.what());
                return; // the stale snapshot stays and is served (and refreshed) again
            }
            cache->set({url, showHidden}, {entries, QDateTime::currentDateTimeUtc()}).waitForFinished();
        },
        kRefreshPriority);
}

AsyncStream<QList<FileEntry>> FilesystemActor::listStreaming(const QUrl &at, bool showHidden, int chunkSize)
{
    auto [stream, writer] = AsyncStream<QList<FileEntry>>::create();
    auto sharedWriter = std::make_shared<AsyncStream<QList<FileEntry>>::Writer>(std::move(writer));
    FilesystemCache *cache = m_cache;
    WorkPool::run(
        WorkPool::io(),
        [sharedWriter, cache, at, showHidden, chunkSize] {
            auto &out = *sharedWriter;
            FolderReader::Options options;
            options.showHidden = showHidden;
            options.chunkSize = chunkSize;
            options.token = out.token();
            try {
                QList<FileEntry> all = FolderReader::read(at, options,
                                                          [&out](QList<FileEntry> chunk) { return out.yield(std::move(chunk)); });
                // A consumer that left before the whole listing arrived leaves the cache as it was.
                if (out.yield(all))
                    cache->set({at, showHidden}, {all, QDateTime::currentDateTimeUtc()}).waitForFinished();
            } catch (...) {
                // Unreadable, not a local folder, or cancelled: the stream just ends.
            }
            out.finish();
        },
        kStreamPriority);
    return std::move(stream);
}

void FilesystemActor::sort(QList<FileEntry> &entries)
{
    FolderReader::sort(entries);
}

} // namespace Pelk
