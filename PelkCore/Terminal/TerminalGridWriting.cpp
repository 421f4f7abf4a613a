#include "TerminalGrid.h"

#include "TerminalCellWidth.h"
#include "TerminalGridCells.h"

#include <QChar>

#include <algorithm>

// TerminalGrid's writing of characters: runs of text, one character at a time, repeats, and the
// combining marks that join the character before them, kept per line without an allocation per
// mark.

namespace Pelk {

namespace Cells = TerminalGridCells;

namespace {

// Below the first scalar that does not take one cell: no look-up.
constexpr char32_t firstOtherWidth = 0x300;

int widthOf(char32_t scalar)
{
    return scalar < firstOtherWidth ? 1 : TerminalCellWidth::of(scalar);
}

} // namespace

void TerminalGrid::writeAsciiRun(const char16_t *units, qsizetype count)
{
    qsizetype i = 0;
    while (i < count) {
        if (m_col >= m_cols)
            newLine();
        Line &line = screenLine(m_row);
        const int room = int(std::min<qsizetype>(m_cols - m_col, count - i));
        splitWideAt(line, m_col, m_col + room - 1);
        char32_t *cells = line.cells.data() + m_col;
        for (int k = 0; k < room; ++k)
            cells[k] = units[i + k];
        touch(line);
        m_col += room;
        i += room;
    }
    m_lastGraphic = units[count - 1];
}

// Text from the ground state with automatic wrap on and insert mode off: units from U+0020 up
// (what ground() writes), a surrogate pair one character and a lone half U+FFFD. Each character
// lands as write() puts it; the line written is found once for each row rather than for each
// character, and marks join the character before them as there.
void TerminalGrid::writeText(const char16_t *units, qsizetype count)
{
    Line *line = nullptr;
    bool touched = false;
    for (qsizetype i = 0; i < count;) {
        char32_t c = units[i++];
        if (QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && i < count && QChar::isLowSurrogate(units[i]))
                c = QChar::surrogateToUcs4(char16_t(c), units[i++]);
            else
                c = Cells::replacement;
        }
        int width = widthOf(c);
        if (width == 2 && m_cols < 2) {
            c = Cells::replacement;
            width = 1;
        }
        // Past the last column, or a wide character without room for both halves: the next line.
        if (width > 0 && m_col + width > m_cols) {
            newLine();
            line = nullptr;
        }
        if (!line) {
            line = &screenLine(m_row);
            touched = false;
        }
        if (width == 0) {
            addMark(*line, c);
            continue;
        }
        if (!touched) {
            touch(*line);
            touched = true;
        }
        char32_t *cells = line->cells.data();
        const int after = m_col + width;
        if (m_col > 0 && cells[m_col] == Cells::continuation)
            cells[m_col - 1] = Cells::blank;
        if (std::size_t(after) < line->cells.size() && cells[after] == Cells::continuation)
            cells[after] = Cells::blank;
        cells[m_col] = c;
        if (width == 2)
            cells[m_col + 1] = Cells::continuation;
        m_col = after;
        m_lastGraphic = c;
    }
}

void TerminalGrid::write(char32_t c)
{
    int width = widthOf(c);
    if (width == 0) {
        addMark(screenLine(m_row), c);
        return;
    }
    if (width == 2 && m_cols < 2) {
        c = Cells::replacement;
        width = 1;
    }
    if (m_col >= m_cols)
        newLine();
    // A wide character without room for both halves starts the next line; the last cell stays
    // as it was. Without automatic wrap the last cells are written over instead.
    if (m_col + width > m_cols) {
        if (m_autoWrap)
            newLine();
        else
            m_col = m_cols - width;
    }
    if (m_insertMode)
        insertCells(width);
    Line &line = screenLine(m_row);
    splitWideAt(line, m_col, m_col + width - 1);
    line.cells[std::size_t(m_col)] = c;
    if (width == 2)
        line.cells[std::size_t(m_col + 1)] = Cells::continuation;
    touch(line);
    m_col += width;
    if (!m_autoWrap && m_col >= m_cols)
        m_col = m_cols - width;
    m_lastGraphic = c;
}

// REP: the last character written, count times more (at most a screenful: more would only
// write the same cells again).
void TerminalGrid::repeat(qint64 count)
{
    if (m_lastGraphic == 0)
        return;
    const qint64 times = std::min<qint64>(count, qint64(m_rows) * m_cols);
    for (qint64 i = 0; i < times; ++i)
        write(m_lastGraphic);
}

// A combining mark joins the character before the cursor on its line (the pending-wrap position
// counts as after the last cell); with nothing before it on the line it is dropped.
void TerminalGrid::addMark(Line &line, char32_t c)
{
    int target = std::min(m_col, m_cols) - 1;
    if (target < 0)
        return;
    if (line.cells[std::size_t(target)] == Cells::continuation && target > 0)
        --target;
    char32_t &cell = line.cells[std::size_t(target)];
    Marks *marks = findMarks(line, target);
    if (!marks) {
        line.marksInOrder = line.marksInOrder && (line.marks.empty() || line.marks.back().column < target);
        marks = &line.marks.emplace_back(Marks{target, int(line.markUnits.size()), 0});
    } else if (!(cell & Cells::markedFlag)) {
        forgetMarks(line, *marks); // the marks of a character since overwritten
    }
    if (marks->size >= 2 * maxMarksPerCell)
        return;
    cell |= Cells::markedFlag;
    if (c >= 0x10000) {
        appendMarkUnit(line, *marks, QChar::highSurrogate(c));
        appendMarkUnit(line, *marks, QChar::lowSurrogate(c));
    } else {
        appendMarkUnit(line, *marks, char16_t(c));
    }
    touch(line);
}

// The entry of a column, if it has one. Text written from left to right adds entries in the
// order of their columns (insertions and deletions keep it): then a column past the last one
// has none, and the newest mark's is the last.
TerminalGrid::Marks *TerminalGrid::findMarks(Line &line, int column)
{
    if (line.marks.empty())
        return nullptr;
    if (line.marks.back().column == column)
        return &line.marks.back();
    if (line.marksInOrder && line.marks.back().column < column)
        return nullptr;
    const auto found = std::find_if(line.marks.begin(), line.marks.end(),
                                    [column](const Marks &marks) { return marks.column == column; });
    return found == line.marks.end() ? nullptr : &*found;
}

// A cell's marks grow at the end of the line's units: when another cell's came after them, they
// move there first, and what they leave is unused.
void TerminalGrid::appendMarkUnit(Line &line, Marks &marks, char16_t unit)
{
    std::vector<char16_t> &units = line.markUnits;
    if (std::size_t(marks.begin + marks.size) != units.size()) {
        const int begin = int(units.size());
        units.resize(units.size() + std::size_t(marks.size));
        std::copy_n(units.begin() + marks.begin, marks.size, units.begin() + begin);
        line.unusedMarkUnits += marks.size;
        marks.begin = begin;
    }
    units.push_back(unit);
    marks.size += 1;
    // Units nothing points at are dropped once they are as many as the rest.
    if (line.unusedMarkUnits > 64 && 2 * std::size_t(line.unusedMarkUnits) > units.size())
        compactMarks(line);
}

// The cell's marks are none from now on (their units are unused); the entry stays for the cell.
void TerminalGrid::forgetMarks(Line &line, Marks &marks)
{
    line.unusedMarkUnits += marks.size;
    marks.begin = int(line.markUnits.size());
    marks.size = 0;
}

// The entries of the cells from `from` up to (not including) `to` go with their units.
void TerminalGrid::dropMarks(Line &line, int from, int to)
{
    std::erase_if(line.marks, [&line, from, to](const Marks &marks) {
        const bool dropped = marks.column >= from && marks.column < to;
        if (dropped)
            line.unusedMarkUnits += marks.size;
        return dropped;
    });
}

void TerminalGrid::compactMarks(Line &line)
{
    std::vector<char16_t> kept;
    kept.reserve(line.markUnits.size() - std::size_t(line.unusedMarkUnits));
    for (Marks &marks : line.marks) {
        const int begin = int(kept.size());
        kept.insert(kept.end(), line.markUnits.begin() + marks.begin,
                    line.markUnits.begin() + marks.begin + marks.size);
        marks.begin = begin;
    }
    line.markUnits = std::move(kept);
    line.unusedMarkUnits = 0;
}

QStringView TerminalGrid::marksOf(const Line &line, int column)
{
    for (const Marks &marks : line.marks) {
        if (marks.column == column)
            return QStringView(line.markUnits.data() + marks.begin, marks.size);
    }
    return {};
}

} // namespace Pelk
