#include "TerminalGrid.h"

#include "TerminalCellWidth.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace Pelk {

namespace {

constexpr char32_t kBlank = U' ';
constexpr char32_t kReplacement = 0xFFFD;
// Cell values beyond Unicode: the right half of a wide character, and the flag of a cell that
// carries combining marks.
constexpr char32_t kContinuation = 0x200000;
constexpr char32_t kMarked = 0x400000;
constexpr char32_t kScalar = 0x1FFFFF;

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
    : m_rows(clampedSize(rows, maxRows)), m_cols(clampedSize(cols, maxCols)), m_ring(std::size_t(m_rows))
{
    for (int row = 0; row < m_rows; ++row)
        blankLine(screenLine(row));
}

void TerminalGrid::reset()
{
    ++m_version;
    // Numbers the old lines never had: a view keeps nothing of them.
    m_firstNumber = screenLineNumber() + m_rows;
    m_scrollback = 0;
    for (int row = 0; row < m_rows; ++row)
        blankLine(screenLine(row));
    m_row = 0;
    m_col = 0;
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
    ++m_version;
    std::vector<Line> ring;
    ring.reserve(std::size_t(m_scrollback + newRows));
    for (int index = 0; index < m_scrollback; ++index)
        ring.push_back(std::move(m_ring[slotOf(index)]));
    const int keptRows = std::min(m_rows, newRows);
    for (int row = 0; row < keptRows; ++row) {
        Line line = std::move(screenLine(row));
        // A wide character cut by the new edge goes whole.
        if (newCols < m_cols && line.cells[std::size_t(newCols)] == kContinuation)
            line.cells[std::size_t(newCols - 1)] = kBlank;
        line.cells.resize(std::size_t(newCols), kBlank);
        std::erase_if(line.marks, [newCols](const Marks &marks) { return marks.column >= newCols; });
        touch(line);
        ring.push_back(std::move(line));
    }
    m_cols = newCols;
    for (int row = keptRows; row < newRows; ++row) {
        Line line;
        blankLine(line);
        ring.push_back(std::move(line));
    }
    m_ring = std::move(ring);
    m_head = 0;
    m_rows = newRows;
    m_row = std::min(m_row, newRows - 1);
    m_col = std::min(m_col, newCols - 1);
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
            scalar(kReplacement);
        }
    }
    while (i < count) {
        const char16_t unit = units[i];
        if (m_state == State::Ground && isPlainAscii(unit)) {
            // Plain text comes in runs: a run is copied into the line up to its end at once.
            qsizetype end = i + 1;
            while (end < count && isPlainAscii(units[end]))
                ++end;
            writeAsciiRun(units + i, end - i);
            i = end;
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
    case State::Intermediate:
        // More intermediates, or the final character that ends the sequence unheard.
        if (c >= 0x20 && c <= 0x2F && ++m_sequenceLength <= maxSequenceLength)
            return;
        m_state = State::Ground;
        return;
    case State::SkipOne:
        m_state = State::Ground; // the character a single shift would pick
        return;
    case State::ControlSequence:
        controlSequenceScalar(c);
        return;
    case State::String:
    case State::StringEscape:
        stringScalar(c);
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
    // Operating-system commands, device control strings (a query, a sixel picture), start of
    // string, privacy messages and application programs: read to their end, never shown.
    case U']':
    case U'P':
    case U'X':
    case U'^':
    case U'_':
        beginString();
        break;
    // The single shifts (ESC O A is an arrow key's code) take the one character after them.
    case U'N':
    case U'O':
        m_state = State::SkipOne;
        break;
    case U'7':
        saveCursor();
        break;
    case U'8':
        restoreCursor();
        break;
    default:
        // Intermediates (a character set's designation, ESC # 8, ESC SP F) and their final
        // character; ESC M, ESC D, ESC c, ESC = and the rest are consumed and ignored.
        if (c >= 0x20 && c <= 0x2F) {
            m_state = State::Intermediate;
            m_sequenceLength = 0;
        }
        break;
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

void TerminalGrid::beginString()
{
    m_state = State::String;
    m_sequenceLength = 0;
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

// A control string (a title, a link, a clipboard write, a query) is read to its end (BEL or
// ESC backslash) and dropped: nothing of it acts or shows.
void TerminalGrid::stringScalar(char32_t c)
{
    if (++m_sequenceLength > maxSequenceLength) {
        m_state = State::Ground;
        return;
    }
    if (c == 0x07) {
        m_state = State::Ground;
    } else if (m_state == State::StringEscape && c == U'\\') {
        m_state = State::Ground;
    } else {
        m_state = c == 0x1B ? State::StringEscape : State::String;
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
                blankLine(screenLine(row));
        } else if (p0 == 1) {
            for (int row = 0; row < m_row; ++row)
                blankLine(screenLine(row));
            eraseInLine(0, m_col);
        } else if (p0 == 2 || p0 == 3) {
            for (int row = 0; row < m_rows; ++row)
                blankLine(screenLine(row));
            // `clear` asks for the saved lines to go as well.
            if (p0 == 3)
                clearScrollback();
        }
        break;
    case U'K':
        if (p0 == 0)
            eraseInLine(m_col, m_cols - 1);
        else if (p0 == 1)
            eraseInLine(0, m_col);
        else if (p0 == 2)
            blankLine(screenLine(m_row));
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

void TerminalGrid::writeAsciiRun(const char16_t *units, qsizetype count)
{
    qsizetype i = 0;
    while (i < count) {
        if (m_col >= m_cols)
            lineFeed();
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
}

void TerminalGrid::write(char32_t c)
{
    int width = TerminalCellWidth::of(c);
    if (width == 0) {
        addMark(c);
        return;
    }
    if (width == 2 && m_cols < 2) {
        c = kReplacement;
        width = 1;
    }
    if (m_col >= m_cols)
        lineFeed();
    // A wide character without room for both halves starts the next line; the last cell stays
    // as it was.
    if (m_col + width > m_cols)
        lineFeed();
    Line &line = screenLine(m_row);
    splitWideAt(line, m_col, m_col + width - 1);
    line.cells[std::size_t(m_col)] = c;
    if (width == 2)
        line.cells[std::size_t(m_col + 1)] = kContinuation;
    touch(line);
    m_col += width;
}

// A combining mark joins the character before the cursor (the pending-wrap position counts as
// after the last cell); with nothing before it on the line it is dropped.
void TerminalGrid::addMark(char32_t c)
{
    int target = std::min(m_col, m_cols) - 1;
    if (target < 0)
        return;
    Line &line = screenLine(m_row);
    if (line.cells[std::size_t(target)] == kContinuation && target > 0)
        --target;
    char32_t &cell = line.cells[std::size_t(target)];
    auto marks = std::find_if(line.marks.begin(), line.marks.end(),
                              [target](const Marks &entry) { return entry.column == target; });
    if (marks == line.marks.end())
        marks = line.marks.insert(line.marks.end(), Marks{target, QString()});
    else if (!(cell & kMarked))
        marks->text.clear(); // the marks of a character since overwritten
    if (marks->text.size() >= 2 * maxMarksPerCell)
        return;
    cell |= kMarked;
    if (c >= 0x10000) {
        marks->text += QChar(QChar::highSurrogate(c));
        marks->text += QChar(QChar::lowSurrogate(c));
    } else {
        marks->text += QChar(char16_t(c));
    }
    touch(line);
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
// a blank line comes in at the bottom. Kept, the ring only turns (the oldest line of a full
// scrollback becomes the new one); discarded, the screen's lines trade places.
void TerminalGrid::scrollUp(qint64 count, bool keep)
{
    const int lines = int(std::min<qint64>(count, m_rows));
    if (keep) {
        for (int i = 0; i < lines; ++i) {
            if (m_scrollback < maxScrollbackLines) {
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
            blankLine(screenLine(m_rows - 1));
        }
        return;
    }
    for (int row = 0; row + lines < m_rows; ++row) {
        std::swap(screenLine(row), screenLine(row + lines));
        touch(screenLine(row));
    }
    for (int row = m_rows - lines; row < m_rows; ++row)
        blankLine(screenLine(row));
}

void TerminalGrid::clearScrollback()
{
    m_head = slotOf(m_scrollback);
    m_firstNumber += m_scrollback;
    m_scrollback = 0;
}

// An erase that begins on the right half of a wide character begins after it: the character
// stays whole (as tmux keeps it); one that ends on a left half takes the character.
void TerminalGrid::eraseInLine(int from, int to)
{
    int lo = std::clamp(from, 0, m_cols - 1);
    const int hi = std::clamp(to, lo, m_cols - 1);
    Line &line = screenLine(m_row);
    if (lo > 0 && line.cells[std::size_t(lo)] == kContinuation) {
        if (lo == hi)
            return;
        ++lo;
    }
    splitWideAt(line, lo, hi);
    std::fill(line.cells.begin() + lo, line.cells.begin() + hi + 1, kBlank);
    touch(line);
}

void TerminalGrid::blankLine(Line &line)
{
    line.cells.assign(std::size_t(m_cols), kBlank);
    line.marks.clear();
    touch(line);
}

// Cells from to to are about to be overwritten: a wide character only partly among them goes
// whole, as its other half would otherwise stand alone.
void TerminalGrid::splitWideAt(Line &line, int from, int to)
{
    if (from > 0 && line.cells[std::size_t(from)] == kContinuation)
        line.cells[std::size_t(from - 1)] = kBlank;
    if (std::size_t(to + 1) < line.cells.size() && line.cells[std::size_t(to + 1)] == kContinuation)
        line.cells[std::size_t(to + 1)] = kBlank;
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
    while (length > 0 && line.cells[std::size_t(length - 1)] == kBlank)
        --length;
    return length;
}

// Sized from the cells before it is written: a character outside the Basic Multilingual Plane
// takes two UTF-16 units, and marks add theirs.
QString TerminalGrid::textOf(const Line &line)
{
    const int length = lineLength(line);
    const auto marksAt = [&line](int column) -> const QString & {
        static const QString none;
        for (const Marks &marks : line.marks) {
            if (marks.column == column)
                return marks.text;
        }
        return none;
    };
    qsizetype units = 0;
    for (int i = 0; i < length; ++i) {
        const char32_t cell = line.cells[std::size_t(i)];
        if (cell == kContinuation)
            continue;
        units += unitsOf(cell & kScalar);
        if (cell & kMarked)
            units += marksAt(i).size();
    }
    QString text(units, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (int i = 0; i < length; ++i) {
        const char32_t cell = line.cells[std::size_t(i)];
        if (cell == kContinuation)
            continue;
        const char32_t c = cell & kScalar;
        if (c < 0x10000) {
            *out++ = char16_t(c);
        } else {
            *out++ = QChar::highSurrogate(c);
            *out++ = QChar::lowSurrogate(c);
        }
        if (cell & kMarked) {
            const QString &marks = marksAt(i);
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
    return screenLineNumber() + shown;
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
