/*
 * Feeds plain text and escape sequences to a TerminalGrid and compares what comes out: rendered
 * text, cursor, modes, line numbers, line versions and sizes. Table-driven tests come in pairs: Qt
 * Test calls the slot whose name ends in _data to fill a table, then runs the slot of the plain
 * name once for each row. Every grid is local to its test, so nothing carries over from one case
 * to the next. Within a test the order of calls matters, because the grid keeps a half-read
 * sequence, the cursor, the modes and the scrollback between feeds.
 */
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
    // Counts UTF-16 units, so it suits text where one unit fills one cell and there are no line
    // breaks. 906 characters give 11 lines of 80 and one of 26; exactly 160 give two lines and no
    // empty third.
    QStringList lines;
    for (qsizetype i = 0; i < text.size(); i += cols)
        lines << text.mid(i, cols);
    return lines.join(u'\n');
}

// Builds a new grid for each call and feeds the chunks one by one, so a sequence cut between two
// chunks tests what the grid remembers from one feed() to the next. The scrollback is part of the
// result: a line that should have been discarded shows up as a difference.
QString fed(const QStringList &chunks, int rows = 24, int cols = 80)
{
    TerminalGrid grid(rows, cols);
    for (const QString &chunk : chunks)
        grid.feed(chunk);
    return grid.renderWithScrollback();
}

} // namespace

// Qt Test finds the cases through the meta-object, so a new test has to be a private slot here; a
// plain member function would compile and not be run.
class TerminalGridTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void renders_data()
    {
        // The names and types here must match the QFETCH lines in renders(), and the values of a
        // row are streamed in this order. There is no column for the width: every row of this
        // table runs on 80 columns.
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("chunks");
        QTest::addColumn<QString>("expected");
        const QString xs = repeated(u'x', 80);
        QTest::newRow("plain text") << 24 << QStringList{"abc"} << "abc";
        QTest::newRow("80 characters fill one line") << 24 << QStringList{xs} << xs;
        // Filling column 80 leaves the cursor on that line with a wrap pending; the next printable
        // character is what starts the new line.
        QTest::newRow("the 81st starts the next line") << 24 << QStringList{xs + "y"} << xs + "\ny";
        // CR cancels the pending wrap and goes to the start of the same line, so z replaces the
        // first x and the other 79 stay.
        QTest::newRow("CR at the pending wrap stays on the line") << 24 << QStringList{xs + "\rz"} << "z" + xs.mid(1);
        // LF moves down and nothing else: the cursor stands at column index 2 after "ab", hence
        // the two blanks before "cd".
        QTest::newRow("LF keeps the column") << 24 << QStringList{"ab\ncd"} << "ab\n  cd";
        QTest::newRow("CR LF starts the next line") << 24 << QStringList{"ab\r\ncd"} << "ab\ncd";
        QTest::newRow("lone CR redraws in place") << 24 << QStringList{"50%\r60%"} << "60%";
        QTest::newRow("tab stops every 8") << 24 << QStringList{"a\tb"} << "a       b";
        // The next multiple of 8 after 75 is 80, outside the line. The cursor stops at index 79,
        // which leaves cells 75 to 78 blank and puts Z in the last one.
        QTest::newRow("tab at 75 stops at the last column")
            << 24 << QStringList{repeated(u'a', 75) + "\tZ"} << repeated(u'a', 75) + "    Z";
        QTest::newRow("BS at column 0 stays") << 24 << QStringList{"\bx"} << "x";
        QTest::newRow("home without parameters") << 24 << QStringList{"abc\r\nde\033[HX"} << "Xbc\nde";
        // An empty parameter counts as 1, so this is row 1, column 5: four blanks, then X.
        QTest::newRow("missing row parameter") << 24 << QStringList{"\033[;5HX"} << "    X";
        QTest::newRow("zero count moves one") << 24 << QStringList{"a\r\nb\033[0AX"} << "aX\nb";
        QTest::newRow("negative count moves one") << 24 << QStringList{"abc\033[-2DX"} << "abX";
        // Both counts fit in 64 bits and are cut to the grid: row index 23 and column index 79,
        // hence 23 line breaks and 79 blanks before X.
        QTest::newRow("huge counts stop at the edge")
            << 24 << QStringList{"\033[999999999999B\033[9223372036854775807CX"} << QString(23, u'\n') + repeated(u' ', 79) + "X";
        // This number doesn't fit in 64 bits. It falls back to one step up, from behind b on the
        // second row to behind a on the first, instead of running to the edge.
        QTest::newRow("a count too large to read counts as one")
            << 24 << QStringList{"a\r\nb\033[99999999999999999999999Ax"} << "ax\nb";
        QTest::newRow("modes, colours and titles leave no trace")
            << 24 << QStringList{"a\033[?25l\033[1;31mb\033]0;title\007c\033[?2004h"} << "abc";
        QTest::newRow("a link ended by ESC backslash") << 24 << QStringList{"a\033]8;;http://x\033\\b"} << "ab";
        QTest::newRow("a clipboard write is dropped") << 24 << QStringList{"a\033]52;c;aGk=\007b"} << "ab";
        QTest::newRow("queries are not answered") << 24 << QStringList{"a\033[c\033[6n\033P$qm\033\\b"} << "ab";
        QTest::newRow("character set designation") << 24 << QStringList{"a\033(Bb"} << "ab";
        // Control strings are read whole and never show, whoever sends them.
        QTest::newRow("device control string") << 24 << QStringList{"a\033P1$r0;1m\033\\b"} << "ab";
        QTest::newRow("device control string ended by BEL") << 24 << QStringList{"a\033Pq#0;2;0;0;0\007b"} << "ab";
        QTest::newRow("application program command") << 24 << QStringList{"a\033_Gf=100;AAAA\033\\b"} << "ab";
        QTest::newRow("privacy message and start of string") << 24 << QStringList{"a\033^pm\033\\\033Xsos\033\\b"} << "ab";
        // The second chunk ends with the ESC of the terminator, so the end of the string is itself
        // cut in two.
        QTest::newRow("device control string split between feeds") << 24 << QStringList{"a\033P1$", "r0m\033", "\\b"} << "ab";
        // ESC O and ESC N swallow exactly the next character: A and x go, b and c show.
        QTest::newRow("single shift takes one character") << 24 << QStringList{"a\033OAb\033Nxc"} << "abc";
        QTest::newRow("escape with intermediates") << 24 << QStringList{"a\033#8b\033 Fc\033)0d"} << "abcd";
        QTest::newRow("clear drops the scrollback") << 2 << QStringList{"a\r\nb\r\nc\033[H\033[2J\033[3J"} << "";
        // The screen is blanked too: b and c were still on it, and the result is empty.
        QTest::newRow("ESC [ 3 J alone drops the scrollback") << 2 << QStringList{"a\r\nb\r\nc\033[3J"} << "";
        // The literal is cut in two because a hex escape in C++ takes every hex digit that
        // follows: "\x7fb" would be one character, not DEL and b. The C1 row below is split for
        // the same reason.
        QTest::newRow("DEL is written") << 24 << QStringList{"a\x7f" "b"} << "a\x7f" "b";
        QTest::newRow("C1 is written") << 24 << QStringList{QString::fromUtf8("a\xc2\x85" "b")} << QString::fromUtf8("a\xc2\x85" "b");
        QTest::newRow("control sequence split between feeds") << 24 << QStringList{"a\033[3", "1mb"} << "ab";
        QTest::newRow("ESC at the end of a feed") << 24 << QStringList{"a\033", "[1mb"} << "ab";
        QTest::newRow("command split three ways") << 24 << QStringList{"\033]0;ti", "tle\007", "x"} << "x";
        // The high half must wait for the next feed; replaced at once by U+FFFD, as a lone
        // surrogate is, the pair would be lost.
        QTest::newRow("surrogate pair split between feeds")
            << 24 << QStringList{QString(QChar(0xD83D)), QString(QChar(0xDE00))} << QString::fromUtf8("\xf0\x9f\x98\x80");
        QTest::newRow("lone low surrogate") << 24 << QStringList{QString(QChar(0xDE00)) + "a"} << QString(QChar(0xFFFD)) + "a";
        QTest::newRow("lone high surrogate") << 24 << QStringList{QString(QChar(0xD83D)) + "a"} << QString(QChar(0xFFFD)) + "a";
        // Characters outside the Basic Multilingual Plane take two UTF-16 units each.
        QTest::newRow("emoji then text") << 24 << QStringList{QStringLiteral("😀😀😀😀😀 hello")} << QStringLiteral("😀😀😀😀😀 hello");
        QTest::newRow("names after emoji") << 24 << QStringList{QStringLiteral("📄📄📄📄📄 report.txt\r\n𝔘𝔫𝔦 x")}
                                           << QStringLiteral("📄📄📄📄📄 report.txt\n𝔘𝔫𝔦 x");
        // Wide characters take two cells, marks none, as wcwidth() says.
        QTest::newRow("wide characters take two cells") << 24 << QStringList{QStringLiteral("日本\033[1;5HX")} << QStringLiteral("日本X");
        QTest::newRow("emoji take two cells") << 24 << QStringList{QStringLiteral("😀\033[1;3HX")} << QStringLiteral("😀X");
        // The second letter fills cells 2 and 3. X goes into cell 3, and cell 2 turns blank
        // because half a character can't stay.
        QTest::newRow("fullwidth letters take two cells") << 24 << QStringList{QStringLiteral("ＡＢ\033[1;4HX")} << QStringLiteral("Ａ X");
        // One cell is free after 79 letters. The wide character needs two, so it moves down whole
        // and the last cell stays blank, which the rendering trims.
        QTest::newRow("a wide character without room starts the next line")
            << 24 << QStringList{repeated(u'a', 79) + QStringLiteral("日b")} << repeated(u'a', 79) + QStringLiteral("\n日b");
        QTest::newRow("a wide character fills the line to the pending wrap")
            << 24 << QStringList{repeated(u'a', 78) + QStringLiteral("日\rX")} << "X" + repeated(u'a', 77) + QStringLiteral("日");
        QTest::newRow("writing over a wide character's right half blanks its left")
            << 24 << QStringList{QStringLiteral("日本\033[1;2HX")} << QStringLiteral(" X本");
        QTest::newRow("writing over a wide character's left half blanks its right")
            << 24 << QStringList{QStringLiteral("日本\033[1;3HX")} << QStringLiteral("日X");
        // The old characters fill cells 1-2 and 3-4, the new one 2-3. Cells 1 and 4 lose their
        // other half and turn blank; the blank at 4 is trailing and trimmed.
        QTest::newRow("a wide character over two halves")
            << 24 << QStringList{QStringLiteral("a日本\033[1;3H語")} << QStringLiteral("a 語");
        // The wide character fills cells 2 and 3 and the cursor is at 3. Erasing to the right
        // spares a character that begins left of the cursor, while the two rows below, erasing
        // from the left, take it even when the cursor is on its left half.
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
        // The mark takes no cell, so it must not trigger the pending wrap: it joins the 80th
        // letter, and b is what wraps.
        QTest::newRow("a mark at the pending wrap joins the last cell")
            << 24 << QStringList{repeated(u'a', 80) + QStringLiteral("\u0301b")} << repeated(u'a', 80) + QStringLiteral("\u0301\nb");
        QTest::newRow("a mark with nothing before it is dropped") << 24 << QStringList{QStringLiteral("\u0301a")} << QStringLiteral("a");
        // Two cells for each emoji and none for the joiner put the cursor's column 5 right behind
        // the sequence.
        QTest::newRow("a joined emoji sequence keeps its joiners")
            << 24 << QStringList{QStringLiteral("👨\u200D👩\033[1;5HX")} << QStringLiteral("👨\u200D👩X");
        QTest::newRow("erase to the end of the line") << 24 << QStringList{"abcdef\033[3D\033[K"} << "abc";
        // Six letters, then three back: the cursor is at index 3. Cells 0 to 3 are blanked, the d
        // under the cursor among them.
        QTest::newRow("erase to the cursor, its cell included") << 24 << QStringList{"abcdef\033[3D\033[1K"} << "    ef";
        QTest::newRow("erase the line") << 24 << QStringList{"abc\033[2Kd"} << "   d";
        // With the wrap pending the cursor counts as being on the last cell, so 79 of the 80
        // characters stay.
        QTest::newRow("erase at the pending wrap blanks the last cell") << 24 << QStringList{xs + "\033[K"} << repeated(u'x', 79);
        QTest::newRow("erase below") << 24 << QStringList{"a\r\nbcd\r\nef\033[2;2H\033[J"} << "a\nb";
        QTest::newRow("erase above") << 24 << QStringList{"abc\r\nbcd\r\nef\033[2;2H\033[1J"} << "\n  d\nef";
        // Two rows hold b and c, so a is in the scrollback already. The result is that line, the
        // line break after it and an empty screen.
        QTest::newRow("clearing the screen keeps the scrollback") << 2 << QStringList{"a\r\nb\r\nc\033[2J"} << "a\n";
        // The result includes the scrollback, so "c" alone shows that a and b were not moved
        // there.
        QTest::newRow("scrolling up discards lines") << 3 << QStringList{"a\r\nb\r\nc\033[2S"} << "c";
        // An octal escape takes at most three digits, so "\0337" is ESC followed by the character
        // 7. The cursor saved behind "ab" comes back, and X replaces c.
        QTest::newRow("save and restore") << 24 << QStringList{"ab\0337cd\0338X"} << "abXd";
        QTest::newRow("save and restore as control sequences") << 24 << QStringList{"ab\033[scd\033[uX"} << "abXd";
        // The line feed is not carried out: b stays on the first row. It also keeps the 2 from
        // being read as a count, so the cursor moves one cell and leaves one blank.
        QTest::newRow("control characters inside a sequence are its parameters")
            << 24 << QStringList{"a\033[\n2Cb"} << "a b";
        // Past 4,096 scalars a sequence is given up: the rest shows, nothing is hidden for good.
        QTest::newRow("endless parameters are given up")
            << 24 << QStringList{"\033[" + repeated(u'1', 5000) + "Aok"} << wrapped(repeated(u'1', 903) + "Aok");
        // In both rows 4,097 of the 5,000 characters vanish: 4,096 and the one that goes past the
        // limit. The remaining 903 show as text, followed by "Aok" or, since BEL prints nothing,
        // "ok"; wrapped() then lays out 906 or 905 characters.
        QTest::newRow("endless command is given up")
            << 24 << QStringList{"\033]" + repeated(u'x', 5000) + "\007ok"} << wrapped(repeated(u'x', 903) + "ok");
    }

    void renders()
    {
        // QFETCH looks a column up by the variable's name, so renaming one means renaming it in
        // renders_data() too.
        QFETCH(int, rows);
        QFETCH(QStringList, chunks);
        QFETCH(QString, expected);
        QCOMPARE(fed(chunks, rows), expected);
    }

    // What full-screen programs send with TERM=xterm-256color, as xterm does it. The screen
    // holds 1 to 5 (a line each) unless the chunk starts otherwise; rows of 5 by 10 columns.
    void editsAsXterm_data()
    {
        QTest::addColumn<QString>("chunk");
        QTest::addColumn<QString>("expected");
        // No line break after the 5: on five rows it would scroll 1 into the scrollback and shift
        // every expectation below.
        const QString five = QStringLiteral("1\r\n2\r\n3\r\n4\r\n5");
        // The region is rows 2 to 4. LF on row 4 drops 2, moves 3 and 4 up and leaves row 4 blank
        // for X; rows 1 and 5 don't move.
        QTest::newRow("a region scrolls by itself at its bottom")
            << QString(five + "\033[2;4r\033[4;1H\nX") << "1\n3\n4\nX\n5";
        QTest::newRow("reverse index at the region's top scrolls it down")
            << QString(five + "\033[2;4r\033[2;1H\033MX") << "1\nX\n2\n3\n5";
        QTest::newRow("reverse index elsewhere moves up") << QString(five + "\033[3;1H\033MX") << "1\nX\n3\n4\n5";
        // X replaces the 1, not a cell of the region: home is the top left of the screen while
        // origin mode is off.
        QTest::newRow("setting a region homes the cursor") << QString(five + "\033[5;5H\033[2;4rX") << "X\n2\n3\n4\n5";
        QTest::newRow("down stops at the region's bottom") << QString(five + "\033[2;4r\033[2;1H\033[10BX") << "1\n2\n3\nX\n5";
        QTest::newRow("up stops at the region's top") << QString(five + "\033[2;4r\033[4;1H\033[10AX") << "1\nX\n3\n4\n5";
        // The region's bottom stops a cursor that starts inside it. From row 3, under a region of
        // rows 1 and 2, the way down ends at the last row.
        QTest::newRow("down from under the region reaches the last row")
            << QString(five + "\033[1;2r\033[3;1H\033[10BX") << "1\n2\n3\n4\nX";
        // The cursor was at column 3, yet X shows in the first column: inserting lines also
        // returns the cursor to the line's start. The DL row below relies on the same.
        QTest::newRow("IL inserts at the cursor; the region's last lines go")
            << QString(five + "\033[2;4r\033[2;3H\033[LX") << "1\nX\n2\n3\n5";
        // Rows 2 and 3 go and the 4 moves up to row 2, where X then replaces it. Two blank rows
        // follow, and the 5 under the region stays.
        QTest::newRow("DL deletes at the cursor; blanks come in at the region's bottom")
            << QString(five + "\033[2;4r\033[2;3H\033[2MX") << "1\nX\n\n\n5";
        QTest::newRow("IL outside the region does nothing") << QString(five + "\033[2;3r\033[5;1H\033[L") << five.split(QLatin1String("\r\n")).join(u'\n');
        QTest::newRow("IL without a region") << QString(five + "\033[3;1H\033[2L") << "1\n2\n\n\n3";
        QTest::newRow("DL past the end clears to the bottom") << QString(five + "\033[4;1H\033[99M") << "1\n2\n3";
        QTest::newRow("SD scrolls the region down") << QString(five + "\033[2;4r\033[T") << "1\n\n2\n3\n5";
        QTest::newRow("SU scrolls the region up") << QString(five + "\033[2;4r\033[S") << "1\n3\n4\n\n5";
        // Row 1 now means the region's top, screen row 2. Row 9 is cut to the region's bottom, row
        // 4, instead of reaching the 5.
        QTest::newRow("origin mode counts rows in the region")
            << QString(five + "\033[2;4r\033[?6h\033[1;1HX\033[9;1HY") << "1\nX\n3\nY\n5";
        // Had the region of row 3 been accepted, the cursor coming down from row 2 would have been
        // held up by it; it reaches row 5.
        QTest::newRow("a region of one row is refused") << QString(five + "\033[3;3r\033[5;1H\033[2;1H\033[10BX") << "1\n2\n3\n4\nX";
        QTest::newRow("VPA") << QString(five + "\033[2;3H\033[4dX") << "1\n2\n3\n4 X\n5";
        QTest::newRow("CHA") << "abcdef\033[3GX" << "abXdef";
        QTest::newRow("CHA stops at the last column") << "abc\033[99GX" << "abc      X";
        QTest::newRow("HPA as CHA") << "abcdef\033[3`X" << "abXdef";
        // The cursor is on index 2. Cells 2 and 3 turn blank, Z fills the first of them, and e and
        // f don't move.
        QTest::newRow("ECH blanks without moving") << "abcdef\033[3G\033[2XZ" << "abZ ef";
        QTest::newRow("ECH stops at the edge") << "abcdefghij\033[9G\033[99X" << "abcdefgh";
        QTest::newRow("ICH") << "abcdef\033[3G\033[2@" << "ab  cdef";
        QTest::newRow("ICH pushes cells off the edge") << "abcdefghij\033[3G\033[2@" << "ab  cdefgh";
        QTest::newRow("ICH moves a wide character whole") << QStringLiteral("a日b\033[2G\033[@") << QStringLiteral("a 日b");
        // The cursor is on the right half, so the wide character is blanked first, which leaves
        // two blanks. The inserted cell makes three.
        QTest::newRow("ICH on a wide character's right half takes it")
            << QStringLiteral("a日b\033[3G\033[@") << QStringLiteral("a   b");
        // The wide character fills cells 8 and 9. Moved by one, its right half would fall off the
        // edge, so the left half goes as well.
        QTest::newRow("ICH pushing half a wide character off the edge takes it")
            << QStringLiteral("abcdefgh日\033[1G\033[@") << QStringLiteral(" abcdefgh");
        QTest::newRow("DCH") << "abcdef\033[3G\033[2P" << "abef";
        QTest::newRow("DCH past the end") << "abcdef\033[2G\033[99P" << "a";
        // The character turns into two blanks and one of them is deleted, so one blank is left
        // between a and b.
        QTest::newRow("DCH of a wide character's right half takes it") << QStringLiteral("a日b\033[3G\033[P") << QStringLiteral("a b");
        QTest::newRow("DCH moves marks with their characters")
            << QStringLiteral("abe\u0301f\033[1G\033[P") << QStringLiteral("be\u0301f");
        // With insert mode on, X pushes "abc" to the right. After it is switched off, Y replaces
        // the a.
        QTest::newRow("insert mode") << "abc\033[4h\033[1GX\033[4lY" << "XYbc";
        QTest::newRow("REP") << "a\033[3b" << "aaaa";
        QTest::newRow("REP of a line") << "-\033[9b" << "----------";
        QTest::newRow("REP with nothing before") << "\033[5b" << "";
        QTest::newRow("line drawing") << "\033(0lqqk\033(Bx" << QStringLiteral("┌──┐x");
        // The saved cursor carries the character set with it, so q prints as a letter again and
        // not as a line.
        QTest::newRow("line drawing after a saved cursor comes back")
            << "\0337\033(0\0338q" << "q";
        QTest::newRow("index keeps the column") << "ab\033Dc" << "ab\n  c";
        QTest::newRow("next line") << "ab\033Ecd" << "ab\ncd";
        QTest::newRow("new-line mode") << "\033[20hab\ncd" << "ab\ncd";
        // Past the tenth column k and then l replace the last cell, so l is the one left there.
        QTest::newRow("no automatic wrap") << "\033[?7labcdefghijkl" << "abcdefghil";
        // The cursor waits behind the tenth letter; the tab stop before it is index 8, where X
        // replaces i.
        QTest::newRow("back tab") << "abcdefghij\033[ZX" << "abcdefghXj";
        // The first stop is index 8; the second, 16, lies outside ten columns, so the cursor ends
        // at index 9.
        QTest::newRow("forward tabs") << "a\033[2IX" << "a        X";
        // Switching keeps the cursor's column, hence four blanks, the width of "main", before
        // "alt".
        QTest::newRow("the alternate screen shows blank") << "main\033[?1049halt" << "    alt";
        QTest::newRow("the main screen comes back with its cursor") << "main\033[?1049halt\033[?1049l!" << "main!";
        QTest::newRow("nothing scrolled on the alternate screen is kept")
            << QString(five + "\033[?1049h\r\n\r\n\r\n\r\n\r\nx\033[?1049l") << five.split(QLatin1String("\r\n")).join(u'\n');
        QTest::newRow("mode 47 switches too") << "main\033[?47halt\033[?47l" << "main";
        // With the region still set, the line break on row 5 would not scroll. Here the whole
        // screen scrolls and 1 goes into the scrollback.
        QTest::newRow("soft reset ends the region")
            << QString(five + "\033[2;4r\033[!p\033[5;1H\r\nX") << "1\n2\n3\n4\n5\nX";
        QTest::newRow("a full reset blanks the screen") << "abc\033cX" << "X";
        // The final characters r and P act without a prefix: they set a region, which homes the
        // cursor, or delete cells. With ? they must do neither, so d lands right behind "abc".
        QTest::newRow("cursor styles and private sequences with other finals are ignored")
            << "abc\033[2 q\033[>4;1m\033[?1r\033[>0T\033[?5Pd" << "abcd";
    }
    void editsAsXterm()
    {
        QFETCH(QString, chunk);
        QFETCH(QString, expected);
        // The size must stay 5 by 10: the expected text in the table is worked out for these
        // edges.
        QCOMPARE(fed({chunk}, 5, 10), expected);
    }

    // A region that starts at the top row keeps what scrolls off it in the scrollback (a log
    // above a progress line), and the rows under it stay; a region lower down keeps nothing.
    void aRegionAtTheTopScrollsIntoTheScrollback()
    {
        TerminalGrid grid(5, 10);
        grid.feed(QStringLiteral("1\r\n2\r\n3\r\n4\r\nbar\033[1;4r\033[4;1H\r\nx\r\ny"));
        // Each of the two line breaks on row 4 pushes one line out at the top: 1 and 2 are kept, x
        // and y fill the region, and "bar" stays on row 5.
        QCOMPARE(grid.scrollbackLines(), 2);
        QCOMPARE(grid.renderWithScrollback(), QStringLiteral("1\n2\n3\n4\nx\ny\nbar"));
        QCOMPARE(grid.render(), QStringLiteral("3\n4\nx\ny\nbar"));

        TerminalGrid lower(5, 10);
        lower.feed(QStringLiteral("1\r\n2\r\n3\r\n4\r\n5\033[2;4r\033[4;1H\n\n"));
        // The same two line feeds in a region starting at row 2 drop 2 and 3 for good, though the
        // lines above them are still on the screen.
        QCOMPARE(lower.scrollbackLines(), 0);
        QCOMPARE(lower.render(), QStringLiteral("1\n4\n\n\n5"));
        // ESC [ r without parameters makes the whole screen the region again, and scrolling fills
        // the scrollback as usual.
        lower.feed(QStringLiteral("\033[r\033[5;1H\n\n"));
        QCOMPARE(lower.scrollbackLines(), 2);
    }

    // The command line's clear of the screen: what the screen held (down to its last text or
    // the cursor) goes into the scrollback whole, and the lines shown reach the bottom of the
    // blank screen, so the view shows it clear with the older output above; the next output
    // starts at its top. On the alternate screen it does nothing.
    void clearScreenKeepsItsLines_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("scrollback"); // lines in the scrollback after the clear
        QTest::addColumn<QString>("kept");   // renderWithScrollback() after the clear and "next"
        QTest::newRow("a half screen") << QStringLiteral("1\r\n2\r\n3") << 3 << QStringLiteral("1\n2\n3\nnext");
        // The cursor is on the fourth row, at its start. The three rows above it are kept, the
        // blank third included, but not the cursor's own empty row.
        QTest::newRow("the cursor under the text") << QStringLiteral("1\r\n2\r\n\r\n") << 3
                                                   << QStringLiteral("1\n2\n\nnext");
        // Seven lines on five rows: 1 and 2 are in the scrollback before the clear, and the five
        // on the screen join them.
        QTest::newRow("a full screen over a scrollback")
            << QStringLiteral("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7") << 7 << QStringLiteral("1\n2\n3\n4\n5\n6\n7\nnext");
        // The region covers two rows, yet both lines are kept and "next" starts at the top.
        QTest::newRow("a region set by a program") << QStringLiteral("1\r\n2\033[1;2r\033[2;1H") << 2
                                                   << QStringLiteral("1\n2\nnext");
        QTest::newRow("an empty screen") << QString() << 0 << QStringLiteral("next");
    }
    void clearScreenKeepsItsLines()
    {
        QFETCH(QString, before);
        QFETCH(int, scrollback);
        QFETCH(QString, kept);
        TerminalGrid grid(5, 10);
        grid.feed(before);
        grid.clearScreen();
        QCOMPARE(grid.scrollbackLines(), qsizetype(scrollback));
        QCOMPARE(grid.render(), QString());
        QCOMPARE(grid.cursorRow(), 0);
        QCOMPARE(grid.cursorColumn(), 0);
        // All five blank rows count as lines here. After an ordinary blanking none does, as the
        // check after ED 3 below shows; a view that shows the last lines up to the end thus gets
        // an empty page.
        QCOMPARE(grid.endLineNumber(), grid.screenLineNumber() + 5);
        grid.feed(QStringLiteral("next"));
        QCOMPARE(grid.renderWithScrollback(), kept);
        QCOMPARE(grid.endLineNumber(), grid.screenLineNumber() + 5);
        // Output that fills the screen scrolls as before; `clear` (ED 3) drops what was kept.
        grid.feed(QStringLiteral("\033[r\r\na\r\nb\r\nc\r\nd\r\ne"));
        // ESC [ r also homes the cursor, so a starts on row 2, under "next". Writing e then
        // scrolls "next" off and leaves exactly these five lines.
        QCOMPARE(grid.render(), QStringLiteral("a\nb\nc\nd\ne"));
        QCOMPARE(grid.endLineNumber(), grid.screenLineNumber() + 5);
        grid.feed(QStringLiteral("\033[H\033[2J\033[3J"));
        QCOMPARE(grid.endLineNumber(), grid.screenLineNumber());

        TerminalGrid program(5, 10);
        program.feed(QStringLiteral("shell\033[?1049h\033[Hscreen"));
        program.clearScreen();
        QCOMPARE(program.render(), QStringLiteral("screen"));
        QCOMPARE(program.scrollbackLines(), 0);
    }

    // The view redraws a line by its number and version: a row under a region at the top keeps
    // its place while the lines above it go into the scrollback, so it is redrawn.
    void rowsUnderARegionAreRedrawn()
    {
        TerminalGrid grid(3, 10);
        grid.feed(QStringLiteral("a\r\nb\r\nbar\033[1;2r\033[2;1H"));
        // A line number, not a row: once a line goes into the scrollback, the same number names
        // the row above. Here "bar" starts on this number and ends on the next one.
        const qint64 bottom = grid.screenLineNumber() + 2;
        const quint64 drawn = grid.lineVersion(bottom);
        grid.feed(QStringLiteral("\n"));
        QCOMPARE(grid.scrollbackLines(), 1);
        QCOMPARE(grid.lineText(grid.screenLineNumber() + 2), QStringLiteral("bar"));
        QCOMPARE(grid.lineText(bottom), QString());
        // The blank row that came in at the region's bottom now has this number. With an unchanged
        // version a view would go on showing "bar" there.
        QVERIFY(grid.lineVersion(bottom) != drawn);
    }

    // The modes a view and the keyboard need: cursor keys, the cursor shown, the screen shown.
    void modesAreTracked()
    {
        TerminalGrid grid(5, 10);
        QVERIFY(!grid.applicationCursorKeys() && grid.cursorVisible() && !grid.onAlternateScreen());
        grid.feed(QStringLiteral("\033[?1h\033=\033[?25l\033[?1049h"));
        QVERIFY(grid.applicationCursorKeys() && !grid.cursorVisible() && grid.onAlternateScreen());
        // One sequence can set several modes: 25 must take effect although 12 comes before it.
        grid.feed(QStringLiteral("\033[?1l\033>\033[?12;25h\033[?1049l"));
        QVERIFY(!grid.applicationCursorKeys() && grid.cursorVisible() && !grid.onAlternateScreen());
        // Both modes are moved away from their defaults first, so that the check after reset()
        // proves something.
        grid.feed(QStringLiteral("\033[?1h\033[?25l"));
        grid.reset();
        QVERIFY(!grid.applicationCursorKeys() && grid.cursorVisible());
    }

    void pendingWrapWaitsForTheNextCharacter()
    {
        TerminalGrid grid(24, 80);
        grid.feed(repeated(u'x', 80));
        QCOMPARE(grid.cursorRow(), 0);
        // The column equals cols() while a wrap is pending, one past the last cell. Code that uses
        // it as a cell index has to allow for that.
        QCOMPARE(grid.cursorColumn(), 80);
        // A resize to the same size must leave the pending wrap alone; without it y would not
        // start the second line.
        grid.resize(24, 80); // a view shown anew reports the same size
        grid.feed(QStringLiteral("y"));
        QCOMPARE(grid.render(), repeated(u'x', 80) + "\ny");
    }

    void scrollbackKeepsTheNewest5000Lines()
    {
        TerminalGrid grid(24, 80);
        for (int i = 0; i < 24; ++i)
            grid.feed(QStringLiteral("line %1\r\n").arg(i));
        QCOMPARE(grid.scrollbackLines(), 1);
        QVERIFY(grid.renderWithScrollback().startsWith(QLatin1String("line 0\nline 1\n")));

        TerminalGrid full(24, 80);
        const int total = TerminalGrid::maxScrollbackLines + 1 + 23; // 5001 lines leave the screen
        for (int i = 0; i < total; ++i)
            full.feed(QStringLiteral("line %1  \r\n").arg(i));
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
        grid.feed(QStringLiteral("a\r\nb\r\nc"));
        const qint64 top = grid.screenLineNumber();
        QCOMPARE(grid.firstLineNumber(), top);
        QCOMPARE(grid.endLineNumber(), top + 3);
        // Versions are compared for being equal or different, not for their values or order.
        const quint64 a = grid.lineVersion(top);
        const quint64 b = grid.lineVersion(top + 1);
        const quint64 c = grid.lineVersion(top + 2);
        grid.feed(QStringLiteral("X"));
        QCOMPARE(grid.lineVersion(top), a);
        QCOMPARE(grid.lineVersion(top + 1), b);
        QVERIFY(grid.lineVersion(top + 2) != c);
        // The line break on the last row scrolls: a keeps its number and version as it moves into
        // the scrollback, while the screen's first number goes up by one.
        grid.feed(QStringLiteral("\r\nd"));
        QCOMPARE(grid.scrollbackLines(), 1);
        QCOMPARE(grid.screenLineNumber(), top + 1);
        QCOMPARE(grid.lineText(top), QStringLiteral("a"));
        QCOMPARE(grid.lineVersion(top), a);
        QCOMPARE(grid.lineVersion(top + 1), b);
        QCOMPARE(grid.lineText(top + 3), QStringLiteral("d"));
        QCOMPARE(grid.endLineNumber(), top + 4);

        // A full scrollback lets its oldest line go; the numbers go on.
        for (int i = 0; i < TerminalGrid::maxScrollbackLines + 10; ++i)
            grid.feed(QStringLiteral("\r\nline %1").arg(i));
        // Four lines came before the loop, which adds the cap and ten more. With three on the
        // screen, the oldest eleven are gone.
        QCOMPARE(grid.scrollbackLines(), TerminalGrid::maxScrollbackLines);
        const qint64 first = grid.firstLineNumber();
        QVERIFY(first > top);
        // A number whose line was let go is a valid question: it gives version 0 and empty text.
        QCOMPARE(grid.lineVersion(first - 1), quint64(0));
        QCOMPARE(grid.lineText(first - 1), QString());
        QCOMPARE(grid.lineText(grid.endLineNumber() - 1), QStringLiteral("line %1").arg(TerminalGrid::maxScrollbackLines + 9));
        // Reads every line by its number and joins them, to show that access by number and
        // renderWithScrollback() agree over scrollback and screen.
        QString numbered;
        for (qint64 number = first; number < grid.endLineNumber(); ++number)
            numbered += (number > first ? QStringLiteral("\n") : QString()) + grid.lineText(number);
        QCOMPARE(numbered, grid.renderWithScrollback());

        // After a reset no number means what it did.
        const qint64 end = grid.endLineNumber();
        // The old end is read before the reset. New numbers start there or later, so whatever a
        // view remembered under an old number can't be taken for a new line.
        grid.reset();
        QVERIFY(grid.firstLineNumber() >= end);
        QCOMPARE(grid.endLineNumber(), grid.screenLineNumber());
    }

    // Scrolling up without keeping moves the screen's lines: each of them is a changed line.
    void scrollingUpTouchesTheScreen()
    {
        TerminalGrid grid(3, 10);
        grid.feed(QStringLiteral("a\r\nb\r\nc"));
        // Nothing goes into the scrollback, so the numbers stay with the rows and the text moves
        // under them. This is why the versions have to change.
        const qint64 top = grid.screenLineNumber();
        const quint64 before = grid.lineVersion(top + 2);
        grid.feed(QStringLiteral("\033[1S"));
        QCOMPARE(grid.render(), QStringLiteral("b\nc"));
        QCOMPARE(grid.scrollbackLines(), 0);
        QVERIFY(grid.lineVersion(top) != before);
        QVERIFY(grid.lineVersion(top + 2) != before);
    }

    // As xterm: a shorter screen keeps the cursor's line, taking the blank room under it first
    // and moving its top lines into the scrollback; a taller one takes them back. Nothing is
    // lost when a maximised panel is restored.
    void resizeKeepsTheCursorLine_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("newRows");
        QTest::addColumn<int>("scrollback");
        QTest::addColumn<int>("cursorRow");
        QTest::addColumn<QString>("screen");
        QStringList forty;
        for (int i = 1; i <= 40; ++i)
            forty << QString::number(i);
        // Index 33 holds "34", so these are 34 to 40.
        QStringList lastSeven = forty.mid(33);
        // The final line break has already pushed 1 out and left the cursor on a blank row. Going
        // from 40 rows to 8 moves 32 more, which makes 33, and the cursor ends on row index 7
        // under the seven lines.
        QTest::newRow("a full screen shrinks into the scrollback")
            << 40 << QString(forty.join(QLatin1String("\r\n")) + "\r\n") << 8 << 33 << 7 << lastSeven.join(u'\n');
        QTest::newRow("blank room under the cursor goes first") << 24 << "a\r\nb" << 10 << 0 << 1 << "a\nb";
        // Six rows have to go. The three blank ones under the cursor are taken first, then 1, 2
        // and 3 move into the scrollback.
        QTest::newRow("room under the cursor, then the top")
            << 10 << "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7" << 4 << 3 << 3 << "4\n5\n6\n7";
        // Three lines are in the scrollback; two more rows take back the newest two, 2 and 3, and
        // the cursor moves down by two with its line.
        QTest::newRow("the scrollback comes back on a taller screen")
            << 4 << "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7" << 6 << 1 << 5 << "2\n3\n4\n5\n6\n7";
        // Five more rows but one line in the scrollback: 1 comes back, and the other four rows are
        // added blank at the bottom.
        QTest::newRow("more room than scrollback adds blank rows")
            << 4 << "1\r\n2\r\n3\r\n4\r\n5" << 9 << 0 << 4 << "1\n2\n3\n4\n5";
    }
    void resizeKeepsTheCursorLine()
    {
        QFETCH(int, rows);
        QFETCH(QString, text);
        QFETCH(int, newRows);
        QFETCH(int, scrollback);
        QFETCH(int, cursorRow);
        QFETCH(QString, screen);
        TerminalGrid grid(rows, 80);
        grid.feed(text);
        const QString before = grid.renderWithScrollback();
        grid.resize(newRows, 80);
        QCOMPARE(grid.rows(), newRows);
        QCOMPARE(grid.scrollbackLines(), scrollback);
        QCOMPARE(grid.cursorRow(), cursorRow);
        QCOMPARE(grid.render(), screen);
        // The lines may move between screen and scrollback, but together they must read as before.
        QCOMPARE(grid.renderWithScrollback(), before);
        // What is printed now comes after everything printed before.
        grid.feed(QStringLiteral("END"));
        QVERIFY(grid.renderWithScrollback().startsWith(before));
        QVERIFY(grid.renderWithScrollback().endsWith(QLatin1String("END")));
    }

    // Maximised, `seq 1 40`, restored, `echo END`: every line is still there, in order, also
    // when the screen grows and shrinks again and when a program's alternate screen showed.
    void maximisedOutputSurvivesTheRestore()
    {
        QStringList forty;
        for (int i = 1; i <= 40; ++i)
            forty << QString::number(i);
        const QString seq = forty.join(QLatin1String("\r\n")) + "\r\n";
        TerminalGrid grid(8, 80);
        grid.resize(45, 80);
        grid.feed(seq);
        grid.resize(8, 80);
        grid.feed(QStringLiteral("END\r\n"));
        QCOMPARE(grid.renderWithScrollback(), QString(forty.join(u'\n') + "\nEND"));
        grid.resize(45, 80);
        QCOMPARE(grid.renderWithScrollback(), QString(forty.join(u'\n') + "\nEND"));

        TerminalGrid editor(45, 80);
        // The main screen is hidden while the resize happens. It has to shrink as well, its top
        // lines going into the scrollback, or the return below would lose or misplace them.
        editor.feed(QString(seq + "\033[?1049h\033[H\033[2Jediting"));
        editor.resize(8, 80);
        QCOMPARE(editor.render(), QStringLiteral("editing"));
        editor.feed(QStringLiteral("\033[?1049lEND"));
        QCOMPARE(editor.renderWithScrollback(), QString(forty.join(u'\n') + "\nEND"));
        // The line under the 40 was the cursor's; it ends on the last of the eight rows, and END
        // is written there.
        QCOMPARE(editor.cursorRow(), 7);
    }

    // Columns are cut and widened, never re-wrapped: a wide character cut by the new edge goes
    // whole, marks beyond it go with their cells.
    void resizeCutsColumns()
    {
        TerminalGrid wide(2, 6);
        wide.feed(QStringLiteral("abc日e\u0301"));
        // The wide character fills cells 3 and 4, so the cut at four columns splits it and it
        // goes, along with the marked e in cell 5. Widening again brings neither back.
        wide.resize(2, 4);
        QCOMPARE(wide.render(), QStringLiteral("abc"));
        wide.resize(2, 6);
        QCOMPARE(wide.render(), QStringLiteral("abc"));
        wide.resize(1, 6);
        QCOMPARE(wide.renderWithScrollback(), QStringLiteral("abc"));
    }

    // A cursor saved on a larger grid comes back onto the smaller one: nothing is written,
    // erased or fed outside it.
    void restoredCursorStaysOnTheGrid()
    {
        TerminalGrid grid(24, 80);
        grid.feed(QStringLiteral("\033[21;71H\0337"));
        grid.resize(5, 10);
        // The saved position, row index 20 and column index 70, lies outside 5 by 10. It is
        // restored twice, and erasing and writing follow at once, which would touch cells outside
        // the grid if it weren't pulled in.
        grid.feed(QStringLiteral("\0338\033[KX\033[1J\0338Y"));
        QVERIFY(grid.cursorRow() < grid.rows());
        // Not strictly less, unlike the row: the column may equal cols() while a wrap is pending.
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
        // 1,000 pieces of 4,096 make 51,200 lines of 80, about ten times the cap.
        QCOMPARE(grid.scrollbackLines(), TerminalGrid::maxScrollbackLines);
        // 81 is a full line of 80 and its line break.
        QVERIFY(grid.renderWithScrollback().size() <= (TerminalGrid::maxScrollbackLines + 24) * 81);

        grid.resize(65535, 65535);
        QCOMPARE(grid.rows(), TerminalGrid::maxRows);
        QCOMPARE(grid.cols(), TerminalGrid::maxCols);
        // Zero and negative sizes become 1, so a grid has at least one cell.
        grid.resize(0, -3);
        QCOMPARE(grid.rows(), 1);
        QCOMPARE(grid.cols(), 1);
    }

    void resetBlanksEverythingButTheSavedCursor()
    {
        TerminalGrid grid(3, 10);
        // Sets up what the reset is tested on: a line in the scrollback, a cursor saved at row 2,
        // column 3, and a control sequence that has just begun.
        grid.feed(QStringLiteral("a\r\nb\r\nc\r\nd\033[2;3H\0337\033["));
        grid.reset();
        QCOMPARE(grid.renderWithScrollback(), QString());
        // Were the sequence still open, "1m" would finish it and vanish; it prints instead. The
        // restored cursor then puts Z at the position saved before the reset.
        grid.feed(QStringLiteral("1m\0338Z")); // the cut sequence went with the reset
        QCOMPARE(grid.render(), QStringLiteral("1m\n  Z"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so moc's output has to be included here,
// after the class it refers to.
PELK_TEST_CLASS(TerminalGridTest)
#include "TerminalGridTest.moc"
