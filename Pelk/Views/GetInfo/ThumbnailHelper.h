#pragma once

#include <QCoro/QCoroTask>
#include <QIcon>
#include <QImage>
#include <QSizeF>
#include <QUrl>

namespace Pelk {

// The picture of an item: the thumbnail the file list's makers draw (images, videos, PDFs,
// within their limits), else the item's workspace icon.
namespace ThumbnailHelper {

// 512 × 512 points at scale 2. Main thread; the thumbnail is made on the I/O pool.
QCoro::Task<QImage> generate(QUrl url, QIcon fallback, QSizeF size = QSizeF(512, 512), qreal scale = 2.0);
// The icon drawn at the pixel size. Main thread.
QImage iconImage(const QIcon &icon, const QSize &pixels);

} // namespace ThumbnailHelper

} // namespace Pelk
