/*
 * Sends small sample files through the real preview service, hands the result to a
 * PreviewKindRenderer and checks the widget it chose and the text that widget shows. Where a file
 * can't easily lead to a case, such as code without lines or a listed archive, the test builds the
 * PreviewKind by hand. All files go into one temporary tree, and the media samples are made there
 * once before the first test. Labels are also checked for plain text, since names and values from
 * a file must not be read as markup.
 */
#include "../../../PelkCore/Previews/PreviewSamples.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Previews/PreviewService.h"
#include "Previews/VideoMetadata.h"
#include "Views/QuickLook/PreviewDetailViews.h"
#include "Views/QuickLook/PreviewImageView.h"
#include "Views/QuickLook/PreviewKindRenderer.h"
#include "Views/QuickLook/PreviewTextView.h"
#include "Views/Sheets/ListSheetParts.h"

#include <QAbstractItemView>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <sys/stat.h>

using namespace Pelk;
using Case = PreviewKind::Case;

namespace {

// Waits for the service's answer on the calling thread, so a test has the finished kind before it
// builds the renderer. The file must be written before this is called.
PreviewKind generated(const QUrl &url)
{
    return blockingWait(PreviewService::shared().generate(url, PreviewService::defaultMaxBytes));
}

// Every line of a text view, as shown.
QStringList shownLines(const PreviewTextView *view)
{
    QStringList lines;
    // Reads the lines the view holds, not its pixels, so lines scrolled out of the small test
    // window count too.
    for (qsizetype i = 0; i < view->lines().count(); ++i)
        lines << view->lines().plainText(i);
    return lines;
}

// No label of the preview may read its text as rich text.
bool everyLabelPlain(const QWidget *root)
{
    // A QLabel starts with Qt::AutoText, which turns a text that looks like markup into rich text.
    // So a label left at its default fails here, even if its present text is harmless. Labels
    // without text show nothing and are passed over.
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (!label->text().isEmpty() && label->textFormat() != Qt::PlainText)
            return false;
    return true;
}

// A null widget or one of another class gives an empty title, because qobject_cast gives null for
// both. The comparison in the test then fails with a message instead of crashing.
QString emptyStateTitle(const QWidget *content)
{
    const auto *empty = qobject_cast<const EmptyStateView *>(content);
    return empty ? empty->title() : QString();
}

} // namespace

class PreviewKindRendererTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The limit is static and would outlive this object, so the value set in initTestCase must not
    // stay behind for other tests in the process.
    void cleanupTestCase() { VideoMetadata::setTimeLimitForTesting(0); }

    // Qt Test calls this before the first test and runs none of the tests if a check in it fails.
    // So media() can count on its samples being there.
    void initTestCase()
    {
        // The 4 s the product gives ffprobe can pass on a loaded machine.
        VideoMetadata::setTimeLimitForTesting(60000);
        QVERIFY(m_tree.isValid());
        QVERIFY2(PreviewSamples::makeMedia(m_tree.root()), "ffmpeg could not make the samples");
        // 59.9 s of a 1920 by 1080 picture, ten frames a second.
        QCOMPARE(PelkTest::runTool(QStringLiteral("/usr/bin/ffmpeg"),
                                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                                    QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("color=c=navy:s=1920x1080:r=10:d=59.9"), QStringLiteral("-c:v"),
                                    QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                                    QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), m_tree.path(QStringLiteral("long.mp4"))}),
                 0);
    }

    // Each text kind through the real service: what shows, line by line, as plain text.
    void textKinds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        // The kind travels as an int, so both the table and the comparison in textKinds() cast it.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("lines");
        // Markdown's own marks go, so the heading loses its # and the link keeps only its text.
        // HTML stays as typed: neither &amp; nor <b> is interpreted.
        QTest::newRow("markdown as its text")
            << "notes.md" << QByteArray("# Title\n\nBody with [a link](https://x.example/) &amp; <b>\n")
            << int(Case::markdownRendered) << QStringList{"Title", "Body with a link &amp; <b>"};
        // A line break inside a paragraph is kept. An empty line separates paragraphs and stands
        // before a heading, but none follows the heading.
        QTest::newRow("markdown paragraphs stand apart")
            << "notes.md" << QByteArray("One\ntwo\n\nThree\n\n# Next\nFour\n")
            << int(Case::markdownRendered) << QStringList{"One", "two", "", "Three", "", "Next", "Four"};
        // The keys come out sorted, "a" before "b", although the file has them the other way
        // round.
        QTest::newRow("json") << "data.json" << QByteArray("{\"b\":1,\"a\":[true]}") << int(Case::prettyJSON)
                              << QStringList{"{", "  \"a\" : [", "    true", "  ],", "  \"b\" : 1", "}"};
        // The tab that indents the second line becomes two spaces.
        QTest::newRow("yaml") << "ci.yaml" << QByteArray("a:\n\tb: 1\n") << int(Case::prettyYAML)
                              << QStringList{"a:", "  b: 1"};
        // The length is given because the bytes end in a zero, which would otherwise end the
        // string early. The literal is split after \x7F because the E of ELF would be read as
        // another hex digit. Bytes that can't be printed show as dots, and the gap keeps the text
        // column in its place in a short row.
        QTest::newRow("hex") << "program" << QByteArray("\x7F" "ELF\x02\x01\x01\0", 8) << int(Case::hexDump)
                             << QStringList{"00000000  7F 45 4C 46 02 01 01 00                          .ELF...."};
        QTest::newRow("text, CR LF ends a line") << "notes" << QByteArray("plain words\r\nsecond <b>x</b>\r\n")
                                                 << int(Case::plainText)
                                                 << QStringList{"plain words", "second <b>x</b>"};
        // An empty file has no lines at all, not one empty line.
        QTest::newRow("empty text") << "empty.txt" << QByteArray() << int(Case::plainText) << QStringList{};
    }
    void textKinds()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, kind);
        QFETCH(QStringList, lines);
        m_tree.makeFile(name, content);
        const PreviewKind preview = generated(m_tree.url(name));
        // Checked before the renderer is built, so a file the service took for another kind fails
        // here and not as a puzzling difference in lines.
        QCOMPARE(int(preview.kind()), kind);
        PreviewKindRenderer renderer(m_tree.url(name), preview);
        renderer.resize(500, 300);
        renderer.show();
        QVERIFY(renderer.textView());
        // Line numbers belong to code alone; code() checks the opposite.
        QVERIFY(!renderer.textView()->hasGutter());
        QCOMPARE(shownLines(renderer.textView()), lines);
        QVERIFY(everyLabelPlain(&renderer));
        // Nothing is compared afterwards: the jump to the end only has to work with no lines to
        // jump to.
        QTest::keyClick(renderer.textView(), Qt::Key_End, Qt::ControlModifier); // an empty text scrolls too
    }

    void code()
    {
        m_tree.makeFile(QStringLiteral("tool.py"), "def f(x):\n    return \"s\" # done\n");
        const QUrl url = m_tree.url(QStringLiteral("tool.py"));
        PreviewKindRenderer renderer(url, generated(url));
        renderer.resize(500, 300);
        renderer.show();
        QCOMPARE(renderer.caption(), QStringLiteral("PYTHON"));
        QVERIFY(renderer.textView() && renderer.textView()->hasGutter());
        QCOMPARE(shownLines(renderer.textView()),
                 (QStringList{"def f(x):", "    return \"s\" # done"}));
        // Only the keyword is formatted: "def" starts at 0 and is 3 long, and the rest of "def
        // f(x):" keeps the view's own colour.
        const PreviewMarkup::StyledText first = renderer.textView()->lines().line(0, renderer.palette());
        QCOMPARE(first.formats.size(), 1); // "def"
        QCOMPARE(first.formats.first().start, 0);
        QCOMPARE(first.formats.first().length, 3);
        QVERIFY(everyLabelPlain(&renderer));
    }

    // A code preview without lines shows its caption over an empty area.
    void codeWithoutLines()
    {
        PreviewKindRenderer renderer(QUrl(), PreviewKind::syntaxHighlightedCode(QStringLiteral("swift"), {}));
        renderer.show();
        QCOMPARE(renderer.caption(), QStringLiteral("SWIFT"));
        QCOMPARE(renderer.textView()->lines().count(), 0);
        // With no lines there is no first one, and -1 says so; 0 would name a line that doesn't
        // exist.
        QCOMPARE(renderer.textView()->firstVisibleLine(), -1);
    }

    // A picture read from the file over its properties; one that can't be read shows "Can't
    // render image" (with its table when it has properties); without properties there is no
    // divider and no table.
    void images_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("renders");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("png") << "photo.png" << PreviewSamples::image("png", 64, 48) << true
                             << QStringList{"Depth", "PixelHeight", "PixelWidth"};
        // An empty list of names means that images() doesn't compare the whole table. For this
        // file it looks for TIFF.Make instead.
        QTest::newRow("jpeg with EXIF") << "camera.jpg" << PreviewSamples::jpegWithExif(PreviewSamples::cameraBlock())
                                        << true << QStringList{};
        // The PNG signature is enough for the service to call it an image. That it can't be
        // decoded shows only when the view tries to read it.
        QTest::newRow("a PNG that is no picture") << "broken.png" << QByteArray("\x89PNG\r\n\x1A\n garbage", 17) << false
                                                  << QStringList{};
    }
    void images()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, renders);
        QFETCH(QStringList, names);
        m_tree.makeFile(name, content);
        const QUrl url = m_tree.url(name);
        const PreviewKind preview = generated(url);
        QCOMPARE(preview.kind(), Case::imageWithEXIF);
        PreviewKindRenderer renderer(url, preview);
        renderer.resize(500, 400);
        renderer.show();
        auto *image = qobject_cast<PreviewImageView *>(renderer.content());
        QVERIFY(image);
        // The picture may arrive after the view is shown, so the test first waits for either
        // outcome. Only then does it ask which one came; asking at once could find neither.
        QTRY_VERIFY(image->hasImage() || image->failed());
        QCOMPARE(image->hasImage(), renders);
        if (name == QLatin1String("photo.png"))
            QCOMPARE(image->imageSize(), QSize(64, 48)); // read whole: smaller than the screen, never enlarged
        if (!renders)
            QCOMPARE(emptyStateTitle(image->findChild<EmptyStateView *>()), QStringLiteral("Can't render image"));
        const QMap<QString, QString> &properties = preview.as<PreviewKind::ImageWithEXIF>()->exif;
        // The scroll area holds the table, so it must exist exactly when there are properties,
        // whether or not the picture could be read.
        QCOMPARE(image->findChild<QScrollArea *>() != nullptr, !properties.isEmpty());
        if (!names.isEmpty())
            QCOMPARE(image->shownNames(), names);
        if (name == QLatin1String("camera.jpg"))
            QVERIFY(image->shownNames().contains(QStringLiteral("TIFF.Make")));
        QVERIFY(everyLabelPlain(&renderer));
    }

    // A FIFO named like a picture is never opened (an open would wait for a writer for ever):
    // it can't be rendered, at once.
    void fifoNamedPng()
    {
        const QString path = m_tree.path(QStringLiteral("pipe.png"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        const QUrl url = m_tree.url(QStringLiteral("pipe.png"));
        // Both the service and the view meet the FIFO here. If the service opened it, generated()
        // would never return.
        PreviewKindRenderer renderer(url, generated(url));
        renderer.show();
        auto *image = qobject_cast<PreviewImageView *>(renderer.content());
        QVERIFY(image);
        QTRY_VERIFY(image->failed());
        QVERIFY(!image->findChild<QScrollArea *>());
    }

    // The table's order is by Unicode scalar value, and a value is text, never markup.
    void propertyTable()
    {
        const QString hostile = QStringLiteral("<img src=\"file:///etc/hostname\"><b>x</b>");
        // The names are given out of order on purpose. By scalar value A (U+0041) comes before a
        // (U+0061) and b (U+0062), while the sorting of many languages would put a before A.
        const PreviewKind kind = PreviewKind::imageWithEXIF(
            std::nullopt, {{QStringLiteral("b"), hostile}, {QStringLiteral("A"), QStringLiteral("1")}, {QStringLiteral("a"), QStringLiteral("2")}});
        PreviewKindRenderer renderer(QUrl(), kind);
        renderer.show();
        auto *image = qobject_cast<PreviewImageView *>(renderer.content());
        QCOMPARE(image->shownNames(), (QStringList{"A", "a", "b"}));
        // Checked without waiting: with no file there is nothing to load, so the failure must
        // already stand.
        QVERIFY(image->failed()); // no file to read
        // everyLabelPlain alone would also pass if the value were not shown at all. This search
        // proves that a label holds it, tags included.
        bool shownAsText = false;
        for (const QLabel *label : renderer.findChildren<QLabel *>())
            shownAsText |= label->text() == hostile && label->textFormat() == Qt::PlainText;
        QVERIFY(shownAsText);
        QVERIFY(everyLabelPlain(&renderer));
        QVERIFY(image->findChild<QScrollArea *>()->maximumHeight() <= PreviewImageView::tableMaxHeight);
    }

    void media_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("lines");
        // Seconds are cut off, not rounded: 59.9 s shows as 0:59 and not as 1:00.
        QTest::newRow("video of 59.9 s") << "long.mp4"
                                         << QStringList{"Duration: 0:59", "Codec: avc1", QString::fromUtf8("Dimensions: 1920×1080")};
        // The list is compared whole, so the sound file must have no third line for dimensions.
        // The codec line stays even with nothing after its colon.
        QTest::newRow("audio has no dimensions") << "tone.m4a" << QStringList{"Duration: 0:01", "Codec: "};
    }
    void media()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, lines);
        const QUrl url = m_tree.url(name);
        PreviewKindRenderer renderer(url, generated(url));
        QCOMPARE(renderer.kind(), Case::videoMetadata);
        auto *video = qobject_cast<PreviewVideoView *>(renderer.content());
        QVERIFY(video);
        QCOMPARE(video->lines(), lines);
    }

    void archives()
    {
        m_tree.makeFile(QStringLiteral("a.zip"), "PK\x03\x04\x14\0\0\0");
        const QUrl url = m_tree.url(QStringLiteral("a.zip"));
        PreviewKindRenderer fromService(url, generated(url));
        // The service gives no listing for a zip file, so the renderer shows an empty state in its
        // place.
        QCOMPARE(emptyStateTitle(fromService.content()), QStringLiteral("Archive preview not available"));

        // Entries made by hand reach the list view. Each has a path, a size in bytes and whether
        // it is a folder.
        PreviewKindRenderer listed(url, PreviewKind::archiveContents({{QStringLiteral("src/"), 0, true},
                                                                      {QStringLiteral("src/main.cpp"), 1500, false}}));
        auto *list = qobject_cast<QAbstractItemView *>(listed.content());
        QVERIFY(list);
        QCOMPARE(list->model()->rowCount(), 2);
        QCOMPARE(list->model()->index(1, 0).data().toString(), QStringLiteral("src/main.cpp"));
        // The size is a text in a role of its own beside the name. 1,500 bytes are 1.5 KB, shown
        // without decimals as 2 KB.
        QCOMPARE(list->model()->index(1, 0).data(Qt::UserRole + 1).toString(), QStringLiteral("2 KB"));
    }

private:
    // Lives as long as the test object, so the samples made in initTestCase are still there for
    // media(). The tests share the folder and therefore use different file names.
    PelkTest::TempTree m_tree;
};

PELK_TEST_CLASS(PreviewKindRendererTest)
#include "PreviewKindRendererTest.moc"
