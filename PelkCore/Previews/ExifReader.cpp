/*
 * Finds the TIFF block inside a JPEG or PNG and turns its named entries into text. tiffBlock picks
 * jpegBlock or pngBlock by the signature and hands back the raw block; properties reads the
 * header, then the first directory, whose pointer entries say where the Exif and GPS directories
 * lie. readDirectory checks that a value lies inside the block before valueOf and its helpers
 * touch the bytes, and they rely on that check. A value that can't be turned into text is dropped
 * without failing the others; a block without a valid header gives an empty map.
 */
#include "ExifReader.h"

#include <QIODevice>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>

namespace Pelk::ExifReader {

namespace {

// An id is unique only within its own table: the GPS ids start again from 0, so a directory has to
// be looked up in the table that belongs to it.
struct Tag
{
    quint16 id;
    const char *name;
};

// The first directory's own tags (TIFF's names).
constexpr Tag kTiffTags[] = {
    {0x00FE, "NewSubfileType"}, {0x0100, "ImageWidth"}, {0x0101, "ImageLength"}, {0x0102, "BitsPerSample"},
    {0x0103, "Compression"}, {0x0106, "PhotometricInterpretation"}, {0x010E, "ImageDescription"},
    {0x010F, "Make"}, {0x0110, "Model"}, {0x0112, "Orientation"}, {0x0115, "SamplesPerPixel"},
    {0x011A, "XResolution"}, {0x011B, "YResolution"}, {0x011C, "PlanarConfiguration"}, {0x0128, "ResolutionUnit"},
    {0x0131, "Software"}, {0x0132, "DateTime"}, {0x013B, "Artist"}, {0x013C, "HostComputer"},
    {0x013E, "WhitePoint"}, {0x013F, "PrimaryChromaticities"}, {0x0211, "YCbCrCoefficients"},
    {0x0212, "YCbCrSubSampling"}, {0x0213, "YCbCrPositioning"}, {0x0214, "ReferenceBlackWhite"},
    {0x8298, "Copyright"},
};

constexpr Tag kExifTags[] = {
    {0x829A, "ExposureTime"}, {0x829D, "FNumber"}, {0x8822, "ExposureProgram"}, {0x8824, "SpectralSensitivity"},
    {0x8827, "ISOSpeedRatings"}, {0x8830, "SensitivityType"}, {0x8831, "StandardOutputSensitivity"},
    {0x8832, "RecommendedExposureIndex"}, {0x8833, "ISOSpeed"}, {0x9000, "ExifVersion"},
    {0x9003, "DateTimeOriginal"}, {0x9004, "DateTimeDigitized"}, {0x9010, "OffsetTime"},
    {0x9011, "OffsetTimeOriginal"}, {0x9012, "OffsetTimeDigitized"}, {0x9101, "ComponentsConfiguration"},
    {0x9102, "CompressedBitsPerPixel"}, {0x9201, "ShutterSpeedValue"}, {0x9202, "ApertureValue"},
    {0x9203, "BrightnessValue"}, {0x9204, "ExposureBiasValue"}, {0x9205, "MaxApertureValue"},
    {0x9206, "SubjectDistance"}, {0x9207, "MeteringMode"}, {0x9208, "LightSource"}, {0x9209, "Flash"},
    {0x920A, "FocalLength"}, {0x9214, "SubjectArea"}, {0x9286, "UserComment"}, {0x9290, "SubsecTime"},
    {0x9291, "SubsecTimeOriginal"}, {0x9292, "SubsecTimeDigitized"}, {0xA000, "FlashpixVersion"},
    {0xA001, "ColorSpace"}, {0xA002, "PixelXDimension"}, {0xA003, "PixelYDimension"},
    {0xA004, "RelatedSoundFile"}, {0xA20B, "FlashEnergy"}, {0xA20E, "FocalPlaneXResolution"},
    {0xA20F, "FocalPlaneYResolution"}, {0xA210, "FocalPlaneResolutionUnit"}, {0xA214, "SubjectLocation"},
    {0xA215, "ExposureIndex"}, {0xA217, "SensingMethod"}, {0xA300, "FileSource"}, {0xA301, "SceneType"},
    {0xA401, "CustomRendered"}, {0xA402, "ExposureMode"}, {0xA403, "WhiteBalance"},
    {0xA404, "DigitalZoomRatio"}, {0xA405, "FocalLengthIn35mmFilm"}, {0xA406, "SceneCaptureType"},
    {0xA407, "GainControl"}, {0xA408, "Contrast"}, {0xA409, "Saturation"}, {0xA40A, "Sharpness"},
    {0xA40C, "SubjectDistanceRange"}, {0xA420, "ImageUniqueID"}, {0xA430, "CameraOwnerName"},
    {0xA431, "BodySerialNumber"}, {0xA432, "LensSpecification"}, {0xA433, "LensMake"}, {0xA434, "LensModel"},
    {0xA435, "LensSerialNumber"}, {0xA460, "CompositeImage"}, {0xA500, "Gamma"},
};

constexpr Tag kGpsTags[] = {
    {0x00, "GPSVersionID"}, {0x01, "GPSLatitudeRef"}, {0x02, "GPSLatitude"}, {0x03, "GPSLongitudeRef"},
    {0x04, "GPSLongitude"}, {0x05, "GPSAltitudeRef"}, {0x06, "GPSAltitude"}, {0x07, "GPSTimeStamp"},
    {0x08, "GPSSatellites"}, {0x09, "GPSStatus"}, {0x0A, "GPSMeasureMode"}, {0x0B, "GPSDOP"},
    {0x0C, "GPSSpeedRef"}, {0x0D, "GPSSpeed"}, {0x0E, "GPSTrackRef"}, {0x0F, "GPSTrack"},
    {0x10, "GPSImgDirectionRef"}, {0x11, "GPSImgDirection"}, {0x12, "GPSMapDatum"},
    {0x13, "GPSDestLatitudeRef"}, {0x14, "GPSDestLatitude"}, {0x15, "GPSDestLongitudeRef"},
    {0x16, "GPSDestLongitude"}, {0x17, "GPSDestBearingRef"}, {0x18, "GPSDestBearing"},
    {0x19, "GPSDestDistanceRef"}, {0x1A, "GPSDestDistance"}, {0x1B, "GPSProcessingMethod"},
    {0x1C, "GPSAreaInformation"}, {0x1D, "GPSDateStamp"}, {0x1E, "GPSDifferential"},
    {0x1F, "GPSHPositioningError"},
};

// Neither pointer id has an entry in a name table, so a pointer can't show up as a property, even
// when it is met in the Exif or GPS directory.
constexpr quint16 kExifPointer = 0x8769;
constexpr quint16 kGpsPointer = 0x8825;
constexpr quint16 kUserComment = 0x9286;

// The values are the type numbers stored in an entry and also the indexes into typeSize's array,
// so both must keep the same order.
enum Type : quint16 {
    Byte = 1, Ascii, Short, Long, Rational, SByte, Undefined, SShort, SLong, SRational, Float, Double
};

// Bytes per element. A type outside the array gives 0, which makes readDirectory skip the entry.
int typeSize(quint16 type)
{
    static constexpr int sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return type < std::size(sizes) ? sizes[type] : 0;
}

const char *nameOf(std::span<const Tag> table, quint16 id)
{
    for (const Tag &tag : table)
        if (tag.id == id)
            return tag.name;
    return nullptr;
}

// The block with its byte order; every read is checked against its end.
class Block
{
public:
    explicit Block(QByteArrayView data) : m_data(data) {}

    // Checks the eight-byte header: two letters for the byte order, the number 42, and the offset
    // of the first directory. The order must be set before the 42 is read, since the same two
    // bytes, 2A 00, are 42 only in little-endian order. The other multi-byte reads depend on it
    // too, so this has to be called first.
    bool readHeader(quint32 *firstDirectory)
    {
        if (m_data.size() < 8)
            return false;
        if (m_data.startsWith("II"))
            m_little = true;
        else if (m_data.startsWith("MM"))
            m_little = false;
        else
            return false;
        quint16 magic = 0;
        return u16(2, &magic) && magic == 42 && u32(4, firstDirectory);
    }

    // The length is subtracted from the size rather than added to the offset, so a huge offset
    // can't overflow the sum. With 100 bytes, a read of 2 at 98 passes (98 <= 98) and a read of 4
    // there fails (98 > 96).
    bool contains(qint64 at, qint64 length) const { return at >= 0 && length >= 0 && at <= m_data.size() - length; }
    // Has no check of its own: the range must have passed contains() before.
    QByteArrayView bytes(qint64 at, qint64 length) const { return m_data.sliced(at, length); }
    bool littleEndian() const { return m_little; }

    // Leaves *value untouched when the read would pass the end, so callers set it to 0 first.
    bool u16(qint64 at, quint16 *value) const
    {
        if (!contains(at, 2))
            return false;
        const uchar *p = reinterpret_cast<const uchar *>(m_data.data() + at);
        *value = m_little ? quint16(p[0] | p[1] << 8) : quint16(p[0] << 8 | p[1]);
        return true;
    }
    // Built from two 16-bit reads, so only their order differs here. The bytes 08 00 00 00 give a
    // = 8 and b = 0 in little-endian order, hence 8; in big-endian order a is 0x0800 and the
    // result 0x08000000.
    bool u32(qint64 at, quint32 *value) const
    {
        quint16 a = 0, b = 0;
        if (!u16(at, &a) || !u16(at + 2, &b))
            return false;
        *value = m_little ? (quint32(b) << 16 | a) : (quint32(a) << 16 | b);
        return true;
    }
    // Returns no success flag: a half that lies past the end counts as 0. numberAt calls it only
    // for a range already checked.
    quint64 u64(qint64 at) const
    {
        quint32 a = 0, b = 0;
        u32(at, &a);
        u32(at + 4, &b);
        return m_little ? (quint64(b) << 32 | a) : (quint64(a) << 32 | b);
    }

private:
    QByteArrayView m_data;
    bool m_little = false;
};

QString cappedText(QString text)
{
    text = text.trimmed();
    if (text.size() > maxTextLength)
        text.truncate(maxTextLength);
    return text;
}

// The text ends at the first NUL, or at the end of the bytes when there is none. A value that is
// empty or only white space counts as absent, so no blank property is listed.
std::optional<QString> asciiValue(QByteArrayView bytes)
{
    const qsizetype end = bytes.indexOf('\0');
    const QString text = cappedText(QString::fromUtf8(end < 0 ? bytes : bytes.first(end)));
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> userComment(const Block &block, QByteArrayView bytes)
{
    if (bytes.size() < 8)
        return std::nullopt;
    // The first eight bytes name the character set of the rest. Sets other than these two give no
    // value.
    const QByteArrayView code = bytes.first(8);
    // Cut before decoding, so a huge comment isn't converted in full: 4,096 bytes hold 1,024
    // characters even at four UTF-8 bytes each.
    const QByteArrayView text = bytes.sliced(8).first(std::min<qsizetype>(bytes.size() - 8, maxTextLength * 4));
    if (code == QByteArrayView("ASCII\0\0\0", 8))
        return asciiValue(text);
    if (code == QByteArrayView("UNICODE\0", 8)) {
        QStringDecoder decoder(block.littleEndian() ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        QString decoded = decoder.decode(text);
        const qsizetype end = decoded.indexOf(QChar(0));
        const QString value = cappedText(end < 0 ? decoded : decoded.first(end));
        return value.isEmpty() ? std::nullopt : std::optional(value);
    }
    return std::nullopt;
}

// One element as text. The caller has checked that the whole value lies in the block, so the
// results of the reads are not looked at.
std::optional<QString> numberAt(const Block &block, quint16 type, qint64 at)
{
    quint16 s = 0;
    quint32 l = 0;
    switch (type) {
    case Byte:
    case Undefined: return QString::number(uchar(block.bytes(at, 1)[0]));
    case SByte: return QString::number(qint8(block.bytes(at, 1)[0]));
    case Short: block.u16(at, &s); return QString::number(s);
    case SShort: block.u16(at, &s); return QString::number(qint16(s));
    case Long: block.u32(at, &l); return QString::number(l);
    case SLong: block.u32(at, &l); return QString::number(qint32(l));
    case Rational:
    case SRational: {
        quint32 numerator = 0, denominator = 0;
        block.u32(at, &numerator);
        block.u32(at + 4, &denominator);
        // A zero denominator has no decimal value; the nullopt makes valueOf drop the whole
        // property.
        if (denominator == 0)
            return std::nullopt;
        // 1/200 comes out as "0.005". The signed kind turns both halves into qint32 first, so
        // 0xFFFFFFFF over 2 is -1/2, "-0.5".
        const double value = type == Rational ? double(numerator) / denominator
                                              : double(qint32(numerator)) / double(qint32(denominator));
        return QString::number(value, 'g', 10);
    }
    case Float: {
        block.u32(at, &l);
        float value;
        // u32 has already put the bytes in the machine's order, so the bits only need to be copied
        // into a float. Infinities and NaN give no value.
        std::memcpy(&value, &l, sizeof value);
        return std::isfinite(value) ? std::optional(QString::number(double(value), 'g', 8)) : std::nullopt;
    }
    case Double: {
        const quint64 bits = block.u64(at);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return std::isfinite(value) ? std::optional(QString::number(value, 'g', 15)) : std::nullopt;
    }
    default: return std::nullopt;
    }
}

std::optional<QString> valueOf(const Block &block, quint16 tag, quint16 type, quint32 count, qint64 at)
{
    if (type == Ascii)
        return asciiValue(block.bytes(at, count));
    if (type == Undefined) {
        const QByteArrayView bytes = block.bytes(at, count);
        if (tag == kUserComment)
            return userComment(block, bytes);
        // Versions and scene codes are short ASCII ("0232"); other undefined data shows as bytes.
        const bool printable = !bytes.isEmpty() && bytes.size() <= maxTextLength
            && std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) >= 0x20 && uchar(c) <= 0x7E; });
        if (printable)
            return asciiValue(bytes);
    }
    const int size = typeSize(type);
    QStringList parts;
    // Elements lie next to each other, size bytes apart: three rationals at 100 are read at 100,
    // 108 and 116, and 52/1, 30/1, 0/1 become "52, 30, 0". One unreadable element drops the whole
    // array, as a gap would shift the meaning of those after it.
    for (quint32 i = 0; i < std::min<quint32>(count, maxArrayElements); ++i) {
        const auto part = numberAt(block, type, at + qint64(i) * size);
        if (!part)
            return std::nullopt;
        parts << *part;
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1String(", "));
}

// Where the first directory says the other two start, counted from the start of the block; empty
// when it has no such entry.
struct Pointers
{
    std::optional<quint32> exif;
    std::optional<quint32> gps;
};

// One directory's named entries into out; pointers (first directory only) into pointers.
void readDirectory(const Block &block, quint32 offset, std::span<const Tag> table, const QString &group,
                   QMap<QString, QString> &out, Pointers *pointers)
{
    quint16 count = 0;
    if (!block.u16(offset, &count))
        return;
    for (int i = 0; i < std::min<int>(count, maxEntriesPerDirectory); ++i) {
        // A directory is a two-byte count followed by entries of twelve bytes: tag at 0, type at
        // 2, element count at 4, and the value or its offset at 8. With the directory at 8, entry
        // 2 starts at 8 + 2 + 24 = 34.
        const qint64 entry = qint64(offset) + 2 + 12 * qint64(i);
        quint16 tag = 0, type = 0;
        quint32 elements = 0;
        // Later entries would lie even further past the end, so reading stops here; what was found
        // before stays in out.
        if (!block.u16(entry, &tag) || !block.u16(entry + 2, &type) || !block.u32(entry + 4, &elements))
            return;
        // Multiplied in 64 bits: eight bytes times the largest 32-bit count would overflow 32 bits
        // and could pass for a small size.
        const qint64 size = qint64(typeSize(type)) * elements;
        if (size == 0)
            continue;
        qint64 at = entry + 8;
        // A value of up to four bytes sits in the entry itself; a longer one is stored elsewhere
        // and the entry holds its offset from the start of the block. Two shorts (4 bytes) are
        // inline, three (6 bytes) are not.
        if (size > 4) {
            quint32 valueOffset = 0;
            block.u32(entry + 8, &valueOffset);
            at = valueOffset;
        }
        // The whole value must fit, not just its start: valueOf and numberAt read without further
        // checks. A bad offset costs only this entry.
        if (!block.contains(at, size))
            continue;
        if (pointers && (tag == kExifPointer || tag == kGpsPointer) && (type == Long || type == 13 || type == Short)) {
            quint32 target = 0;
            if (type == Short) {
                quint16 shortTarget = 0;
                block.u16(at, &shortTarget);
                target = shortTarget;
            } else {
                block.u32(at, &target);
            }
            (tag == kExifPointer ? pointers->exif : pointers->gps) = target;
            continue;
        }
        const char *name = nameOf(table, tag);
        if (!name)
            continue;
        // A tag that occurs twice keeps its last readable value, as insert replaces the earlier
        // one.
        if (const auto value = valueOf(block, tag, type, elements, at))
            out.insert(group + QLatin1Char('.') + QLatin1String(name), *value);
    }
}

// A short read, as at the end of the device, counts as failure; out then holds only what was
// there.
bool readExactly(QIODevice &device, qint64 length, QByteArray *out)
{
    *out = device.read(length);
    return out->size() == length;
}

quint32 bigEndian32(QByteArrayView bytes)
{
    const uchar *p = reinterpret_cast<const uchar *>(bytes.data());
    // Widened before the shift, because a byte of 0x80 or more shifted by 24 would overflow an
    // int.
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

// Walks the segments from the device's position, which must be just after the two-byte start
// marker. The limits on segments and fill bytes end the walk on a file that is nothing but
// markers.
QByteArray jpegBlock(QIODevice &device)
{
    for (int segment = 0; segment < 256; ++segment) {
        char c = 0;
        if (!device.getChar(&c) || uchar(c) != 0xFF)
            return {};
        int fill = 0;
        do {
            if (!device.getChar(&c))
                return {};
        } while (uchar(c) == 0xFF && ++fill < 64);
        const uchar marker = uchar(c);
        if (marker == 0xD9 || marker == 0xDA || marker == 0xFF)
            return {}; // the end, the image data, or endless fill
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue; // markers without a length
        QByteArray length;
        if (!readExactly(device, 2, &length))
            return {};
        // The stored length counts its own two bytes: 00 10 leaves a payload of 14. A length of 0
        // or 1 is malformed and ends the search.
        const int payload = (uchar(length[0]) << 8 | uchar(length[1])) - 2;
        if (payload < 0)
            return {};
        if (marker == 0xE1) {
            QByteArray data;
            if (!readExactly(device, payload, &data))
                return {};
            if (data.startsWith(QByteArrayView("Exif\0\0", 6)))
                return data.sliced(6);
            continue; // XMP and other APP1 segments
        }
        if (!device.seek(device.pos() + payload))
            return {};
    }
    return {};
}

QByteArray pngBlock(QIODevice &device)
{
    // Chunks begin after the eight-byte signature.
    qint64 position = 8;
    for (int chunk = 0; chunk < 4096; ++chunk) {
        QByteArray header;
        if (!device.seek(position) || !readExactly(device, 8, &header))
            return {};
        const quint32 length = bigEndian32(header);
        const QByteArrayView type = QByteArrayView(header).sliced(4, 4);
        if (length > 0x7FFFFFFFu || type == "IEND")
            return {};
        if (type == "eXIf") {
            QByteArray data;
            // The length is checked before the read, so a chunk can't make it allocate more than
            // maxBlockBytes.
            if (length > maxBlockBytes || !readExactly(device, length, &data))
                return {};
            return data;
        }
        // Steps over length and type (8), the data, and the checksum (4). After a 13-byte IHDR at
        // 8 the next chunk is at 8 + 25 = 33.
        position += 8 + qint64(length) + 4;
    }
    return {};
}

} // namespace

QByteArray tiffBlock(QIODevice &device)
{
    QByteArray signature;
    if (!device.seek(0) || !readExactly(device, 8, &signature))
        return {};
    if (signature.startsWith("\xFF\xD8")) {
        device.seek(2);
        return jpegBlock(device);
    }
    if (signature == QByteArrayView("\x89PNG\r\n\x1A\n", 8))
        return pngBlock(device);
    return {};
}

QMap<QString, QString> properties(QByteArrayView tiff)
{
    QMap<QString, QString> out;
    // Repeated here for blocks that don't come from pngBlock, such as one passed in directly.
    if (tiff.size() > maxBlockBytes)
        return out;
    Block block(tiff);
    quint32 first = 0;
    if (!block.readHeader(&first))
        return out;
    Pointers pointers;
    readDirectory(block, first, kTiffTags, QStringLiteral("TIFF"), out, &pointers);
    // Each directory once: a pointer back to one already read is a loop, not more data.
    if (pointers.exif && *pointers.exif != first)
        readDirectory(block, *pointers.exif, kExifTags, QStringLiteral("Exif"), out, nullptr);
    if (pointers.gps && *pointers.gps != first && pointers.gps != pointers.exif)
        readDirectory(block, *pointers.gps, kGpsTags, QStringLiteral("GPS"), out, nullptr);
    return out;
}

} // namespace Pelk::ExifReader
