/*
 * Recognises an archive by its content first and its name second. For a local file the URL
 * overload of detect() reads the head, hands it to the byte overload, and asks detectByName() only
 * when no signature fits, so a gzip file named a.zip counts as tarGz. Nothing is decompressed:
 * gzip data of any kind is reported as tarGz.
 */
#include "ArchiveFormatDetector.h"

#include <Platform/FileNameCodec.h>
#include <Platform/FileOps.h>
#include <Platform/FileSystemError.h>

namespace Pelk {

namespace {

struct Signature
{
    QByteArrayView bytes;
    qsizetype offset;
    ArchiveFormat format;
};

// The signature bytes of a regular file; nothing for anything else (a FIFO or a device is
// never opened), so such an item is known by its name alone.
QByteArray readHead(const QString &path, qsizetype limit)
{
    // An empty head matches no signature, so a failed read sends detect() on to the name.
    try {
        return FileOps::readHead(path, limit);
    } catch (const FileSystemError &) {
        return {};
    }
}

} // namespace

std::optional<ArchiveFormat> ArchiveFormatDetector::detect(QByteArrayView magic)
{
    // Lengths are spelled out because one signature ends in a zero byte, which would end a C
    // string early.
    static const Signature signatures[] = {
        {QByteArrayView("\x50\x4B\x03\x04", 4), 0, ArchiveFormat::zip},
        {QByteArrayView("\x50\x4B\x05\x06", 4), 0, ArchiveFormat::zip},
        {QByteArrayView("\x50\x4B\x07\x08", 4), 0, ArchiveFormat::zip},
        {QByteArrayView("\x1F\x8B", 2), 0, ArchiveFormat::tarGz},
        {QByteArrayView("\x42\x5A\x68", 3), 0, ArchiveFormat::tarBz2},
        {QByteArrayView("\xFD\x37\x7A\x58\x5A\x00", 6), 0, ArchiveFormat::tarXz},
        {QByteArrayView("\x37\x7A\xBC\xAF\x27\x1C", 6), 0, ArchiveFormat::sevenZip},
        {QByteArrayView("\x52\x61\x72\x21\x1A\x07", 6), 0, ArchiveFormat::rar},
    };
    for (const Signature &signature : signatures) {
        // The size test comes first because sliced() must stay inside the view; a 3-byte head can
        // still match the 2-byte signature.
        if (magic.size() >= signature.offset + signature.bytes.size()
            && magic.sliced(signature.offset, signature.bytes.size()) == signature.bytes)
            return signature.format;
    }
    // A ustar header: the magic sits at 257 and only counts once the whole field was read.
    if (magic.size() >= 263 && magic.sliced(257, 5) == QByteArrayView("ustar"))
        return ArchiveFormat::tar;
    return std::nullopt;
}

std::optional<ArchiveFormat> ArchiveFormatDetector::detectByName(const QString &fileName)
{
    // No listed ending is the tail of another, so their order is free. "A.TAR.GZ" gives tarGz and
    // a plain "a.gz" gives none.
    static const std::pair<const char *, ArchiveFormat> endings[] = {
        {".zip", ArchiveFormat::zip},       {".tar.gz", ArchiveFormat::tarGz},   {".tgz", ArchiveFormat::tarGz},
        {".tar.bz2", ArchiveFormat::tarBz2}, {".tbz2", ArchiveFormat::tarBz2},   {".tbz", ArchiveFormat::tarBz2},
        {".tar.xz", ArchiveFormat::tarXz},   {".txz", ArchiveFormat::tarXz},     {".tar", ArchiveFormat::tar},
        {".7z", ArchiveFormat::sevenZip},    {".rar", ArchiveFormat::rar},
    };
    const QString lower = fileName.toLower();
    for (const auto &[ending, format] : endings) {
        if (lower.endsWith(QLatin1String(ending)))
            return format;
    }
    return std::nullopt;
}

std::optional<ArchiveFormat> ArchiveFormatDetector::detect(const QUrl &url)
{
    if (url.isLocalFile()) {
        // 512 bytes cover the 263 that the ustar test needs.
        if (auto byContent = detect(QByteArrayView(readHead(FileNameCodec::localPath(url), 512))))
            return byContent;
        return detectByName(FileNameCodec::fileName(url));
    }
    // fileName() is empty for a path ending in "/", hence the strip.
    return detectByName(url.adjusted(QUrl::StripTrailingSlash).fileName());
}

} // namespace Pelk
