#pragma once

#include <QString>
#include <QStringView>

#include <algorithm>
#include <vector>

namespace Pelk {

// The embedded terminal's screen: a grid of cells with a cursor and a bounded scrollback, driven
// by the part of xterm's control language that full-screen programs use with TERM=xterm-256color
// (cursor motion, erasing, inserting and deleting characters and lines, scrolling regions,
// origin, wrap and insert modes, the alternate screen, the line-drawing character set, repeat)
// and rendered as plain text. Colours, attributes, the other modes and every control string
// (operating-system commands, device control strings and the rest) are read and ignored, and no
// query is ever answered: program output acts on the grid only. A line feed moves down in its
// column, as in xterm: the terminal's own output processing makes the shell's LF a CR LF.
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

    // Modes the program set: the cursor keys' codes (application mode sends ESC O A, else
    // ESC [ A), whether it shows the cursor, and whether its alternate screen shows.
    bool applicationCursorKeys() const { return m_applicationCursor; }
    bool cursorVisible() const { return m_cursorVisible; }
    bool onAlternateScreen() const { return m_onAlternate; }
    // The scrolling region's first and last rows (from 0).
    int regionTop() const { return m_top; }
    int regionBottom() const { return m_bottom; }

    // Blank main screen of the current size, empty scrollback, cursor home, modes and margins as
    // at the start, parser back to plain text; the saved cursor stays.
    void reset();
    // As xterm does: a screen made shorter keeps the cursor's line, dropping blank room under it
    // first and then moving its top lines into the scrollback; a taller one takes them back from
    // the scrollback. Lines are cut or widened, never re-wrapped. The margins are the whole new
    // screen; the alternate screen keeps its top-left block, the main screen behind it follows
    // the rule with its saved cursor.
    void resize(int rows, int cols);
    void feed(QStringView text);
    // A clear of the screen that keeps what it held (the command line's Ctrl+L): the main
    // screen's lines down to its last one that is not blank, and the cursor's, go into the
    // scrollback, the cursor goes to the top row's start, and the lines shown reach the bottom of
    // this blank screen until output fills it or a reset or `clear` drops the scrollback. Nothing
    // on the alternate screen, which is a program's.
    void clearScreen();
    // Whether runs of text are written together (the default) or every character by itself:
    // the cells are the same either way, which the tests hold the runs to.
    void setTextRuns(bool on) { m_textRuns = on; }

    // Each line without its trailing spaces, empty lines at the end dropped, joined with LF.
    QString render() const;
    // The scrollback lines, then LF and render(); render() alone while the scrollback is empty.
    QString renderWithScrollback() const;

    // The lines renderWithScrollback() shows, by number: the scrollback's from
    // firstLineNumber(), then the screen's (screenLineNumber() is its top line) up to its last
    // one that is not blank (one empty line under a scrollback whose screen is blank), or to the
    // bottom of a screen cleared by clearScreen().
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
    static constexpr int maxParameters = 16;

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

    // Where the combining marks of one cell are in its line's markUnits.
    struct Marks
    {
        int column = 0;
        int begin = 0;
        int size = 0;
    };

    struct Line
    {
        std::vector<char32_t> cells;
        std::vector<Marks> marks; // only cells flagged as marked have theirs here
        // The marks' text in UTF-16, each cell's in the order written, in room the line keeps
        // from one use to the next; what no entry points at any more counts as unused.
        std::vector<char16_t> markUnits;
        int unusedMarkUnits = 0;
        bool marksInOrder = true; // the entries in the order of their columns
        quint64 version = 0;
    };

    // What DECSC keeps (one for each screen, as in xterm).
    struct SavedCursor
    {
        int row = 0;
        int col = 0;
        bool originMode = false;
        bool lineDrawing = false;
    };

    // The ring's slot of the line `index` places after the oldest one (less than the ring's size).
    std::size_t slotOf(qsizetype index) const
    {
        const std::size_t slot = m_head + std::size_t(index);
        return slot < m_ring.size() ? slot : slot - m_ring.size();
    }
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
    bool moveCursor(char32_t final, qint64 count);
    bool editScreen(char32_t final, qint64 count);
    void designate(char32_t intermediate, char32_t final);
    void setModes(bool on);
    void setPrivateModes(bool on);
    qsizetype writeRun(const char16_t *units, qsizetype from, qsizetype count);
    void writeAsciiRun(const char16_t *units, qsizetype count);
    void writeText(const char16_t *units, qsizetype count);
    void write(char32_t c);
    void repeat(qint64 count);
    void addMark(Line &line, char32_t c);
    static Marks *findMarks(Line &line, int column);
    static void appendMarkUnit(Line &line, Marks &marks, char16_t unit);
    static void forgetMarks(Line &line, Marks &marks);
    static void dropMarks(Line &line, int from, int to);
    static void compactMarks(Line &line);
    static QStringView marksOf(const Line &line, int column);
    void lineFeed();
    void newLine();
    void index();
    void reverseIndex();
    void scrollUp(qint64 count);
    void scrollLines(int top, int bottom, qint64 count);
    void clearScrollback();
    void eraseInLine(int from, int to);
    void eraseDisplay(qint64 how);
    void eraseLine(qint64 how);
    void insertCells(qint64 count);
    void deleteCells(qint64 count);
    void insertLines(qint64 count);
    void deleteLines(qint64 count);
    void cursorUp(qint64 count);
    void cursorDown(qint64 count);
    void setRow(qint64 row);
    void setMargins(qint64 top, qint64 bottom);
    void tab(qint64 count);
    void backTab(qint64 count);
    void blankLine(Line &line);
    void fitLine(Line &line, int cols);
    void splitWideAt(Line &line, int from, int to);
    void switchScreen(bool alternate);
    void exchangeScreens();
    int reshape(int rows, int cols, int cursorRow);
    void resetModes();
    void fullReset();
    void softReset();
    void saveCursor();
    void restoreCursor();
    void touch(Line &line) { line.version = m_version; }
    // The cell the cursor is on: the pending-wrap position counts as the last column.
    int column() const { return std::min(m_col, m_cols - 1); }

    int m_rows;
    int m_cols;
    // maxScrollbackLines + m_rows slots; the oldest line at m_head, then the rest of the
    // scrollback, then the screen's m_rows lines.
    std::vector<Line> m_ring;
    std::size_t m_head = 0;
    int m_scrollback = 0;
    qint64 m_firstNumber = 0;
    // The lines shown reach at least this number (the end of a screen clearScreen() blanked).
    qint64 m_shownEnd = 0;
    quint64 m_version = 1;
    int m_row = 0;
    int m_col = 0; // may equal m_cols: the pending-wrap position
    SavedCursor m_saved[2]; // the main screen's, the alternate screen's

    // The scrolling region's first and last rows.
    int m_top = 0;
    int m_bottom = 0;
    bool m_originMode = false;
    bool m_autoWrap = true;
    bool m_insertMode = false;
    bool m_newLineMode = false;
    bool m_applicationCursor = false;
    bool m_cursorVisible = true;
    bool m_lineDrawing = false; // G0 is the DEC special graphics set
    char32_t m_lastGraphic = 0; // what REP repeats
    bool m_onAlternate = false;
    // The main screen's lines while the alternate screen shows (empty otherwise).
    std::vector<Line> m_otherScreen;

    bool m_textRuns = true;
    State m_state = State::Ground;
    int m_sequenceLength = 0;
    int m_parameterIndex = 0;
    Parameter m_parameters[maxParameters];
    char32_t m_private = 0;      // '?', '>', '=' or '<' before a control sequence's parameters
    char32_t m_intermediate = 0; // of a control sequence (' ', '!', '$', ...) or an escape
    char16_t m_highSurrogate = 0; // the first half of a pair cut by the end of a feed
};

} // namespace Pelk
