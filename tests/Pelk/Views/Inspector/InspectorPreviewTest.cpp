/*
 * Tests what the inspector's preview section shows for folders, text, pictures, archives and
 * videos, and the functions that word those summaries. The data-driven tests write a small file or
 * folder, show it in a SectionWindow and read the labels back with cardText() or shownTexts().
 * Formatting that is awkward to reach with real files, such as odd durations or markup in code
 * lines, is checked by calling InspectorPreviewSummary directly. The video test needs ffmpeg and
 * is skipped at its last step when no clip could be made.
 */
#include "InspectorTestSupport.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/ByteCountFormatter.h"
#include "Previews/VideoMetadata.h"
#include "Views/Inspector/ClampedLabel.h"
#include "Views/Inspector/InspectorEmptyState.h"
#include "Views/Inspector/InspectorPreviewSection.h"
#include "Views/Inspector/InspectorPreviewSummary.h"

#include <QImage>
#include <QLabel>

#include <cmath>
#include <limits>

using namespace Pelk;
using PelkTest::SectionWindow;

namespace {
// Each line ends in a newline, the last one too, so callers chop one character where the card is
// expected to end without it. Both %1 places are filled by the single arg() call.
QString numberedLines(int count)
{
    QString text;
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("value_%1 = %1\n").arg(i);
    return text;
}

// The card's text as the card shows it, line by line.
QString cardText(const InspectorPreviewSection &section)
{
    // Laid out at the column's width: a new card is shown and laid out from the event loop.
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
    const auto *label = section.findChild<ClampedLabel *>(QStringLiteral("inspector.preview.text"));
    return label ? label->text() : QString();
}

// findChildren() does not include the widget it is called on, so content that is itself a label is
// added at the end.
QStringList shownTexts(const QWidget *content)
{
    QStringList texts;
    for (const QLabel *label : content->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts << label->text();
    if (const auto *label = qobject_cast<const QLabel *>(content))
        texts << label->text();
    return texts;
}
} // namespace

class InspectorPreviewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The video's facts come from ffprobe, whose 4 s in the product can pass on a loaded
    // machine: here it has as long as the test itself may take.
    void initTestCase() { VideoMetadata::setTimeLimitForTesting(60000); }
    void cleanupTestCase() { VideoMetadata::setTimeLimitForTesting(0); }

    void folders_data()
    {
        QTest::addColumn<QStringList>("files");   // name=size; a name ending in "/" is a folder
        QTest::addColumn<QStringList>("summary"); // the folder line, and the size line if any
        // The hidden file counts as an item and adds to the size, 100 + 20 = 120; the folder
        // counts as an item only.
        QTest::newRow("files and a folder") << QStringList{"a=100", ".b=20", "c/"}
                                            << QStringList{"Folder · 3 items", ByteCountFormatter::format(120)};
        QTest::newRow("one entry") << QStringList{"only=5"} << QStringList{"Folder · 1 item", ByteCountFormatter::format(5)};
        // With no files, or only empty ones, the total is 0 and no size line is expected.
        QTest::newRow("empty") << QStringList{} << QStringList{"Folder · 0 items"};
        QTest::newRow("only folders") << QStringList{"x/", "y/"} << QStringList{"Folder · 2 items"};
        QTest::newRow("only empty files") << QStringList{"e=0"} << QStringList{"Folder · 1 item"};
    }
    void folders()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, summary);
        PelkTest::TempTree tree;
        const QString folder = tree.makeDir(QStringLiteral("f"));
        // "a=100" makes a file `a` of 100 bytes, and "c/" makes a folder.
        for (const QString &file : files) {
            if (file.endsWith(u'/'))
                tree.makeDir(QStringLiteral("f/") + file);
            else
                tree.makeFile(QStringLiteral("f/") + file.section(u'=', 0, 0), QByteArray(file.section(u'=', 1).toInt(), 'x'));
        }
        SectionWindow<InspectorPreviewSection> shown;
        shown.show(QUrl::fromLocalFile(folder));
        QVERIFY(shown.section->isDirectory());
        QVERIFY(!shown.section->kind()); // a folder never goes to the preview service
        // Compares both the computed lines and the labels built from them, so a line that is
        // worked out but not shown fails too.
        QCOMPARE(shown.section->folderSummaryLines(), summary);
        QCOMPARE(shownTexts(shown.section->content()), summary);
    }

    void textPreviews_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("contents");
        QTest::addColumn<QString>("card");
        // 500 lines go in and 10 come out for code, while plain text stops after 12 of its 40. A
        // file shorter than the limit is shown whole.
        QTest::newRow("code: the first 10 lines") << "long.py" << numberedLines(500)
                                                 << numberedLines(10).chopped(1);
        QTest::newRow("code: all 3 lines") << "short.py" << numberedLines(3) << numberedLines(3) ;
        // The heading and emphasis marks go, the blank line between the blocks closes up, and the
        // ampersand stays as it is.
        QTest::newRow("markdown as text") << "read.md" << "# Title\n\nSome *words* & more\n" << "Title\nSome words & more";
        QTest::newRow("json, pretty") << "data.json" << "{\"a\":1}" << "\"a\" : 1"; // a part of it
        QTest::newRow("plain text, 12 lines") << "notes.txt" << numberedLines(40) << numberedLines(12).chopped(1);
    }
    void textPreviews()
    {
        QFETCH(QString, name);
        QFETCH(QString, contents);
        QFETCH(QString, card);
        PelkTest::TempTree tree;
        const QString path = tree.makeFile(name, contents.toUtf8());
        SectionWindow<InspectorPreviewSection> shown;
        shown.show(QUrl::fromLocalFile(path));
        QVERIFY(shown.section->kind());
        QVERIFY(!shown.section->isLoading());
        QString text = cardText(*shown.section);
        // Line breaks at the end are dropped on both sides, so the comparison is about the lines
        // themselves.
        while (text.endsWith(u'\n'))
            text.chop(1);
        while (card.endsWith(u'\n'))
            card.chop(1);
        // The input is one line without blanks, so a line break and the spaced "a" : 1 can only
        // come from reformatting. The rest of the layout is left open.
        if (name.endsWith(QStringLiteral(".json")))
            QVERIFY2(text.contains(card) && text.contains(u'\n'), qPrintable(text));
        else
            QCOMPARE(text, card);
        if (name.endsWith(QStringLiteral(".py"))) {
            const auto *language = shown.section->findChild<QLabel *>(QStringLiteral("inspector.preview.language"));
            QVERIFY(language);
            QVERIFY(language->text().startsWith(QStringLiteral("Code · ")));
        }
    }

    void imagesVideosAndArchives()
    {
        PelkTest::TempTree tree;
        // Larger than the space in the column, so the preview has to scale it down.
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString png = tree.path(QStringLiteral("picture.png"));
        QVERIFY(image.save(png));
        // Starts like a PNG and goes on with filler, so its name and first bytes promise a picture
        // that cannot be decoded. The length is given because the text holds raw bytes.
        const QString broken = tree.makeFile(QStringLiteral("broken.png"), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'x'));
        const QString zip = tree.makeFile(QStringLiteral("bundle.zip"), QByteArray("PK\x03\x04", 4) + QByteArray(60, '\0'));
        const QString clip = tree.path(QStringLiteral("clip.mkv"));
        // A missing or failing ffmpeg only sets this to false; the picture and archive checks do
        // not need the clip and still run.
        const bool video = PelkTest::runTool(QStringLiteral("/usr/bin/ffmpeg"),
                                             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                                              QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=d=5:s=320x240:r=10"),
                                              QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                                              QStringLiteral("yuv420p"), clip})
            == 0;
        SectionWindow<InspectorPreviewSection> shown;

        shown.show(QUrl::fromLocalFile(png));
        auto *picture = qobject_cast<InspectorPreviewSummary::Picture *>(shown.section->content());
        QVERIFY(picture);
        QVERIFY(!picture->image().isNull()); // decoded through the thumbnail cache, at most 248 × 180
        // The image is measured in device pixels and the column in logical ones: at a ratio of 2,
        // up to 496 pixels still fit in 248.
        QVERIFY(picture->image().width() <= 248 * picture->image().devicePixelRatio());
        QVERIFY(picture->heightForWidth(248) <= InspectorPreviewSummary::pictureMaximumHeight);

        shown.show(QUrl::fromLocalFile(broken));
        // Fetched anew, since the earlier pointer belongs to the content shown for the previous
        // file.
        picture = qobject_cast<InspectorPreviewSummary::Picture *>(shown.section->content());
        if (picture) // the service may not call it an image at all
            QVERIFY(picture->isUnavailable());

        shown.show(QUrl::fromLocalFile(zip));
        QVERIFY(shownTexts(shown.section->content()).contains(QStringLiteral("Archive — preview not yet supported")));

        // Skipping leaves the test function, so this stands after the checks that work without a
        // video.
        if (!video)
            QSKIP("ffmpeg could not make the video");
        shown.show(QUrl::fromLocalFile(clip));
        // The preview service names codecs by their four-character code: avc1 is H.264.
        QCOMPARE(shownTexts(shown.section->content()), (QStringList{"Video", "0:05 · avc1", "320×240"}));
    }

    void videoLines_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QSizeF>("size"); // QSizeF(): no dimensions known
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("75 s, whole pixels") << 75.0 << QSizeF(1920, 1080) << QStringList{"Video", "1:15 · avc1", "1920×1080"};
        // Both values are cut, not rounded: 59.9 s stays 0:59 instead of turning into 1:00, and
        // 479.5 becomes 479.
        QTest::newRow("59.9 s, fractions truncate") << 59.9 << QSizeF(639.9, 479.5) << QStringList{"Video", "0:59 · avc1", "639×479"};
        QTest::newRow("last of the first hour") << 3599.0 << QSizeF() << QStringList{"Video", "59:59 · avc1"};
        QTest::newRow("an hour") << 3600.0 << QSizeF() << QStringList{"Video", "1:00:00 · avc1"};
        // 3725 = 1 * 3600 + 2 * 60 + 5. Minutes get a leading zero only once there is an hour in
        // front of them, as 1:15 above shows.
        QTest::newRow("3725 s") << 3725.0 << QSizeF() << QStringList{"Video", "1:02:05 · avc1"};
        QTest::newRow("zero") << 0.0 << QSizeF() << QStringList{"Video", "0:00 · avc1"};
        QTest::newRow("NaN, no track") << std::nan("") << QSizeF() << QStringList{"Video", "— · avc1"};
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << QSizeF() << QStringList{"Video", "— · avc1"};
        // 1e19 is above the largest signed 64-bit integer, about 9.22e18, so a dash is expected
        // where a conversion would overflow. Width and height are judged separately: 320 stays
        // although the height is out of range.
        QTest::newRow("past 64 bits") << 1e19 << QSizeF(320, 1e300) << QStringList{"Video", "— · avc1", "320×—"};
        // A negative time and a width that is not a number give dashes as well, while the valid
        // height is kept.
        QTest::newRow("negative") << -75.0 << QSizeF(std::nan(""), 1080) << QStringList{"Video", "— · avc1", "—×1080"};
    }
    void videoLines()
    {
        QFETCH(double, seconds);
        QFETCH(QSizeF, size);
        QFETCH(QStringList, lines);
        // A default QSizeF is -1 by -1, which none of the real sizes in the table equals, so it
        // can stand for no dimensions. A size with NaN in it does not compare equal and is passed
        // on.
        const std::optional<QSizeF> dimensions = size == QSizeF() ? std::nullopt : std::optional<QSizeF>(size);
        QCOMPARE(InspectorPreviewSummary::videoLines({seconds, QStringLiteral("avc1"), dimensions}), lines);
    }

    void summaryTexts()
    {
        QCOMPARE(InspectorPreviewSummary::archiveText({{{QStringLiteral("a"), 1, false}}}), std::optional<QString>(QStringLiteral("1 entry")));
        // A folder counts as an entry like a file, and the word changes to the plural from two on.
        QCOMPARE(InspectorPreviewSummary::archiveText({{{QStringLiteral("a"), 1, false}, {QStringLiteral("b/"), 0, true}}}),
                 std::optional<QString>(QStringLiteral("2 entries")));
        // With nothing listed there is no text at all, instead of "0 entries".
        QCOMPARE(InspectorPreviewSummary::archiveText({}), std::nullopt);
        // Code lines are stripped of their markup, each of the highlighter's references decoded
        // once: quotes read as quotes.
        const PreviewKind code = PreviewKind::syntaxHighlightedCode(
            QStringLiteral("c"), {u"<span class=\"kw\">if</span> (a &amp;&amp; b &lt; c)", u"&amp;lt;",
                                  u"print(<span class=\"str\">&quot;hi&quot;</span>, &#39;x&#39;)"});
        // "&amp;lt;" must become "&lt;"; decoding a second time would turn it into "<" and change
        // the code shown. The span tags vanish and the three lines are joined with line breaks.
        QCOMPARE(InspectorPreviewSummary::cardText(code), std::optional<QString>(QStringLiteral("if (a && b < c)\n&lt;\nprint(\"hi\", 'x')")));
    }
};

PELK_TEST_CLASS(InspectorPreviewTest)

#include "InspectorPreviewTest.moc"
