#pragma once

#include "ThumbnailSource.h"
#include "Platform/CancellationToken.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace Pelk {

// Bounds on the work one thumbnail may cost. Files are untrusted: a header can claim any
// size, a video can hang its decoder, a document can make its renderer write without end.
struct ThumbnailLimits
{
    int maxSourceSide = 30000;           // either side of the stored image, in pixels
    qint64 maxSourcePixels = 120'000'000; // width times height of the stored image
    int allocationLimitMB = 128;         // for the image reader's decoded buffer
    int toolTimeoutMs = 10000;           // an external thumbnailer is ended after this
    qint64 maxToolOutputBytes = 8 * 1024 * 1024; // a larger picture from a tool is refused
};

// Makes thumbnails on a worker thread. Each returns a null image when no thumbnail can be
// made (unreadable, refused by the limits, tool missing or failed, cancelled).
namespace ThumbnailMaker {
// The image scaled to fit `pixelSize` (never enlarged), aspect ratio kept.
QImage make(const QString &path, ThumbnailSource source, QSize pixelSize, const CancellationToken &token,
            const ThumbnailLimits &limits = {});
QImage fromImageFile(const QString &path, QSize pixelSize, const ThumbnailLimits &limits = {});
// A frame through ffmpeg, the demuxer chosen by the extension and only local files readable.
QImage fromVideo(const QString &path, QSize pixelSize, const CancellationToken &token, const ThumbnailLimits &limits = {});
// The first page through pdftoppm.
QImage fromPdf(const QString &path, QSize pixelSize, const CancellationToken &token, const ThumbnailLimits &limits = {});
} // namespace ThumbnailMaker

} // namespace Pelk
