#pragma once

#include <QUrl>

namespace Pelk {

// Which maker can draw a thumbnail for a file, judged by its extension in lower case.
enum class ThumbnailSource {
    none,
    image, // png jpg jpeg gif webp bmp tiff heic heif: read directly, size-limited
    video, // mp4 mov mkv webm avi m4v: a frame through ffmpeg
    pdf,   // the first page through pdftoppm
};

ThumbnailSource thumbnailSource(const QUrl &url);

// True for the sixteen image, video and document extensions that get thumbnails (and the
// larger row icon). A name without an extension is never image-like.
bool isImageLike(const QUrl &url);

} // namespace Pelk
