#include "ThumbnailMaker.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/UniqueFd.h"
#include "Platform/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace Pelk::ThumbnailMaker {

namespace {
QString tool(const char *name)
{
    return ProcessRunner::findExecutable(QString::fromLatin1(name));
}

// The demuxer for each video extension, so that content claiming to be a playlist or a
// concatenation list is never read as one (those can name other files or network addresses).
QString demuxerFor(const QString &extension)
{
    if (extension == QLatin1String("mkv") || extension == QLatin1String("webm"))
        return QStringLiteral("matroska");
    if (extension == QLatin1String("avi"))
        return QStringLiteral("avi");
    return QStringLiteral("mov"); // mp4, mov, m4v
}

// Runs a thumbnailer that writes one picture into a private folder, then reads that picture
// under the same limits as any image.
QImage runTool(const QString &program, const QStringList &arguments, const QString &output, QSize pixelSize,
               const CancellationToken &token, const ThumbnailLimits &limits)
{
    ProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    request.timeoutMs = limits.toolTimeoutMs;
    request.graceMs = 500;
    // The picture goes to a file; what the tool prints is only its chatter.
    request.outputLimit = 1 << 20;
    try {
        const ProcessResult result = ProcessRunner::runSync(request, token);
        if (!result.succeeded())
            return {};
    } catch (const ProcessError &) {
        return {};
    }
    const QFileInfo picture(output);
    if (!picture.isFile() || picture.size() <= 0 || picture.size() > limits.maxToolOutputBytes)
        return {};
    return fromImageFile(output, pixelSize, limits);
}

// A one-bit picture is first brought near the size wanted while it still takes a bit per
// pixel (a picture of the largest size allowed would take half a gigabyte in colour), then
// turned into colour and scaled smoothly.
QImage shrinkOneBit(const QImage &image, QSize pixelSize)
{
    QImage shrunk = image;
    const QSize room = pixelSize * 4;
    if (shrunk.width() > room.width() || shrunk.height() > room.height())
        shrunk = shrunk.scaled(room, Qt::KeepAspectRatio, Qt::FastTransformation);
    shrunk = shrunk.convertToFormat(shrunk.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (shrunk.width() > pixelSize.width() || shrunk.height() > pixelSize.height())
        shrunk = shrunk.scaled(pixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return shrunk;
}
} // namespace

QImage fromImageFile(const QString &path, QSize pixelSize, const ThumbnailLimits &limits)
{
    if (pixelSize.isEmpty())
        return {};
    // Opened through the codec (QImageReader(path) would lose a name's bytes that are not
    // UTF-8), and only a regular file: a FIFO named .png would hold this thread for ever.
    UniqueFd fd;
    try {
        fd = FileOps::openRegularFile(path);
    } catch (const FileSystemError &) {
        return {};
    }
    QFile file;
    if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return {};
    fd.release();
    QImageReader reader(&file);
    reader.setAllocationLimit(limits.allocationLimitMB);
    reader.setAutoTransform(true);
    reader.setDecideFormatFromContent(true);
    // The size comes from the header: refuse what would cost too much before decoding a byte.
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return {};
    if (stored.width() > limits.maxSourceSide || stored.height() > limits.maxSourceSide
        || qint64(stored.width()) * stored.height() > limits.maxSourcePixels)
        return {};
    QSize target = stored.scaled(pixelSize, Qt::KeepAspectRatio);
    if (target.width() > stored.width() || target.height() > stored.height())
        target = stored;
    target = target.expandedTo(QSize(1, 1));
    // A one-bit picture scaled while it is decoded comes out in black and white stripes: it is
    // read whole (the header limits above hold) and made smaller once it has colours.
    const QImage::Format storedFormat = reader.imageFormat();
    const bool oneBit = storedFormat == QImage::Format_Mono || storedFormat == QImage::Format_MonoLSB;
    if (!oneBit && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.depth() == 1)
        return shrinkOneBit(image, pixelSize);
    // Readers that cannot decode at a smaller size give the whole picture.
    if (image.width() > pixelSize.width() || image.height() > pixelSize.height())
        image = image.scaled(pixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage fromVideo(const QString &path, QSize pixelSize, const CancellationToken &token, const ThumbnailLimits &limits)
{
    const QString ffmpeg = tool("ffmpeg");
    QTemporaryDir scratch;
    if (ffmpeg.isEmpty() || !scratch.isValid() || pixelSize.isEmpty())
        return {};
    const QString output = scratch.filePath(QStringLiteral("frame.png"));
    const QString extension = QFileInfo(path).suffix().toLower();
    const QString scale = QStringLiteral("thumbnail=8,scale=%1:%2:force_original_aspect_ratio=decrease")
                              .arg(pixelSize.width())
                              .arg(pixelSize.height());
    const QStringList arguments = {
        QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-v"), QStringLiteral("quiet"),
        QStringLiteral("-protocol_whitelist"), QStringLiteral("file"), QStringLiteral("-f"), demuxerFor(extension),
        QStringLiteral("-i"), QStringLiteral("file:") + QFileInfo(path).absoluteFilePath(),
        QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"), scale, QStringLiteral("-fs"),
        QString::number(limits.maxToolOutputBytes), QStringLiteral("-f"), QStringLiteral("image2"),
        QStringLiteral("-c:v"), QStringLiteral("png"), QStringLiteral("-y"), output};
    return runTool(ffmpeg, arguments, output, pixelSize, token, limits);
}

QImage fromPdf(const QString &path, QSize pixelSize, const CancellationToken &token, const ThumbnailLimits &limits)
{
    const QString pdftoppm = tool("pdftoppm");
    QTemporaryDir scratch;
    if (pdftoppm.isEmpty() || !scratch.isValid() || pixelSize.isEmpty())
        return {};
    const QString prefix = scratch.filePath(QStringLiteral("page"));
    const QStringList arguments = {
        QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
        QStringLiteral("-singlefile"), QStringLiteral("-png"), QStringLiteral("-scale-to"),
        QString::number(std::max(pixelSize.width(), pixelSize.height())),
        QFileInfo(path).absoluteFilePath(), prefix};
    return runTool(pdftoppm, arguments, prefix + QStringLiteral(".png"), pixelSize, token, limits);
}

QImage make(const QString &path, ThumbnailSource source, QSize pixelSize, const CancellationToken &token,
            const ThumbnailLimits &limits)
{
    if (token.isCancelled())
        return {};
    switch (source) {
    case ThumbnailSource::image: return fromImageFile(path, pixelSize, limits);
    case ThumbnailSource::video: return fromVideo(path, pixelSize, token, limits);
    case ThumbnailSource::pdf: return fromPdf(path, pixelSize, token, limits);
    case ThumbnailSource::none: break;
    }
    return {};
}

} // namespace Pelk::ThumbnailMaker
