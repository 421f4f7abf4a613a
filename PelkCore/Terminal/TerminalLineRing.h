#pragma once

#include "TerminalLine.h"

#include <vector>

namespace Pelk {

// The terminal's screen and its scrollback as one ring of lines: the oldest scrollback line
// first, then the rest of the scrollback, then the screen's rows. A line that scrolls off the
// screen's top only turns the ring (the oldest line of a full scrollback comes in as the new
// bottom row, reused), so no line is copied or made as text while output streams. Every line has
// a number that stays with it from the screen into the scrollback until it leaves, and a version
// (the ring's version when its cells last changed) that tells a view what to draw again.
class TerminalLineRing
{
public:
    static constexpr int maxScrollbackLines = 5000;

    // rows and cols are at least 1.
    TerminalLineRing(int rows, int cols);

    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    int scrollback() const { return m_scrollback; }
    qint64 firstNumber() const { return m_firstNumber; }
    qint64 screenNumber() const { return m_firstNumber + m_scrollback; }
    quint64 version() const { return m_version; }
    void advanceVersion() { ++m_version; }

    TerminalLine &screenLine(int row) { return m_ring[slotOf(m_scrollback + row)]; }
    const TerminalLine &screenLine(int row) const { return m_ring[slotOf(m_scrollback + row)]; }
    const TerminalLine *lineByNumber(qint64 number) const;
    // The screen's rows down to its last one that is not blank.
    int usedRows() const;
    // Those rows' text, joined with LF; each scrollback line's text followed by LF.
    QString screenText() const;
    QString scrollbackText() const;

    void touch(TerminalLine &line) const { line.setVersion(m_version); }
    // Blank at the ring's width, and changed.
    void blank(TerminalLine &line) const;
    void blankRows(int from, int to);

    // The rows from the top to bottom move up by count: the top ones go into the scrollback (its
    // oldest line leaves when it is full), blank rows come in at bottom, and the rows under it
    // stay in their places.
    void scrollIntoScrollback(qint64 count, int bottom);
    // The rows from top to bottom move up by count (down for a negative count); the rows that
    // come in are blank, the ones pushed out are gone.
    void scrollRows(int top, int bottom, qint64 count);
    // The screen's rows and the lines set aside trade places; every row is new to a view.
    void exchangeScreen(std::vector<TerminalLine> &aside);
    void clearScrollback();
    // The scrollback goes, and the screen's lines take numbers no line had, so a view keeps
    // nothing of them.
    void renumber();
    // The ring as the screen of the new size: lines leave or rejoin the screen at its top (the
    // cursor's line stays on it, blank rows under it go first), lines are cut or widened, every
    // line keeps its number. Returns where the cursor's row went.
    int reshape(int rows, int cols, int cursorRow);

private:
    // The ring's slot of the line `index` places after the oldest one (less than the ring's size).
    std::size_t slotOf(qsizetype index) const
    {
        const std::size_t slot = m_head + std::size_t(index);
        return slot < m_ring.size() ? slot : slot - m_ring.size();
    }
    void turn();

    int m_rows;
    int m_cols;
    // maxScrollbackLines + m_rows slots once the scrollback filled.
    std::vector<TerminalLine> m_ring;
    std::size_t m_head = 0;
    int m_scrollback = 0;
    qint64 m_firstNumber = 0;
    quint64 m_version = 1;
};

} // namespace Pelk
