#include "../../../PelkCore/Previews/PreviewSamples.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Previews/PreviewService.h"
#include "Views/QuickLook/PreviewImageView.h"
#include "Views/QuickLook/PreviewKindRenderer.h"
#include "Views/Sheets/ListSheetParts.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

using namespace Pelk;

namespace {

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The process's peak resident memory so far, in MiB (not read under the address sanitizer,
// whose shadow memory counts as resident).
[[maybe_unused]] qint64 peakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    return -1;
}

} // namespace

// In a process of its own (one class, one ctest entry), so its peak memory is its own.
class PreviewImageLimitsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A small PNG whose header claims 30,000 by 30,001 pixels is never decoded: "Can't render
    // image" beside its properties, and the process stays small.
    void claimedGiantIsRefused()
    {
        PelkTest::TempTree tree;
        const QByteArray header = bigEndian32(30000) + bigEndian32(30001) + QByteArray("\x08\x06\x00\x00\x00", 5);
        const QByteArray png = QByteArray("\x89PNG\r\n\x1A\n", 8) + PreviewSamples::pngChunk("IHDR", header)
                             + PreviewSamples::pngChunk("IDAT", QByteArray::fromHex("789c636000000002000001"))
                             + PreviewSamples::pngChunk("IEND", {});
        tree.makeFile(QStringLiteral("giant.png"), png);
        const QUrl url = tree.url(QStringLiteral("giant.png"));
        const PreviewKind kind = blockingWait(PreviewService::shared().generate(url, PreviewService::defaultMaxBytes));
        QCOMPARE(kind.as<PreviewKind::ImageWithEXIF>()->exif.value(QStringLiteral("PixelWidth")), QStringLiteral("30000"));
        PreviewKindRenderer renderer(url, kind);
        renderer.resize(600, 500);
        renderer.show();
        auto *image = qobject_cast<PreviewImageView *>(renderer.content());
        QTRY_VERIFY(image->failed());
        QCOMPARE(image->findChild<EmptyStateView *>()->title(), QStringLiteral("Can't render image"));
        QCOMPARE(image->shownNames(), (QStringList{"Depth", "PixelHeight", "PixelWidth"}));
#if !defined(__SANITIZE_ADDRESS__)
        QVERIFY2(peakMiB() < 300, qPrintable(QStringLiteral("peak %1 MiB").arg(peakMiB())));
#endif
    }
};

PELK_TEST_CLASS(PreviewImageLimitsTest)
#include "PreviewImageLimitsTest.moc"
