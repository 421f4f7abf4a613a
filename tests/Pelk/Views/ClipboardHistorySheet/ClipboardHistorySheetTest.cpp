/*
 * Checks the clipboard history from its list model up to the main window: the preview texts and
 * the filter on ClipboardHistoryModel alone, the painting of the line-break mark, then the sheet
 * with its search field, list, Copy and Clear buttons, and last how SheetHost and the window's key
 * open it. Tests with several entries record them oldest first, so the last one recorded is row 0
 * of the list. Copying writes to the application's one clipboard, so it is emptied before every
 * test. Clocks and poll() are driven by hand, so no test waits for time to pass.
 */
#include "TestRegistry.h"
#include "WindowModelStores.h"
#include "OwnClickRows.h"

#include "Models/AppState/AppState.h"
#include "Models/ClipboardHistory/ClipboardHistory.h"
#include "Views/ClipboardHistorySheet/ClipboardHistoryDelegate.h"
#include "Views/ClipboardHistorySheet/ClipboardHistoryModel.h"
#include "Views/ClipboardHistorySheet/ClipboardHistorySheet.h"
#include "Views/Sheets/ListSheetParts.h"
#include "Views/Sheets/SheetHost.h"
#include "Views/MainWindow.h"
#include "Models/AppState/SheetState.h"

#include <QHash>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Pelk;

namespace {

using Preview = ClipboardHistoryModel::Preview;

// Reads the full text of each row and not its shortened preview, in the order shown.
QStringList shownTexts(const ClipboardHistoryModel &model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result << model.index(row).data(ClipboardHistoryModel::TextRole).toString();
    return result;
}

QString repeated(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

class ClipboardHistorySheetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QGuiApplication::clipboard()->clear(); }

    // Line breaks show as " ⏎ "; past 220 characters the preview is cut with "…" and the second
    // line gives the length of the text as copied. Characters are what the user sees as one.
    void previewAndDetail_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("detail");
        const QString line220(220, QLatin1Char('a'));
        QTest::newRow("220 whole") << line220 << line220 << "5 min. ago";
        // 220 characters stay and the ellipsis takes the place of the rest; the count names the
        // whole text.
        QTest::newRow("221 cut") << QString(line220 + "b") << QString(line220 + QChar(0x2026)) << "5 min. ago \u00B7 221 chars total";
        QTest::newRow("three lines") << "one\ntwo\nthree" << "one \u23CE two \u23CE three" << "5 min. ago";
        QTest::newRow("CRLF is one break") << "one\r\ntwo" << "one \u23CE two" << "5 min. ago";
        // 185 letters and 15 line feeds become 230 characters.
        const QString lines = repeated(QString(12, QLatin1Char('x')) + "\n", 15) + QString(5, QLatin1Char('y'));
        // Each run of twelve letters and its mark takes 15 characters, so 14 runs give 210 and the
        // cut falls after ten letters of the last one; the five y are not reached. The detail
        // still says 200, the length before line feeds became marks.
        QString cut = repeated(QString(12, QLatin1Char('x')) + " \u23CE ", 15).left(220);
        QTest::newRow("200 with 15 line feeds") << lines << QString(cut + QChar(0x2026)) << "5 min. ago \u00B7 200 chars total";
        // A letter with a combining accent is one character of two code points: never split.
        const QString accented = QStringLiteral("e\u0301");
        // 221 accented letters are 442 code units; the preview keeps 220 letters, or 440 units, so
        // a cut by units would end far too early.
        QTest::newRow("accent counted whole") << repeated(accented, 221) << QString(repeated(accented, 220) + QChar(0x2026))
                                              << "5 min. ago \u00B7 221 chars total";
    }
    // Both clocks are fixed: the history stamps the entry at 8:00 and the model reads 300 seconds
    // later, which gives 5 min. ago in each row.
    void previewAndDetail()
    {
        QFETCH(QString, text);
        QFETCH(QString, preview);
        QFETCH(QString, detail);
        const QDateTime copied(QDate(2026, 3, 7), QTime(8, 0));
        ClipboardHistory history(nullptr, [copied] { return copied; });
        history.record(text);
        ClipboardHistoryModel model(history);
        model.setClock([copied] { return copied.addSecs(300); });
        QCOMPARE(model.index(0).data(ClipboardHistoryModel::PreviewRole).toString(), preview);
        QCOMPARE(model.index(0).data(ClipboardHistoryModel::DetailRole).toString(), detail);
    }

    // The line break's mark is painted, in a capital's room: a font without "⏎" (most sans
    // fonts, every URW font) would draw nothing there and give it no room, running the words
    // together.
    void lineBreaksAreDrawnWhateverTheFont()
    {
        QFont font(QStringLiteral("Nimbus Sans"));
        // Fontconfig may name the family with its foundry ("Nimbus Sans [urw]").
        if (!QFontInfo(font).family().startsWith(font.family()))
            QSKIP("needs the URW fonts (fonts-urw-base35, scripts/packages/test/tests.txt)");
        font.setPixelSize(16);
        // Without merging, Qt cannot borrow the mark from another font, which would hide the case
        // under test; without antialiasing each pixel is plainly ink or paper.
        font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::NoAntialias));
        const auto drawn = [&font](const QString &text) {
            QImage picture(220, 40, QImage::Format_ARGB32);
            picture.fill(Qt::white);
            QPainter painter(&picture);
            painter.setPen(Qt::black);
            ListSheetParts::drawClampedText(&painter, QRect(10, 10, 200, 30), text, font, 2);
            return picture;
        };
        const QImage marked = drawn(QStringLiteral("one \u23CE two"));
        // The same words with a capital M in the mark's place; if the mark takes the room of that
        // letter, all that follows stands at the same spot.
        const QImage capital = drawn(QStringLiteral("one M two"));
        const QFontMetricsF metrics(font);
        // Rounded up at the left and down at the right, so the columns counted lie within the
        // mark's room and take no ink from the words beside it.
        const int from = 10 + qCeil(metrics.horizontalAdvance(QStringLiteral("one ")));
        const int to = 10 + int(metrics.horizontalAdvance(QStringLiteral("one M")));
        int ink = 0;
        for (int y = 0; y < marked.height(); ++y) {
            for (int x = from; x < to; ++x)
                ink += qGray(marked.pixel(x, y)) < 128 ? 1 : 0;
            // Begins one column past the mark's room, as the column at the border may hold part of
            // either the mark or the M.
            for (int x = to + 1; x < marked.width(); ++x)
                QVERIFY2(marked.pixel(x, y) == capital.pixel(x, y), "the words after the mark moved");
        }
        // A few dark pixels are enough: the test asks that something is drawn, not what it looks
        // like.
        QVERIFY2(ink >= 6, qPrintable(QStringLiteral("%1 pixels drawn where the mark stands").arg(ink)));
    }

    void filterIgnoresCaseButNotBlanks_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("empty shows all, newest first") << "" << QStringList{"x a", "xyzabcdef", "ABC"};
        QTest::newRow("capitals find small letters") << "ABC" << QStringList{"xyzabcdef", "ABC"};
        // Trimmed to a, the query would match all three texts; with its blank kept it matches x a
        // alone.
        QTest::newRow("leading blank") << " a" << QStringList{"x a"};
        QTest::newRow("none") << "zzz" << QStringList{};
    }
    void filterIgnoresCaseButNotBlanks()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        ClipboardHistory history;
        for (const QString &text : {QStringLiteral("ABC"), QStringLiteral("xyzabcdef"), QStringLiteral("x a")})
            history.record(text);
        ClipboardHistoryModel model(history);
        model.setQuery(query);
        QCOMPARE(shownTexts(model), shown);
    }

    // The empty states, Clear, and the list following the history while the sheet is open.
    void emptyStatesAndClear()
    {
        ClipboardHistory history;
        ClipboardHistorySheet sheet(history);
        sheet.show();
        QVERIFY(sheet.isShowingEmptyState());
        QCOMPARE(sheet.emptyState()->title(), QStringLiteral("Clipboard history is empty"));
        QCOMPARE(sheet.emptyState()->description(), QStringLiteral("Anything you copy from now on will appear here."));
        QVERIFY(!sheet.clearButton()->isEnabled());

        // Set on the clipboard behind the history's back, as another program would; poll() then
        // picks it up without waiting for a timer.
        QGuiApplication::clipboard()->setText(QStringLiteral("copied elsewhere"));
        history.poll();
        QVERIFY(!sheet.isShowingEmptyState());
        QVERIFY(sheet.clearButton()->isEnabled());

        QTest::keyClicks(sheet.searchField(), QStringLiteral("nothing like it"));
        QVERIFY(sheet.isShowingEmptyState());
        QCOMPARE(sheet.emptyState()->title(), QStringLiteral("No matches"));
        QCOMPARE(sheet.emptyState()->description(), QStringLiteral("Try a different search term."));
        // Clear goes by the history and not by the filtered list, so it stays enabled although no
        // row is shown.
        QVERIFY(sheet.clearButton()->isEnabled());

        sheet.searchField()->clear();
        QTest::mouseClick(sheet.clearButton(), Qt::LeftButton);
        // Clear empties the history itself, and the sheet follows to the first empty state but
        // stays open.
        QVERIFY(history.entries().isEmpty());
        QVERIFY(sheet.isShowingEmptyState());
        QCOMPARE(sheet.emptyState()->title(), QStringLiteral("Clipboard history is empty"));
        QVERIFY(!sheet.clearButton()->isEnabled());
        QVERIFY(sheet.isVisible());
    }

    // Copy is one action, however it is asked for: the entry goes on the clipboard and to the
    // top, the sheet closes, and the next tick does not record it again.
    void copyTheThirdEntry_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Return on the list") << "return";
        QTest::newRow("Down three times and Return in the search field") << "search";
        QTest::newRow("double click") << "double";
        QTest::newRow("Copy button") << "button";
    }
    void copyTheThirdEntry()
    {
        QFETCH(QString, way);
        ClipboardHistory history;
        // Recorded in reverse, so third ends up in row 2.
        for (const QString &text : {QStringLiteral("third"), QStringLiteral("second"), QStringLiteral("first")})
            history.record(text);
        ClipboardHistorySheet sheet(history);
        sheet.show();
        // The row rectangles used for the clicks below are read once the window is laid out and on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QListView *list = sheet.list();
        const QRect third = list->visualRect(sheet.model()->index(2));
        if (way == QLatin1String("return")) {
            list->setFocus();
            list->setCurrentIndex(sheet.model()->index(2));
            QTest::keyClick(list, Qt::Key_Return);
        } else if (way == QLatin1String("search")) {
            QTest::keyClick(sheet.searchField(), Qt::Key_Return); // nothing selected: nothing copied
            QVERIFY(sheet.isVisible());
            // With no row selected, the first Down goes to row 0, so three of them reach row 2.
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(sheet.searchField(), Qt::Key_Down);
            QTest::keyClick(sheet.searchField(), Qt::Key_Return);
        } else if (way == QLatin1String("double")) {
            // 100 pixels left of the middle keeps the click on the text and off the row's Copy
            // button.
            const QPoint onText = third.center() - QPoint(100, 0);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onText); // a double click's first press
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, onText);
        } else {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, ClipboardHistoryDelegate::buttonRect(third).center());
        }
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("third"));
        QCOMPARE(history.entries().first().text, QStringLiteral("third"));
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QVERIFY(!sheet.isVisible());
        // The clipboard has changed, but by the sheet's own copy, so the poll has to leave the
        // history at three entries.
        history.poll();
        QCOMPARE(history.entries().size(), 3);
        QCOMPARE(history.entries().first().text, QStringLiteral("third"));
    }

    // A row's Copy button copies only on a click that is wholly its own, as a push button takes
    // one: the left button pressed over it and released over it.
    void copyTakesOnlyItsOwnClick_data()
    {
        PelkTest::addOwnClickRows();
    }
    // Press and release are sent apart, so each can fall on another place; the rows name the two
    // places and whether they make a click.
    void copyTakesOnlyItsOwnClick()
    {
        QFETCH(QString, pressOn);
        QFETCH(QString, releaseOn);
        QFETCH(bool, clicks);
        ClipboardHistory history;
        for (const QString &text : {QStringLiteral("second"), QStringLiteral("first")})
            history.record(text);
        ClipboardHistorySheet sheet(history);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QListView *list = sheet.list();
        auto *delegate = qobject_cast<ClipboardHistoryDelegate *>(list->itemDelegate());
        QVERIFY(delegate);
        QSignalSpy copies(delegate, &ClipboardHistoryDelegate::copyClicked);
        const QRect first = list->visualRect(sheet.model()->index(0));
        const QRect second = list->visualRect(sheet.model()->index(1));
        // next is the Copy button of the second row, so pressing one button and releasing over
        // another can be tried. A name not listed here would give the point 0, 0.
        const QHash<QString, QPoint> places{{QStringLiteral("button"), ClipboardHistoryDelegate::buttonRect(first).center()},
                                            {QStringLiteral("text"), QPoint(first.left() + 20, first.center().y())},
                                            {QStringLiteral("next"), ClipboardHistoryDelegate::buttonRect(second).center()}};
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, places.value(pressOn));
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, places.value(releaseOn));
        QCOMPARE(copies.count(), clicks ? 1 : 0);
        QCOMPARE(sheet.isVisible(), !clicks);
        if (clicks)
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("first"));
    }

    // Typing narrows the list and Return copies the first match at once; a row the arrows
    // chose stays chosen while it still matches.
    void returnAfterTypingCopiesTheFirstMatch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("downs");
        QTest::addColumn<QString>("copied");
        QTest::newRow("first match") << "re" << 0 << "red";
        QTest::newRow("the arrows' choice") << "re" << 1 << "green";
        QTest::newRow("the choice kept while it matches") << "r" << 2 << "orange";
    }
    // The list starts as red, green, orange, blue. The first typed letter, r, leaves red, green
    // and orange with red chosen; the Downs come next and only then the rest of the word. So re
    // with one Down picks green, which still matches re and stays, while r with two Downs picks
    // orange.
    void returnAfterTypingCopiesTheFirstMatch()
    {
        QFETCH(QString, typed);
        QFETCH(int, downs);
        QFETCH(QString, copied);
        ClipboardHistory history;
        for (const QString &text : {QStringLiteral("blue"), QStringLiteral("orange"), QStringLiteral("green"), QStringLiteral("red")})
            history.record(text);
        ClipboardHistorySheet sheet(history);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QLineEdit *field = sheet.searchField();
        QTest::keyClick(field, typed.front().toLatin1());
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(field, Qt::Key_Down);
        // Empty for the row that types r alone.
        QTest::keyClicks(field, typed.mid(1));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
    }

    // The window's sheet host shows this sheet for its field, not a placeholder.
    void hostPresentsTheSheet()
    {
        SheetState sheets;
        QWidget window;
        SheetHost host(sheets, &window, &window);
        // Has to come before the sheet is asked for, or the host would have nothing of this type
        // to show.
        ClipboardHistorySheet::install(host);
        window.show();
        sheets.setClipboardHistoryPresented(true);
        QTRY_VERIFY(qobject_cast<ClipboardHistorySheet *>(host.currentSheet()));
        QTest::keyClick(host.currentSheet(), Qt::Key_Escape);
        // Escape closes the sheet, and that has to come back into the state, or the flag would
        // still say it is open.
        QTRY_VERIFY(!sheets.isClipboardHistoryPresented());
    }

    // The window's key opens it, also in the form X11 reports: Shift+] arrives as "}" with
    // Shift still held.
    void theWindowsKeyOpensTheSheet_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Ctrl+Shift+]") << int(Qt::Key_BracketRight);
        QTest::newRow("Ctrl+Shift+} as X11 reports it") << int(Qt::Key_BraceRight);
    }
    void theWindowsKeyOpensTheSheet()
    {
        QFETCH(int, key);
        AppState app(PelkTest::windowStores());
        MainWindow window(&app);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Shift is sent in both rows, also with the brace, which already is the shifted key.
        QTest::keyClick(&window, Qt::Key(key), Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(qobject_cast<ClipboardHistorySheet *>(window.sheetHost()->currentSheet()));
        QCOMPARE(window.sheetHost()->currentSheetTitle(), QStringLiteral("Clipboard History"));
        window.sheetHost()->currentSheet()->reject();
        QTRY_VERIFY(!window.sheetState()->isClipboardHistoryPresented());
    }
};

PELK_TEST_CLASS(ClipboardHistorySheetTest)
#include "ClipboardHistorySheetTest.moc"
