#pragma once

#include <QString>
#include <QStringView>

#include <deque>
#include <vector>

namespace Pelk {

// The embedded terminal's screen: a grid of Unicode scalars with a cursor and a bounded
// scrollback, driven by a small subset of the VT100 control language (cursor motion, erasing,
// saving and restoring the cursor, scrolling) and rendered as plain text. Colours, attributes,
// modes, the alternate screen, scrolling regions and every operating-system command are read
// and ignored, and no query is ever answered: program output acts on the grid only.
//
// Every scalar takes one cell, whatever its display width. A control sequence or a surrogate
// pair cut by the end of one feed() goes on with the next, so output read in pieces renders as
// if read whole. Memory stays bounded whatever the input: sequences longer than
// maxSequenceLength scalars are abandoned, counts saturate and the size is capped.
//
// Not thread-safe: one thread at a time (TerminalScreen guards it for the terminal session).
class TerminalGrid
{
public:
    static constexpr int maxScrollbackLines = 5000;
    // The largest screen; a bigger size asks for the most that fits.
    static constexpr int maxRows = 1000;
    static constexpr int maxCols = 1000;
    // Parameter text of a control sequence, or an operating-system command, longer than this
    // is abandoned: the parser returns to plain text and nothing of it is kept.
    static constexpr int maxSequenceLength = 4096;

    TerminalGrid(int rows, int cols);

    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    qsizetype scrollbackLines() const { return qsizetype(m_scrollback.size()); }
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

private:
    enum class State : unsigned char { Ground, Escape, Charset, ControlSequence, Command, CommandEscape };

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

    char32_t *line(int row) { return m_cells.data() + std::size_t(((m_top + row) % m_rows) * m_cols); }
    const char32_t *line(int row) const { return m_cells.data() + std::size_t(((m_top + row) % m_rows) * m_cols); }
    int lineLength(int row) const; // without trailing blanks
    QString lineText(int row) const;

    void scalar(char32_t c);
    void ground(char32_t c);
    void escape(char32_t c);
    void controlSequenceScalar(char32_t c);
    void commandScalar(char32_t c);
    void beginControlSequence();
    void finishControlSequence(char32_t final);
    void write(char32_t c);
    void lineFeed();
    void scrollUp(qint64 count, bool keep);
    void eraseInLine(int from, int to);
    void blankLine(int row);
    void saveCursor();
    void restoreCursor();

    int m_rows;
    int m_cols;
    std::vector<char32_t> m_cells; // m_rows lines of m_cols cells, line 0 at m_top (a ring)
    int m_top = 0;
    int m_row = 0;
    int m_col = 0; // may equal m_cols: the pending-wrap position
    int m_savedRow = 0;
    int m_savedCol = 0;
    std::deque<QString> m_scrollback;

    State m_state = State::Ground;
    int m_sequenceLength = 0;
    int m_parameterIndex = 0;
    Parameter m_parameters[2];
    char16_t m_highSurrogate = 0; // the first half of a pair cut by the end of a feed
};

} // namespace Pelk
