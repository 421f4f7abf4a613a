/*
 * Checks that TerminalGrid leaves the same result whether it writes text in runs or character by
 * character, and that combining marks stay in their own cells. The first test feeds each text to
 * two fresh grids that differ in setTextRuns alone and compares all they hold;
 * character-by-character writing is the expectation, so its rows spell out no result. The second
 * test spells the line out and holds both modes to it, which also catches a mistake the two share.
 */
#include "TestRegistry.h"

#include "Terminal/TerminalGrid.h"

#include <QTest>

using namespace Pelk;

namespace {

// Every line the grid holds with its number and version, and the cursor: what a view reads.
QStringList everything(const TerminalGrid &grid)
{
    QStringList seen;
    // The line's text is filled in by the last arg() because a later call would replace a %1 or %2
    // that the text itself contains. The cursor ends the list, so equal lines with different
    // cursors differ at the last entry.
    for (qint64 number = grid.firstLineNumber(); number < grid.screenLineNumber() + grid.rows(); ++number)
        seen << QStringLiteral("%1 v%2 %3").arg(number).arg(grid.lineVersion(number)).arg(grid.lineText(number));
    seen << QStringLiteral("cursor %1 %2").arg(grid.cursorRow()).arg(grid.cursorColumn());
    return seen;
}

// Cuts by UTF-16 units, not characters: seven units in pieces of 3 arrive as 3, 3 and 1. The piece
// must be above zero or the loop would not advance; an empty text feeds nothing.
QStringList fedInPieces(const QString &text, int rows, int cols, qsizetype piece, bool runs)
{
    TerminalGrid grid(rows, cols);
    grid.setTextRuns(runs);
    for (qsizetype at = 0; at < text.size(); at += piece)
        grid.feed(QStringView(text).sliced(at, std::min(piece, text.size() - at)));
    return everything(grid);
}

QString many(const QString &piece, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

} // namespace

class TerminalGridWritingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Text runs are written together; what they leave must be what writing each character by
    // itself leaves: every line's text and version and the cursor, fed whole and in pieces that
    // cut surrogate pairs, on screens narrower and wider than the text.
    void runsWriteWhatCharactersWrite_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("wide characters up to the edge") << QString::fromUcs4(U"漢字仮名交じり文日本語中文한국어 a漢字仮名交じり文");
        // Counting columns from 0 on a wide screen, the 漢 after b lands on 1 and 2 and takes the
        // left half of 字; the last one lands on 3 and 4, over the right half of 字 and the left
        // half of the next character.
        QTest::newRow("a wide character over both halves of others")
            << QString::fromUcs4(U"漢字漢字\r a\rb漢\r\x1b[3C漢");
        QTest::newRow("a narrow character on the right half of a wide one")
            << QString::fromUcs4(U"漢字漢\x1b[2G\u00E9\x1b[5G\u0416\u0301");
        QTest::newRow("a wide character on the right half of a wide one") << QString::fromUcs4(U"漢字漢\x1b[2G字\x1b[5G\U0001F600");
        QTest::newRow("a wide character on the left half of a wide one") << QString::fromUcs4(U"漢字漢\x1b[3G\U0001F600\u00E9");
        QTest::newRow("marks on narrow, wide and no character")
            << QString::fromUcs4(U"\u0301e\u0301 漢\u0308 \u0301\u0302\r\u0303x\u20E3");
        // The 26 letters end exactly at the right edge at widths 1 and 2, so the marks arrive
        // while the wrap is still pending; at 5, 11 and 80 they don't.
        QTest::newRow("marks at the pending wrap") << QString::fromUcs4(U"abcdefghijklmnopqrstuvwxyz\u0301\u0302 ok");
        QTest::newRow("emoji joined, toned and selected")
            << QString::fromUcs4(U"\U0001F469\u200D\U0001F4BB \U0001F468\u200D\U0001F469\u200D\U0001F467 "
                                 U"\U0001F3F3\uFE0F\u200D\U0001F308 \u2764\uFE0F \U0001F44D\U0001F3FD 1\uFE0F\u20E3");
        QTest::newRow("astral marks and tags") << QString::fromUcs4(U"a\U0001D167\U0001D168 \U0001F3F4\U000E0067\U000E0062\U000E007F");
        // The literal is broken up because b and c are hex digits and would be read as part of the
        // escape before them.
        QTest::newRow("lone halves of pairs")
            << QString::fromUtf16(u"a\xD83D" u"b\xDE00" u"c\xDE00\xD83D\xD83D");
        QTest::newRow("C1 controls and DEL shown") << QString::fromUtf16(u"a\x85\x9B\x7Fz");
        QTest::newRow("a character overwritten keeps no marks")
            << QString::fromUcs4(U"e\u0301\u0302\rx\u0303\ry\rz\u0304\u0305 o\u0323\u0302");
        QTest::newRow("marks added to an earlier character")
            << QString::fromUcs4(U"a\u0301b\u0302c\u0303\x1b[2D\u0304\x1b[C\u0305\u0306\x1b[5C\u0307");
        // One cell is given 24 marks of one UTF-16 unit and 10 of two, 44 units in all, before b
        // moves on to the next.
        QTest::newRow("more marks than a cell keeps")
            << QString(QStringLiteral("a") + many(QStringLiteral("\u0301\u0302"), 12)
                       + many(QString::fromUcs4(U"\U0001D167"), 10) + QStringLiteral("b"));
        QTest::newRow("insertions and deletions among marks")
            << QString::fromUcs4(U"a\u0301b\u0302c\u0303d\u0304\r\x1b[C\x1b[2@\x1b[3C\x1b[P\u0305e\u0306\x1b[3P");
        QTest::newRow("tabs, backspaces and line drawing between")
            << QString::fromUcs4(U"\t漢\u0301\b\bx\t\u00E9\x1b(0qx\x1b(Bq\u0416\u0301");
        QTest::newRow("insert mode and no wrap between runs")
            << QString::fromUcs4(U"漢字\x1b[4h\r\u00E9\u0301\x1b[4l\x1b[?7l漢字漢字漢字漢字\u0301\x1b[?7h漢字");
        QTest::newRow("lines with marks scrolled away and reused")
            << many(QString::fromUcs4(U"\u1EA1\u0300 e\u0301\u0302 \u6F22\u0308\r\n"), 40);
        QTest::newRow("a long run wrapping many times")
            << many(QString::fromUcs4(U"w3\u00F1\u2764\uFE0F  w4\u1EEB\U0001F44D\U0001F3FD  \u6F22\u5B57 "), 30);
        QTest::newRow("repeat after a run") << QString::fromUcs4(U"\u00E9\u6F22\x1b[3b\u0301x\x1b[2b");
    }
    void runsWriteWhatCharactersWrite()
    {
        QFETCH(QString, text);
        // One column can't hold a wide character and two hold exactly one; the odd widths 5 and 11
        // leave a column over when wide characters fill a line.
        const QList<QPair<int, int>> sizes{{3, 1}, {3, 2}, {4, 5}, {5, 11}, {24, 80}};
        for (const auto &[rows, cols] : sizes) {
            for (const qsizetype piece : {text.size(), qsizetype(1), qsizetype(3)}) {
                const QStringList one = fedInPieces(text, rows, cols, piece, false);
                const QStringList runs = fedInPieces(text, rows, cols, piece, true);
                qsizetype first = 0;
                while (first < std::min(one.size(), runs.size()) && one[first] == runs[first])
                    ++first;
                // value() gives an empty string when one list ended earlier, and both texts go in
                // through one arg() call so that a % in the first isn't taken for a place to fill.
                QVERIFY2(runs == one, qPrintable(QStringLiteral("%1x%2 in pieces of %3: \"%4\" where one at a time gives \"%5\"")
                                                     .arg(rows).arg(cols).arg(piece).arg(runs.value(first), one.value(first))));
            }
        }
    }

    // A line keeps its marks in one buffer: a cell's marks stay its own when other cells' come
    // between, when the cell is written over, when cells are inserted or deleted before it, and
    // when marks were added out of the order of their cells.
    void marksStayWithTheirCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::newRow("marks added out of the order of their cells")
            << QStringLiteral("abcdef\x1b[6Gx\u0301\x1b[3Gy\u0302\x1b[4Gz\u0303\x1b[6Gw\u0305")
            << QStringLiteral("aby\u0302z\u0303ew\u0305");
        QTest::newRow("a cell's marks growing after another's")
            << QStringLiteral("a\u0301b\u0302") + many(QStringLiteral("\x1b[2G\u0303\x1b[3G\u0304"), 20)
            << QStringLiteral("a\u0301") + many(QStringLiteral("\u0303"), 20) + QStringLiteral("b\u0302")
                   + many(QStringLiteral("\u0304"), 20);
        QTest::newRow("one cell written over and marked many times")
            << QStringLiteral("a\u0301b\u0302") + many(QStringLiteral("\x1b[1Gc\u0303\u0304"), 300)
            << QStringLiteral("c\u0303\u0304b\u0302");
        // Two blanks go in before b, then the first cell, a, is deleted, which leaves two blanks,
        // b and c. Column 4 is then c, and a mark joins the cell before the cursor, so U+0304 goes
        // to b.
        QTest::newRow("cells inserted and deleted before marked ones")
            << QStringLiteral("a\u0301b\u0302c\u0303\x1b[2G\x1b[2@\x1b[1G\x1b[P\x1b[4G\u0304")
            << QStringLiteral("  b\u0302\u0304c\u0303");
    }
    void marksStayWithTheirCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QString, line);
        for (const bool runs : {true, false}) {
            TerminalGrid grid(3, 10);
            grid.setTextRuns(runs);
            grid.feed(text);
            QCOMPARE(grid.lineText(grid.screenLineNumber()), line);
        }
    }
};

PELK_TEST_CLASS(TerminalGridWritingTest)
#include "TerminalGridWritingTest.moc"
