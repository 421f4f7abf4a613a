#include "TerminalGrid.h"

#include <algorithm>

// TerminalGrid's reading of the control language: the parser's states, and what each escape
// and control sequence does, in terms of the editing in TerminalGridEditing.cpp.

namespace Pelk {

namespace {

// The DEC special graphics set from '_' to '~' (what ESC ( 0 selects): lines, corners and a
// few symbols.
constexpr char32_t lineDrawing[] = {
    U' ',      U'\u25C6', U'\u2592', U'\u2409', U'\u240C', U'\u240D', U'\u240A', U'\u00B0',
    U'\u00B1', U'\u2424', U'\u240B', U'\u2518', U'\u2510', U'\u250C', U'\u2514', U'\u253C',
    U'\u23BA', U'\u23BB', U'\u2500', U'\u23BC', U'\u23BD', U'\u251C', U'\u2524', U'\u2534',
    U'\u252C', U'\u2502', U'\u2264', U'\u2265', U'\u03C0', U'\u2260', U'\u00A3', U'\u00B7',
};

} // namespace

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

void TerminalGrid::ground(char32_t c)
{
    if (c >= 0x20) {
        if (m_lineDrawing && c >= 0x5F && c <= 0x7E)
            c = lineDrawing[c - 0x5F];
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
    // Counts saturate: nothing moves past an edge, however large the number.
    const qint64 n = std::max<qint64>(m_parameters[0].value(), 1);
    if (moveCursor(final, n) || editScreen(final, n))
        return;
    switch (final) {
    case U'r':
        setMargins(m_parameters[0].value(), m_parameterIndex >= 1 ? m_parameters[1].value() : 0);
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

// The sequences that move the cursor, `count` times (at least once); whether `final` is one.
// Cursor movement takes the cursor back onto the line (the pending-wrap position counts as the
// last column), and stops at the scrolling region's edge when it starts inside it.
bool TerminalGrid::moveCursor(char32_t final, qint64 count)
{
    const qint64 cols = m_cols;
    switch (final) {
    case U'A':
        cursorUp(count);
        return true;
    case U'B':
    case U'e':
        cursorDown(count);
        return true;
    case U'C':
    case U'a':
        m_col = int(std::min<qint64>(column() + std::min(count, cols), cols - 1));
        return true;
    case U'D':
        m_col = int(std::max<qint64>(column() - count, 0));
        return true;
    case U'E':
        cursorDown(count);
        m_col = 0;
        return true;
    case U'F':
        cursorUp(count);
        m_col = 0;
        return true;
    case U'G':
    case U'`':
        m_col = int(std::min<qint64>(count - 1, cols - 1));
        return true;
    case U'd':
        setRow(count);
        m_col = column();
        return true;
    case U'H':
    case U'f': {
        setRow(count);
        const qint64 to = m_parameterIndex >= 1 ? std::max<qint64>(m_parameters[1].value(), 1) : 1;
        m_col = int(std::min<qint64>(to - 1, cols - 1));
        return true;
    }
    case U'I':
        tab(count);
        return true;
    case U'Z':
        backTab(count);
        return true;
    default:
        return false;
    }
}

// The sequences that erase, insert, delete, scroll or repeat; whether `final` is one.
bool TerminalGrid::editScreen(char32_t final, qint64 count)
{
    switch (final) {
    case U'J':
        eraseDisplay(m_parameters[0].value());
        return true;
    case U'K':
        eraseLine(m_parameters[0].value());
        return true;
    case U'X':
        eraseInLine(column(), int(std::min<qint64>(column() + count - 1, m_cols - 1)));
        return true;
    case U'@':
        insertCells(count);
        return true;
    case U'P':
        deleteCells(count);
        return true;
    case U'L':
        insertLines(count);
        return true;
    case U'M':
        deleteLines(count);
        return true;
    case U'S':
        scrollLines(m_top, m_bottom, count);
        return true;
    case U'T':
        // With more parameters it is a mouse-tracking request, not a scroll.
        if (m_parameterIndex == 0)
            scrollLines(m_top, m_bottom, -count);
        return true;
    case U'b':
        repeat(count);
        return true;
    default:
        return false;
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

} // namespace Pelk
