#include "TerminalCursor.h"

namespace Pelk {

void TerminalCursor::reshape(int rows, int cols, int row)
{
    m_rows = rows;
    m_cols = cols;
    m_row = row;
    m_col = std::min(m_col, cols - 1);
    m_top = 0;
    m_bottom = rows - 1;
}

void TerminalCursor::resetRegion()
{
    m_top = 0;
    m_bottom = m_rows - 1;
    m_originMode = false;
}

// The cursor goes to the region's top (the screen's without origin mode).
void TerminalCursor::setOriginMode(bool on)
{
    m_originMode = on;
    m_row = on ? m_top : 0;
    m_col = 0;
}

void TerminalCursor::restore(int row, int col, bool originMode)
{
    m_row = std::clamp(row, 0, m_rows - 1);
    m_col = std::clamp(col, 0, m_cols);
    m_originMode = originMode;
}

// Cursor movement takes the cursor back onto the line (the pending-wrap position counts as the
// last column).
void TerminalCursor::up(qint64 count)
{
    const int limit = m_row >= m_top ? m_top : 0;
    m_row = int(std::max<qint64>(m_row - count, limit));
    m_col = column();
}

void TerminalCursor::down(qint64 count)
{
    const int limit = m_row <= m_bottom ? m_bottom : m_rows - 1;
    m_row = int(std::min<qint64>(m_row + std::min<qint64>(count, m_rows), limit));
    m_col = column();
}

void TerminalCursor::forward(qint64 count)
{
    const qint64 last = m_cols - 1;
    m_col = int(std::min<qint64>(column() + std::min<qint64>(count, m_cols), last));
}

void TerminalCursor::backward(qint64 count)
{
    m_col = int(std::max<qint64>(column() - count, 0));
}

void TerminalCursor::setColumn(qint64 column)
{
    m_col = int(std::min<qint64>(column - 1, m_cols - 1));
}

// Within the scrolling region in origin mode.
void TerminalCursor::setRow(qint64 row)
{
    if (m_originMode)
        m_row = int(std::min<qint64>(m_top + std::min<qint64>(row, m_rows) - 1, m_bottom));
    else
        m_row = int(std::min<qint64>(row - 1, m_rows - 1));
    m_col = column();
}

// A region of fewer than two rows is refused. The cursor goes home.
void TerminalCursor::setMargins(qint64 top, qint64 bottom)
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
void TerminalCursor::tab(qint64 count)
{
    const qint64 stops = std::min<qint64>(count, m_cols);
    m_col = int(std::min<qint64>((column() / 8 + stops) * 8, m_cols - 1));
}

void TerminalCursor::backTab(qint64 count)
{
    int col = column();
    for (qint64 i = 0; i < count && col > 0; ++i)
        col = ((col - 1) / 8) * 8;
    m_col = col;
}

} // namespace Pelk
