#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace Pelk {

// The embedded terminal's screen: a grid of cells with a cursor and a bounded scrollback, driven
// by a small subset of the VT100 control language (cursor motion, erasing, saving and restoring
// the cursor, scrolling) and rendered as plain text. Colours, attributes, modes, the alternate
// screen, scrolling regions and every control string (operating-system commands, device control
// strings and the rest) are read and ignored, and no query is ever answered: program output acts
// on the grid only.
//
// A character takes as many cells as wcwidth() says (TerminalCellWidth): a wide one its cell and
// the next, a combining mark none (it joins the character before it). A control sequence or a
// surrogate pair cut by the end of one feed() goes on with the next, so output read in pieces
// renders as if read whole. Memory stays bounded whatever the input: sequences longer than
// maxSequenceLength scalars are abandoned, counts saturate, marks per cell and the size are
// capped.
//
// The screen and the scrollback are one ring of lines: a line feed at the bottom turns the ring
// and blanks the line that comes in (the oldest line of a full scrollback, reused), so no line is
// copied or made as text while output streams. Every line has a number that stays with it from
// the screen into the scrollback until it leaves, and a version that changes whenever its cells
// do: a view redraws only the lines it has not drawn at their version.
//
// Not thread-safe: one thread at a time (TerminalScreen guards it for the terminal session).
class TerminalGrid
{
public:
    static constexpr int maxScrollbackLines = 5000;
    // The largest screen; a bigger size asks for the most that fits.
    static constexpr int maxRows = 1000;
    static constexpr int maxCols = 1000;
    // Parameter text of a control sequence, or a control string, longer than this is
    // abandoned: the parser returns to plain text and nothing of it is kept.
    static constexpr int maxSequenceLength = 4096;
    // Combining marks on one cell beyond this are dropped.
    static constexpr int maxMarksPerCell = 16;

    TerminalGrid(int rows, int cols);

    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    qsizetype scrollbackLines() const { return m_scrollback; }
    // The cursor; its column equals cols() at the pending-wrap position (the last column was
    // written, and the next character starts a new line).
    int cursorRow() const { return m_row; }
    int cursorColumn() const { return m_col; }

    // Blank screen of the current size, empty scrollback, cursor home, parser back to plain
    // text; the saved cursor stays.
    void reset();
    // Keeps the top-left block both sizes share; nothing moves to the scrollback or re-wraps.
    void resize(int rows, int cols);
    void feed(QStringView text);

    // Each line without its trailing spaces, empty lines at the end dropped, joined with LF.
    QString render() const;
    // The scrollback lines, then LF and render(); render() alone while the scrollback is empty.
    QString renderWithScrollback() const;

    // The lines renderWithScrollback() shows, by number: the scrollback's from
    // firstLineNumber(), then the screen's (screenLineNumber() is its top line) up to its last
    // one that is not blank (one empty line under a scrollback whose screen is blank).
    qint64 firstLineNumber() const { return m_firstNumber; }
    qint64 screenLineNumber() const { return m_firstNumber + m_scrollback; }
    qint64 endLineNumber() const;
    // A line's text (each character once, its marks after it, trailing spaces dropped); empty
    // for a number the grid does not hold.
    QString lineText(qint64 number) const;
    // Changes whenever the line's cells do (and when its number is given to another line);
    // 0 for a number the grid does not hold.
    quint64 lineVersion(qint64 number) const;
    // Grows with every feed, resize and reset.
    quint64 version() const { return m_version; }

private:
    enum class State : unsigned char { Ground, Escape, Intermediate, SkipOne, ControlSequence, String, StringEscape };

    // One ';'-separated piece of a control sequence's parameter text, read as it arrives.
    struct Parameter
    {
        enum class Kind : unsigned char { Empty, Sign, Digits, Invalid };
        Kind kind = Kind::Empty;
        bool negative = false;
        bool overflow = false;
        qint64 magnitude = 0;
        void take(char32_t scalar);
        qint64 value() const;
    };

    // The combining marks of one cell (in UTF-16, in the order written).
    struct Marks
    {
        int column = 0;
        QString text;
    };

    struct Line
    {
        std::vector<char32_t> cells;
        std::vector<Marks> marks; // only cells flagged as marked have theirs here
        quint64 version = 0;
    };

    std::size_t slotOf(qsizetype index) const { return (m_head + std::size_t(index)) % m_ring.size(); }
    Line &screenLine(int row) { return m_ring[slotOf(m_scrollback + row)]; }
    const Line &screenLine(int row) const { return m_ring[slotOf(m_scrollback + row)]; }
    const Line *lineByNumber(qint64 number) const;
    static int lineLength(const Line &line); // without trailing blanks
    static QString textOf(const Line &line);

    void scalar(char32_t c);
    void ground(char32_t c);
    void escape(char32_t c);
    void controlSequenceScalar(char32_t c);
    void stringScalar(char32_t c);
    void beginControlSequence();
    void beginString();
    void finishControlSequence(char32_t final);
    void writeAsciiRun(const char16_t *units, qsizetype count);
    void write(char32_t c);
    void addMark(char32_t c);
    void lineFeed();
    void scrollUp(qint64 count, bool keep);
    void clearScrollback();
    void eraseInLine(int from, int to);
    void blankLine(Line &line);
    void splitWideAt(Line &line, int from, int to);
    void saveCursor();
    void restoreCursor();
    void touch(Line &line) { line.version = m_version; }

    int m_rows;
    int m_cols;
    // maxScrollbackLines + m_rows slots; the oldest line at m_head, then the rest of the
    // scrollback, then the screen's m_rows lines.
    std::vector<Line> m_ring;
    std::size_t m_head = 0;
    int m_scrollback = 0;
    qint64 m_firstNumber = 0;
    quint64 m_version = 1;
    int m_row = 0;
    int m_col = 0; // may equal m_cols: the pending-wrap position
    int m_savedRow = 0;
    int m_savedCol = 0;

    State m_state = State::Ground;
    int m_sequenceLength = 0;
    int m_parameterIndex = 0;
    Parameter m_parameters[2];
    char16_t m_highSurrogate = 0; // the first half of a pair cut by the end of a feed
};

} // namespace Pelk
