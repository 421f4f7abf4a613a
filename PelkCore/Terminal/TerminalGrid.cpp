#include "TerminalGrid.h"

#include "TerminalGridCells.h"

#include <limits>
#include <utility>

namespace Pelk {

namespace Cells = TerminalGridCells;

namespace {

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

char32_t combine(char16_t high, char16_t low)
{
    return 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
}

bool isPlainAscii(char16_t unit)
{
    return unit >= 0x20 && unit < 0x7F;
}

int unitsOf(char32_t scalar)
{
    return scalar >= 0x10000 ? 2 : 1;
}

} // namespace

void TerminalGrid::Parameter::take(char32_t scalar)
{
    if (kind == Kind::Invalid)
        return;
    if (scalar >= U'0' && scalar <= U'9') {
        kind = Kind::Digits;
        const qint64 digit = qint64(scalar - U'0');
        if (!overflow && magnitude > (std::numeric_limits<qint64>::max() - digit) / 10)
            overflow = true;
        else if (!overflow)
            magnitude = magnitude * 10 + digit;
        return;
    }
    if ((scalar == U'+' || scalar == U'-') && kind == Kind::Empty) {
        kind = Kind::Sign;
        negative = scalar == U'-';
        return;
    }
    kind = Kind::Invalid;
}

// A piece that is empty, not a number, or too large to read counts as 0.
qint64 TerminalGrid::Parameter::value() const
{
    if (kind != Kind::Digits || overflow)
        return 0;
    return negative ? -magnitude : magnitude;
}

TerminalGrid::TerminalGrid(int rows, int cols)
    : m_rows(Cells::clampedSize(rows, maxRows)), m_cols(Cells::clampedSize(cols, maxCols)), m_ring(std::size_t(m_rows)),
      m_bottom(m_rows - 1)
{
    for (int row = 0; row < m_rows; ++row)
        blankLine(screenLine(row));
}

void TerminalGrid::reset()
{
    ++m_version;
    if (m_onAlternate)
        exchangeScreens();
    m_onAlternate = false;
    m_otherScreen.clear();
    // Numbers the old lines never had: a view keeps nothing of them.
    m_firstNumber = screenLineNumber() + m_rows;
    m_scrollback = 0;
    m_shownEnd = 0;
    for (int row = 0; row < m_rows; ++row)
        blankLine(screenLine(row));
    m_row = 0;
    m_col = 0;
    resetModes();
    m_state = State::Ground;
    m_highSurrogate = 0;
}

void TerminalGrid::resetModes()
{
    m_top = 0;
    m_bottom = m_rows - 1;
    m_originMode = false;
    m_autoWrap = true;
    m_insertMode = false;
    m_newLineMode = false;
    m_applicationCursor = false;
    m_cursorVisible = true;
    m_lineDrawing = false;
    m_lastGraphic = 0;
}

void TerminalGrid::feed(QStringView text)
{
    ++m_version;
    const char16_t *units = text.utf16();
    const qsizetype count = text.size();
    qsizetype i = 0;
    if (m_highSurrogate != 0 && count > 0) {
        const char16_t high = std::exchange(m_highSurrogate, 0);
        if (isLowSurrogate(units[0])) {
            scalar(combine(high, units[0]));
            i = 1;
        } else {
            scalar(Cells::replacement);
        }
    }
    while (i < count) {
        const char16_t unit = units[i];
        if (m_state == State::Ground && unit >= 0x20 && m_autoWrap && !m_insertMode && !m_lineDrawing) {
            const qsizetype end = writeRun(units, i, count);
            if (end > i) {
                i = end;
                continue;
            }
        }
        if (isHighSurrogate(unit)) {
            if (i + 1 == count) {
                m_highSurrogate = unit;
                return;
            }
            if (isLowSurrogate(units[i + 1])) {
                scalar(combine(unit, units[i + 1]));
                i += 2;
                continue;
            }
            scalar(Cells::replacement);
        } else if (isLowSurrogate(unit)) {
            scalar(Cells::replacement);
        } else {
            scalar(unit);
        }
        ++i;
    }
}

// Text in the ground state (automatic wrap on, insert mode and line drawing off) is written in
// runs: plain ASCII copied into the line at once, other text up to the next control character
// (or a high surrogate whose other half the next feed brings). Returns the end of what it
// wrote: `from` when there was nothing to write.
qsizetype TerminalGrid::writeRun(const char16_t *units, qsizetype from, qsizetype count)
{
    qsizetype end = from + 1;
    if (isPlainAscii(units[from])) {
        while (end < count && isPlainAscii(units[end]))
            ++end;
        writeAsciiRun(units + from, end - from);
        return end;
    }
    if (!m_textRuns)
        return from;
    while (end < count && units[end] >= 0x20)
        ++end;
    if (end == count && isHighSurrogate(units[end - 1]))
        --end;
    if (end > from)
        writeText(units + from, end - from);
    return end;
}

// The line keeps its room for marks, unless a stranger's flood of them made it large.
void TerminalGrid::blankLine(Line &line)
{
    line.cells.assign(std::size_t(m_cols), Cells::blank);
    constexpr std::size_t keptMarkRoom = 1024;
    if (line.markUnits.capacity() > keptMarkRoom) {
        line.markUnits = {};
        line.marks = {};
    }
    line.marks.clear();
    line.markUnits.clear();
    line.unusedMarkUnits = 0;
    line.marksInOrder = true;
    touch(line);
}

const TerminalGrid::Line *TerminalGrid::lineByNumber(qint64 number) const
{
    const qint64 index = number - m_firstNumber;
    if (index < 0 || index >= m_scrollback + m_rows)
        return nullptr;
    return &m_ring[slotOf(qsizetype(index))];
}

int TerminalGrid::lineLength(const Line &line)
{
    int length = int(line.cells.size());
    while (length > 0 && line.cells[std::size_t(length - 1)] == Cells::blank)
        --length;
    return length;
}

// Sized from the cells before it is written: a character outside the Basic Multilingual Plane
// takes two UTF-16 units, and marks add theirs.
QString TerminalGrid::textOf(const Line &line)
{
    const int length = lineLength(line);
    qsizetype units = 0;
    for (int i = 0; i < length; ++i) {
        const char32_t cell = line.cells[std::size_t(i)];
        if (cell == Cells::continuation)
            continue;
        units += unitsOf(cell & Cells::scalarBits);
        if (cell & Cells::markedFlag)
            units += marksOf(line, i).size();
    }
    QString text(units, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (int i = 0; i < length; ++i) {
        const char32_t cell = line.cells[std::size_t(i)];
        if (cell == Cells::continuation)
            continue;
        const char32_t c = cell & Cells::scalarBits;
        if (c < 0x10000) {
            *out++ = char16_t(c);
        } else {
            *out++ = QChar::highSurrogate(c);
            *out++ = QChar::lowSurrogate(c);
        }
        if (cell & Cells::markedFlag) {
            const QStringView marks = marksOf(line, i);
            out = std::copy(marks.utf16(), marks.utf16() + marks.size(), out);
        }
    }
    return text;
}

qint64 TerminalGrid::endLineNumber() const
{
    int shown = m_rows;
    while (shown > 0 && lineLength(screenLine(shown - 1)) == 0)
        --shown;
    if (shown == 0 && m_scrollback > 0)
        shown = 1; // the empty line after the scrollback's last LF
    return std::max(screenLineNumber() + shown, std::min(m_shownEnd, screenLineNumber() + m_rows));
}

QString TerminalGrid::lineText(qint64 number) const
{
    const Line *line = lineByNumber(number);
    return line ? textOf(*line) : QString();
}

quint64 TerminalGrid::lineVersion(qint64 number) const
{
    const Line *line = lineByNumber(number);
    return line ? line->version : 0;
}

QString TerminalGrid::render() const
{
    int shown = m_rows;
    while (shown > 0 && lineLength(screenLine(shown - 1)) == 0)
        --shown;
    QString text;
    for (int row = 0; row < shown; ++row) {
        if (row > 0)
            text += u'\n';
        text += textOf(screenLine(row));
    }
    return text;
}

QString TerminalGrid::renderWithScrollback() const
{
    const QString screen = render();
    if (m_scrollback == 0)
        return screen;
    QString text;
    for (int index = 0; index < m_scrollback; ++index) {
        text += textOf(m_ring[slotOf(index)]);
        text += u'\n';
    }
    text += screen;
    return text;
}

} // namespace Pelk
