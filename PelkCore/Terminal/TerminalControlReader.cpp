#include "TerminalControlReader.h"

#include "TerminalGrid.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace Pelk {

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

// The DEC special graphics set from '_' to '~' (what ESC ( 0 selects): lines, corners and a
// few symbols.
constexpr char32_t lineDrawing[] = {
    U' ',      U'\u25C6', U'\u2592', U'\u2409', U'\u240C', U'\u240D', U'\u240A', U'\u00B0',
    U'\u00B1', U'\u2424', U'\u240B', U'\u2518', U'\u2510', U'\u250C', U'\u2514', U'\u253C',
    U'\u23BA', U'\u23BB', U'\u2500', U'\u23BC', U'\u23BD', U'\u251C', U'\u2524', U'\u2534',
    U'\u252C', U'\u2502', U'\u2264', U'\u2265', U'\u03C0', U'\u2260', U'\u00A3', U'\u00B7',
};

} // namespace

void TerminalControlReader::Parameter::take(char32_t scalar)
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
qint64 TerminalControlReader::Parameter::value() const
{
    if (kind != Kind::Digits || overflow)
        return 0;
    return negative ? -magnitude : magnitude;
}

void TerminalControlReader::reset()
{
    m_state = State::Ground;
    m_highSurrogate = 0;
}

void TerminalControlReader::feed(QStringView text, TerminalGrid &grid)
{
    const char16_t *units = text.utf16();
    const qsizetype count = text.size();
    qsizetype i = 0;
    if (m_highSurrogate != 0 && count > 0) {
        const char16_t high = std::exchange(m_highSurrogate, 0);
        if (isLowSurrogate(units[0])) {
            scalar(grid, combine(high, units[0]));
            i = 1;
        } else {
            scalar(grid, TerminalLine::replacement);
        }
    }
    while (i < count) {
        const char16_t unit = units[i];
        if (m_state == State::Ground && unit >= 0x20 && grid.writesRuns()) {
            const qsizetype end = writeRun(grid, units, i, count);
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
                scalar(grid, combine(unit, units[i + 1]));
                i += 2;
                continue;
            }
            scalar(grid, TerminalLine::replacement);
        } else if (isLowSurrogate(unit)) {
            scalar(grid, TerminalLine::replacement);
        } else {
            scalar(grid, unit);
        }
        ++i;
    }
}

// Text in the ground state (automatic wrap on, insert mode and line drawing off) is written in
// runs: plain ASCII copied into the line at once, other text up to the next control character
// (or a high surrogate whose other half the next feed brings). Returns the end of what it
// wrote: `from` when there was nothing to write.
qsizetype TerminalControlReader::writeRun(TerminalGrid &grid, const char16_t *units, qsizetype from, qsizetype count)
{
    qsizetype end = from + 1;
    if (isPlainAscii(units[from])) {
        while (end < count && isPlainAscii(units[end]))
            ++end;
        grid.writeAsciiRun(units + from, end - from);
        return end;
    }
    if (!m_textRuns)
        return from;
    while (end < count && units[end] >= 0x20)
        ++end;
    if (end == count && isHighSurrogate(units[end - 1]))
        --end;
    if (end > from)
        grid.writeText(units + from, end - from);
    return end;
}

void TerminalControlReader::scalar(TerminalGrid &grid, char32_t c)
{
    switch (m_state) {
    case State::Ground:
        ground(grid, c);
        return;
    case State::Escape:
        escape(grid, c);
        return;
    case State::Intermediate:
        // More intermediates, or the final character that ends the sequence.
        if (c >= 0x20 && c <= 0x2F && ++m_sequenceLength <= maxSequenceLength)
            return;
        m_state = State::Ground;
        // ESC ( 0 makes G0 the line-drawing set, ESC ( B (or any other set) plain text again;
        // the other designations and escape sequences with intermediates are ignored.
        if (m_intermediate == U'(')
            grid.setLineDrawing(c == U'0');
        return;
    case State::SkipOne:
        m_state = State::Ground; // the character a single shift would pick
        return;
    case State::ControlSequence:
        controlSequenceScalar(grid, c);
        return;
    case State::String:
    case State::StringEscape:
        stringScalar(c);
        return;
    }
}

void TerminalControlReader::ground(TerminalGrid &grid, char32_t c)
{
    if (c >= 0x20) {
        if (grid.lineDrawing() && c >= 0x5F && c <= 0x7E)
            c = lineDrawing[c - 0x5F];
        grid.write(c);
        return;
    }
    switch (c) {
    case 0x08:
        grid.cursor().backspace();
        break;
    case 0x09:
        grid.cursor().tab(1);
        break;
    case 0x0A:
    case 0x0B:
    case 0x0C:
        grid.lineFeed();
        break;
    case 0x0D:
        grid.cursor().setCol(0);
        break;
    case 0x1B:
        m_state = State::Escape;
        break;
    default:
        break; // BEL, the shifts and the other controls are ignored
    }
}

void TerminalControlReader::escape(TerminalGrid &grid, char32_t c)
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
        grid.saveCursor();
        break;
    case U'8':
        grid.restoreCursor();
        break;
    case U'D':
        grid.indexInColumn();
        break;
    case U'E':
        grid.newLine();
        break;
    case U'M':
        grid.reverseIndex();
        break;
    case U'c':
        grid.fullReset();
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

void TerminalControlReader::beginControlSequence()
{
    m_state = State::ControlSequence;
    m_sequenceLength = 0;
    m_parameterIndex = 0;
    m_private = 0;
    m_intermediate = 0;
    for (Parameter &parameter : m_parameters)
        parameter = Parameter();
}

void TerminalControlReader::beginString()
{
    m_state = State::String;
    m_sequenceLength = 0;
}

void TerminalControlReader::controlSequenceScalar(TerminalGrid &grid, char32_t c)
{
    if (c >= 0x40 && c <= 0x7E) {
        m_state = State::Ground;
        finishControlSequence(grid, c);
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
void TerminalControlReader::stringScalar(char32_t c)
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

void TerminalControlReader::finishControlSequence(TerminalGrid &grid, char32_t final)
{
    // Cursor styles, conformance levels, mode queries and the rest with intermediates: only
    // the soft reset acts.
    if (m_intermediate != 0) {
        if (m_intermediate == U'!' && final == U'p' && m_private == 0)
            grid.softReset();
        return;
    }
    // Private modes; a selective erase erases as the plain one (no cell is protected here).
    if (m_private == U'?' && (final == U'h' || final == U'l')) {
        setModes(grid, final == U'h', true);
        return;
    }
    if (m_private != 0 && !(m_private == U'?' && (final == U'J' || final == U'K')))
        return;
    // Counts saturate: nothing moves past an edge, however large the number.
    const qint64 n = std::max<qint64>(m_parameters[0].value(), 1);
    if (moveCursor(grid.cursor(), final, n) || editScreen(grid, final, n))
        return;
    switch (final) {
    case U'r':
        grid.cursor().setMargins(m_parameters[0].value(), secondParameter(0));
        break;
    case U'h':
    case U'l':
        setModes(grid, final == U'h', false);
        break;
    case U's':
        grid.saveCursor();
        break;
    case U'u':
        grid.restoreCursor();
        break;
    default:
        break; // colours, window operations, queries and the rest: consumed and ignored
    }
}

// The second parameter's value, or `absent` when the sequence has only one.
qint64 TerminalControlReader::secondParameter(qint64 absent) const
{
    return m_parameterIndex >= 1 ? m_parameters[1].value() : absent;
}

// The sequences that move the cursor, `count` times (at least once); whether `final` is one.
bool TerminalControlReader::moveCursor(TerminalCursor &cursor, char32_t final, qint64 count)
{
    switch (final) {
    case U'A':
        cursor.up(count);
        return true;
    case U'B':
    case U'e':
        cursor.down(count);
        return true;
    case U'C':
    case U'a':
        cursor.forward(count);
        return true;
    case U'D':
        cursor.backward(count);
        return true;
    case U'E':
        cursor.down(count);
        cursor.setCol(0);
        return true;
    case U'F':
        cursor.up(count);
        cursor.setCol(0);
        return true;
    case U'G':
    case U'`':
        cursor.setColumn(count);
        return true;
    case U'd':
        cursor.setRow(count);
        return true;
    case U'H':
    case U'f':
        cursor.setRow(count);
        cursor.setColumn(std::max<qint64>(secondParameter(1), 1));
        return true;
    case U'I':
        cursor.tab(count);
        return true;
    case U'Z':
        cursor.backTab(count);
        return true;
    default:
        return false;
    }
}

// The sequences that erase, insert, delete, scroll or repeat; whether `final` is one.
bool TerminalControlReader::editScreen(TerminalGrid &grid, char32_t final, qint64 count)
{
    switch (final) {
    case U'J':
        grid.eraseDisplay(m_parameters[0].value());
        return true;
    case U'K':
        grid.eraseLine(m_parameters[0].value());
        return true;
    case U'X':
        grid.eraseCharacters(count);
        return true;
    case U'@':
        grid.insertCells(count);
        return true;
    case U'P':
        grid.deleteCells(count);
        return true;
    case U'L':
        grid.insertLines(count);
        return true;
    case U'M':
        grid.deleteLines(count);
        return true;
    case U'S':
        grid.scrollRegion(count);
        return true;
    case U'T':
        // With more parameters it is a mouse-tracking request, not a scroll.
        if (m_parameterIndex == 0)
            grid.scrollRegion(-count);
        return true;
    case U'b':
        grid.repeat(count);
        return true;
    default:
        return false;
    }
}

// Every parameter of CSI h or l (CSI ? h or l for the private ones) is a mode.
void TerminalControlReader::setModes(TerminalGrid &grid, bool on, bool privateModes)
{
    for (int i = 0; i <= std::min(m_parameterIndex, maxParameters - 1); ++i) {
        if (privateModes)
            grid.setPrivateMode(m_parameters[i].value(), on);
        else
            grid.setMode(m_parameters[i].value(), on);
    }
}

} // namespace Pelk
