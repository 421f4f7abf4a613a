#pragma once

#include <QtGlobal>

#include <algorithm>

namespace Pelk {

// Where the terminal's cursor stands on a screen of rows × cols, and the scrolling region it
// moves in (with origin mode, which puts rows inside the region). Its column may equal cols: the
// pending-wrap position (the last column was written, and the next character starts a new line).
// The moves of the control language saturate: nothing moves past an edge, however large the
// count, and a move that starts inside the region stops at its edge.
class TerminalCursor
{
public:
    TerminalCursor(int rows, int cols) : m_rows(rows), m_cols(cols), m_bottom(rows - 1) {}

    int row() const { return m_row; }
    int col() const { return m_col; }
    // The cell the cursor is on: the pending-wrap position counts as the last column.
    int column() const { return std::min(m_col, m_cols - 1); }
    int top() const { return m_top; }
    int bottom() const { return m_bottom; }
    bool originMode() const { return m_originMode; }

    void moveTo(int row, int col)
    {
        m_row = row;
        m_col = col;
    }
    void setCol(int col) { m_col = col; }
    void advance(int cells) { m_col += cells; }
    // A screen of a new size: the cursor at row, its column kept on the screen, the region the
    // whole screen.
    void reshape(int rows, int cols, int row);
    // The region the whole screen, origin mode off.
    void resetRegion();
    void setOriginMode(bool on);
    // The saved cursor on the screen as it is now (it may have shrunk since); the pending-wrap
    // column is kept when it still fits.
    void restore(int row, int col, bool originMode);

    // One row down or up, within the screen (index and reverse index scroll at the region's edge
    // instead).
    void stepDown()
    {
        if (m_row < m_rows - 1)
            ++m_row;
    }
    void stepUp()
    {
        if (m_row > 0)
            --m_row;
    }
    void backspace() { m_col = std::max(column() - 1, 0); }
    void up(qint64 count);
    void down(qint64 count);
    void forward(qint64 count);
    void backward(qint64 count);
    // A column or a row from 1.
    void setColumn(qint64 column);
    void setRow(qint64 row);
    // DECSTBM: rows from 1, the last one 0 for the screen's last.
    void setMargins(qint64 top, qint64 bottom);
    void tab(qint64 count);
    void backTab(qint64 count);

private:
    int m_rows;
    int m_cols;
    int m_row = 0;
    int m_col = 0;
    // The scrolling region's first and last rows.
    int m_top = 0;
    int m_bottom;
    bool m_originMode = false;
};

} // namespace Pelk
