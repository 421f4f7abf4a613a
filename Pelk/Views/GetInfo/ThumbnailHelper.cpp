/*
 * Gets an item's picture from the thumbnail cache, or draws its icon when there is none.
 */
#include "ThumbnailHelper.h"

#include "Views/FileViews/ThumbnailCache.h"

#include <QPixmap>

namespace Pelk::ThumbnailHelper {

QImage iconImage(const QIcon &icon, const QSize &pixels)
{
    return icon.pixmap(pixels).toImage();
}

QCoro::Task<QImage> generate(QUrl url, QIcon fallback, QSizeF size, qreal scale)
{
    // At the defaults, 512 points times 2 asks for 1024 pixels a side.
    const QSizeF pixels = size * scale;
    QCoro::Task<std::optional<QImage>> making = ThumbnailCache::shared().thumbnail(url, size, scale, pixels);
    const std::optional<QImage> thumbnail = co_await making;
    if (thumbnail && !thumbnail->isNull())
        co_return *thumbnail;
    // The fallback size is fixed, whatever size and scale were asked for.
    co_return iconImage(fallback, QSize(512, 512));
}

} // namespace Pelk::ThumbnailHelper
