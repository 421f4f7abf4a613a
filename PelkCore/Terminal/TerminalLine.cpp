#include "TerminalLine.h"

#include <QChar>

#include <algorithm>
#include <climits>

namespace Pelk {

namespace {

int unitsOf(char32_t scalar)
{
    return scalar >= 0x10000 ? 2 : 1;
}

} // namespace

// The line keeps its room for marks, unless a stranger's flood of them made it large.
void TerminalLine::clear(int cols)
{
    m_cells.assign(std::size_t(cols), blank);
    constexpr std::size_t keptMarkRoom = 1024;
    if (m_markUnits.capacity() > keptMarkRoom) {
        m_markUnits = {};
        m_marks = {};
    }
    m_marks.clear();
    m_markUnits.clear();
    m_unusedMarkUnits = 0;
    m_marksInOrder = true;
}

// A wide character cut by the new edge goes whole, marks beyond it go with their cells.
bool TerminalLine::fit(int cols)
{
    if (size() == cols)
        return false;
    if (cols < size() && m_cells[std::size_t(cols)] == continuation)
        m_cells[std::size_t(cols - 1)] = blank;
    m_cells.resize(std::size_t(cols), blank);
    dropMarks(cols, INT_MAX);
    return true;
}

int TerminalLine::length() const
{
    int length = size();
    while (length > 0 && m_cells[std::size_t(length - 1)] == blank)
        --length;
    return length;
}

// Sized from the cells before it is written: a character outside the Basic Multilingual Plane
// takes two UTF-16 units, and marks add theirs.
QString TerminalLine::text() const
{
    const int length = this->length();
    qsizetype units = 0;
    for (int i = 0; i < length; ++i) {
        const char32_t cell = m_cells[std::size_t(i)];
        if (cell == continuation)
            continue;
        units += unitsOf(cell & scalarBits);
        if (cell & markedFlag)
            units += marksOf(i).size();
    }
    QString text(units, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (int i = 0; i < length; ++i) {
        const char32_t cell = m_cells[std::size_t(i)];
        if (cell == continuation)
            continue;
        const char32_t c = cell & scalarBits;
        if (c < 0x10000) {
            *out++ = char16_t(c);
        } else {
            *out++ = QChar::highSurrogate(c);
            *out++ = QChar::lowSurrogate(c);
        }
        if (cell & markedFlag) {
            const QStringView marks = marksOf(i);
            out = std::copy(marks.utf16(), marks.utf16() + marks.size(), out);
        }
    }
    return text;
}

QStringView TerminalLine::marksOf(int column) const
{
    for (const Marks &marks : m_marks) {
        if (marks.column == column)
            return QStringView(m_markUnits.data() + marks.begin, marks.size);
    }
    return {};
}

void TerminalLine::putAscii(int column, const char16_t *units, int count)
{
    splitWideAt(column, column + count - 1);
    char32_t *cells = m_cells.data() + column;
    for (int k = 0; k < count; ++k)
        cells[k] = units[k];
}

// The right half of a wide character passes the mark on to its left half.
bool TerminalLine::addMark(int column, char32_t c)
{
    int target = column;
    if (m_cells[std::size_t(target)] == continuation && target > 0)
        --target;
    char32_t &cell = m_cells[std::size_t(target)];
    Marks *marks = findMarks(target);
    if (!marks) {
        m_marksInOrder = m_marksInOrder && (m_marks.empty() || m_marks.back().column < target);
        marks = &m_marks.emplace_back(Marks{target, int(m_markUnits.size()), 0});
    } else if (!(cell & markedFlag)) {
        forgetMarks(*marks); // the marks of a character since overwritten
    }
    if (marks->size >= 2 * maxMarksPerCell)
        return false;
    cell |= markedFlag;
    if (c >= 0x10000) {
        appendMarkUnit(*marks, QChar::highSurrogate(c));
        appendMarkUnit(*marks, QChar::lowSurrogate(c));
    } else {
        appendMarkUnit(*marks, char16_t(c));
    }
    return true;
}

// A wide character cut at the cursor or by the edge goes whole.
void TerminalLine::insertBlanks(int at, int count)
{
    const int cols = size();
    if (at > 0 && m_cells[std::size_t(at)] == continuation) {
        m_cells[std::size_t(at - 1)] = blank;
        m_cells[std::size_t(at)] = blank;
    }
    const int keep = cols - count; // cells before this stay on the line
    if (keep > at && keep < cols && m_cells[std::size_t(keep)] == continuation)
        m_cells[std::size_t(keep - 1)] = blank;
    std::move_backward(m_cells.begin() + at, m_cells.begin() + keep, m_cells.end());
    std::fill(m_cells.begin() + at, m_cells.begin() + at + count, blank);
    for (Marks &marks : m_marks) {
        if (marks.column >= at)
            marks.column += count;
    }
    dropMarks(cols, INT_MAX);
}

void TerminalLine::removeCells(int at, int count)
{
    splitWideAt(at, at + count - 1);
    std::move(m_cells.begin() + at + count, m_cells.end(), m_cells.begin() + at);
    std::fill(m_cells.end() - count, m_cells.end(), blank);
    dropMarks(at, at + count);
    for (Marks &marks : m_marks) {
        if (marks.column >= at + count)
            marks.column -= count;
    }
}

// The character stays whole (as tmux keeps it) when the erase begins on its right half; one that
// ends on a left half takes the character.
bool TerminalLine::erase(int from, int to)
{
    int lo = std::clamp(from, 0, size() - 1);
    const int hi = std::clamp(to, lo, size() - 1);
    if (lo > 0 && m_cells[std::size_t(lo)] == continuation) {
        if (lo == hi)
            return false;
        ++lo;
    }
    splitWideAt(lo, hi);
    std::fill(m_cells.begin() + lo, m_cells.begin() + hi + 1, blank);
    return true;
}

// The entry of a column, if it has one. Text written from left to right adds entries in the
// order of their columns (insertions and deletions keep it): then a column past the last one
// has none, and the newest mark's is the last.
TerminalLine::Marks *TerminalLine::findMarks(int column)
{
    if (m_marks.empty())
        return nullptr;
    if (m_marks.back().column == column)
        return &m_marks.back();
    if (m_marksInOrder && m_marks.back().column < column)
        return nullptr;
    const auto found = std::find_if(m_marks.begin(), m_marks.end(),
                                    [column](const Marks &marks) { return marks.column == column; });
    return found == m_marks.end() ? nullptr : &*found;
}

// A cell's marks grow at the end of the line's units: when another cell's came after them, they
// move there first, and what they leave is unused.
void TerminalLine::appendMarkUnit(Marks &marks, char16_t unit)
{
    std::vector<char16_t> &units = m_markUnits;
    if (std::size_t(marks.begin + marks.size) != units.size()) {
        const int begin = int(units.size());
        units.resize(units.size() + std::size_t(marks.size));
        std::copy_n(units.begin() + marks.begin, marks.size, units.begin() + begin);
        m_unusedMarkUnits += marks.size;
        marks.begin = begin;
    }
    units.push_back(unit);
    marks.size += 1;
    // Units nothing points at are dropped once they are as many as the rest.
    if (m_unusedMarkUnits > 64 && 2 * std::size_t(m_unusedMarkUnits) > units.size())
        compactMarks();
}

// The cell's marks are none from now on (their units are unused); the entry stays for the cell.
void TerminalLine::forgetMarks(Marks &marks)
{
    m_unusedMarkUnits += marks.size;
    marks.begin = int(m_markUnits.size());
    marks.size = 0;
}

// The entries of the cells from `from` up to (not including) `to` go with their units.
void TerminalLine::dropMarks(int from, int to)
{
    std::erase_if(m_marks, [this, from, to](const Marks &marks) {
        const bool dropped = marks.column >= from && marks.column < to;
        if (dropped)
            m_unusedMarkUnits += marks.size;
        return dropped;
    });
}

void TerminalLine::compactMarks()
{
    std::vector<char16_t> kept;
    kept.reserve(m_markUnits.size() - std::size_t(m_unusedMarkUnits));
    for (Marks &marks : m_marks) {
        const int begin = int(kept.size());
        kept.insert(kept.end(), m_markUnits.begin() + marks.begin, m_markUnits.begin() + marks.begin + marks.size);
        marks.begin = begin;
    }
    m_markUnits = std::move(kept);
    m_unusedMarkUnits = 0;
}

} // namespace Pelk
