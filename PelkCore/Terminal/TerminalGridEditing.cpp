#include "TerminalGrid.h"

#include "TerminalGridCells.h"

#include <algorithm>
#include <climits>
#include <utility>

// TerminalGrid's editing: the cursor's moves, erasing, inserting and deleting cells and lines,
// scrolling (writing characters is in TerminalGridWriting.cpp).

namespace Pelk {

namespace Cells = TerminalGridCells;

void TerminalGrid::cursorUp(qint64 count)
{
    const int limit = m_row >= m_top ? m_top : 0;
    m_row = int(std::max<qint64>(m_row - count, limit));
    m_col = column();
}

void TerminalGrid::cursorDown(qint64 count)
{
    const int limit = m_row <= m_bottom ? m_bottom : m_rows - 1;
    m_row = int(std::min<qint64>(m_row + std::min<qint64>(count, m_rows), limit));
    m_col = column();
}

// A row from 1, within the scrolling region in origin mode.
void TerminalGrid::setRow(qint64 row)
{
    if (m_originMode)
        m_row = int(std::min<qint64>(m_top + std::min<qint64>(row, m_rows) - 1, m_bottom));
    else
        m_row = int(std::min<qint64>(row - 1, m_rows - 1));
}

// DECSTBM: rows from 1, the last one 0 for the screen's last; a region of fewer than two rows
// is refused. The cursor goes home.
void TerminalGrid::setMargins(qint64 top, qint64 bottom)
{
    const qint64 first = std::max<qint64>(top, 1);
    const qint64 last = bottom <= 0 ? m_rows : std::min<qint64>(bottom, m_rows);
    if (first >= last)
        return;
    m_top = int(first - 1);
    m_bottom = int(last - 1);
    m_row = m_originMode ? m_top : 0;
    m_col = 0;
}

// Tab stops every 8 columns; a tab stops at the last column.
void TerminalGrid::tab(qint64 count)
{
    const qint64 stops = std::min<qint64>(count, m_cols);
    m_col = int(std::min<qint64>((column() / 8 + stops) * 8, m_cols - 1));
}

void TerminalGrid::backTab(qint64 count)
{
    int col = column();
    for (qint64 i = 0; i < count && col > 0; ++i)
        col = ((col - 1) / 8) * 8;
    m_col = col;
}

// LF, VT and FF: down one line in the same column (to the next line's start in new-line mode).
void TerminalGrid::lineFeed()
{
    m_col = m_newLineMode ? 0 : column();
    index();
}

// The automatic wrap after the last column.
void TerminalGrid::newLine()
{
    m_col = 0;
    index();
}

// Down a row; at the scrolling region's bottom the region scrolls up instead.
void TerminalGrid::index()
{
    if (m_row == m_bottom)
        scrollUp(1);
    else if (m_row < m_rows - 1)
        ++m_row;
}

// Up a row; at the region's top the region scrolls down instead.
void TerminalGrid::reverseIndex()
{
    if (m_row == m_top)
        scrollLines(m_top, m_bottom, -1);
    else if (m_row > 0)
        --m_row;
}

// Moves the region up by count lines: its top line leaves and a blank line comes in at its
// bottom. On the main screen a region that starts at the top row (the whole screen, or one above
// a status line) keeps the lines that leave in the scrollback, as xterm does: the ring only turns
// (the oldest line of a full scrollback becomes the new one) and the rows under the region are
// put back in their places. Anywhere else the region's lines trade places.
void TerminalGrid::scrollUp(qint64 count)
{
    if (m_top != 0 || m_onAlternate) {
        scrollLines(m_top, m_bottom, count);
        return;
    }
    const int lines = int(std::min<qint64>(count, m_bottom + 1));
    for (int i = 0; i < lines; ++i) {
        if (m_scrollback < maxScrollbackLines) {
            if (std::size_t(m_scrollback + m_rows) == m_ring.size()) {
                std::rotate(m_ring.begin(), m_ring.begin() + std::ptrdiff_t(m_head), m_ring.end());
                m_head = 0;
                m_ring.emplace_back();
            }
            ++m_scrollback;
        } else {
            m_head = (m_head + 1) % m_ring.size();
            ++m_firstNumber;
        }
        blankLine(screenLine(m_rows - 1));
        for (int row = m_rows - 1; row > m_bottom; --row) {
            std::swap(screenLine(row), screenLine(row - 1));
            touch(screenLine(row));
        }
    }
}

// The screen's rows from top to bottom move up by count (down for a negative count); the rows
// that come in are blank, the ones pushed out are gone.
void TerminalGrid::scrollLines(int top, int bottom, qint64 count)
{
    const int lines = int(std::min<qint64>(count < 0 ? -count : count, bottom - top + 1));
    if (count > 0) {
        for (int row = top; row + lines <= bottom; ++row) {
            std::swap(screenLine(row), screenLine(row + lines));
            touch(screenLine(row));
        }
        for (int row = bottom - lines + 1; row <= bottom; ++row)
            blankLine(screenLine(row));
    } else {
        for (int row = bottom; row - lines >= top; --row) {
            std::swap(screenLine(row), screenLine(row - lines));
            touch(screenLine(row));
        }
        for (int row = top; row < top + lines; ++row)
            blankLine(screenLine(row));
    }
}

// IL and DL act from the cursor's row to the region's bottom, and only inside the region;
// the cursor goes to the line's start.
void TerminalGrid::insertLines(qint64 count)
{
    if (m_row < m_top || m_row > m_bottom)
        return;
    scrollLines(m_row, m_bottom, -count);
    m_col = 0;
}

void TerminalGrid::deleteLines(qint64 count)
{
    if (m_row < m_top || m_row > m_bottom)
        return;
    scrollLines(m_row, m_bottom, count);
    m_col = 0;
}

// ICH: blanks at the cursor, what follows moves right and what passes the edge is gone. A
// wide character cut at the cursor or by the edge goes whole.
void TerminalGrid::insertCells(qint64 count)
{
    const int at = column();
    const int moved = int(std::min<qint64>(count, m_cols - at));
    Line &line = screenLine(m_row);
    if (at > 0 && line.cells[std::size_t(at)] == Cells::continuation) {
        line.cells[std::size_t(at - 1)] = Cells::blank;
        line.cells[std::size_t(at)] = Cells::blank;
    }
    const int keep = m_cols - moved; // cells before this stay on the line
    if (keep > at && keep < m_cols && line.cells[std::size_t(keep)] == Cells::continuation)
        line.cells[std::size_t(keep - 1)] = Cells::blank;
    std::move_backward(line.cells.begin() + at, line.cells.begin() + keep, line.cells.end());
    std::fill(line.cells.begin() + at, line.cells.begin() + at + moved, Cells::blank);
    for (Marks &marks : line.marks) {
        if (marks.column >= at)
            marks.column += moved;
    }
    dropMarks(line, m_cols, INT_MAX);
    touch(line);
    m_col = at;
}

// DCH: the cells at the cursor go, what follows moves left and blanks come in at the end.
void TerminalGrid::deleteCells(qint64 count)
{
    const int at = column();
    const int removed = int(std::min<qint64>(count, m_cols - at));
    Line &line = screenLine(m_row);
    splitWideAt(line, at, at + removed - 1);
    std::move(line.cells.begin() + at + removed, line.cells.end(), line.cells.begin() + at);
    std::fill(line.cells.end() - removed, line.cells.end(), Cells::blank);
    dropMarks(line, at, at + removed);
    for (Marks &marks : line.marks) {
        if (marks.column >= at + removed)
            marks.column -= removed;
    }
    touch(line);
    m_col = at;
}

void TerminalGrid::clearScrollback()
{
    m_head = slotOf(m_scrollback);
    m_firstNumber += m_scrollback;
    m_scrollback = 0;
    m_shownEnd = 0;
}

void TerminalGrid::clearScreen()
{
    if (m_onAlternate)
        return;
    ++m_version;
    int used = m_rows;
    while (used > 0 && lineLength(screenLine(used - 1)) == 0)
        --used;
    used = std::max(used, m_col > 0 ? m_row + 1 : m_row); // the cursor's row once it holds text
    // As lines leave a scrolling region that starts at the top: the whole screen's, whatever
    // margins the program set.
    const int top = std::exchange(m_top, 0);
    const int bottom = std::exchange(m_bottom, m_rows - 1);
    scrollUp(used);
    m_top = top;
    m_bottom = bottom;
    m_row = 0;
    m_col = 0;
    m_shownEnd = screenLineNumber() + m_rows;
}

// ED: from the cursor to the end (0), from the start to the cursor (1), everything (2), and
// everything with the scrollback (3, which `clear` asks for).
void TerminalGrid::eraseDisplay(qint64 how)
{
    if (how == 0) {
        eraseInLine(m_col, m_cols - 1);
        for (int row = m_row + 1; row < m_rows; ++row)
            blankLine(screenLine(row));
    } else if (how == 1) {
        for (int row = 0; row < m_row; ++row)
            blankLine(screenLine(row));
        eraseInLine(0, m_col);
    } else if (how == 2 || how == 3) {
        for (int row = 0; row < m_rows; ++row)
            blankLine(screenLine(row));
        if (how == 3)
            clearScrollback();
    }
}

// EL: the cursor's line from the cursor (0), up to it (1), or whole (2).
void TerminalGrid::eraseLine(qint64 how)
{
    if (how == 0)
        eraseInLine(m_col, m_cols - 1);
    else if (how == 1)
        eraseInLine(0, m_col);
    else if (how == 2)
        blankLine(screenLine(m_row));
}

// An erase that begins on the right half of a wide character begins after it: the character
// stays whole (as tmux keeps it); one that ends on a left half takes the character.
void TerminalGrid::eraseInLine(int from, int to)
{
    int lo = std::clamp(from, 0, m_cols - 1);
    const int hi = std::clamp(to, lo, m_cols - 1);
    Line &line = screenLine(m_row);
    if (lo > 0 && line.cells[std::size_t(lo)] == Cells::continuation) {
        if (lo == hi)
            return;
        ++lo;
    }
    splitWideAt(line, lo, hi);
    std::fill(line.cells.begin() + lo, line.cells.begin() + hi + 1, Cells::blank);
    touch(line);
}

// Cells from to to are about to be overwritten: a wide character only partly among them goes
// whole, as its other half would otherwise stand alone.
void TerminalGrid::splitWideAt(Line &line, int from, int to)
{
    if (from > 0 && line.cells[std::size_t(from)] == Cells::continuation)
        line.cells[std::size_t(from - 1)] = Cells::blank;
    if (std::size_t(to + 1) < line.cells.size() && line.cells[std::size_t(to + 1)] == Cells::continuation)
        line.cells[std::size_t(to + 1)] = Cells::blank;
}

} // namespace Pelk
