/*
 * Builds the input for the preview tests: TIFF blocks, images and transport-stream packets in
 * memory, and clips on disk through ffmpeg. The field helpers encode values big-endian, tiffBlock
 * settles where the directories and their shared data area go before it writes them, and the JPEG
 * and PNG helpers splice the finished block into an image written by Qt. Offsets in a block count
 * from its own first byte, so it can be embedded unchanged.
 */
#include "PreviewSamples.h"

#include "TempTree.h"

#include "Archives/Crc32.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>

namespace PreviewSamples {

namespace {

QByteArray be16(quint16 value)
{
    QByteArray out(2, '\0');
    qToBigEndian(value, out.data());
    return out;
}

QByteArray be32(quint32 value)
{
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

qsizetype directorySize(const QList<Field> &fields)
{
    // Two bytes of entry count, twelve per entry, four for the link to the next directory: three
    // fields take 2 + 36 + 4 = 42. writeDirectory must write exactly this much.
    return 2 + 12 * fields.size() + 4;
}

// Appends a directory at its place; values longer than four bytes go to the data area.
void writeDirectory(QByteArray &out, QByteArray &data, qsizetype dataStart, const QList<Field> &fields)
{
    out += be16(quint16(fields.size()));
    for (const Field &field : fields) {
        out += be16(field.tag) + be16(field.type) + be32(field.count);
        // A short value sits in the entry itself, padded on the right: shorts with {1} gives 00 01
        // 00 00.
        if (field.value.size() <= 4) {
            out += field.value.leftJustified(4, '\0');
        } else {
            // Taken before the value is appended, as it starts where data ends now. The
            // directories share data, so later ones continue behind earlier values.
            out += be32(quint32(dataStart + data.size()));
            data += field.value;
        }
    }
    out += be32(0); // no next directory
}

} // namespace

Field ascii(quint16 tag, const QByteArray &text)
{
    // The count includes the NUL, so "N" has count 2.
    return {tag, 2, quint32(text.size() + 1), text + '\0'};
}

Field shorts(quint16 tag, const QList<quint16> &values)
{
    QByteArray value;
    for (quint16 v : values)
        value += be16(v);
    return {tag, 3, quint32(values.size()), value};
}

Field rationals(quint16 tag, const QList<std::pair<quint32, quint32>> &values)
{
    QByteArray value;
    for (const auto &[numerator, denominator] : values)
        value += be32(numerator) + be32(denominator);
    return {tag, 5, quint32(values.size()), value};
}

Field bytes(quint16 tag, quint16 type, const QByteArray &data)
{
    // The count is the byte length, which fits only types with one-byte elements.
    return {tag, type, quint32(data.size()), data};
}

QByteArray tiffBlock(const QList<Field> &first, const QList<Field> &exif, const QList<Field> &gps)
{
    QList<Field> top = first;
    const qsizetype firstAt = 8;
    // The pointer entries are not in top yet, but their twelve bytes each must count here, since
    // they push back everything behind the first directory.
    qsizetype firstSize = directorySize(top) + (exif.isEmpty() ? 0 : 12) + (gps.isEmpty() ? 0 : 12);
    const qsizetype exifAt = firstAt + firstSize;
    const qsizetype gpsAt = exifAt + (exif.isEmpty() ? 0 : directorySize(exif));
    const qsizetype dataStart = gpsAt + (gps.isEmpty() ? 0 : directorySize(gps));
    if (!exif.isEmpty())
        top.append({0x8769, 4, 1, be32(quint32(exifAt))});
    if (!gps.isEmpty())
        top.append({0x8825, 4, 1, be32(quint32(gpsAt))});

    QByteArray out = QByteArray("MM") + be16(42) + be32(quint32(firstAt));
    QByteArray data;
    writeDirectory(out, data, dataStart, top);
    if (!exif.isEmpty())
        writeDirectory(out, data, dataStart, exif);
    if (!gps.isEmpty())
        writeDirectory(out, data, dataStart, gps);
    // The offsets already written assume this size; with another one they would point at the wrong
    // bytes.
    Q_ASSERT(out.size() == dataStart);
    return out + data;
}

QByteArray cameraBlock()
{
    // In tiffBlock the first directory, at 8, has 3 + 2 entries in 66 bytes, so Exif starts at 74
    // (54 bytes), GPS at 128 (42 bytes) and the data area at 170.
    return tiffBlock({ascii(0x010F, "Pelk Cam"), shorts(0x0112, {1}), rationals(0x011A, {{72, 1}})},
                     {rationals(0x829A, {{1, 250}}), rationals(0x829D, {{28, 10}}), shorts(0x8827, {200}),
                      bytes(0x9000, 7, "0232")},
                     {ascii(0x0001, "N"), rationals(0x0002, {{37, 1}, {46, 1}, {3012, 100}}),
                      bytes(0x0000, 1, QByteArray("\x02\x02\x00\x00", 4))});
}

QByteArray image(const char *format, int width, int height)
{
    // Qt writes no GIF: ffmpeg does.
    if (qstrcmp(format, "gif") == 0) {
        QTemporaryDir scratch;
        const QString out = scratch.filePath(QStringLiteral("a.gif"));
        PelkTest::runTool(QStringLiteral("/usr/bin/ffmpeg"),
                          {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                           QStringLiteral("-i"), QStringLiteral("color=c=blue:s=%1x%2").arg(width).arg(height),
                           QStringLiteral("-frames:v"), QStringLiteral("1"), out});
        // The file is read before scratch goes out of scope and removes its folder.
        return PelkTest::readFile(out);
    }
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(picture);
    return out;
}

QByteArray jpegWithExif(const QByteArray &tiff)
{
    // The explicit length keeps both NULs; a plain C string would end at the first.
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // The length counts its own two bytes but not the marker. It has 16 bits, so tiff may hold at
    // most 65535 - 2 - 6 = 65527 bytes.
    const QByteArray segment = QByteArray("\xFF\xE1", 2) + be16(quint16(payload.size() + 2)) + payload;
    const QByteArray jpeg = image("jpeg");
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    // The CRC covers type and data but not the length.
    return be32(quint32(data.size())) + type + data + be32(Pelk::Crc32::compute(QByteArray(type + data)));
}

QByteArray pngWithExif(const QByteArray &tiff)
{
    const QByteArray png = image("png");
    const qsizetype afterHeader = 8 + 8 + 13 + 4; // signature, then IHDR
    return png.left(afterHeader) + pngChunk("eXIf", tiff) + png.mid(afterHeader);
}

QByteArray transportStream(int packets)
{
    // Only the four header bytes differ from the 0xFF filling. PreviewServiceTest stores such
    // packets as "stream.ts" and expects a hex dump, not TypeScript.
    QByteArray packet(188, '\xFF');
    packet[0] = 0x47;
    packet[1] = 0x40;
    packet[2] = 0x00;
    packet[3] = 0x10;
    return packet.repeated(packets);
}

bool makeMedia(const QString &folder)
{
    const QString ffmpeg = QStringLiteral("/usr/bin/ffmpeg");
    auto run = [&](const QStringList &arguments) {
        return PelkTest::runTool(ffmpeg, QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")}
                                             + arguments) == 0;
    };
    const QStringList video = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("testsrc=d=1:s=320x240:r=25"), QStringLiteral("-c:v"),
                               QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    // The first failed run ends the chain, so a false result can leave some of the files unmade.
    return run(video + QStringList{folder + QStringLiteral("/clip.mp4")})
        && run(video + QStringList{folder + QStringLiteral("/clip.mkv")})
        && run({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=d=1"),
                QStringLiteral("-c:a"), QStringLiteral("aac"), folder + QStringLiteral("/tone.m4a")});
}

} // namespace PreviewSamples
