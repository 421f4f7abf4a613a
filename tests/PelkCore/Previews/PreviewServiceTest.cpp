#include "PreviewSamples.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Previews/PreviewService.h"
#include "Previews/VideoMetadata.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Pelk;
using Case = PreviewKind::Case;

Q_DECLARE_METATYPE(Pelk::PreviewKind)

namespace Pelk {
// What QCOMPARE prints of a preview: its case and its text or lines.
char *toString(const PreviewKind &kind);
} // namespace Pelk

namespace {

constexpr qint64 kLimit = PreviewService::defaultMaxBytes;

PreviewKind preview(const QUrl &url, qint64 maxBytes = kLimit, const CancellationToken &token = {})
{
    return blockingWait(PreviewService::shared().generate(url, maxBytes, token));
}

QStringList htmlLines(const PreviewKind &kind)
{
    QStringList html;
    if (const auto *code = kind.as<PreviewKind::SyntaxHighlightedCode>())
        for (qsizetype i = 0; i < code->lines.size(); ++i)
            html << code->lines.html(i).toString();
    return html;
}

// The text of the text-like cases.
QString textOf(const PreviewKind &kind)
{
    if (const auto *p = kind.as<PreviewKind::PlainText>())
        return p->text;
    if (const auto *p = kind.as<PreviewKind::HexDump>())
        return p->text;
    if (const auto *p = kind.as<PreviewKind::MarkdownRendered>())
        return p->html;
    if (const auto *p = kind.as<PreviewKind::PrettyJSON>())
        return p->text;
    if (const auto *p = kind.as<PreviewKind::PrettyYAML>())
        return p->text;
    return {};
}


} // namespace

char *Pelk::toString(const PreviewKind &kind)
{
    QString text = textOf(kind);
    if (text.isEmpty())
        text = htmlLines(kind).join(QLatin1Char('\n'));
    if (const auto *video = kind.as<PreviewKind::VideoMetadata>())
        text = QStringLiteral("%1 s, %2").arg(video->duration).arg(video->codec);
    if (const auto *image = kind.as<PreviewKind::ImageWithEXIF>())
        text = QStringList(image->exif.keys()).join(QLatin1Char(' '));
    return qstrdup(qPrintable(kind.caseName() + QStringLiteral(": ") + text.left(200)));
}

class PreviewServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanupTestCase() { VideoMetadata::setTimeLimitForTesting(0); }

    void initTestCase()
    {
        // The 4 s the product gives ffprobe can pass on a loaded machine.
        VideoMetadata::setTimeLimitForTesting(60000);
        QVERIFY(m_media.isValid());
        QVERIFY2(PreviewSamples::makeMedia(m_media.path()), "ffmpeg could not make the samples");
    }

    // One file of each kind, as the preview panel gets them.
    void samples_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("detail"); // the language, or the start of the text

        const auto row = [](const char *name, const QByteArray &content, Case kind, const QString &detail = {}) {
            QTest::newRow(name) << QString::fromUtf8(name) << content << int(kind) << detail;
        };
        row("a.swift", "let x = 1\n", Case::syntaxHighlightedCode, "swift");
        row("a.py", "def f(): pass\n", Case::syntaxHighlightedCode, "python");
        row("a.js", "const a = 1;\n", Case::syntaxHighlightedCode, "javascript");
        row("a.ts", "let n: number = 1;\n", Case::syntaxHighlightedCode, "typescript");
        row("a.html", "<p>x</p>\n", Case::syntaxHighlightedCode, "html");
        row("a.css", "p { margin: 0 }\n", Case::syntaxHighlightedCode, "css");
        row("a.sh", "echo hi\n", Case::syntaxHighlightedCode, "shell");
        row("README.md", "# T\n", Case::markdownRendered, "<h1>T</h1>\n");
        row("data.json", "{\"b\":1,\"a\":2}", Case::prettyJSON, "{\n  \"a\" : 2,");
        row("ci.yaml", "a:\n\tb: 1\n", Case::prettyYAML, "a:\n  b: 1\n");
        row("photo.png", PreviewSamples::image("png"), Case::imageWithEXIF);
        row("photo.jpg", PreviewSamples::image("jpeg"), Case::imageWithEXIF);
        row("anim.gif", PreviewSamples::image("gif"), Case::imageWithEXIF);
        row("pic.webp", PreviewSamples::image("webp"), Case::imageWithEXIF);
        row("a.zip", "PK\x03\x04\x14\0\0\0", Case::archiveContents);
        row("a.json.gz", QByteArray("\x1F\x8B\x08\0\0\0\0\0", 8), Case::archiveContents);
        row("a.7z", QByteArray("7z\xBC\xAF\x27\x1C\0\x04", 8), Case::archiveContents);
        row("report.docx", "PK\x03\x04\x14\0\0\0", Case::archiveContents);
        row("program", QByteArray("\x7F" "ELF\x02\x01\x01\0", 8), Case::hexDump, "00000000  7F 45 4C 46");
        row("notes", "plain words\r\n", Case::plainText, "plain words\r\n");
        // Legacy text reads as Latin-1, its first accented letter early or late in the file.
        row("legacy.txt", "Caf\xE9 cr\xE8me\n", Case::plainText, QStringLiteral("Café crème\n"));
        row("late legacy.txt", QByteArray(5000, 'a') + "\xE9", Case::plainText, QString(5000, u'a') + QStringLiteral("é"));
        row("stream.ts", PreviewSamples::transportStream(30), Case::hexDump, "00000000  47 40 00 10");
    }

    void samples()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, kind);
        QFETCH(QString, detail);
        PelkTest::TempTree tree;
        tree.makeFile(name, content);
        const PreviewKind result = preview(tree.url(name));
        QCOMPARE(int(result.kind()), kind);
        if (const auto *code = result.as<PreviewKind::SyntaxHighlightedCode>()) {
            QCOMPARE(code->language, detail);
            QCOMPARE(code->lines.size(), 1); // one line, ended by its line feed
        } else if (const auto *image = result.as<PreviewKind::ImageWithEXIF>()) {
            QVERIFY(!image->thumbnailPath.has_value());
            QCOMPARE(image->exif.value(QStringLiteral("PixelWidth")), QStringLiteral("32"));
        } else if (const auto *archive = result.as<PreviewKind::ArchiveContents>()) {
            QVERIFY(archive->entries.isEmpty());
        } else {
            QVERIFY2(textOf(result).startsWith(detail), qPrintable(textOf(result).left(80)));
        }
        // An unchanged file previewed twice gives the same value.
        QCOMPARE(preview(tree.url(name)), result);
    }

    void videos_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("codec");
        QTest::newRow("mp4") << "clip.mp4" << "avc1";
        QTest::newRow("mkv") << "clip.mkv" << "avc1";
        QTest::newRow("m4a") << "tone.m4a" << "";
    }

    void videos()
    {
        QFETCH(QString, name);
        QFETCH(QString, codec);
        const PreviewKind result = preview(QUrl::fromLocalFile(m_media.filePath(name)));
        const auto *video = result.as<PreviewKind::VideoMetadata>();
        QVERIFY(video);
        QVERIFY(qAbs(video->duration - 1.0) < 0.1);
        QCOMPARE(video->codec, codec);
        QCOMPARE(video->dimensions.has_value(), !codec.isEmpty());
    }

    void textLimits()
    {
        PelkTest::TempTree tree;
        // A text one byte over the limit shows the limit's worth.
        QByteArray big(5'000'001, 'a');
        big[4'999'999] = 'z';
        tree.makeFile(QStringLiteral("big.txt"), big);
        const QString shown = textOf(preview(tree.url(QStringLiteral("big.txt"))));
        QCOMPARE(shown.size(), 5'000'000);
        QVERIFY(shown.endsWith(QLatin1Char('z')));

        // Cyrillic over the head's 4 KB is text, and a limit inside a letter leaves the letter
        // out instead of showing the whole text as ISO Latin-1.
        const QString cyrillic = QStringLiteral("a") + QStringLiteral("ж").repeated(5000);
        tree.makeFile(QStringLiteral("notes"), cyrillic.toUtf8());
        QCOMPARE(preview(tree.url(QStringLiteral("notes"))), PreviewKind::plainText(cyrillic));
        QCOMPARE(preview(tree.url(QStringLiteral("notes")), 4), PreviewKind::plainText(QStringLiteral("aж")));
        // Text that is not UTF-8 past its head is shown as ISO Latin-1.
        tree.makeFile(QStringLiteral("legacy.txt"), QByteArray(5000, 'a') + "caf\xE9");
        QVERIFY(textOf(preview(tree.url(QStringLiteral("legacy.txt")))).endsWith(QStringLiteral("café")));
    }

    void hexDumpLimit()
    {
        PelkTest::TempTree tree;
        QByteArray bytes(100'000, '\0');
        bytes[65'535] = 'E';
        bytes[65'536] = 'X';
        tree.makeFile(QStringLiteral("blob.bin"), bytes);
        const QStringList lines = textOf(preview(tree.url(QStringLiteral("blob.bin")))).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 4096 + 1);
        QVERIFY(lines[4095].endsWith(QStringLiteral("...............E")));
        // A smaller limit dumps less.
        QCOMPARE(textOf(preview(tree.url(QStringLiteral("blob.bin")), 20)).count(QLatin1Char('\n')), 2);
    }

    // What can't be read gives its class's empty form.
    void unreadable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind"); // "link" to a missing file, "fifo", "zero" (a link to /dev/zero)
        QTest::addColumn<PreviewKind>("expected");
        const PreviewKind emptySwift = PreviewKind::syntaxHighlightedCode(QStringLiteral("swift"), {QStringView()});
        QTest::newRow("dangling swift") << "broken.swift" << "link" << emptySwift;
        QTest::newRow("fifo swift") << "pipe.swift" << "fifo" << emptySwift;
        QTest::newRow("fifo") << "pipe" << "fifo" << PreviewKind::hexDump({});
        QTest::newRow("device") << "zero" << "zero" << PreviewKind::hexDump({});
        QTest::newRow("device named md") << "zero.md" << "zero" << PreviewKind::markdownRendered({});
        QTest::newRow("fifo named png") << "pipe.png" << "fifo" << PreviewKind::imageWithEXIF(std::nullopt, {});
        QTest::newRow("fifo named mp4") << "pipe.mp4" << "fifo" << PreviewKind::videoMetadata(0, {}, std::nullopt);
    }

    void unreadable()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(PreviewKind, expected);
        PelkTest::TempTree tree;
        if (kind == QLatin1String("link"))
            tree.makeLink(name, QStringLiteral("gone"));
        else if (kind == QLatin1String("zero"))
            tree.makeLink(name, QStringLiteral("/dev/zero"));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(tree.path(name)).constData(), 0644), 0);
        // A FIFO without a writer or an endless device must not hold the service: the preview
        // comes back, and so does the next one behind it.
        QFuture<PreviewKind> special = PreviewService::shared().generate(tree.url(name), kLimit);
        tree.makeFile(QStringLiteral("after.txt"), "next");
        QFuture<PreviewKind> next = PreviewService::shared().generate(tree.url(QStringLiteral("after.txt")), kLimit);
        QTRY_VERIFY_WITH_TIMEOUT(next.isFinished(), 20000);
        QVERIFY(special.isFinished());
        QCOMPARE(special.result(), expected);
        QCOMPARE(next.result(), PreviewKind::plainText(QStringLiteral("next")));
    }

    void notLocal()
    {
        QCOMPARE(preview(QUrl(QStringLiteral("https://example.org/a.swift"))),
                 PreviewKind::syntaxHighlightedCode(QStringLiteral("swift"), {QStringView()}));
    }

    // A caller that has gone (its token fired) costs nothing: its request is dropped before it
    // starts, and one that runs stops at its next step.
    void cancelledCallsAreDropped()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("a.py"), QByteArray("x = 1\n").repeated(100'000));
        CancellationSource gone;
        gone.cancel();
        QVERIFY_THROWS_EXCEPTION(CancelledError, preview(tree.url(QStringLiteral("a.py")), kLimit, gone.token()));
        QVERIFY_THROWS_EXCEPTION(CancelledError, PreviewService::generateNow(tree.url(QStringLiteral("a.py")), kLimit, gone.token()));
        QVERIFY_THROWS_EXCEPTION(CancelledError,
                                 preview(QUrl::fromLocalFile(m_media.filePath(QStringLiteral("clip.mp4"))), kLimit, gone.token()));
        // The service goes on serving the others.
        QCOMPARE(htmlLines(preview(tree.url(QStringLiteral("a.py")))).size(), 100'000); // each line ended by its line feed
    }

private:
    QTemporaryDir m_media;
};

PELK_TEST_CLASS(PreviewServiceTest)
#include "PreviewServiceTest.moc"
