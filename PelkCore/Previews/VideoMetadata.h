#pragma once

#include "Platform/CancellationToken.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSizeF>
#include <QString>

#include <optional>

namespace Pelk {

// The duration, codec and size of a video (or the duration of an audio file) from ffprobe,
// run by argument vector on a local regular file with its demuxer fixed, only file access
// allowed, a time limit of 4 s and its output capped at 1 MiB.
namespace VideoMetadata {

struct Info
{
    double duration = 0;              // seconds; 0 when unknown
    QString codec;                    // the first video stream's four-character code; empty when none
    std::optional<QSizeF> dimensions; // that stream's stored size, unrotated; absent without one

    bool operator==(const Info &) const = default;
};

constexpr int timeLimitMs = 4000;
constexpr qint64 outputCap = 1 << 20;

// Tests on a busy machine give ffprobe more room than the product's 4 s; 0 restores it.
void setTimeLimitForTesting(int milliseconds);

// Never fails: a file ffprobe can't read, no ffprobe, a demuxer that can't be told from the
// head or extension, the time limit or the token give what is known, usually nothing.
Info extract(const QString &path, QByteArrayView head, const CancellationToken &token = {});

// The ffprobe demuxer for a file by its first bytes, else its extension; empty when neither
// names a container of a known kind (never one that reads a list of other files or addresses).
QString demuxerFor(QByteArrayView head, const QString &extension);

// Info from ffprobe's JSON (-show_format -show_streams): format.duration; of the first video
// stream that is no attached picture, codec_tag_string when it is four printable characters,
// else the tag of its codec_name (h264 "avc1", hevc "hvc1", av1 "av01", vp9 "vp09"), and its
// width and height.
Info parseProbe(const QByteArray &json);

} // namespace VideoMetadata

} // namespace Pelk
