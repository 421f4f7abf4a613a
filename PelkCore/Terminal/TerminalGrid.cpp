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
    : m_rows(clampedSize(rows, maxRows)), m_cols(clampedSize(cols, maxCols)), m_ring(std::size_t(m_rows)),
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

// ESC c: the main screen, blank, with the cursor home and every mode as at the start; the
// scrollback stays (it is the user's, not the program's).
void TerminalGrid::fullReset()
{
    switchScreen(false);
    for (int row = 0; row < m_rows; ++row)
        blankLine(screenLine(row));
    m_row = 0;
    m_col = 0;
    resetModes();
    m_saved[0] = SavedCursor();
    m_saved[1] = SavedCursor();
}

// CSI ! p: modes and margins as at the start, the saved cursor home; the screen stays.
void TerminalGrid::softReset()
{
    resetModes();
    m_saved[m_onAlternate ? 1 : 0] = SavedCursor();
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
    if (m_onAlternate) {
        // The main screen behind the alternate one keeps its lines as if it showed.
        exchangeScreens();
        SavedCursor &main = m_saved[0];
        main.row = reshape(newRows, newCols, std::clamp(main.row, 0, m_rows - 1));
        main.col = std::min(main.col, newCols - 1);
        const std::size_t kept = std::min(m_otherScreen.size(), std::size_t(newRows));
        m_otherScreen.resize(std::size_t(newRows));
        for (std::size_t row = 0; row < m_otherScreen.size(); ++row) {
            if (row < kept)
                fitLine(m_otherScreen[row], newCols);
            else
                blankLine(m_otherScreen[row]);
        }
        exchangeScreens();
        m_row = std::min(m_row, newRows - 1);
    } else {
        m_row = reshape(newRows, newCols, m_row);
    }
    m_col = std::min(m_col, newCols - 1);
    m_top = 0;
    m_bottom = newRows - 1;
}

// The ring as the main screen of the new size: lines leave or rejoin the screen at its top
// (see resize()), every line keeps its number. Returns where the cursor's row went.
int TerminalGrid::reshape(int rows, int cols, int cursorRow)
{
    int keptScreen = m_rows; // the old screen's lines that stay, on the screen or above it
    int scrollback = m_scrollback;
    if (rows < m_rows) {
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
    std::vector<Line> ring;
    ring.reserve(std::size_t(scrollback + rows));
    for (int index = 0; index < m_scrollback + keptScreen; ++index)
        ring.push_back(std::move(m_ring[slotOf(index)]));
    ring.resize(std::size_t(scrollback + rows));
    m_cols = cols;
    for (std::size_t index = std::size_t(scrollback); index < ring.size(); ++index) {
        Line &line = ring[index];
        if (line.cells.empty())
            blankLine(line);
        else
            fitLine(line, cols);
        touch(line);
    }
    const int excess = std::max(scrollback - maxScrollbackLines, 0);
    if (excess > 0) {
        ring.erase(ring.begin(), ring.begin() + excess);
        scrollback -= excess;
        m_firstNumber += excess;
    }
    m_ring = std::move(ring);
    m_head = 0;
    m_scrollback = scrollback;
    m_rows = rows;
    return std::clamp(cursorRow, 0, rows - 1);
}

// A line made as wide as the screen: a wide character cut by the new edge goes whole, marks
// beyond it go with their cells.
void TerminalGrid::fitLine(Line &line, int cols)
{
    if (int(line.cells.size()) == cols)
        return;
    if (cols < int(line.cells.size()) && line.cells[std::size_t(cols)] == kContinuation)
        line.cells[std::size_t(cols - 1)] = kBlank;
    line.cells.resize(std::size_t(cols), kBlank);
    std::erase_if(line.marks, [cols](const Marks &marks) { return marks.column >= cols; });
    touch(line);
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
        if (m_state == State::Ground && isPlainAscii(unit) && m_autoWrap && !m_insertMode && !m_lineDrawing) {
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
        // More intermediates, or the final character that ends the sequence.
        if (c >= 0x20 && c <= 0x2F && ++m_sequenceLength <= maxSequenceLength)
            return;
        m_state = State::Ground;
        designate(m_intermediate, c);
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

// The DEC special graphics set from '_' to '~' (what ESC ( 0 selects): lines, corners and a
// few symbols.
constexpr char32_t kLineDrawing[] = {
    U' ',      U'\u25C6', U'\u2592', U'\u2409', U'\u240C', U'\u240D', U'\u240A', U'\u00B0',
    U'\u00B1', U'\u2424', U'\u240B', U'\u2518', U'\u2510', U'\u250C', U'\u2514', U'\u253C',
    U'\u23BA', U'\u23BB', U'\u2500', U'\u23BC', U'\u23BD', U'\u251C', U'\u2524', U'\u2534',
    U'\u252C', U'\u2502', U'\u2264', U'\u2265', U'\u03C0', U'\u2260', U'\u00A3', U'\u00B7',
};

void TerminalGrid::ground(char32_t c)
{
    if (c >= 0x20) {
        if (m_lineDrawing && c >= 0x5F && c <= 0x7E)
            c = kLineDrawing[c - 0x5F];
        write(c);
        return;
    }
    switch (c) {
    case 0x08:
        m_col = std::max(column() - 1, 0);
        break;
    case 0x09:
        tab(1);
        break;
    case 0x0A:
    case 0x0B:
    case 0x0C:
        lineFeed();
        break;
    case 0x0D:
        m_col = 0;
        break;
    case 0x1B:
        m_state = State::Escape;
        break;
    default:
        break; // BEL, the shifts and the other controls are ignored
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
    case U'D':
        m_col = column();
        index();
        break;
    case U'E':
        m_col = 0;
        index();
        break;
    case U'M':
        m_col = column();
        reverseIndex();
        break;
    case U'c':
        fullReset();
        break;
    default:
        // Intermediates (a character set's designation, ESC # 8, ESC SP F) and their final
        // character; ESC =, ESC > and the rest are consumed and ignored.
        if (c >= 0x20 && c <= 0x2F) {
            m_state = State::Intermediate;
            m_sequenceLength = 0;
            m_intermediate = c;
        }
        break;
    }
}

// ESC ( 0 makes G0 the line-drawing set, ESC ( B (or any other set) plain text again; the
// other designations and escape sequences with intermediates are ignored.
void TerminalGrid::designate(char32_t intermediate, char32_t final)
{
    if (intermediate == U'(')
        m_lineDrawing = final == U'0';
}

void TerminalGrid::beginControlSequence()
{
    m_state = State::ControlSequence;
    m_sequenceLength = 0;
    m_parameterIndex = 0;
    m_private = 0;
    m_intermediate = 0;
    for (Parameter &parameter : m_parameters)
        parameter = Parameter();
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
        m_parameterIndex = std::min(m_parameterIndex + 1, maxParameters);
        return;
    }
    // A private marker leads the parameters (CSI ? 25 l); an intermediate follows them
    // (CSI ! p, CSI 2 SP q), except a sign that leads a number.
    if (c >= 0x3C && c <= 0x3F && m_sequenceLength == 1) {
        m_private = c;
        return;
    }
    const bool sign = (c == U'+' || c == U'-') && m_intermediate == 0 && m_parameterIndex < maxParameters
                      && m_parameters[m_parameterIndex].kind == Parameter::Kind::Empty;
    if (c >= 0x20 && c <= 0x2F && !sign) {
        m_intermediate = c;
        return;
    }
    // Pieces past the last one kept are read past.
    if (m_parameterIndex < maxParameters)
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
    // Cursor styles, conformance levels, mode queries and the rest with intermediates: only
    // the soft reset acts.
    if (m_intermediate != 0) {
        if (m_intermediate == U'!' && final == U'p' && m_private == 0)
            softReset();
        return;
    }
    // Private modes; a selective erase erases as the plain one (no cell is protected here).
    if (m_private == U'?' && (final == U'h' || final == U'l')) {
        setPrivateModes(final == U'h');
        return;
    }
    if (m_private != 0 && !(m_private == U'?' && (final == U'J' || final == U'K')))
        return;
    const qint64 p0 = m_parameters[0].value();
    const qint64 p1 = m_parameters[1].value();
    const bool hasSecond = m_parameterIndex >= 1;
    // Counts saturate: nothing moves past an edge, however large the number.
    const qint64 n = std::max<qint64>(p0, 1);
    const qint64 cols = m_cols;
    switch (final) {
    // Cursor movement takes the cursor back onto the line (the pending-wrap position counts
    // as the last column), and stops at the scrolling region's edge when it starts inside it.
    case U'A':
        cursorUp(n);
        break;
    case U'B':
    case U'e':
        cursorDown(n);
        break;
    case U'C':
    case U'a':
        m_col = int(std::min<qint64>(column() + std::min(n, cols), cols - 1));
        break;
    case U'D':
        m_col = int(std::max<qint64>(column() - n, 0));
        break;
    case U'E':
        cursorDown(n);
        m_col = 0;
        break;
    case U'F':
        cursorUp(n);
        m_col = 0;
        break;
    case U'G':
    case U'`':
        m_col = int(std::min<qint64>(n - 1, cols - 1));
        break;
    case U'd':
        setRow(n);
        m_col = column();
        break;
    case U'H':
    case U'f':
        setRow(n);
        m_col = hasSecond ? int(std::min<qint64>(std::max<qint64>(p1, 1) - 1, cols - 1)) : 0;
        break;
    case U'I':
        tab(n);
        break;
    case U'Z':
        backTab(n);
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
    case U'X':
        eraseInLine(column(), int(std::min<qint64>(column() + n - 1, cols - 1)));
        break;
    case U'@':
        insertCells(n);
        break;
    case U'P':
        deleteCells(n);
        break;
    case U'L':
        insertLines(n);
        break;
    case U'M':
        deleteLines(n);
        break;
    case U'S':
        scrollLines(m_top, m_bottom, n);
        break;
    case U'T':
        // With more parameters it is a mouse-tracking request, not a scroll.
        if (m_parameterIndex == 0)
            scrollLines(m_top, m_bottom, -n);
        break;
    case U'b':
        repeat(n);
        break;
    case U'r':
        setMargins(p0, hasSecond ? p1 : 0);
        break;
    case U'h':
    case U'l':
        setModes(final == U'h');
        break;
    case U's':
        saveCursor();
        break;
    case U'u':
        restoreCursor();
        break;
    default:
        break; // colours, window operations, queries and the rest: consumed and ignored
    }
}

// Insert mode (4) and automatic new line (20, a line feed also returns the carriage).
void TerminalGrid::setModes(bool on)
{
    for (int i = 0; i <= std::min(m_parameterIndex, maxParameters - 1); ++i) {
        switch (m_parameters[i].value()) {
        case 4: m_insertMode = on; break;
        case 20: m_newLineMode = on; break;
        default: break;
        }
    }
}

void TerminalGrid::setPrivateModes(bool on)
{
    for (int i = 0; i <= std::min(m_parameterIndex, maxParameters - 1); ++i) {
        switch (m_parameters[i].value()) {
        case 1:
            m_applicationCursor = on;
            break;
        case 6:
            m_originMode = on;
            m_row = on ? m_top : 0;
            m_col = 0;
            break;
        case 7:
            m_autoWrap = on;
            break;
        case 25:
            m_cursorVisible = on;
            break;
        case 47:
        case 1047:
            switchScreen(on);
            break;
        case 1049:
            // The cursor is saved before the alternate screen shows and restored after it went.
            if (on) {
                saveCursor();
                switchScreen(true);
            } else {
                switchScreen(false);
                restoreCursor();
            }
            break;
        default:
            break; // the mouse, bracketed paste, focus reports and the rest are not ours
        }
    }
}

void TerminalGrid::cursorUp(qint64 count)
{
    const int limit = m_row >= m_top ? m_top : 0;
    m_row = int(std::max<qint64>(m_row - count, limit));
    m_col = column();
}

void TerminalGrid::cursorDown(qint64 count)
{
    const int limit = m_row <= m_bottom ? m_bottom : m_rows - 1;
    m_row = int(std::min<qint64>(m_row + std::min<qint64>(count, m_rows), limit));
    m_col = column();
}

// A row from 1, within the scrolling region in origin mode.
void TerminalGrid::setRow(qint64 row)
{
    if (m_originMode)
        m_row = int(std::min<qint64>(m_top + std::min<qint64>(row, m_rows) - 1, m_bottom));
    else
        m_row = int(std::min<qint64>(row - 1, m_rows - 1));
}

// DECSTBM: rows from 1, the last one 0 for the screen's last; a region of fewer than two rows
// is refused. The cursor goes home.
void TerminalGrid::setMargins(qint64 top, qint64 bottom)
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
void TerminalGrid::tab(qint64 count)
{
    const qint64 stops = std::min<qint64>(count, m_cols);
    m_col = int(std::min<qint64>((column() / 8 + stops) * 8, m_cols - 1));
}

void TerminalGrid::backTab(qint64 count)
{
    int col = column();
    for (qint64 i = 0; i < count && col > 0; ++i)
        col = ((col - 1) / 8) * 8;
    m_col = col;
}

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
        line.cells[std::size_t(m_col + 1)] = kContinuation;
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

// LF, VT and FF: down one line in the same column (to the next line's start in new-line mode).
void TerminalGrid::lineFeed()
{
    m_col = m_newLineMode ? 0 : column();
    index();
}

// The automatic wrap after the last column.
void TerminalGrid::newLine()
{
    m_col = 0;
    index();
}

// Down a row; at the scrolling region's bottom the region scrolls up instead.
void TerminalGrid::index()
{
    if (m_row == m_bottom)
        scrollUp(1);
    else if (m_row < m_rows - 1)
        ++m_row;
}

// Up a row; at the region's top the region scrolls down instead.
void TerminalGrid::reverseIndex()
{
    if (m_row == m_top)
        scrollLines(m_top, m_bottom, -1);
    else if (m_row > 0)
        --m_row;
}

// Moves the region up by count lines: its top line leaves and a blank line comes in at its
// bottom. On the main screen a region that starts at the top row (the whole screen, or one above
// a status line) keeps the lines that leave in the scrollback, as xterm does: the ring only turns
// (the oldest line of a full scrollback becomes the new one) and the rows under the region are
// put back in their places. Anywhere else the region's lines trade places.
void TerminalGrid::scrollUp(qint64 count)
{
    if (m_top != 0 || m_onAlternate) {
        scrollLines(m_top, m_bottom, count);
        return;
    }
    const int lines = int(std::min<qint64>(count, m_bottom + 1));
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
        for (int row = m_rows - 1; row > m_bottom; --row) {
            std::swap(screenLine(row), screenLine(row - 1));
            touch(screenLine(row));
        }
    }
}

// The screen's rows from top to bottom move up by count (down for a negative count); the rows
// that come in are blank, the ones pushed out are gone.
void TerminalGrid::scrollLines(int top, int bottom, qint64 count)
{
    const int lines = int(std::min<qint64>(count < 0 ? -count : count, bottom - top + 1));
    if (count > 0) {
        for (int row = top; row + lines <= bottom; ++row) {
            std::swap(screenLine(row), screenLine(row + lines));
            touch(screenLine(row));
        }
        for (int row = bottom - lines + 1; row <= bottom; ++row)
            blankLine(screenLine(row));
    } else {
        for (int row = bottom; row - lines >= top; --row) {
            std::swap(screenLine(row), screenLine(row - lines));
            touch(screenLine(row));
        }
        for (int row = top; row < top + lines; ++row)
            blankLine(screenLine(row));
    }
}

// IL and DL act from the cursor's row to the region's bottom, and only inside the region;
// the cursor goes to the line's start.
void TerminalGrid::insertLines(qint64 count)
{
    if (m_row < m_top || m_row > m_bottom)
        return;
    scrollLines(m_row, m_bottom, -count);
    m_col = 0;
}

void TerminalGrid::deleteLines(qint64 count)
{
    if (m_row < m_top || m_row > m_bottom)
        return;
    scrollLines(m_row, m_bottom, count);
    m_col = 0;
}

// ICH: blanks at the cursor, what follows moves right and what passes the edge is gone. A
// wide character cut at the cursor or by the edge goes whole.
void TerminalGrid::insertCells(qint64 count)
{
    const int at = column();
    const int moved = int(std::min<qint64>(count, m_cols - at));
    Line &line = screenLine(m_row);
    if (at > 0 && line.cells[std::size_t(at)] == kContinuation) {
        line.cells[std::size_t(at - 1)] = kBlank;
        line.cells[std::size_t(at)] = kBlank;
    }
    const int keep = m_cols - moved; // cells before this stay on the line
    if (keep > at && keep < m_cols && line.cells[std::size_t(keep)] == kContinuation)
        line.cells[std::size_t(keep - 1)] = kBlank;
    std::move_backward(line.cells.begin() + at, line.cells.begin() + keep, line.cells.end());
    std::fill(line.cells.begin() + at, line.cells.begin() + at + moved, kBlank);
    for (Marks &marks : line.marks) {
        if (marks.column >= at)
            marks.column += moved;
    }
    std::erase_if(line.marks, [this](const Marks &marks) { return marks.column >= m_cols; });
    touch(line);
    m_col = at;
}

// DCH: the cells at the cursor go, what follows moves left and blanks come in at the end.
void TerminalGrid::deleteCells(qint64 count)
{
    const int at = column();
    const int removed = int(std::min<qint64>(count, m_cols - at));
    Line &line = screenLine(m_row);
    splitWideAt(line, at, at + removed - 1);
    std::move(line.cells.begin() + at + removed, line.cells.end(), line.cells.begin() + at);
    std::fill(line.cells.end() - removed, line.cells.end(), kBlank);
    std::erase_if(line.marks, [at, removed](const Marks &marks) {
        return marks.column >= at && marks.column < at + removed;
    });
    for (Marks &marks : line.marks) {
        if (marks.column >= at + removed)
            marks.column -= removed;
    }
    touch(line);
    m_col = at;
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
    m_saved[m_onAlternate ? 1 : 0] = {m_row, m_col, m_originMode, m_lineDrawing};
}

// The grid may have shrunk since the cursor was saved: the restored cursor stays on it (the
// pending-wrap column is a place on the grid, so it is kept when it still fits).
void TerminalGrid::restoreCursor()
{
    const SavedCursor &saved = m_saved[m_onAlternate ? 1 : 0];
    m_row = std::clamp(saved.row, 0, m_rows - 1);
    m_col = std::clamp(saved.col, 0, m_cols);
    m_originMode = saved.originMode;
    m_lineDrawing = saved.lineDrawing;
}

// The alternate screen (what editors and pagers draw on) shows blank in place of the main one,
// which comes back as it was; nothing scrolled on the alternate screen reaches the scrollback.
void TerminalGrid::switchScreen(bool alternate)
{
    if (alternate == m_onAlternate)
        return;
    if (alternate) {
        m_otherScreen.resize(std::size_t(m_rows));
        exchangeScreens();
        for (int row = 0; row < m_rows; ++row)
            blankLine(screenLine(row));
    } else {
        exchangeScreens();
        m_otherScreen.clear();
        m_otherScreen.shrink_to_fit();
    }
    m_onAlternate = alternate;
}

// The screen's lines and the ones set aside trade places; every line on screen is new to a view.
void TerminalGrid::exchangeScreens()
{
    for (int row = 0; row < m_rows; ++row) {
        std::swap(screenLine(row), m_otherScreen[std::size_t(row)]);
        touch(screenLine(row));
    }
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
