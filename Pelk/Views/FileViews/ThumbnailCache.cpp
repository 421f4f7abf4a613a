/*
 * Looks thumbnails up by file and whole pixel size, and makes missing ones on the I/O pool. The
 * coroutine checks the cache, refuses what cannot be made, waits for the maker and stores a
 * picture that is not null.
 */
#include "ThumbnailCache.h"

#include "AppServices.h"

#include "ThumbnailMaker.h"
#include "ThumbnailSource.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>

#include <cmath>

namespace Pelk {

size_t qHash(const ThumbnailCache::Key &key, size_t seed)
{
    // Hashes the same three fields that equality compares, so equal keys hash alike.
    return qHashMulti(seed, key.url, key.width, key.height);
}

ThumbnailCache::Key ThumbnailCache::keyFor(const QUrl &url, const QSizeF &pixelSize)
{
    // Sizes that round alike share an entry: 127.6 and 128.3 both become 128.
    return {url, int(std::lround(pixelSize.width())), int(std::lround(pixelSize.height()))};
}

ThumbnailCache &ThumbnailCache::shared()
{
    return AppServices::current().thumbnails();
}

ThumbnailCache::ThumbnailCache(int capacity) : m_images(std::make_shared<Images>(capacity)) {}

QCoro::Task<std::optional<QImage>> ThumbnailCache::thumbnail(QUrl url, QSizeF size, qreal scale, QSizeF pixelSize,
                                                             CancellationToken token)
{
    Q_UNUSED(size);
    Q_UNUSED(scale);
    const Key key = keyFor(url, pixelSize);
    // Held by the coroutine itself, so the insert after the wait does not go through `this`.
    const std::shared_ptr<Images> images = m_images;
    if (const auto hit = images->value(key))
        co_return hit;
    const ThumbnailSource source = thumbnailSource(url);
    if (!url.isLocalFile() || source == ThumbnailSource::none || key.width <= 0 || key.height <= 0)
        co_return std::nullopt;
    const QString path = FileNameCodec::localPath(url);
    const QSize pixels(key.width, key.height);
    // Awaited as a named value: GCC 12 destroys a temporary inside co_await twice.
    QFuture<QImage> making = WorkPool::run(WorkPool::io(), [path, source, pixels, token] {
        return ThumbnailMaker::make(path, source, pixels, token);
    });
    const QImage image = co_await WorkPool::joining(making);
    if (image.isNull())
        co_return std::nullopt;
    images->insert(key, image);
    co_return image;
}

} // namespace Pelk
