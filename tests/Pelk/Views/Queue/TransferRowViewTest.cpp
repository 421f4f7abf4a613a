/*
 * Checks a transfer queue row in two ways. The static functions of TransferRowView that turn a job
 * into badge, fraction, labels, note and buttons are compared with tables of jobs, and clicks are
 * followed from a button's rectangle to the action it calls. The painted row is checked by drawing
 * it into an image and finding its texts and colours there again, in the default font and in one
 * with a taller line. Each test builds its own jobs and rows, so the tests share no state but the
 * loaded font and can run in any order.
 */
#include "DrawnText.h"
#include "QueueTestSupport.h"
#include "TestRegistry.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkContrast.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/Queue/TransferRowView.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;
using Button = TransferRowView::Button;

namespace {

// A font whose line is taller than the row's lines: a CJK font's Latin glyphs sit in a line
// with room for its ideographs, as on a desktop whose default font is one. Loaded from the
// test packages' file, so the rows it makes need not be the machine's default.
std::optional<QString> tallFamily()
{
    // The static is filled on the first call, so the font file is registered once per process
    // however many rows ask for it. A failure is kept too: later calls return the same nullopt
    // without trying again.
    static const std::optional<QString> family = []() -> std::optional<QString> {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"));
        // addApplicationFont gives -1 when the file is absent or unreadable, and the family list
        // for -1 is empty. So that case falls through to nullopt without a check of its own.
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.contains(QStringLiteral("Noto Sans CJK JP")))
            return QStringLiteral("Noto Sans CJK JP");
        return std::nullopt;
    }();
    return family;
}

} // namespace


// Qt Test runs each private slot as a test and feeds it from the slot of the same name ending in
// _data, once per row. Those data slots are not tests themselves.
class TransferRowViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row must stream its values in the order and with the exact types of the columns, and
    // texts() fetches them by these names. That is why a zero fraction is written 0.0: an int
    // would not match the double column.
    void texts_data()
    {
        QTest::addColumn<TransferJob>("job");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QList<Button>>("buttons");
        const QList<Button> pauseCancel{Button::pause, Button::cancel};
        QTest::newRow("queued before its start") << job(TransferStatus::queued()) << "Waiting" << 0.0 << "0%" << pauseCancel;
        // Sizes count in thousands: 512,000 bytes are 512 KB, and 1,024,000 bytes round to 1 MB.
        // The fraction comes from the bytes, 512,000 / 1,024,000 = 0.5, not from the rounded
        // sizes.
        QTest::newRow("running half") << job(TransferStatus::running(), 512'000, 1'024'000) << "Running" << 0.5
                                      << "512 KB / 1 MB \u00B7 50%" << pauseCancel;
        // 150 / 100 would be 1.5. The fraction and the percentage stop at 1.0 and 100%, while the
        // byte counts are shown as they are.
        QTest::newRow("past its total") << job(TransferStatus::running(), 150, 100) << "Running" << 1.0
                                        << "150 bytes / 100 bytes \u00B7 100%" << pauseCancel;
        // 125 / 1000 is 12.5%, which must show as 13%; rounding half to even would give 12%. The
        // value 0.125 is exact in binary, so the half is a true half.
        QTest::newRow("half rounds away") << job(TransferStatus::running(), 125, 1000) << "Running" << 0.125
                                          << "125 bytes / 1 KB \u00B7 13%" << pauseCancel;
        // With a total of zero there is nothing to divide by, so the status decides: 0.0 while
        // running, 1.0 once completed. The label then leaves the byte counts out and shows the
        // percentage alone.
        QTest::newRow("empty total running") << job(TransferStatus::running(), 0, 0) << "Running" << 0.0 << "0%" << pauseCancel;
        QTest::newRow("empty total done") << job(TransferStatus::completed(), 0, 0) << "Done" << 1.0 << "100%" << QList<Button>{};
        QTest::newRow("paused") << job(TransferStatus::paused(), 30, 100) << "Paused" << 0.3 << "30 bytes / 100 bytes \u00B7 30%"
                                << QList<Button>{Button::resume, Button::cancel};
        QTest::newRow("failed") << job(TransferStatus::failed(TransferError::underlying(QStringLiteral("disk full"))), 20, 100)
                                << "Failed" << 0.2 << "20 bytes / 100 bytes \u00B7 20%" << QList<Button>{};
        // A cancelled job has the failed status with a cancelled error, and the error alone
        // changes the badge from "Failed" to "Cancelled". Both keep the fraction they had reached,
        // 20 / 100 = 0.2, and offer no buttons.
        QTest::newRow("cancelled") << job(TransferStatus::failed(TransferError::cancelled()), 20, 100) << "Cancelled" << 0.2
                                   << "20 bytes / 100 bytes \u00B7 20%" << QList<Button>{};
        QTest::newRow("skipped") << job(TransferStatus::skipped()) << "Skipped" << 0.0 << "0%" << QList<Button>{};
    }

    void texts()
    {
        // From here on, job is the fetched value and hides the helper function of the same name
        // that the data slots call.
        QFETCH(TransferJob, job);
        QFETCH(QString, badge);
        QFETCH(double, fraction);
        QFETCH(QString, progress);
        QFETCH(QList<Button>, buttons);
        QCOMPARE(TransferRowView::badgeText(job.status), badge);
        QCOMPARE(TransferRowView::progressFraction(job), fraction);
        QCOMPARE(TransferRowView::progressLabel(job), progress);
        // This overload sees the status kind alone. It can't tell a job brought back from the
        // queue's file, so notes() checks the overload that takes the whole job.
        QCOMPARE(TransferRowView::buttons(job.status.kind()), buttons);
        QCOMPARE(TransferRowView(job, true).height() < TransferRowView(job, false).height(), true);
    }

    // A failed row says why, a row brought back from the queue's file how it starts: in its
    // text (and its tooltip, QueuePanelTest), with Resume among the buttons of a job that waits.
    void notes_data()
    {
        QTest::addColumn<TransferJob>("job");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QList<Button>>("buttons");
        const QList<Button> resumeCancel{Button::resume, Button::cancel};
        // A restored job that was cut off is queued like any other; only the two flags tell it
        // apart. Its total is 1,260,000,000 bytes with none transferred.
        TransferJob interrupted = job(TransferStatus::queued(), 0, 1'260'000'000);
        interrupted.restored = true;
        interrupted.interrupted = true;
        TransferJob waiting = job(TransferStatus::queued());
        waiting.restored = true;
        TransferJob pausedBack = job(TransferStatus::paused());
        pausedBack.restored = true;
        // Keeps interrupted set and clears only restored. The note must then be empty and Pause
        // must be back in place of Resume, which shows that restored decides and interrupted
        // merely picks the wording.
        TransferJob started = interrupted;
        started.restored = false; // the queue's first pass has come
        QTest::newRow("source missing") << job(TransferStatus::failed(TransferError::sourceMissing()))
                                        << QStringLiteral("\u201creport.pdf\u201d couldn\u2019t be copied because there is no such file.")
                                        << QList<Button>{};
        QTest::newRow("a move whose copy was wrong")
            << job(TransferStatus::failed(TransferError::verificationFailed()), 0, 10, TransferKind::move)
            << QStringLiteral("\u201creport.pdf\u201d wasn\u2019t moved because its copy didn\u2019t match it; the original stays where it was.")
            << QList<Button>{};
        // A move that left what changed after its copy names what stayed, sorted, the first few.
        const auto kept = [](const QStringList &items) {
            // Makes a failed move whose error carries the paths, relative to the moved item, that
            // stayed behind.
            return job(TransferStatus::failed(TransferError::changedAfterCopy(items)), 0, 10, TransferKind::move);
        };
        // A single empty path stands for the moved item itself. The sentence then says it wasn't
        // moved at all, instead of counting one exception inside it.
        QTest::newRow("a moved item that changed after its copy")
            << kept({QString()}) << QStringLiteral("\u201creport.pdf\u201d wasn\u2019t moved because it changed after it was copied; it stays where it was.")
            << QList<Button>{};
        QTest::newRow("one item inside that changed")
            << kept({QStringLiteral("notes/a.txt")})
            << QStringLiteral("\u201creport.pdf\u201d was moved except for 1 item that changed after it was copied and stays where it "
                              "was: \u201cnotes/a.txt\u201d.")
            << QList<Button>{};
        QTest::newRow("two items inside that changed")
            << kept({QStringLiteral("a.txt"), QStringLiteral("b.txt")})
            << QStringLiteral("\u201creport.pdf\u201d was moved except for 2 items that changed after they were copied and stay where "
                              "they were: \u201ca.txt\u201d and \u201cb.txt\u201d.")
            << QList<Button>{};
        // Three of the five names are written out and the rest counted, 5 - 3 = 2 more. The second
        // name ends in a lone surrogate, which is no valid character by itself, so the note shows
        // U+FFFD in its place.
        QTest::newRow("five items inside that changed, one named by its bytes")
            << kept({QStringLiteral("a.txt"), QStringLiteral("b") + QChar(0xDCE9), QStringLiteral("c.txt"), QStringLiteral("d.txt"), QStringLiteral("e.txt")})
            << QStringLiteral("\u201creport.pdf\u201d was moved except for 5 items that changed after they were copied and stay where "
                              "they were: \u201ca.txt\u201d, \u201cb\uFFFD\u201d, \u201cc.txt\u201d and 2 more.")
            << QList<Button>{};
        QTest::newRow("an error's own sentence")
            << job(TransferStatus::failed(TransferError::underlying(QStringLiteral("The disk is full."))))
            << QStringLiteral("The disk is full.") << QList<Button>{};
        QTest::newRow("an error without a sentence, named by its item")
            << job(TransferStatus::failed(TransferError::underlying(QString())))
            << QStringLiteral("\u201creport.pdf\u201d couldn\u2019t be transferred.") << QList<Button>{};
        // Someone who cancelled knows why the job ended, so the note is empty although the status
        // is a failed one.
        QTest::newRow("cancelled: no failure") << job(TransferStatus::failed(TransferError::cancelled())) << QString() << QList<Button>{};
        // The status is still queued, for which the status alone would give Pause and Cancel. The
        // restored flag turns Pause into Resume.
        QTest::newRow("interrupted, back from the file") << interrupted << QStringLiteral("Interrupted \u00B7 Resume starts it again")
                                                         << resumeCancel;
        QTest::newRow("waiting, back from the file") << waiting << QStringLiteral("Waiting for Resume") << resumeCancel;
        QTest::newRow("paused, back from the file") << pausedBack << QStringLiteral("Waiting for Resume") << resumeCancel;
        QTest::newRow("interrupted, once the queue started") << started << QString() << QList<Button>{Button::pause, Button::cancel};
    }
    void notes()
    {
        QFETCH(TransferJob, job);
        QFETCH(QString, note);
        QFETCH(QList<Button>, buttons);
        QCOMPARE(TransferRowView::note(job), note);
        QCOMPARE(TransferRowView::buttons(job), buttons);
    }

    void throughput()
    {
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        // Over two seconds, 3,000,000 bytes make 1.5 MB/s. With no time elapsed, the millisecond
        // used instead gives 3,000,000 / 0.001 = 3,000,000,000 bytes a second, shown as 3 GB/s,
        // and nothing is divided by zero.
        TransferJob running = job(TransferStatus::running(), 3'000'000, 10'000'000);
        running.startedAt = start;
        QCOMPARE(TransferRowView::throughputLabel(running, start.addSecs(2)), QStringLiteral("1.5 MB/s"));
        // A clock that has not moved counts as a millisecond.
        QCOMPARE(TransferRowView::throughputLabel(running, start), QStringLiteral("3 GB/s"));
        // The copy keeps its start time, so the empty label comes from the paused status alone.
        // The last check turns this round: still running, but without a start time to measure
        // from.
        TransferJob paused = running;
        paused.status = TransferStatus::paused();
        QCOMPARE(TransferRowView::throughputLabel(paused, start.addSecs(2)), QString());
        running.startedAt.reset();
        QCOMPARE(TransferRowView::throughputLabel(running, start.addSecs(2)), QString());
    }

    void names()
    {
        // The destination is the full path of the file to be made, not of its folder. The folder
        // shown is the last part of its parent, so /data/archive/report.pdf gives "archive".
        const TransferJob copy = job(TransferStatus::queued(), 0, std::nullopt, TransferKind::copy, QStringLiteral("/data/in/report.pdf"),
                                     QStringLiteral("/data/archive/report.pdf"));
        QCOMPARE(TransferRowView::sourceName(copy), QStringLiteral("report.pdf"));
        QCOMPARE(TransferRowView::destinationFolder(copy), QStringLiteral("archive"));
        const TransferJob toRoot = job(TransferStatus::queued(), 0, std::nullopt, TransferKind::move, QStringLiteral("/data/in/x"),
                                       QStringLiteral("/x"));
        // The parent here is the root, which has no name to show, so the row falls back to the
        // path "/x" instead of an empty text.
        QCOMPARE(TransferRowView::destinationFolder(toRoot), QStringLiteral("/x"));
    }

    void buttonsCallTheirActions()
    {
        int pauses = 0;
        int resumes = 0;
        int cancels = 0;
        // The three actions are passed in the order pause, resume, cancel. They count into the
        // locals by reference, so a swapped pair would show up in the wrong counter.
        const TransferRowView running(job(TransferStatus::running(), 1, 2), false, [&] { ++pauses; }, [&] { ++resumes; }, [&] { ++cancels; });
        const QRect rect(0, 0, 600, running.height());
        // buttonRect and buttonAt must agree: the centre of a button's rectangle has to lead back
        // to that button. Both need the same row rectangle.
        QCOMPARE(running.buttonAt(rect, running.buttonRect(rect, Button::pause).center()), std::optional<Button>(Button::pause));
        QCOMPARE(running.buttonAt(rect, running.buttonRect(rect, Button::cancel).center()), std::optional<Button>(Button::cancel));
        // A button the job doesn't offer has an invalid rectangle, so it can't be hit. A running
        // job offers Pause and Cancel but not Resume.
        QVERIFY(!running.buttonRect(rect, Button::resume).isValid());
        // A point inside the row but on no button gives nullopt, which leaves the click to the row
        // itself.
        QVERIFY(!running.buttonAt(rect, QPoint(5, 5)));
        running.press(Button::pause);
        running.press(Button::cancel);
        QCOMPARE(pauses, 1);
        QCOMPARE(cancels, 1);
        QCOMPARE(resumes, 0);
        // Without actions the buttons still stand and do nothing.
        const TransferRowView bare(job(TransferStatus::paused()), false);
        QVERIFY(bare.buttonRect(rect, Button::resume).isValid());
        bare.press(Button::resume);
        // The compact form has no buttons.
        const TransferRowView compact(job(TransferStatus::running()), true);
        // Uses the point where the full row of a running job has its Pause button. The compact row
        // has the same status, so the form alone takes the button away.
        QVERIFY(!compact.buttonAt(QRect(0, 0, 600, compact.height()), running.buttonRect(rect, Button::pause).center()));
    }

    // What a row shows, found in its picture: the source's name in the body text colour, the
    // destination folder after it and the state's badge on its own fill on the same line, the
    // progress text under the bar, and the bar filled as far as the job has come.
    void paints_data()
    {
        QTest::addColumn<TransferJob>("job");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("tall");
        // Each of the four jobs is painted in both fonts, which makes eight rows. The font's name
        // is part of the row's name, because Qt Test reports a failure by it.
        for (const bool tall : {false, true}) {
            const char *const font = tall ? "a tall font" : "the default font";
            QTest::addRow("running, a quarter, %s", font) << job(TransferStatus::running(), 250, 1000) << false << "report.pdf" << "out" << "Running"
                                                << "250 bytes / 1 KB \u00B7 25%" << 0.25 << QString() << tall;
            QTest::addRow("paused, three quarters, %s", font)
                << job(TransferStatus::paused(), 750, 1000, TransferKind::move, QStringLiteral("/home/me/Quarterly figures.ods"),
                       QStringLiteral("/mnt/backup/Accounts/Quarterly figures.ods"))
                << false << "Quarterly figures.ods" << "Accounts" << "Paused" << "750 bytes / 1 KB \u00B7 75%" << 0.75 << QString() << tall;
            // The empty progress text makes paints() stop after the bar. With a total of zero, the
            // full bar comes from the completed status.
            QTest::addRow("done, compact, %s", font) << job(TransferStatus::completed(), 0, 0) << true << "report.pdf" << "out" << "Done" << QString()
                                           << 1.0 << QString() << tall;
            QTest::addRow("failed, a fifth, with its reason, %s", font)
                << job(TransferStatus::failed(TransferError::underlying(QStringLiteral("The disk is full."))), 200, 1000) << false
                << "report.pdf" << "out" << "Failed" << "200 bytes / 1 KB \u00B7 20%" << 0.2 << "The disk is full." << tall;
        }
    }

    void paints()
    {
        QFETCH(TransferJob, job);
        QFETCH(bool, compact);
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(QString, badge);
        QFETCH(QString, progress);
        QFETCH(double, fraction);
        QFETCH(QString, note);
        QFETCH(bool, tall);
        // Fixed colours keep the picture independent of the desktop's theme. The white ground
        // matters below: the badge's fill and the end of the bar's track are both told by being
        // not white.
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        palette.setColor(QPalette::WindowText, Qt::black);
        palette.setColor(QPalette::Highlight, QColor(0, 90, 200));
        QFont font;
        // The skip ends only the current row, so the rows in the default font still run where the
        // tall font is not installed.
        if (tall) {
            if (!tallFamily())
                QSKIP("Noto Sans CJK (fonts-noto-cjk) is not installed");
            font.setFamily(*tallFamily());
        }
        font.setStyleStrategy(QFont::NoAntialias); // each glyph pixel in the text's own colour
        const TransferRowView row(job, compact);
        const QRect rect(0, 0, 640, row.height());
        QImage image = canvas(rect.size(), Qt::white);
        QPainter painter(&image);
        row.paint(&painter, rect, palette, font);
        // Painting ends here and not at the end of the scope, because the image is read from now
        // on.
        painter.end();

        // The tolerance of 0.005 lets a contrast pass that equals the limit once rounded to two
        // decimals.
        const auto legible = [](const DrawnText &text) { return PelkContrast::ratio(text.ink, text.ground) + 0.005 >= PelkContrast::bodyText; };
        // The name is looked for in the font its form calls for: caption in a compact row, body in
        // a full one.
        const std::optional<DrawnText> shownName = findDrawnText(image, name, compact ? PelkFont::caption(font) : PelkFont::body(font));
        QVERIFY2(shownName, "the source's name is not drawn");
        // An exact comparison of colours works only because antialiasing is off; blended glyph
        // edges would not have the palette's colour.
        QCOMPARE(shownName->ink, PelkColor::primary(palette));
        const std::optional<DrawnText> shownFolder =
            findDrawnText(image, folder, compact ? PelkFont::caption(font) : PelkFont::secondary(font));
        QVERIFY2(shownFolder, "the destination folder is not drawn");
        QVERIFY(legible(*shownFolder));
        QVERIFY(shownFolder->rect.left() > shownName->rect.right());
        QFont badgeFont = PelkFont::caption2(font);
        badgeFont.setWeight(QFont::Medium);
        const std::optional<DrawnText> shownBadge = findDrawnText(image, badge, badgeFont);
        QVERIFY2(shownBadge, "the state's badge is not drawn");
        QVERIFY(legible(*shownBadge));
        QVERIFY2(shownBadge->ground != QColor(Qt::white), "the badge has no fill of its own");
        QVERIFY(shownBadge->rect.left() > shownFolder->rect.right());
        // The texts on this line differ in font size, so the centres of their lines are compared
        // and not their tops. Two pixels are left for rounding. A font with a tall line would push
        // them apart if the row placed each text by its own line height.
        for (const DrawnText &onTitleLine : {*shownFolder, *shownBadge})
            QVERIFY(qAbs(onTitleLine.line.center().y() - shownName->line.center().y()) <= 2);

        // The fill in the state's colour, on the line of the track it runs in.
        const ColourRun fill = longestRun(image, TransferRowView::statusColour(job.status, palette));
        QVERIFY2(fill.length > 20, "the progress bar has no fill");
        // The fill must lie below the name, so a stretch of the state's colour on the title line
        // can't pass for the bar.
        QVERIFY(fill.start.y() > shownName->rect.bottom());
        // Follows the fill's pixel row to the right until the first white pixel or the image's
        // edge. The distance covers the filled and the unfilled part of the track together, so the
        // test needs no knowledge of the bar's width or margins.
        int trackEnd = fill.start.x();
        while (trackEnd < image.width() && image.pixel(trackEnd, fill.start.y()) != qRgb(255, 255, 255))
            ++trackEnd;
        // A fill of 150 pixels on a track of 600 would give 0.25. The tolerance of 0.03 would then
        // be 18 pixels, enough for the bar's ends but far less than the gap between the fractions
        // in the table.
        const double shown = double(fill.length) / double(trackEnd - fill.start.x());
        QVERIFY2(qAbs(shown - fraction) < 0.03, qPrintable(QStringLiteral("the bar is %1 filled").arg(shown)));

        // A compact row has no progress text and ends its test here; a row without a note ends a
        // few lines below. What follows may therefore rely on both being expected.
        if (progress.isEmpty())
            return;
        const std::optional<DrawnText> shownProgress = findDrawnText(image, progress, PelkFont::caption(font));
        QVERIFY2(shownProgress, "the progress text is not drawn");
        QVERIFY(legible(*shownProgress));
        QVERIFY(shownProgress->rect.top() > fill.start.y());
        if (note.isEmpty())
            return;
        // The note stands on the progress line, after the progress, legible.
        const std::optional<DrawnText> shownNote = findDrawnText(image, note, PelkFont::caption(font));
        QVERIFY2(shownNote, "the row's note is not drawn");
        QVERIFY(legible(*shownNote));
        QVERIFY(shownNote->rect.left() > shownProgress->rect.right());
        QVERIFY(qAbs(shownNote->line.center().y() - shownProgress->line.center().y()) <= 2);
    }
};

// The class with Q_OBJECT is declared in a source file, not in a header, so its generated moc code
// has to be included here, after the declaration.
PELK_TEST_CLASS(TransferRowViewTest)
#include "TransferRowViewTest.moc"
