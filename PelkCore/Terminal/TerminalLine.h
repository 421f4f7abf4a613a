#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace Pelk {

// One line of the terminal's grid: a cell per column and the combining marks of its cells. A
// cell holds a Unicode scalar, or the right half of the wide character before it (continuation);
// a cell with marks carries markedFlag beside its scalar. The marks of all cells are kept in one
// buffer of UTF-16 units that the line reuses from one use to the next, so writing a mark
// allocates nothing once the line has room. The line's version tells a view whether it changed:
// TerminalGrid sets it whenever the cells change.
class TerminalLine
{
public:
    static constexpr char32_t blank = U' ';
    static constexpr char32_t replacement = 0xFFFD;
    // Cell values beyond Unicode: the right half of a wide character, and the flag of a cell that
    // carries combining marks.
    static constexpr char32_t continuation = 0x200000;
    static constexpr char32_t markedFlag = 0x400000;
    static constexpr char32_t scalarBits = 0x1FFFFF;
    // Combining marks on one cell beyond this are dropped.
    static constexpr int maxMarksPerCell = 16;

    int size() const { return int(m_cells.size()); }
    char32_t *cells() { return m_cells.data(); }
    char32_t cell(int column) const { return m_cells[std::size_t(column)]; }
    quint64 version() const { return m_version; }
    void setVersion(quint64 version) { m_version = version; }

    // Blank cells, cols of them, and no marks; the room for marks stays unless a flood made it
    // large.
    void clear(int cols);
    // Cut or widened to cols; whether it changed.
    bool fit(int cols);
    // Cells up to the last one that is not blank.
    int length() const;
    // Each character once, its marks after it, trailing blanks dropped.
    QString text() const;
    QStringView marksOf(int column) const;

    // Cells from to to are about to be overwritten: a wide character only partly among them goes
    // whole, as its other half would otherwise stand alone.
    void splitWideAt(int from, int to)
    {
        if (from > 0 && m_cells[std::size_t(from)] == continuation)
            m_cells[std::size_t(from - 1)] = blank;
        if (std::size_t(to + 1) < m_cells.size() && m_cells[std::size_t(to + 1)] == continuation)
            m_cells[std::size_t(to + 1)] = blank;
    }
    // A character of width 1 or 2 at column (there is room for it).
    void put(int column, char32_t c, int width)
    {
        splitWideAt(column, column + width - 1);
        m_cells[std::size_t(column)] = c;
        if (width == 2)
            m_cells[std::size_t(column + 1)] = continuation;
    }
    // Plain ASCII units at column, count of them (there is room for them).
    void putAscii(int column, const char16_t *units, int count);
    // A combining mark on the character at or left of column; whether the line changed (a cell
    // already at the most marks takes no more).
    bool addMark(int column, char32_t c);
    // ICH and DCH: count blanks in at column, what passes the edge gone; count cells out at
    // column, blanks in at the end.
    void insertBlanks(int at, int count);
    void removeCells(int at, int count);
    // Blanks from from to to, kept inside the line; an erase that begins on the right half of a
    // wide character begins after it. Whether anything changed.
    bool erase(int from, int to);

private:
    // Where the combining marks of one cell are in m_markUnits.
    struct Marks
    {
        int column = 0;
        int begin = 0;
        int size = 0;
    };

    Marks *findMarks(int column);
    void appendMarkUnit(Marks &marks, char16_t unit);
    void forgetMarks(Marks &marks);
    void dropMarks(int from, int to);
    void compactMarks();

    std::vector<char32_t> m_cells;
    std::vector<Marks> m_marks; // only cells flagged as marked have theirs here
    // The marks' text in UTF-16, each cell's in the order written, in room the line keeps from
    // one use to the next; what no entry points at any more counts as unused.
    std::vector<char16_t> m_markUnits;
    int m_unusedMarkUnits = 0;
    bool m_marksInOrder = true; // the entries in the order of their columns
    quint64 m_version = 0;
};

} // namespace Pelk
