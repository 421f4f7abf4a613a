/*
 * Keeps the screen's rows and the scrollback above them in slots counted from m_head. Scrolling
 * turns the ring or swaps lines, which moves their buffers and copies no cells, while reshape()
 * builds a new ring. Lines that are blanked or swapped into a screen row are stamped with the
 * ring's current version, so a view can tell they changed.
 */
#include "TerminalLineRing.h"

#include <algorithm>
#include <utility>

namespace Pelk {

TerminalLineRing::TerminalLineRing(int rows, int cols)
    : m_rows(rows), m_cols(cols), m_ring(std::size_t(rows))
{
    blankRows(0, m_rows - 1);
}

// Null for a number that has left the scrollback or is not reached yet. The pointer is into the
// ring, so a later scroll or reshape can put another line behind it.
const TerminalLine *TerminalLineRing::lineByNumber(qint64 number) const
{
    const qint64 index = number - m_firstNumber;
    if (index < 0 || index >= m_scrollback + m_rows)
        return nullptr;
    return &m_ring[slotOf(qsizetype(index))];
}

QString TerminalLineRing::screenText() const
{
    const int shown = usedRows();
    QString text;
    for (int row = 0; row < shown; ++row) {
        if (row > 0)
            text += u'\n';
        text += screenLine(row).text();
    }
    return text;
}

QString TerminalLineRing::scrollbackText() const
{
    QString text;
    for (int index = 0; index < m_scrollback; ++index) {
        text += m_ring[slotOf(index)].text();
        text += u'\n';
    }
    return text;
}

int TerminalLineRing::usedRows() const
{
    int used = m_rows;
    while (used > 0 && screenLine(used - 1).length() == 0)
        --used;
    return used;
}

void TerminalLineRing::blank(TerminalLine &line) const
{
    line.clear(m_cols);
    touch(line);
}

void TerminalLineRing::blankRows(int from, int to)
{
    for (int row = from; row <= to; ++row)
        blank(screenLine(row));
}

// Only turns the ring: the oldest line of a full scrollback becomes the new bottom row, and the
// rows under the region are put back in their places.
void TerminalLineRing::scrollIntoScrollback(qint64 count, int bottom)
{
    // More than bottom + 1 turns would only push blank rows into the scrollback.
    const int lines = int(std::min<qint64>(count, bottom + 1));
    for (int i = 0; i < lines; ++i) {
        turn();
        // The slot that comes in may still hold an old line's cells and width, so it is cleared
        // before use.
        blank(screenLine(m_rows - 1));
        // The turn moved the rows under the region up by one too. With 24 rows and bottom 22, one
        // swap returns the last line to row 23 and leaves the blank one at row 22.
        for (int row = m_rows - 1; row > bottom; --row) {
            std::swap(screenLine(row), screenLine(row - 1));
            touch(screenLine(row));
        }
    }
}

// The ring grows up to the most scrollback, then its oldest line is the one that comes in.
void TerminalLineRing::turn()
{
    if (m_scrollback < maxScrollbackLines) {
        // Slots left spare by clearScrollback() are used first. Once none is left, the oldest line
        // is rotated to slot 0, so that the appended slot follows the bottom row.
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
}

void TerminalLineRing::scrollRows(int top, int bottom, qint64 count)
{
    const int lines = int(std::min<qint64>(count < 0 ? -count : count, bottom - top + 1));
    if (count > 0) {
        for (int row = top; row + lines <= bottom; ++row) {
            std::swap(screenLine(row), screenLine(row + lines));
            touch(screenLine(row));
        }
        blankRows(bottom - lines + 1, bottom);
    } else {
        for (int row = bottom; row - lines >= top; --row) {
            std::swap(screenLine(row), screenLine(row - lines));
            touch(screenLine(row));
        }
        blankRows(top, top + lines - 1);
    }
}

void TerminalLineRing::exchangeScreen(std::vector<TerminalLine> &aside)
{
    for (int row = 0; row < m_rows; ++row) {
        std::swap(screenLine(row), aside[std::size_t(row)]);
        touch(screenLine(row));
    }
}

void TerminalLineRing::clearScrollback()
{
    // Both sums need the old m_scrollback, so it is zeroed last. The screen's lines keep their
    // numbers.
    m_head = slotOf(m_scrollback);
    m_firstNumber += m_scrollback;
    m_scrollback = 0;
}

void TerminalLineRing::renumber()
{
    m_firstNumber = screenNumber() + m_rows;
    m_scrollback = 0;
}

int TerminalLineRing::reshape(int rows, int cols, int cursorRow)
{
    int keptScreen = m_rows; // the old screen's lines that stay, on the screen or above it
    int scrollback = m_scrollback;
    if (rows < m_rows) {
        // From 24 rows to 20 with the cursor on row 21, the 2 rows under it are dropped, 2 top
        // rows go to the scrollback and the cursor lands on row 19.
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
    std::vector<TerminalLine> ring;
    ring.reserve(std::size_t(scrollback + rows));
    for (int index = 0; index < m_scrollback + keptScreen; ++index)
        ring.push_back(std::move(m_ring[slotOf(index)]));
    ring.resize(std::size_t(scrollback + rows));
    m_cols = cols;
    for (std::size_t index = std::size_t(scrollback); index < ring.size(); ++index) {
        TerminalLine &line = ring[index];
        // Only a line added by the resize has no cells yet. Scrollback lines keep their old width
        // until they are pulled back onto the screen.
        if (line.size() == 0)
            line.clear(cols);
        else
            line.fit(cols);
        touch(line);
    }
    const int excess = std::max(scrollback - maxScrollbackLines, 0);
    if (excess > 0) {
        ring.erase(ring.begin(), ring.begin() + excess);
        scrollback -= excess;
        // The first number moves with the lines cut from the front, so the remaining ones keep
        // theirs.
        m_firstNumber += excess;
    }
    m_ring = std::move(ring);
    m_head = 0;
    m_scrollback = scrollback;
    m_rows = rows;
    return std::clamp(cursorRow, 0, rows - 1);
}

} // namespace Pelk
