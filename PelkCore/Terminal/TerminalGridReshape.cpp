#include "TerminalGrid.h"

#include "TerminalGridCells.h"

#include <algorithm>
#include <climits>

// TerminalGrid's changes of shape: a new size, and the alternate screen taking the main one's
// place and giving it back.

namespace Pelk {

namespace Cells = TerminalGridCells;

void TerminalGrid::resize(int rows, int cols)
{
    const int newRows = Cells::clampedSize(rows, maxRows);
    const int newCols = Cells::clampedSize(cols, maxCols);
    // The same size again (a view shown anew reports it) keeps everything, the pending-wrap
    // position included.
    if (newRows == m_rows && newCols == m_cols)
        return;
    ++m_version;
    if (m_onAlternate) {
        // The main screen behind the alternate one keeps its lines as if it showed.
        exchangeScreens();
        SavedCursor &main = m_saved[0];
        main.row = reshape(newRows, newCols, std::clamp(main.row, 0, m_rows - 1));
        main.col = std::min(main.col, newCols - 1);
        const std::size_t kept = std::min(m_otherScreen.size(), std::size_t(newRows));
        m_otherScreen.resize(std::size_t(newRows));
        for (std::size_t row = 0; row < m_otherScreen.size(); ++row) {
            if (row < kept)
                fitLine(m_otherScreen[row], newCols);
            else
                blankLine(m_otherScreen[row]);
        }
        exchangeScreens();
        m_row = std::min(m_row, newRows - 1);
    } else {
        m_row = reshape(newRows, newCols, m_row);
    }
    m_col = std::min(m_col, newCols - 1);
    m_top = 0;
    m_bottom = newRows - 1;
}

// The ring as the main screen of the new size: lines leave or rejoin the screen at its top
// (see resize()), every line keeps its number. Returns where the cursor's row went.
int TerminalGrid::reshape(int rows, int cols, int cursorRow)
{
    int keptScreen = m_rows; // the old screen's lines that stay, on the screen or above it
    int scrollback = m_scrollback;
    if (rows < m_rows) {
        const int dropped = std::min(m_rows - rows, m_rows - 1 - cursorRow);
        keptScreen = m_rows - dropped;
        const int pushed = keptScreen - rows;
        scrollback += pushed;
        cursorRow -= pushed;
    } else if (rows > m_rows) {
        const int pulled = std::min(m_scrollback, rows - m_rows);
        scrollback -= pulled;
        cursorRow += pulled;
    }
    std::vector<Line> ring;
    ring.reserve(std::size_t(scrollback + rows));
    for (int index = 0; index < m_scrollback + keptScreen; ++index)
        ring.push_back(std::move(m_ring[slotOf(index)]));
    ring.resize(std::size_t(scrollback + rows));
    m_cols = cols;
    for (std::size_t index = std::size_t(scrollback); index < ring.size(); ++index) {
        Line &line = ring[index];
        if (line.cells.empty())
            blankLine(line);
        else
            fitLine(line, cols);
        touch(line);
    }
    const int excess = std::max(scrollback - maxScrollbackLines, 0);
    if (excess > 0) {
        ring.erase(ring.begin(), ring.begin() + excess);
        scrollback -= excess;
        m_firstNumber += excess;
    }
    m_ring = std::move(ring);
    m_head = 0;
    m_scrollback = scrollback;
    m_rows = rows;
    return std::clamp(cursorRow, 0, rows - 1);
}

// A line made as wide as the screen: a wide character cut by the new edge goes whole, marks
// beyond it go with their cells.
void TerminalGrid::fitLine(Line &line, int cols)
{
    if (int(line.cells.size()) == cols)
        return;
    if (cols < int(line.cells.size()) && line.cells[std::size_t(cols)] == Cells::continuation)
        line.cells[std::size_t(cols - 1)] = Cells::blank;
    line.cells.resize(std::size_t(cols), Cells::blank);
    dropMarks(line, cols, INT_MAX);
    touch(line);
}

// The alternate screen (what editors and pagers draw on) shows blank in place of the main one,
// which comes back as it was; nothing scrolled on the alternate screen reaches the scrollback.
void TerminalGrid::switchScreen(bool alternate)
{
    if (alternate == m_onAlternate)
        return;
    if (alternate) {
        m_otherScreen.resize(std::size_t(m_rows));
        exchangeScreens();
        for (int row = 0; row < m_rows; ++row)
            blankLine(screenLine(row));
    } else {
        exchangeScreens();
        m_otherScreen.clear();
        m_otherScreen.shrink_to_fit();
    }
    m_onAlternate = alternate;
}

// The screen's lines and the ones set aside trade places; every line on screen is new to a view.
void TerminalGrid::exchangeScreens()
{
    for (int row = 0; row < m_rows; ++row) {
        std::swap(screenLine(row), m_otherScreen[std::size_t(row)]);
        touch(screenLine(row));
    }
}

} // namespace Pelk
