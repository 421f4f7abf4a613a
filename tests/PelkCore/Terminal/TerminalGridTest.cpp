#include "TestRegistry.h"

#include "Terminal/TerminalGrid.h"

#include <QTest>

using namespace Pelk;

namespace {

QString repeated(QChar c, int count)
{
    return QString(count, c);
}

// Text as an 80-column grid lays it out: full lines of 80, then the rest.
QString wrapped(const QString &text, int cols = 80)
{
    QStringList lines;
    for (qsizetype i = 0; i < text.size(); i += cols)
        lines << text.mid(i, cols);
    return lines.join(u'\n');
}

QString fed(const QStringList &chunks, int rows = 24, int cols = 80)
{
    TerminalGrid grid(rows, cols);
    for (const QString &chunk : chunks)
        grid.feed(chunk);
    return grid.renderWithScrollback();
}

} // namespace

class TerminalGridTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void renders_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("chunks");
        QTest::addColumn<QString>("expected");
        const QString xs = repeated(u'x', 80);
        QTest::newRow("plain text") << 24 << QStringList{"abc"} << "abc";
        QTest::newRow("80 characters fill one line") << 24 << QStringList{xs} << xs;
        QTest::newRow("the 81st starts the next line") << 24 << QStringList{xs + "y"} << xs + "\ny";
        QTest::newRow("CR at the pending wrap stays on the line") << 24 << QStringList{xs + "\rz"} << "z" + xs.mid(1);
        QTest::newRow("LF returns to column 0") << 24 << QStringList{"ab\ncd"} << "ab\ncd";
        QTest::newRow("lone CR redraws in place") << 24 << QStringList{"50%\r60%"} << "60%";
        QTest::newRow("tab stops every 8") << 24 << QStringList{"a\tb"} << "a       b";
        QTest::newRow("tab at 75 stops at the last column")
            << 24 << QStringList{repeated(u'a', 75) + "\tZ"} << repeated(u'a', 75) + "    Z";
        QTest::newRow("BS at column 0 stays") << 24 << QStringList{"\bx"} << "x";
        QTest::newRow("home without parameters") << 24 << QStringList{"abc\nde\033[HX"} << "Xbc\nde";
        QTest::newRow("missing row parameter") << 24 << QStringList{"\033[;5HX"} << "    X";
        QTest::newRow("zero count moves one") << 24 << QStringList{"a\nb\033[0AX"} << "aX\nb";
        QTest::newRow("negative count moves one") << 24 << QStringList{"abc\033[-2DX"} << "abX";
        QTest::newRow("huge counts stop at the edge")
            << 24 << QStringList{"\033[999999999999B\033[9223372036854775807CX"} << QString(23, u'\n') + repeated(u' ', 79) + "X";
        QTest::newRow("a count too large to read counts as one")
            << 24 << QStringList{"a\nb\033[99999999999999999999999Ax"} << "ax\nb";
        QTest::newRow("modes, colours and titles leave no trace")
            << 24 << QStringList{"a\033[?25l\033[1;31mb\033]0;title\007c\033[?1049h"} << "abc";
        QTest::newRow("a link ended by ESC backslash") << 24 << QStringList{"a\033]8;;http://x\033\\b"} << "ab";
        QTest::newRow("a clipboard write is dropped") << 24 << QStringList{"a\033]52;c;aGk=\007b"} << "ab";
        QTest::newRow("queries are not answered") << 24 << QStringList{"a\033[c\033[6n\033P$qm\033\\b"} << "ab";
        QTest::newRow("character set designation") << 24 << QStringList{"a\033(Bb"} << "ab";
        // Control strings are read whole and never show, whoever sends them.
        QTest::newRow("device control string") << 24 << QStringList{"a\033P1$r0;1m\033\\b"} << "ab";
        QTest::newRow("device control string ended by BEL") << 24 << QStringList{"a\033Pq#0;2;0;0;0\007b"} << "ab";
        QTest::newRow("application program command") << 24 << QStringList{"a\033_Gf=100;AAAA\033\\b"} << "ab";
        QTest::newRow("privacy message and start of string") << 24 << QStringList{"a\033^pm\033\\\033Xsos\033\\b"} << "ab";
        QTest::newRow("device control string split between feeds") << 24 << QStringList{"a\033P1$", "r0m\033", "\\b"} << "ab";
        QTest::newRow("single shift takes one character") << 24 << QStringList{"a\033OAb\033Nxc"} << "abc";
        QTest::newRow("escape with intermediates") << 24 << QStringList{"a\033#8b\033 Fc\033(0d"} << "abcd";
        QTest::newRow("clear drops the scrollback") << 2 << QStringList{"a\nb\nc\033[H\033[2J\033[3J"} << "";
        QTest::newRow("ESC [ 3 J alone drops the scrollback") << 2 << QStringList{"a\nb\nc\033[3J"} << "";
        QTest::newRow("DEL is written") << 24 << QStringList{"a\x7f" "b"} << "a\x7f" "b";
        QTest::newRow("C1 is written") << 24 << QStringList{QString::fromUtf8("a\xc2\x85" "b")} << QString::fromUtf8("a\xc2\x85" "b");
        QTest::newRow("control sequence split between feeds") << 24 << QStringList{"a\033[3", "1mb"} << "ab";
        QTest::newRow("ESC at the end of a feed") << 24 << QStringList{"a\033", "[1mb"} << "ab";
        QTest::newRow("command split three ways") << 24 << QStringList{"\033]0;ti", "tle\007", "x"} << "x";
        QTest::newRow("surrogate pair split between feeds")
            << 24 << QStringList{QString(QChar(0xD83D)), QString(QChar(0xDE00))} << QString::fromUtf8("\xf0\x9f\x98\x80");
        QTest::newRow("lone low surrogate") << 24 << QStringList{QString(QChar(0xDE00)) + "a"} << QString(QChar(0xFFFD)) + "a";
        QTest::newRow("lone high surrogate") << 24 << QStringList{QString(QChar(0xD83D)) + "a"} << QString(QChar(0xFFFD)) + "a";
        // Characters outside the Basic Multilingual Plane take two UTF-16 units each.
        QTest::newRow("emoji then text") << 24 << QStringList{QStringLiteral("😀😀😀😀😀 hello")} << QStringLiteral("😀😀😀😀😀 hello");
        QTest::newRow("names after emoji") << 24 << QStringList{QStringLiteral("📄📄📄📄📄 report.txt\n𝔘𝔫𝔦 x")}
                                           << QStringLiteral("📄📄📄📄📄 report.txt\n𝔘𝔫𝔦 x");
        // Wide characters take two cells, marks none, as wcwidth() says.
        QTest::newRow("wide characters take two cells") << 24 << QStringList{QStringLiteral("日本\033[1;5HX")} << QStringLiteral("日本X");
        QTest::newRow("emoji take two cells") << 24 << QStringList{QStringLiteral("😀\033[1;3HX")} << QStringLiteral("😀X");
        QTest::newRow("fullwidth letters take two cells") << 24 << QStringList{QStringLiteral("ＡＢ\033[1;4HX")} << QStringLiteral("Ａ X");
        QTest::newRow("a wide character without room starts the next line")
            << 24 << QStringList{repeated(u'a', 79) + QStringLiteral("日b")} << repeated(u'a', 79) + QStringLiteral("\n日b");
        QTest::newRow("a wide character fills the line to the pending wrap")
            << 24 << QStringList{repeated(u'a', 78) + QStringLiteral("日\rX")} << "X" + repeated(u'a', 77) + QStringLiteral("日");
        QTest::newRow("writing over a wide character's right half blanks its left")
            << 24 << QStringList{QStringLiteral("日本\033[1;2HX")} << QStringLiteral(" X本");
        QTest::newRow("writing over a wide character's left half blanks its right")
            << 24 << QStringList{QStringLiteral("日本\033[1;3HX")} << QStringLiteral("日X");
        QTest::newRow("a wide character over two halves")
            << 24 << QStringList{QStringLiteral("a日本\033[1;3H語")} << QStringLiteral("a 語");
        QTest::newRow("erasing from a wide character's right half keeps it whole")
            << 24 << QStringList{QStringLiteral("ab日cd\033[1;4H\033[K")} << QStringLiteral("ab日");
        QTest::newRow("erasing to a wide character's right half takes it")
            << 24 << QStringList{QStringLiteral("ab日cd\033[1;4H\033[1K")} << QStringLiteral("    cd");
        QTest::newRow("erasing to a wide character's left half takes it whole")
            << 24 << QStringList{QStringLiteral("ab日cd\033[1;3H\033[1K")} << QStringLiteral("    cd");
        QTest::newRow("a combining mark joins its character") << 24 << QStringList{QStringLiteral("e\u0301x\033[1;3HY")} << QStringLiteral("e\u0301xY");
        QTest::newRow("overwriting a character drops its marks") << 24 << QStringList{QStringLiteral("e\u0301x\033[HY")} << QStringLiteral("Yx");
        QTest::newRow("marks join a wide character") << 24 << QStringList{QStringLiteral("日\u0301x")} << QStringLiteral("日\u0301x");
        QTest::newRow("an astral mark") << 24 << QStringList{QStringLiteral("a\U0001D167b")} << QStringLiteral("a\U0001D167b");
        QTest::newRow("a mark at the pending wrap joins the last cell")
            << 24 << QStringList{repeated(u'a', 80) + QStringLiteral("\u0301b")} << repeated(u'a', 80) + QStringLiteral("\u0301\nb");
        QTest::newRow("a mark with nothing before it is dropped") << 24 << QStringList{QStringLiteral("\u0301a")} << QStringLiteral("a");
        QTest::newRow("a joined emoji sequence keeps its joiners")
            << 24 << QStringList{QStringLiteral("👨\u200D👩\033[1;5HX")} << QStringLiteral("👨\u200D👩X");
        QTest::newRow("erase to the end of the line") << 24 << QStringList{"abcdef\033[3D\033[K"} << "abc";
        QTest::newRow("erase to the cursor, its cell included") << 24 << QStringList{"abcdef\033[3D\033[1K"} << "    ef";
        QTest::newRow("erase the line") << 24 << QStringList{"abc\033[2Kd"} << "   d";
        QTest::newRow("erase at the pending wrap blanks the last cell") << 24 << QStringList{xs + "\033[K"} << repeated(u'x', 79);
        QTest::newRow("erase below") << 24 << QStringList{"a\nbcd\nef\033[2;2H\033[J"} << "a\nb";
        QTest::newRow("erase above") << 24 << QStringList{"abc\nbcd\nef\033[2;2H\033[1J"} << "\n  d\nef";
        QTest::newRow("clearing the screen keeps the scrollback") << 2 << QStringList{"a\nb\nc\033[2J"} << "a\n";
        QTest::newRow("scrolling up discards lines") << 3 << QStringList{"a\nb\nc\033[2S"} << "c";
        QTest::newRow("save and restore") << 24 << QStringList{"ab\0337cd\0338X"} << "abXd";
        QTest::newRow("save and restore as control sequences") << 24 << QStringList{"ab\033[scd\033[uX"} << "abXd";
        QTest::newRow("control characters inside a sequence are its parameters")
            << 24 << QStringList{"a\033[\n2Cb"} << "a b";
        // Past 4,096 scalars a sequence is given up: the rest shows, nothing is hidden for good.
        QTest::newRow("endless parameters are given up")
            << 24 << QStringList{"\033[" + repeated(u'1', 5000) + "Aok"} << wrapped(repeated(u'1', 903) + "Aok");
        QTest::newRow("endless command is given up")
            << 24 << QStringList{"\033]" + repeated(u'x', 5000) + "\007ok"} << wrapped(repeated(u'x', 903) + "ok");
    }

    void renders()
    {
        QFETCH(int, rows);
        QFETCH(QStringList, chunks);
        QFETCH(QString, expected);
        QCOMPARE(fed(chunks, rows), expected);
    }

    void pendingWrapWaitsForTheNextCharacter()
    {
        TerminalGrid grid(24, 80);
        grid.feed(repeated(u'x', 80));
        QCOMPARE(grid.cursorRow(), 0);
        QCOMPARE(grid.cursorColumn(), 80);
        grid.resize(24, 80); // a view shown anew reports the same size
        grid.feed(QStringLiteral("y"));
        QCOMPARE(grid.render(), repeated(u'x', 80) + "\ny");
    }

    void scrollbackKeepsTheNewest5000Lines()
    {
        TerminalGrid grid(24, 80);
        for (int i = 0; i < 24; ++i)
            grid.feed(QStringLiteral("line %1\n").arg(i));
        QCOMPARE(grid.scrollbackLines(), 1);
        QVERIFY(grid.renderWithScrollback().startsWith(QLatin1String("line 0\nline 1\n")));

        TerminalGrid full(24, 80);
        const int total = TerminalGrid::maxScrollbackLines + 1 + 23; // 5001 lines leave the screen
        for (int i = 0; i < total; ++i)
            full.feed(QStringLiteral("line %1  \n").arg(i));
        QCOMPARE(full.scrollbackLines(), TerminalGrid::maxScrollbackLines);
        const QStringList lines = full.renderWithScrollback().split(u'\n');
        QCOMPARE(lines.first(), QStringLiteral("line 1")); // trailing spaces trimmed
        QCOMPARE(lines.at(TerminalGrid::maxScrollbackLines - 1), QStringLiteral("line 5000"));
    }

    // A line keeps its number from the screen into the scrollback and its version while its
    // cells stay: a view moves what it drew and redraws only the lines touched.
    void linesKeepTheirNumbersAndVersions()
    {
        TerminalGrid grid(3, 10);
        grid.feed(QStringLiteral("a\nb\nc"));
        const qint64 top = grid.screenLineNumber();
        QCOMPARE(grid.firstLineNumber(), top);
        QCOMPARE(grid.endLineNumber(), top + 3);
        const quint64 a = grid.lineVersion(top);
        const quint64 b = grid.lineVersion(top + 1);
        const quint64 c = grid.lineVersion(top + 2);
        grid.feed(QStringLiteral("X"));
        QCOMPARE(grid.lineVersion(top), a);
        QCOMPARE(grid.lineVersion(top + 1), b);
        QVERIFY(grid.lineVersion(top + 2) != c);
        grid.feed(QStringLiteral("\nd"));
        QCOMPARE(grid.scrollbackLines(), 1);
        QCOMPARE(grid.screenLineNumber(), top + 1);
        QCOMPARE(grid.lineText(top), QStringLiteral("a"));
        QCOMPARE(grid.lineVersion(top), a);
        QCOMPARE(grid.lineVersion(top + 1), b);
        QCOMPARE(grid.lineText(top + 3), QStringLiteral("d"));
        QCOMPARE(grid.endLineNumber(), top + 4);

        // A full scrollback lets its oldest line go; the numbers go on.
        for (int i = 0; i < TerminalGrid::maxScrollbackLines + 10; ++i)
            grid.feed(QStringLiteral("\nline %1").arg(i));
        QCOMPARE(grid.scrollbackLines(), TerminalGrid::maxScrollbackLines);
        const qint64 first = grid.firstLineNumber();
        QVERIFY(first > top);
        QCOMPARE(grid.lineVersion(first - 1), quint64(0));
        QCOMPARE(grid.lineText(first - 1), QString());
        QCOMPARE(grid.lineText(grid.endLineNumber() - 1), QStringLiteral("line %1").arg(TerminalGrid::maxScrollbackLines + 9));
        QString numbered;
        for (qint64 number = first; number < grid.endLineNumber(); ++number)
            numbered += (number > first ? QStringLiteral("\n") : QString()) + grid.lineText(number);
        QCOMPARE(numbered, grid.renderWithScrollback());

        // After a reset no number means what it did.
        const qint64 end = grid.endLineNumber();
        grid.reset();
        QVERIFY(grid.firstLineNumber() >= end);
        QCOMPARE(grid.endLineNumber(), grid.screenLineNumber());
    }

    // Scrolling up without keeping moves the screen's lines: each of them is a changed line.
    void scrollingUpTouchesTheScreen()
    {
        TerminalGrid grid(3, 10);
        grid.feed(QStringLiteral("a\nb\nc"));
        const qint64 top = grid.screenLineNumber();
        const quint64 before = grid.lineVersion(top + 2);
        grid.feed(QStringLiteral("\033[1S"));
        QCOMPARE(grid.render(), QStringLiteral("b\nc"));
        QCOMPARE(grid.scrollbackLines(), 0);
        QVERIFY(grid.lineVersion(top) != before);
        QVERIFY(grid.lineVersion(top + 2) != before);
    }

    void resizeKeepsTheTopLeft()
    {
        TerminalGrid grid(24, 80);
        for (int i = 0; i < 23; ++i)
            grid.feed(QStringLiteral("row %1\n").arg(i));
        grid.feed(QStringLiteral("last"));
        grid.resize(10, 4);
        QCOMPARE(grid.rows(), 10);
        QCOMPARE(grid.cursorRow(), 9);
        QCOMPARE(grid.cursorColumn(), 3);
        QCOMPARE(grid.scrollbackLines(), 0);
        QCOMPARE(grid.render().split(u'\n').first(), QStringLiteral("row"));
        QCOMPARE(grid.render().split(u'\n').size(), 10);

        // A wide character cut by the new edge goes whole; marks beyond it go with their cells.
        TerminalGrid wide(2, 6);
        wide.feed(QStringLiteral("abc日e\u0301"));
        wide.resize(2, 4);
        QCOMPARE(wide.render(), QStringLiteral("abc"));
        wide.resize(2, 6);
        QCOMPARE(wide.render(), QStringLiteral("abc"));
    }

    // A cursor saved on a larger grid comes back onto the smaller one: nothing is written,
    // erased or fed outside it.
    void restoredCursorStaysOnTheGrid()
    {
        TerminalGrid grid(24, 80);
        grid.feed(QStringLiteral("\033[21;71H\0337"));
        grid.resize(5, 10);
        grid.feed(QStringLiteral("\0338\033[KX\033[1J\0338Y"));
        QVERIFY(grid.cursorRow() < grid.rows());
        QVERIFY(grid.cursorColumn() <= grid.cols());
        const QStringList lines = grid.render().split(u'\n');
        QVERIFY(lines.size() <= 5);
        for (const QString &line : lines)
            QVERIFY(line.size() <= 10);
        QVERIFY(grid.render().contains(u'Y'));
    }

    // A stranger's output: one endless line, fed in pieces, keeps memory to the scrollback cap;
    // a huge size asks for the largest screen.
    void hostileInputStaysBounded()
    {
        TerminalGrid grid(24, 80);
        const QString piece = repeated(u'a', 4096);
        for (int i = 0; i < 1000; ++i)
            grid.feed(piece);
        QCOMPARE(grid.scrollbackLines(), TerminalGrid::maxScrollbackLines);
        QVERIFY(grid.renderWithScrollback().size() <= (TerminalGrid::maxScrollbackLines + 24) * 81);

        grid.resize(65535, 65535);
        QCOMPARE(grid.rows(), TerminalGrid::maxRows);
        QCOMPARE(grid.cols(), TerminalGrid::maxCols);
        grid.resize(0, -3);
        QCOMPARE(grid.rows(), 1);
        QCOMPARE(grid.cols(), 1);
    }

    void resetBlanksEverythingButTheSavedCursor()
    {
        TerminalGrid grid(3, 10);
        grid.feed(QStringLiteral("a\nb\nc\nd\033[2;3H\0337\033["));
        grid.reset();
        QCOMPARE(grid.renderWithScrollback(), QString());
        grid.feed(QStringLiteral("1m\0338Z")); // the cut sequence went with the reset
        QCOMPARE(grid.render(), QStringLiteral("1m\n  Z"));
    }
};

PELK_TEST_CLASS(TerminalGridTest)
#include "TerminalGridTest.moc"
