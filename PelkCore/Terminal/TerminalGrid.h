#pragma once

#include "TerminalControlReader.h"
#include "TerminalCursor.h"
#include "TerminalLineRing.h"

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
// The grid keeps the cursor, the modes and the margins and does what the control language asks;
// TerminalControlReader reads the language and calls it. The screen and the scrollback are one
// ring of lines (TerminalLineRing of TerminalLine): a line feed at the bottom turns the ring and
// blanks the line that comes in (the oldest line of a full scrollback, reused), so no line is
// copied or made as text while output streams. Every line has a number that stays with it from
// the screen into the scrollback until it leaves, and a version that changes whenever its cells
// do: a view redraws only the lines it has not drawn at their version.
//
// Not thread-safe: one thread at a time (TerminalScreen guards it for the terminal session).
class TerminalGrid
{
public:
    static constexpr int maxScrollbackLines = TerminalLineRing::maxScrollbackLines;
    // The largest screen; a bigger size asks for the most that fits.
    static constexpr int maxRows = 1000;
    static constexpr int maxCols = 1000;
    // Parameter text of a control sequence, or a control string, longer than this is
    // abandoned: the reader returns to plain text and nothing of it is kept.
    static constexpr int maxSequenceLength = TerminalControlReader::maxSequenceLength;
    // Combining marks on one cell beyond this are dropped.
    static constexpr int maxMarksPerCell = TerminalLine::maxMarksPerCell;

    TerminalGrid(int rows, int cols);

    int rows() const { return m_lines.rows(); }
    int cols() const { return m_lines.cols(); }
    qsizetype scrollbackLines() const { return m_lines.scrollback(); }
    // The cursor; its column equals cols() at the pending-wrap position (the last column was
    // written, and the next character starts a new line).
    int cursorRow() const { return m_cursor.row(); }
    int cursorColumn() const { return m_cursor.col(); }

    // Modes the program set: the cursor keys' codes (application mode sends ESC O A, else
    // ESC [ A), whether it shows the cursor, and whether its alternate screen shows.
    bool applicationCursorKeys() const { return m_applicationCursor; }
    bool cursorVisible() const { return m_cursorVisible; }
    bool onAlternateScreen() const { return m_onAlternate; }
    // The scrolling region's first and last rows (from 0).
    int regionTop() const { return m_cursor.top(); }
    int regionBottom() const { return m_cursor.bottom(); }

    // Blank main screen of the current size, empty scrollback, cursor home, modes and margins as
    // at the start, the reader back to plain text; the saved cursor stays.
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
    void setTextRuns(bool on) { m_reader.setTextRuns(on); }

    // Each line without its trailing spaces, empty lines at the end dropped, joined with LF.
    QString render() const;
    // The scrollback lines, then LF and render(); render() alone while the scrollback is empty.
    QString renderWithScrollback() const;

    // The lines renderWithScrollback() shows, by number: the scrollback's from
    // firstLineNumber(), then the screen's (screenLineNumber() is its top line) up to its last
    // one that is not blank (one empty line under a scrollback whose screen is blank), or to the
    // bottom of a screen cleared by clearScreen().
    qint64 firstLineNumber() const { return m_lines.firstNumber(); }
    qint64 screenLineNumber() const { return m_lines.screenNumber(); }
    qint64 endLineNumber() const;
    // A line's text (each character once, its marks after it, trailing spaces dropped); empty
    // for a number the grid does not hold.
    QString lineText(qint64 number) const;
    // Changes whenever the line's cells do (and when its number is given to another line);
    // 0 for a number the grid does not hold.
    quint64 lineVersion(qint64 number) const;
    // Grows with every feed, resize and reset.
    quint64 version() const { return m_lines.version(); }

private:
    friend class TerminalControlReader;

    // What DECSC keeps (one for each screen, as in xterm).
    struct SavedCursor
    {
        int row = 0;
        int col = 0;
        bool originMode = false;
        bool lineDrawing = false;
    };

    TerminalLine &screenLine(int row) { return m_lines.screenLine(row); }
    const TerminalLine &screenLine(int row) const { return m_lines.screenLine(row); }
    void touch(TerminalLine &line) const { m_lines.touch(line); }
    TerminalCursor &cursor() { return m_cursor; }

    // What the control language asks of the screen (TerminalControlReader calls these).
    // Text can go in runs: automatic wrap on, insert mode and line drawing off.
    bool writesRuns() const { return m_autoWrap && !m_insertMode && !m_lineDrawing; }
    bool lineDrawing() const { return m_lineDrawing; }
    void setLineDrawing(bool on) { m_lineDrawing = on; }
    void writeAsciiRun(const char16_t *units, qsizetype count);
    void writeText(const char16_t *units, qsizetype count);
    void write(char32_t c);
    void repeat(qint64 count);
    void addMark(TerminalLine &line, char32_t c);
    void lineFeed();
    void newLine();
    void index();
    void indexInColumn();
    void reverseIndex();
    void scrollUp(qint64 count);
    void scrollRegion(qint64 count);
    void eraseDisplay(qint64 how);
    void eraseLine(qint64 how);
    void eraseCharacters(qint64 count);
    void eraseInLine(int from, int to);
    void insertCells(qint64 count);
    void deleteCells(qint64 count);
    void insertLines(qint64 count);
    void deleteLines(qint64 count);
    void setMode(qint64 mode, bool on);
    void setPrivateMode(qint64 mode, bool on);
    void switchScreen(bool alternate);
    void resetModes();
    void fullReset();
    void softReset();
    void saveCursor();
    void restoreCursor();

    TerminalLineRing m_lines;
    // The lines shown reach at least this number (the end of a screen clearScreen() blanked).
    qint64 m_shownEnd = 0;
    TerminalCursor m_cursor;
    SavedCursor m_saved[2]; // the main screen's, the alternate screen's
    bool m_autoWrap = true;
    bool m_insertMode = false;
    bool m_newLineMode = false;
    bool m_applicationCursor = false;
    bool m_cursorVisible = true;
    bool m_lineDrawing = false; // G0 is the DEC special graphics set
    char32_t m_lastGraphic = 0; // what REP repeats
    bool m_onAlternate = false;
    // The main screen's lines while the alternate screen shows (empty otherwise).
    std::vector<TerminalLine> m_otherScreen;

    TerminalControlReader m_reader;
};

} // namespace Pelk
