/*
 * Checks what is read out of picture files: size and depth, the camera properties in an EXIF
 * block, and the handling of malformed input. The tests work at three levels.
 * ImageMetadata::extract takes a path and returns a map of properties, ExifReader::tiffBlock finds
 * the EXIF block inside an open JPEG or PNG, and ExifReader::properties turns such a block into
 * named texts. Input that cannot be used must give an empty result, while one bad entry must not
 * cost the good ones beside it.
 */
#include "PreviewSamples.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Previews/ExifReader.h"
#include "Previews/ImageMetadata.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

using namespace Pelk;
using namespace PreviewSamples;

using Properties = QMap<QString, QString>;

namespace {

// Most significant byte first, as PNG lengths and TIFF blocks starting with MM need it: be32(8)
// gives 00 00 00 08.
QByteArray be32(quint32 value)
{
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

QByteArray pngOf(const QImage &picture)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(picture);
    return out;
}

// A PNG whose header claims a picture of width x height, with almost no data after it.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    // The length 5 has to be given, since the literal contains zero bytes and would otherwise end
    // at the first of them.
    const QByteArray header = be32(width) + be32(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", QByteArray(8, '\0'))
        + pngChunk("IEND", {});
}

// Works on its own copy of the map. What remains are the properties that do not come from the
// pixels, so a test can compare them as a whole.
Properties withoutPixels(Properties properties)
{
    properties.remove(QStringLiteral("PixelWidth"));
    properties.remove(QStringLiteral("PixelHeight"));
    properties.remove(QStringLiteral("Depth"));
    return properties;
}

} // namespace

class ImageMetadataTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void formats_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("depth");
        // Width and height differ in each row but the last, so a mix-up of the two would be
        // noticed.
        QTest::newRow("png") << image("png", 33, 21) << "33" << "21" << "8";
        QTest::newRow("jpeg") << image("jpeg", 33, 21) << "33" << "21" << "8";
        // The readers of GIF and WebP tell no pixel format: no depth.
        QTest::newRow("gif") << image("gif", 34, 22) << "34" << "22" << "";
        QTest::newRow("webp") << image("webp", 33, 21) << "33" << "21" << "";
        // Depth counts the bits of one channel, not of a pixel: this format has four channels of
        // 16 bits and must give 16, not 64.
        QImage deep(5, 4, QImage::Format_RGBA64);
        deep.fill(Qt::red);
        QTest::newRow("16-bit png") << pngOf(deep) << "5" << "4" << "16";
        QImage gray(5, 4, QImage::Format_Grayscale16);
        gray.fill(Qt::gray);
        QTest::newRow("16-bit gray png") << pngOf(gray) << "5" << "4" << "16";
        QImage mono(5, 4, QImage::Format_Mono);
        mono.fill(1);
        QTest::newRow("one-bit png") << pngOf(mono) << "5" << "4" << "1";
        // Only the header is read: a claimed 100,000 x 100,000 picture costs nothing.
        QTest::newRow("huge header") << pngHeaderOnly(100'000, 100'000) << "100000" << "100000" << "8";
    }

    void formats()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(QString, depth);
        PelkTest::TempTree tree;
        // The file name has no extension, so the format has to be recognised from the content.
        const Properties properties = ImageMetadata::extract(tree.makeFile(QStringLiteral("picture"), file));
        QCOMPARE(properties.value(QStringLiteral("PixelWidth")), width);
        QCOMPARE(properties.value(QStringLiteral("PixelHeight")), height);
        // For GIF and WebP the key is missing; value() then gives a null string, which compares
        // equal to the empty text in the table.
        QCOMPARE(properties.value(QStringLiteral("Depth")), depth);
        // A picture without EXIF must give nothing beyond the three pixel properties.
        QCOMPARE(withoutPixels(properties), Properties());
    }

    void exifGroups_data()
    {
        QTest::addColumn<QByteArray>("file");
        // The same block goes into both containers and the expected map is shared, so JPEG and PNG
        // must lead to identical properties.
        QTest::newRow("jpeg app1") << jpegWithExif(cameraBlock());
        QTest::newRow("png exif chunk") << pngWithExif(cameraBlock());
    }

    void exifGroups()
    {
        QFETCH(QByteArray, file);
        PelkTest::TempTree tree;
        const Properties properties = ImageMetadata::extract(tree.makeFile(QStringLiteral("photo"), file));
        QCOMPARE(properties.value(QStringLiteral("PixelWidth")), QStringLiteral("32"));
        // Whole maps are compared, so an unexpected extra property fails the test just as a
        // missing one does. Fractions appear as decimal numbers, and several values are joined
        // with a comma and a space.
        const Properties expected = {
            {QStringLiteral("TIFF.Make"), QStringLiteral("Pelk Cam")},
            {QStringLiteral("TIFF.Orientation"), QStringLiteral("1")},
            {QStringLiteral("TIFF.XResolution"), QStringLiteral("72")},
            {QStringLiteral("Exif.ExposureTime"), QStringLiteral("0.004")},
            {QStringLiteral("Exif.FNumber"), QStringLiteral("2.8")},
            {QStringLiteral("Exif.ISOSpeedRatings"), QStringLiteral("200")},
            {QStringLiteral("Exif.ExifVersion"), QStringLiteral("0232")},
            {QStringLiteral("GPS.GPSLatitudeRef"), QStringLiteral("N")},
            {QStringLiteral("GPS.GPSLatitude"), QStringLiteral("37, 46, 30.12")},
            {QStringLiteral("GPS.GPSVersionID"), QStringLiteral("2, 2, 0, 0")},
        };
        QCOMPARE(withoutPixels(properties), expected);
    }

    void notAnImage()
    {
        PelkTest::TempTree tree;
        // The name promises a PNG but the content is text, so the extension alone must not be
        // enough.
        QCOMPARE(ImageMetadata::extract(tree.makeFile(QStringLiteral("notes.png"), "just text")), Properties());
        QCOMPARE(ImageMetadata::extract(tree.path(QStringLiteral("missing.png"))), Properties());
        // A FIFO is refused without waiting for a writer.
        QCOMPARE(::mkfifo(QFile::encodeName(tree.path(QStringLiteral("pipe.png"))).constData(), 0644), 0);
        QCOMPARE(ImageMetadata::extract(tree.path(QStringLiteral("pipe.png"))), Properties());
    }

    // A stranger's EXIF block: every offset and count is checked against the block, and each
    // directory is read once.
    void hostileBlocks_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<Properties>("expected");
        // A sound entry placed beside the faulty ones. Finding it in the result shows that the
        // reader skipped the bad entry and did not give up on the directory.
        const Field make = ascii(0x010F, "M");
        const Properties justMake = {{QStringLiteral("TIFF.Make"), QStringLiteral("M")}};

        QTest::newRow("empty") << QByteArray() << Properties();
        // Four bytes are fewer than the eight a TIFF header takes.
        QTest::newRow("short header") << QByteArray("MM\0*", 4) << Properties();
        QTest::newRow("wrong magic") << QByteArray("MM\0+\0\0\0\x08", 8) << Properties();
        QTest::newRow("first directory outside") << QByteArray("MM\0*\x7F\xFF\xFF\xFF", 8) << Properties();
        // An entry whose count is huge, or whose value lies past the end, is passed over.
        QTest::newRow("huge count") << tiffBlock({make, {0x0110, 2, 0xFFFFFFFFu, be32(8)}}) << justMake;
        // The end of this value, 0x7FFFFFF0 + 64 = 0x80000030, no longer fits a signed 32-bit
        // number, so the range check must hold for such sums too.
        QTest::newRow("value past the end") << tiffBlock({make, {0x0131, 2, 64, be32(0x7FFFFFF0)}}) << justMake;
        // Type 5 takes 8 bytes per value, and 0x20000001 * 8 = 0x100000008. Cut to 32 bits that is
        // 8, which would look like a small value inside the block.
        QTest::newRow("count times size overflows") << tiffBlock({make, {0x011A, 5, 0x20000001u, be32(8)}}) << justMake;
        QTest::newRow("zero denominator") << tiffBlock({make, rationals(0x011A, {{72, 0}})}) << justMake;
        QTest::newRow("unknown type") << tiffBlock({make, {0x0110, 99, 1, be32(1)}}) << justMake;
        // A directory claiming 65,535 entries ends where the block does.
        QByteArray many = tiffBlock({make});
        // The directory starts right after the 8-byte header with its entry count, so these two
        // bytes turn the count into 0xFFFF, or 65,535.
        many[8] = '\xFF';
        many[9] = '\xFF';
        QTest::newRow("entry count past the end") << many << Properties{{QStringLiteral("TIFF.Make"), QStringLiteral("M")}};
        // Pointers that lead back to the first directory read nothing twice.
        QTest::newRow("exif points home") << tiffBlock({make, {0x8769, 4, 1, be32(8)}, {0x8825, 4, 1, be32(8)}}) << justMake;
        QTest::newRow("long text is capped")
            << tiffBlock({ascii(0x010F, QByteArray(100'000, 'x'))})
            << Properties{{QStringLiteral("TIFF.Make"), QString(ExifReader::maxTextLength, QLatin1Char('x'))}};
        // Of the 10,000 values the first maxArrayElements are shown, with no sign that more were
        // left out. The expectation uses the reader's own constant and follows it when it changes.
        QList<quint16> values(10'000, 7);
        QStringList shown(ExifReader::maxArrayElements, QStringLiteral("7"));
        QTest::newRow("long array is capped") << tiffBlock({shorts(0x0102, values)})
                                              << Properties{{QStringLiteral("TIFF.BitsPerSample"), shown.join(QStringLiteral(", "))}};
        // Written out by hand with the low byte first: 8 bytes of header, 2 for the entry count,
        // 12 for the entry and 4 for the link to the next directory make 26.
        QTest::newRow("little-endian") << QByteArray("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 26)
                                       << Properties{{QStringLiteral("TIFF.Orientation"), QStringLiteral("6")}};
        // The first 8 of the 13 bytes name the character set and are not part of the text, which
        // leaves the 5 letters of hello.
        QTest::newRow("ascii user comment") << tiffBlock({}, {bytes(0x9286, 7, QByteArray("ASCII\0\0\0hello", 13))})
                                            << Properties{{QStringLiteral("Exif.UserComment"), QStringLiteral("hello")}};
        QTest::newRow("maker note left out") << tiffBlock({make}, {bytes(0x927C, 7, QByteArray(64, '\x01'))}) << justMake;
    }

    void hostileBlocks()
    {
        QFETCH(QByteArray, block);
        QFETCH(Properties, expected);
        QCOMPARE(ExifReader::properties(block), expected);
    }

    void hostileContainers_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("jpeg cut in a segment") << jpegWithExif(cameraBlock()).left(30);
        // The length of a JPEG segment includes its own two bytes, so a 1 would mean a payload of
        // minus one byte.
        QTest::newRow("jpeg segment length below two") << QByteArray("\xFF\xD8\xFF\xE1\x00\x01Exif", 10);
        // Repeated FF bytes are allowed as fill before a marker, but here no marker ever follows
        // and the search has to stop at the end of the data.
        QTest::newRow("jpeg endless fill") << QByteArray("\xFF\xD8") + QByteArray(10'000, '\xFF');
        // Each segment is well formed and empty, so the reader moves just 4 bytes at a time
        // through 40,000 bytes and finds no EXIF.
        QTest::newRow("jpeg of empty segments") << QByteArray("\xFF\xD8") + QByteArray("\xFF\xFE\x00\x02", 4).repeated(10'000);
        // Read as a signed 32-bit number this length would be -16 and could lead the reader
        // backwards.
        QTest::newRow("png chunk past 2 GiB") << QByteArray("\x89PNG\r\n\x1A\n", 8) + be32(0xFFFFFFF0u) + "eXIf";
        // The chunk claims 64 MiB, or 67,108,864 bytes, while two are there.
        QTest::newRow("png huge exif chunk") << QByteArray("\x89PNG\r\n\x1A\n", 8) + be32(64u << 20) + "eXIf" + "MM";
        QTest::newRow("png of empty chunks") << QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("tEXt", {}).repeated(10'000);
    }

    void hostileContainers()
    {
        QFETCH(QByteArray, file);
        QBuffer buffer(&file);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        // An empty block is the answer for a container without usable EXIF, and properties() turns
        // it into an empty map, as the row named empty above shows.
        QCOMPARE(ExifReader::tiffBlock(buffer), QByteArray());
    }
};

PELK_TEST_CLASS(ImageMetadataTest)
#include "ImageMetadataTest.moc"
