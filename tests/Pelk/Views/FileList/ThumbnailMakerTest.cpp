#include "TestRegistry.h"
#include "TempTree.h"
#include "PictureBytes.h"

#include "Platform/ProcessRunner.h"
#include "Views/FileViews/ThumbnailMaker.h"
#include "Views/FileViews/WorkspaceIcons.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>

using namespace Pelk;
using PelkTest::pngBytes;

namespace {
// A real PNG whose header claims other dimensions (with a valid checksum), as a hostile file
// would: a reader that trusted it would try to allocate width × height × 4 bytes.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray bytes = pngBytes(4, 4);
    // Signature (8), IHDR length (4), "IHDR" (4), width (4), height (4), ... CRC after 13 data bytes.
    qToBigEndian(width, bytes.data() + 16);
    qToBigEndian(height, bytes.data() + 20);
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes.constData() + 12), 17));
    qToBigEndian(crc, bytes.data() + 29);
    return bytes;
}

// A GIF of one colour, written by hand (Qt has no GIF writer): header, two-colour table, one
// image descriptor and a few bytes of LZW data.
QByteArray gifBytes(quint16 width, quint16 height)
{
    QByteArray bytes("GIF89a");
    const auto add16 = [&bytes](quint16 value) {
        bytes.append(char(value & 0xff));
        bytes.append(char(value >> 8));
    };
    add16(width);
    add16(height);
    bytes.append("\x80\x00\x00", 3);
    bytes.append("\xff\x00\x00\x00\x00\xff", 6);
    bytes.append(',');
    add16(0);
    add16(0);
    add16(width);
    add16(height);
    bytes.append('\0');
    bytes.append("\x02\x02\x4c\x01\x00;", 6);
    return bytes;
}

QString makePdf(PelkTest::TempTree &tree)
{
    const QString path = tree.path(QStringLiteral("paper.pdf"));
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.fillRect(QRect(0, 0, 2000, 1000), Qt::darkBlue);
    painter.end();
    return path;
}

// `took`: how long ffmpeg needed to make it, a measure of what one frame costs on this machine
// at this moment.
QString makeVideo(PelkTest::TempTree &tree, const QString &name, qint64 *took = nullptr)
{
    const QString path = tree.path(name);
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    const int code = PelkTest::runTool(ProcessRunner::findExecutable(QStringLiteral("ffmpeg")),
                                       {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=10:duration=1",
                                        "-pix_fmt", "yuv420p", "-y", path},
                                       &output);
    if (took)
        *took = timer.elapsed();
    return code == 0 ? path : QString();
}
} // namespace

// Thumbnails of untrusted files: refused before decoding when they would cost too much, made
// by external tools through argument vectors with limits.
class ThumbnailMakerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void imagesAreScaledToFitAndNeverEnlarged_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QSize>("asked");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("wide") << QSize(400, 200) << QSize(64, 64) << QSize(64, 32);
        QTest::newRow("tall") << QSize(100, 400) << QSize(48, 48) << QSize(12, 48);
        QTest::newRow("smaller than asked") << QSize(20, 10) << QSize(64, 64) << QSize(20, 10);
    }

    void imagesAreScaledToFitAndNeverEnlarged()
    {
        QFETCH(QSize, stored);
        QFETCH(QSize, asked);
        QFETCH(QSize, expected);
        PelkTest::TempTree tree;
        const QString path = tree.makeFile(QStringLiteral("a.png"), pngBytes(stored.width(), stored.height()));
        QCOMPARE(ThumbnailMaker::fromImageFile(path, asked).size(), expected);
    }

    // A file whose name is not UTF-8 is read under its own bytes: its thumbnail is made and
    // its icon comes from its content, as for any other name.
    void namesThatAreNotUtf8AreRead()
    {
        PelkTest::TempTree tree;
        const QString picture = tree.makeRawFile("caf\xe9.png", pngBytes(40, 20));
        QCOMPARE(ThumbnailMaker::fromImageFile(picture, QSize(64, 64)).size(), QSize(40, 20));
        QCOMPARE(ThumbnailMaker::make(picture, ThumbnailSource::image, QSize(20, 20), {}).size(), QSize(20, 10));
        const QString unnamed = tree.makeRawFile("caf\xe9", pngBytes(4, 4));
        QCOMPARE(WorkspaceIcons::sniffMimeName(unnamed), QStringLiteral("image/png"));
    }

    // A one-bit palette picture keeps its colours when made smaller: no black and white
    // stripes from scaling while decoding, whichever side is larger.
    void oneBitPicturesKeepTheirColours_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::newRow("small") << QSize(200, 120);
        QTest::newRow("far larger than the thumbnail") << QSize(3000, 1800);
    }

    void oneBitPicturesKeepTheirColours()
    {
        QFETCH(QSize, stored);
        QImage picture(stored, QImage::Format_Mono);
        picture.setColorTable({QColor(Qt::white).rgb(), QColor(20, 60, 200).rgb()});
        picture.fill(0); // all white, but for a blue band across the middle
        for (int y = stored.height() / 3; y < 2 * stored.height() / 3; ++y)
            for (int x = 0; x < stored.width(); ++x)
                picture.setPixel(x, y, 1);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, "PNG"));
        PelkTest::TempTree tree;
        const QString path = tree.makeFile(QStringLiteral("mono.png"), bytes);
        QImageReader probe(path);
        QCOMPARE(probe.imageFormat(), QImage::Format_Mono);

        const QImage thumbnail = ThumbnailMaker::fromImageFile(path, QSize(64, 64));
        QCOMPARE(thumbnail.size(), stored.scaled(QSize(64, 64), Qt::KeepAspectRatio));
        const int h = thumbnail.height();
        for (const int y : {1, h / 6, h / 2, 5 * h / 6, h - 2}) {
            const bool band = y > h / 3 + 1 && y < 2 * h / 3 - 1;
            for (int x = 0; x < thumbnail.width(); x += 7) {
                const QColor colour = thumbnail.pixelColor(x, y);
                const QColor expected = band ? QColor(20, 60, 200) : QColor(Qt::white);
                QVERIFY2(std::abs(colour.red() - expected.red()) < 30 && std::abs(colour.blue() - expected.blue()) < 30,
                         qPrintable(QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(colour.name())));
            }
        }
    }

    void hostileHeadersAreRefusedBeforeDecoding_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("huge both ways") << pngClaiming(100000, 100000);
        QTest::newRow("over the side limit") << pngClaiming(40000, 2);
        QTest::newRow("over the pixel limit") << pngClaiming(15000, 15000);
        QTest::newRow("not a picture") << QByteArray("\x89PNG\r\n\x1a\n garbage", 17);
        QTest::newRow("empty") << QByteArray();
    }

    void hostileHeadersAreRefusedBeforeDecoding()
    {
        QFETCH(QByteArray, contents);
        PelkTest::TempTree tree;
        const QString path = tree.makeFile(QStringLiteral("evil.png"), contents);
        QVERIFY(ThumbnailMaker::make(path, ThumbnailSource::image, QSize(64, 64), {}).isNull());
    }

    // A GIF cannot be decoded at a smaller size: its whole picture is allocated first, and the
    // allocation limit is what stands between a small file and a large buffer.
    void theAllocationLimitHolds()
    {
        PelkTest::TempTree tree;
        const QString big = tree.makeFile(QStringLiteral("big.gif"), gifBytes(6000, 6000)); // 144 MB decoded
        const QString small = tree.makeFile(QStringLiteral("small.gif"), gifBytes(2, 2));
        QVERIFY(ThumbnailMaker::fromImageFile(big, QSize(64, 64)).isNull());
        QCOMPARE(ThumbnailMaker::fromImageFile(small, QSize(64, 64)).size(), QSize(2, 2));
    }

    void pdfFirstPage()
    {
        if (ProcessRunner::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
            QSKIP("pdftoppm (poppler-utils) is not installed");
        PelkTest::TempTree tree;
        const QString path = makePdf(tree);
        const QImage image = ThumbnailMaker::make(path, ThumbnailSource::pdf, QSize(64, 64), {});
        QVERIFY(!image.isNull());
        QVERIFY(image.width() <= 64 && image.height() <= 64);
        QCOMPARE(std::max(image.width(), image.height()), 64);

        ThumbnailLimits tiny;
        tiny.maxToolOutputBytes = 64; // the page's picture is larger: refused
        QVERIFY(ThumbnailMaker::fromPdf(path, QSize(64, 64), {}, tiny).isNull());
    }

    void videoFrame()
    {
        if (ProcessRunner::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("ffmpeg is not installed");
        PelkTest::TempTree tree;
        qint64 took = 0;
        const QString path = makeVideo(tree, QStringLiteral("clip.mp4"), &took);
        QVERIFY(!path.isEmpty());
        // The product's limit on a loaded machine: making the clip took about what reading a
        // frame of it takes, three times over, never less than the product's own.
        ThumbnailLimits limits;
        limits.toolTimeoutMs = int(std::max<qint64>(limits.toolTimeoutMs, 3 * took));
        const QImage image = ThumbnailMaker::make(path, ThumbnailSource::video, QSize(64, 64), {}, limits);
        QCOMPARE(image.size(), QSize(64, 48));

        CancellationSource cancelled;
        cancelled.cancel();
        QVERIFY(ThumbnailMaker::make(path, ThumbnailSource::video, QSize(64, 64), cancelled.token()).isNull());
    }

    // A playlist named like a video would make a probing reader fetch what it lists; the
    // demuxer is fixed by the extension, so it is read as the container it claims to be.
    void playlistsDressedAsVideosAreNotFollowed()
    {
        if (ProcessRunner::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("ffmpeg is not installed");
        PelkTest::TempTree tree;
        const QString real = makeVideo(tree, QStringLiteral("segment.ts"));
        QVERIFY(!real.isEmpty());
        const QString playlist = tree.makeFile(
            QStringLiteral("innocent.mp4"),
            "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + QFile::encodeName(real) + "\n#EXT-X-ENDLIST\n");
        QVERIFY(ThumbnailMaker::make(playlist, ThumbnailSource::video, QSize(64, 64), {}).isNull());
    }
};

PELK_TEST_CLASS(ThumbnailMakerTest)
#include "ThumbnailMakerTest.moc"
