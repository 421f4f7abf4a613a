#pragma once

#include "FirstInsertedCache.h"
#include "Platform/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QSizeF>
#include <QUrl>

#include <memory>
#include <optional>

namespace Pelk {

// The process's thumbnails, at most 256, forgetting the one inserted first. A thumbnail is
// kept per file and pixel size: the same file drawn at two sizes is two entries. Main thread
// only; making a thumbnail runs on the I/O pool.
class ThumbnailCache
{
public:
    static constexpr int maxEntries = 256;

    struct Key
    {
        QUrl url;
        int width = 0; // pixel size, rounded half away from zero
        int height = 0;
        friend bool operator==(const Key &, const Key &) = default;
    };
    static Key keyFor(const QUrl &url, const QSizeF &pixelSize);

    static ThumbnailCache &shared();
    explicit ThumbnailCache(int capacity = maxEntries);

    std::optional<QImage> cached(const Key &key) const { return m_images->value(key); }
    void insert(const Key &key, const QImage &image) { m_images->insert(key, image); }

    // The thumbnail of a local file at `pixelSize` (`size` points at `scale`): the cached one,
    // else a new one made off the main thread and cached. Nothing for a remote URL, a file no
    // maker can draw, or a failed or refused attempt; nothing is cached then, so a later
    // request tries again.
    QCoro::Task<std::optional<QImage>> thumbnail(QUrl url, QSizeF size, qreal scale, QSizeF pixelSize,
                                                 CancellationToken token = {});

    int count() const { return m_images->count(); }
    void clear() { m_images->clear(); }

private:
    using Images = FirstInsertedCache<Key, QImage>;
    // Shared with the thumbnails being made, which may finish after the cache has ended.
    std::shared_ptr<Images> m_images;
};

size_t qHash(const ThumbnailCache::Key &key, size_t seed = 0);

} // namespace Pelk
