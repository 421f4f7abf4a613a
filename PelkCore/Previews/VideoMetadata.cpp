/*
 * Chooses a demuxer for a media file, runs ffprobe with it and turns the JSON it prints into an
 * Info. extract drives the whole path: it turns away what is no regular file, gets the demuxer
 * from demuxerFor, runs the process under its limits and hands the output to parseProbe.
 * demuxerFor and parseProbe work on their arguments alone, so both can be used without a process.
 * The one piece of shared state is the atomic time limit for tests, which extract reads on each
 * run.
 */
#include "VideoMetadata.h"

#include "PreviewClassifier.h"

#include "Platform/FileOps.h"
#include "Platform/ProcessRunner.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <cmath>

namespace Pelk::VideoMetadata {

namespace {

std::atomic<int> testTimeLimitMs{0};

bool startsWith(QByteArrayView data, QByteArrayView prefix, qsizetype at = 0)
{
    return PreviewClassifier::hasBytesAt(data, at, prefix);
}

QString demuxerBySignature(QByteArrayView head)
{
    // An MP4 or MOV file opens with the four-byte size of its first box, so the box type stands at
    // byte 4.
    if (startsWith(head, "ftyp", 4))
        return QStringLiteral("mov");
    if (startsWith(head, "\x1A\x45\xDF\xA3"))
        return QStringLiteral("matroska");
    // RIFF and FORM are shared wrappers: the kind stands at byte 8, after a four-byte size. A RIFF
    // file of another kind falls through and is judged by its extension.
    if (startsWith(head, "RIFF") && startsWith(head, "AVI ", 8))
        return QStringLiteral("avi");
    if (startsWith(head, "RIFF") && startsWith(head, "WAVE", 8))
        return QStringLiteral("wav");
    if (startsWith(head, "FORM") && (startsWith(head, "AIFF", 8) || startsWith(head, "AIFC", 8)))
        return QStringLiteral("aiff");
    if (startsWith(head, "OggS"))
        return QStringLiteral("ogg");
    if (startsWith(head, "fLaC"))
        return QStringLiteral("flac");
    if (startsWith(head, "ID3"))
        return QStringLiteral("mp3");
    // The length is spelled out because a view made from the bare literal would end at its first
    // zero byte and be empty.
    if (startsWith(head, QByteArrayView("\x00\x00\x01\xBA", 4)))
        return QStringLiteral("mpeg");
    if (startsWith(head, "\x30\x26\xB2\x75\x8E\x66\xCF\x11"))
        return QStringLiteral("asf");
    // Transport stream packets are 188 bytes long and start with 0x47. Two of them that far apart
    // are required, since one alone is just the letter G. The size test must come first: reading
    // head[188] needs at least 189 bytes.
    if (head.size() > 188 && head[0] == 0x47 && head[188] == 0x47)
        return QStringLiteral("mpegts");
    return {};
}

// Keys are lower case and matched exactly. An extension that is not listed gives an empty string,
// which makes extract give up before any process starts.
QString demuxerByExtension(const QString &extension)
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("mp4"), QStringLiteral("mov")},       {QStringLiteral("m4v"), QStringLiteral("mov")},
        {QStringLiteral("mov"), QStringLiteral("mov")},       {QStringLiteral("m4a"), QStringLiteral("mov")},
        {QStringLiteral("3gp"), QStringLiteral("mov")},       {QStringLiteral("mkv"), QStringLiteral("matroska")},
        {QStringLiteral("webm"), QStringLiteral("matroska")}, {QStringLiteral("mka"), QStringLiteral("matroska")},
        {QStringLiteral("avi"), QStringLiteral("avi")},       {QStringLiteral("wav"), QStringLiteral("wav")},
        {QStringLiteral("aif"), QStringLiteral("aiff")},      {QStringLiteral("aiff"), QStringLiteral("aiff")},
        {QStringLiteral("ogg"), QStringLiteral("ogg")},       {QStringLiteral("ogv"), QStringLiteral("ogg")},
        {QStringLiteral("oga"), QStringLiteral("ogg")},       {QStringLiteral("opus"), QStringLiteral("ogg")},
        {QStringLiteral("flac"), QStringLiteral("flac")},     {QStringLiteral("mp3"), QStringLiteral("mp3")},
        {QStringLiteral("aac"), QStringLiteral("aac")},       {QStringLiteral("mpg"), QStringLiteral("mpeg")},
        {QStringLiteral("mpeg"), QStringLiteral("mpeg")},     {QStringLiteral("ts"), QStringLiteral("mpegts")},
        {QStringLiteral("mts"), QStringLiteral("mpegts")},    {QStringLiteral("m2ts"), QStringLiteral("mpegts")},
        {QStringLiteral("wmv"), QStringLiteral("asf")},       {QStringLiteral("wma"), QStringLiteral("asf")},
    };
    return table.value(extension);
}

// ffprobe writes unprintable tag bytes as bracketed numbers, so a zero tag arrives as
// "[0][0][0][0]": 12 characters, refused by the length test.
bool isFourPrintable(const QString &tag)
{
    if (tag.size() != 4)
        return false;
    for (QChar c : tag)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

QString tagOfCodec(const QString &name)
{
    if (name == QLatin1String("h264"))
        return QStringLiteral("avc1");
    if (name == QLatin1String("hevc"))
        return QStringLiteral("hvc1");
    if (name == QLatin1String("av1"))
        return QStringLiteral("av01");
    if (name == QLatin1String("vp9"))
        return QStringLiteral("vp09");
    return {};
}

} // namespace

QString demuxerFor(QByteArrayView head, const QString &extension)
{
    // The content outranks the name: a file called "clip.mp4" that starts with the Matroska
    // signature is read as matroska.
    const QString bySignature = demuxerBySignature(head);
    return bySignature.isEmpty() ? demuxerByExtension(extension) : bySignature;
}

Info parseProbe(const QByteArray &json)
{
    Info info;
    // Malformed or empty JSON gives an empty object here, so each lookup below falls back to its
    // default and the result is a plain Info.
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    bool ok = false;
    const double duration = root.value(QLatin1String("format")).toObject().value(QLatin1String("duration")).toString().toDouble(&ok);
    if (ok && std::isfinite(duration) && duration > 0)
        info.duration = duration;
    const QJsonArray streams = root.value(QLatin1String("streams")).toArray();
    for (const QJsonValue &value : streams) {
        const QJsonObject stream = value.toObject();
        if (stream.value(QLatin1String("codec_type")).toString() != QLatin1String("video"))
            continue;
        // Cover art of an audio file is a picture, not a video track.
        if (stream.value(QLatin1String("disposition")).toObject().value(QLatin1String("attached_pic")).toInt() == 1)
            continue;
        const QString tag = stream.value(QLatin1String("codec_tag_string")).toString();
        info.codec = isFourPrintable(tag) ? tag : tagOfCodec(stream.value(QLatin1String("codec_name")).toString());
        info.dimensions = QSizeF(stream.value(QLatin1String("width")).toInt(), stream.value(QLatin1String("height")).toInt());
        // The first stream that passes both tests decides codec and dimensions; later video tracks
        // are ignored.
        break;
    }
    return info;
}

void setTimeLimitForTesting(int milliseconds)
{
    testTimeLimitMs.store(milliseconds, std::memory_order_relaxed);
}

Info extract(const QString &path, QByteArrayView head, const CancellationToken &token)
{
    // A FIFO or device is never handed to ffprobe, which would wait on it to its time limit.
    try {
        FileOps::openRegularFile(path);
    } catch (const FileSystemError &) {
        return {};
    }
    const QString ffprobe = ProcessRunner::findExecutable(QStringLiteral("ffprobe"));
    // Without a slash lastIndexOf gives -1, so the slice starts at 0 and takes the whole path.
    const QString demuxer = demuxerFor(head, PreviewClassifier::extensionOf(QStringView(path).sliced(path.lastIndexOf(QLatin1Char('/')) + 1)));
    if (ffprobe.isEmpty() || demuxer.isEmpty())
        return {};
    ProcessRequest request;
    request.program = ffprobe;
    // The "file:" prefix and the absolute path keep a name with a colon or a leading dash from
    // being read as a protocol or an option.
    request.arguments = {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
                         QStringLiteral("json"), QStringLiteral("-show_format"), QStringLiteral("-show_streams"),
                         QStringLiteral("-protocol_whitelist"), QStringLiteral("file"), QStringLiteral("-f"), demuxer,
                         QStringLiteral("-i"), QStringLiteral("file:") + QFileInfo(path).absoluteFilePath()};
    request.timeoutMs = testTimeLimitMs.load(std::memory_order_relaxed) > 0 ? testTimeLimitMs.load(std::memory_order_relaxed) : timeLimitMs;
    request.graceMs = 500;
    request.outputLimit = outputCap;
    try {
        const ProcessResult result = ProcessRunner::runSync(request, token);
        // A run that was cut short may have left half a document, so its output is not parsed. The
        // exit code is not looked at: whatever a failed run printed goes through parseProbe, which
        // copes with empty output.
        if (result.timedOut || result.cancelled)
            return {};
        return parseProbe(result.standardOutput);
    } catch (const ProcessError &) {
        return {};
    }
}

} // namespace Pelk::VideoMetadata
