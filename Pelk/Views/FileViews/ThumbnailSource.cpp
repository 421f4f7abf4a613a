/*
 * Decides from the end of a file's name alone which maker can draw its thumbnail, through one
 * fixed table of extensions. The image-like test asks the same table, so the two answers cannot
 * drift apart.
 */
#include "ThumbnailSource.h"

#include "Views/FileList/FileRowTexts.h"

#include <QHash>

namespace Pelk {

ThumbnailSource thumbnailSource(const QUrl &url)
{
    // Filled on the first call and only read after that; a new format needs a line here and
    // nothing in isImageLike.
    static const QHash<QString, ThumbnailSource> byExtension = {
        {QStringLiteral("png"), ThumbnailSource::image},  {QStringLiteral("jpg"), ThumbnailSource::image},
        {QStringLiteral("jpeg"), ThumbnailSource::image}, {QStringLiteral("gif"), ThumbnailSource::image},
        {QStringLiteral("webp"), ThumbnailSource::image}, {QStringLiteral("bmp"), ThumbnailSource::image},
        {QStringLiteral("tiff"), ThumbnailSource::image}, {QStringLiteral("heic"), ThumbnailSource::image},
        {QStringLiteral("heif"), ThumbnailSource::image}, {QStringLiteral("mp4"), ThumbnailSource::video},
        {QStringLiteral("mov"), ThumbnailSource::video},  {QStringLiteral("mkv"), ThumbnailSource::video},
        {QStringLiteral("webm"), ThumbnailSource::video}, {QStringLiteral("avi"), ThumbnailSource::video},
        {QStringLiteral("m4v"), ThumbnailSource::video},  {QStringLiteral("pdf"), ThumbnailSource::pdf},
    };
    // The table's keys are lower case, so JPG has to become jpg before the lookup.
    const QString extension = FileRowText::pathExtension(url.fileName()).toLower();
    return extension.isEmpty() ? ThumbnailSource::none : byExtension.value(extension, ThumbnailSource::none);
}

bool isImageLike(const QUrl &url)
{
    return thumbnailSource(url) != ThumbnailSource::none;
}

} // namespace Pelk
