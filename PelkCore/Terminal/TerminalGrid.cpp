#include "TerminalGrid.h"

#include <algorithm>
#include <utility>
#include <limits>

namespace Pelk {

namespace {

constexpr char32_t kBlank = U' ';
constexpr char32_t kReplacement = 0xFFFD;

int clampedSize(int value, int most)
{
    return std::clamp(value, 1, most);
}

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
    : m_rows(clampedSize(rows, maxRows)), m_cols(clampedSize(cols, maxCols)),
      m_cells(std::size_t(m_rows) * std::size_t(m_cols), kBlank)
{
}

void TerminalGrid::reset()
{
    std::fill(m_cells.begin(), m_cells.end(), kBlank);
    m_top = 0;
    m_row = 0;
    m_col = 0;
    m_scrollback.clear();
    m_state = State::Ground;
    m_highSurrogate = 0;
}

void TerminalGrid::resize(int rows, int cols)
{
    const int newRows = clampedSize(rows, maxRows);
    const int newCols = clampedSize(cols, maxCols);
    // The same size again (a view shown anew reports it) keeps everything, the pending-wrap
    // position included.
    if (newRows == m_rows && newCols == m_cols)
        return;
    std::vector<char32_t> cells(std::size_t(newRows) * std::size_t(newCols), kBlank);
    const int keptRows = std::min(m_rows, newRows);
    const int keptCols = std::min(m_cols, newCols);
    for (int row = 0; row < keptRows; ++row)
        std::copy_n(line(row), keptCols, cells.data() + std::size_t(row) * std::size_t(newCols));
    m_cells = std::move(cells);
    m_rows = newRows;
    m_cols = newCols;
    m_top = 0;
    m_row = std::min(m_row, newRows - 1);
    m_col = std::min(m_col, newCols - 1);
}

void TerminalGrid::feed(QStringView text)
{
    const char16_t *units = text.utf16();
    const qsizetype count = text.size();
    qsizetype i = 0;
    if (m_highSurrogate != 0 && count > 0) {
        const char16_t high = std::exchange(m_highSurrogate, 0);
        if (isLowSurrogate(units[0])) {
            scalar(combine(high, units[0]));
            i = 1;
        } else {
            scalar(kReplacement);
        }
    }
    while (i < count) {
        const char16_t unit = units[i];
        if (m_state == State::Ground && isPlainAscii(unit)) {
            // Plain text comes in runs: copy a run into the line up to its end at once.
            qsizetype end = i + 1;
            while (end < count && isPlainAscii(units[end]))
                ++end;
            while (i < end) {
                if (m_col >= m_cols) {
                    lineFeed();
                }
                char32_t *cells = line(m_row);
                const qsizetype room = std::min<qsizetype>(m_cols - m_col, end - i);
                for (qsizetype k = 0; k < room; ++k)
                    cells[m_col + k] = units[i + k];
                m_col += int(room);
                i += room;
            }
            continue;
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
            scalar(kReplacement);
        } else if (isLowSurrogate(unit)) {
            scalar(kReplacement);
        } else {
            scalar(unit);
        }
        ++i;
    }
}

void TerminalGrid::scalar(char32_t c)
{
    switch (m_state) {
    case State::Ground:
        ground(c);
        return;
    case State::Escape:
        escape(c);
        return;
    case State::Charset:
        m_state = State::Ground; // the designated set itself is skipped
        return;
    case State::ControlSequence:
        controlSequenceScalar(c);
        return;
    case State::Command:
    case State::CommandEscape:
        commandScalar(c);
        return;
    }
}

void TerminalGrid::ground(char32_t c)
{
    if (c >= 0x20) {
        write(c);
        return;
    }
    switch (c) {
    case 0x08:
        m_col = std::max(m_col - 1, 0);
        break;
    case 0x09:
        m_col = std::min((m_col / 8) * 8 + 8, m_cols - 1);
        break;
    case 0x0A:
        lineFeed();
        break;
    case 0x0D:
        m_col = 0;
        break;
    case 0x1B:
        m_state = State::Escape;
        break;
    default:
        break; // BEL, VT, FF and the other controls are ignored
    }
}

void TerminalGrid::escape(char32_t c)
{
    m_state = State::Ground;
    switch (c) {
    case U'[':
        beginControlSequence();
        break;
    case U']':
        m_state = State::Command;
        m_sequenceLength = 0;
        break;
    case U'%':
    case U'(':
    case U')':
    case U'*':
    case U'+':
        m_state = State::Charset;
        break;
    case U'7':
        saveCursor();
        break;
    case U'8':
        restoreCursor();
        break;
    default:
        break; // ESC M, ESC D, ESC c, ESC = and the rest: consumed and ignored
    }
}

void TerminalGrid::beginControlSequence()
{
    m_state = State::ControlSequence;
    m_sequenceLength = 0;
    m_parameterIndex = 0;
    m_parameters[0] = Parameter();
    m_parameters[1] = Parameter();
}

void TerminalGrid::controlSequenceScalar(char32_t c)
{
    if (c >= 0x40 && c <= 0x7E) {
        m_state = State::Ground;
        finishControlSequence(c);
        return;
    }
    if (++m_sequenceLength > maxSequenceLength) {
        m_state = State::Ground;
        return;
    }
    if (c == U';') {
        m_parameterIndex = std::min(m_parameterIndex + 1, 2);
        return;
    }
    // Only the first two pieces act; the rest are read past.
    if (m_parameterIndex < 2)
        m_parameters[m_parameterIndex].take(c);
}

// An operating-system command (a title, a link, a clipboard write) is read to its end and
// dropped: nothing of it acts.
void TerminalGrid::commandScalar(char32_t c)
{
    if (++m_sequenceLength > maxSequenceLength) {
        m_state = State::Ground;
        return;
    }
    if (c == 0x07) {
        m_state = State::Ground;
    } else if (m_state == State::CommandEscape && c == U'\\') {
        m_state = State::Ground;
    } else {
        m_state = c == 0x1B ? State::CommandEscape : State::Command;
    }
}

void TerminalGrid::finishControlSequence(char32_t final)
{
    const qint64 p0 = m_parameters[0].value();
    const qint64 p1 = m_parameters[1].value();
    const bool hasSecond = m_parameterIndex >= 1;
    // Counts saturate: nothing moves past an edge, however large the number.
    const qint64 n = std::max<qint64>(p0, 1);
    const qint64 rows = m_rows;
    const qint64 cols = m_cols;
    switch (final) {
    // Cursor movement takes the cursor back onto the line: up and down leave the
    // pending-wrap position too.
    case U'A':
        m_row = int(std::max<qint64>(m_row - n, 0));
        m_col = std::min(m_col, m_cols - 1);
        break;
    case U'B':
        m_row = int(std::min<qint64>(m_row + std::min(n, rows), rows - 1));
        m_col = std::min(m_col, m_cols - 1);
        break;
    case U'C':
        m_col = int(std::min<qint64>(m_col + std::min(n, cols), cols - 1));
        break;
    case U'D':
        m_col = int(std::max<qint64>(m_col - n, 0));
        break;
    case U'H':
    case U'f':
        m_row = int(std::min<qint64>(n - 1, rows - 1));
        m_col = hasSecond ? int(std::min<qint64>(std::max<qint64>(p1, 1) - 1, cols - 1)) : 0;
        break;
    case U'J':
        if (p0 == 0) {
            eraseInLine(m_col, m_cols - 1);
            for (int row = m_row + 1; row < m_rows; ++row)
                blankLine(row);
        } else if (p0 == 1) {
            for (int row = 0; row < m_row; ++row)
                blankLine(row);
            eraseInLine(0, m_col);
        } else if (p0 == 2 || p0 == 3) {
            for (int row = 0; row < m_rows; ++row)
                blankLine(row);
        }
        break;
    case U'K':
        if (p0 == 0)
            eraseInLine(m_col, m_cols - 1);
        else if (p0 == 1)
            eraseInLine(0, m_col);
        else if (p0 == 2)
            blankLine(m_row);
        break;
    case U'S':
        scrollUp(n, false);
        break;
    case U's':
        saveCursor();
        break;
    case U'u':
        restoreCursor();
        break;
    default:
        break; // colours, modes, regions, queries and the rest: consumed and ignored
    }
}

void TerminalGrid::write(char32_t c)
{
    if (m_col >= m_cols)
        lineFeed();
    line(m_row)[m_col] = c;
    ++m_col;
}

void TerminalGrid::lineFeed()
{
    m_col = 0;
    if (++m_row < m_rows)
        return;
    scrollUp(1, true);
    m_row = m_rows - 1;
}

// Moves the screen up by count lines: the top line leaves (into the scrollback when kept) and
// a blank line comes in at the bottom. The ring only turns; no cell is moved.
void TerminalGrid::scrollUp(qint64 count, bool keep)
{
    const int lines = int(std::min<qint64>(count, m_rows));
    for (int i = 0; i < lines; ++i) {
        if (keep) {
            m_scrollback.push_back(lineText(0));
            while (m_scrollback.size() > std::size_t(maxScrollbackLines))
                m_scrollback.pop_front();
        }
        blankLine(0);
        m_top = (m_top + 1) % m_rows;
    }
}

void TerminalGrid::eraseInLine(int from, int to)
{
    const int lo = std::clamp(from, 0, m_cols - 1);
    const int hi = std::clamp(to, lo, m_cols - 1);
    std::fill(line(m_row) + lo, line(m_row) + hi + 1, kBlank);
}

void TerminalGrid::blankLine(int row)
{
    std::fill_n(line(row), m_cols, kBlank);
}

void TerminalGrid::saveCursor()
{
    m_savedRow = m_row;
    m_savedCol = m_col;
}

// The grid may have shrunk since the cursor was saved: the restored cursor stays on it (the
// pending-wrap column is a place on the grid, so it is kept when it still fits).
void TerminalGrid::restoreCursor()
{
    m_row = std::clamp(m_savedRow, 0, m_rows - 1);
    m_col = std::clamp(m_savedCol, 0, m_cols);
}

int TerminalGrid::lineLength(int row) const
{
    const char32_t *cells = line(row);
    int length = m_cols;
    while (length > 0 && cells[length - 1] == kBlank)
        --length;
    return length;
}

// Written out by hand: QString::fromUcs4 goes through a general converter that costs more
// than the rest of scrolling a line.
QString TerminalGrid::lineText(int row) const
{
    const char32_t *cells = line(row);
    const int length = lineLength(row);
    QString text(length, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    qsizetype used = 0;
    for (int i = 0; i < length; ++i) {
        const char32_t c = cells[i];
        if (c < 0x10000) {
            out[used++] = char16_t(c);
            continue;
        }
        if (used + 2 > text.size()) { // more pairs than room: grow (at most twice the cells)
            text.resize(qsizetype(length) * 2);
            out = reinterpret_cast<char16_t *>(text.data());
        }
        out[used++] = QChar::highSurrogate(c);
        out[used++] = QChar::lowSurrogate(c);
    }
    text.truncate(used);
    return text;
}

QString TerminalGrid::render() const
{
    int shown = m_rows;
    while (shown > 0 && lineLength(shown - 1) == 0)
        --shown;
    QString text;
    for (int row = 0; row < shown; ++row) {
        if (row > 0)
            text += u'\n';
        text += lineText(row);
    }
    return text;
}

QString TerminalGrid::renderWithScrollback() const
{
    const QString screen = render();
    if (m_scrollback.empty())
        return screen;
    qsizetype size = screen.size() + 1;
    for (const QString &kept : m_scrollback)
        size += kept.size() + 1;
    QString text;
    text.reserve(size);
    bool first = true;
    for (const QString &kept : m_scrollback) {
        if (!first)
            text += u'\n';
        text += kept;
        first = false;
    }
    text += u'\n';
    text += screen;
    return text;
}

} // namespace Pelk
