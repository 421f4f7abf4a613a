#pragma once

#include <QMap>
#include <QString>

namespace Pelk {

// The properties of an image file as text: "PixelWidth", "PixelHeight" and "Depth" (bits per
// colour channel) from the image's header, and its EXIF data with dotted keys (ExifReader).
// No pixel is decoded. Only a regular file is opened, without blocking.
namespace ImageMetadata {

// Empty when the file can't be opened or holds no image this platform reads.
QMap<QString, QString> extract(const QString &path);

} // namespace ImageMetadata

} // namespace Pelk
