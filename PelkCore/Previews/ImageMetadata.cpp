/*
 * Opens the file once and reads it twice through the same QFile: QImageReader takes size and
 * format from the header, then ExifReader looks for the EXIF block. A failed open or an unknown
 * size ends with an empty map, before any EXIF data is looked for.
 */
#include "ImageMetadata.h"

#include "ExifReader.h"

#include "Platform/FileOps.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixelFormat>

#include <optional>

namespace Pelk::ImageMetadata {

namespace {

// Bits per colour channel of the format the header announces.
std::optional<int> depthOf(QImage::Format format)
{
    if (format == QImage::Format_Invalid)
        return std::nullopt;
    if (format == QImage::Format_Mono || format == QImage::Format_MonoLSB)
        return 1;
    if (format == QImage::Format_Indexed8)
        return 8;
    const QPixelFormat pixel = QImage::toPixelFormat(format);
    switch (pixel.colorModel()) {
    case QPixelFormat::Grayscale:
    case QPixelFormat::Alpha:
        return int(pixel.bitsPerPixel());
    case QPixelFormat::RGB:
    case QPixelFormat::BGR:
        // Red stands for all three channels, so a format with unequal ones shows the depth of red.
        return int(pixel.redSize());
    default:
        return std::nullopt;
    }
}

} // namespace

QMap<QString, QString> extract(const QString &path)
{
    UniqueFd fd;
    try {
        fd = FileOps::openRegularFile(path);
    } catch (const FileSystemError &) {
        return {};
    }
    QFile file;
    if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return {};
    // The QFile now closes the descriptor, so fd must give it up or it would be closed twice.
    // Until open succeeds, fd still owns it.
    fd.release();

    QMap<QString, QString> properties;
    {
        // Only the header is read: the size and the pixel format, never the pixels.
        QImageReader reader(&file);
        reader.setDecideFormatFromContent(true);
        const QSize size = reader.size();
        if (!size.isValid())
            return {};
        properties.insert(QStringLiteral("PixelWidth"), QString::number(size.width()));
        properties.insert(QStringLiteral("PixelHeight"), QString::number(size.height()));
        if (const auto depth = depthOf(reader.imageFormat()))
            properties.insert(QStringLiteral("Depth"), QString::number(*depth));
    }
    // tiffBlock seeks to the start itself, so it doesn't matter where the image reader left the
    // file.
    const QMap<QString, QString> exif = ExifReader::properties(ExifReader::tiffBlock(file));
    for (auto it = exif.cbegin(); it != exif.cend(); ++it)
        properties.insert(it.key(), it.value());
    return properties;
}

} // namespace Pelk::ImageMetadata
