#include "TerminalGrid.h"

#include "TerminalCellWidth.h"

#include <QChar>

#include <algorithm>
#include <utility>

namespace Pelk {

namespace {

int clampedSize(int value, int most)
{
    return std::clamp(value, 1, most);
}

// Below the first scalar that does not take one cell: no look-up.
constexpr char32_t firstOtherWidth = 0x300;

int widthOf(char32_t scalar)
{
    return scalar < firstOtherWidth ? 1 : TerminalCellWidth::of(scalar);
}

} // namespace

TerminalGrid::TerminalGrid(int rows, int cols)
    : m_lines(clampedSize(rows, maxRows), clampedSize(cols, maxCols)), m_cursor(m_lines.rows(), m_lines.cols())
{
}

void TerminalGrid::reset()
{
    m_lines.advanceVersion();
    if (m_onAlternate)
        m_lines.exchangeScreen(m_otherScreen);
    m_onAlternate = false;
    m_otherScreen.clear();
    m_lines.renumber();
    m_shownEnd = 0;
    m_lines.blankRows(0, rows() - 1);
    m_cursor.moveTo(0, 0);
    resetModes();
    m_reader.reset();
}

void TerminalGrid::resetModes()
{
    m_cursor.resetRegion();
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
    m_lines.advanceVersion();
    m_reader.feed(text, *this);
}

void TerminalGrid::resize(int askedRows, int askedCols)
{
    const int newRows = clampedSize(askedRows, maxRows);
    const int newCols = clampedSize(askedCols, maxCols);
    // The same size again (a view shown anew reports it) keeps everything, the pending-wrap
    // position included.
    if (newRows == rows() && newCols == cols())
        return;
    m_lines.advanceVersion();
    if (m_onAlternate) {
        // The main screen behind the alternate one keeps its lines as if it showed.
        m_lines.exchangeScreen(m_otherScreen);
        SavedCursor &main = m_saved[0];
        main.row = m_lines.reshape(newRows, newCols, std::clamp(main.row, 0, rows() - 1));
        main.col = std::min(main.col, newCols - 1);
        const std::size_t kept = std::min(m_otherScreen.size(), std::size_t(newRows));
        m_otherScreen.resize(std::size_t(newRows));
        for (std::size_t row = 0; row < m_otherScreen.size(); ++row) {
            TerminalLine &line = m_otherScreen[row];
            if (row >= kept)
                m_lines.blank(line);
            else if (line.fit(newCols))
                touch(line);
        }
        m_lines.exchangeScreen(m_otherScreen);
        m_cursor.reshape(newRows, newCols, std::min(m_cursor.row(), newRows - 1));
    } else {
        m_cursor.reshape(newRows, newCols, m_lines.reshape(newRows, newCols, m_cursor.row()));
    }
}

// The alternate screen (what editors and pagers draw on) shows blank in place of the main one,
// which comes back as it was; nothing scrolled on the alternate screen reaches the scrollback.
void TerminalGrid::switchScreen(bool alternate)
{
    if (alternate == m_onAlternate)
        return;
    if (alternate) {
        m_otherScreen.resize(std::size_t(rows()));
        m_lines.exchangeScreen(m_otherScreen);
        m_lines.blankRows(0, rows() - 1);
    } else {
        m_lines.exchangeScreen(m_otherScreen);
        m_otherScreen.clear();
        m_otherScreen.shrink_to_fit();
    }
    m_onAlternate = alternate;
}

void TerminalGrid::clearScreen()
{
    if (m_onAlternate)
        return;
    m_lines.advanceVersion();
    // The cursor's row counts once it holds text.
    const int row = m_cursor.row();
    const int used = std::max(m_lines.usedRows(), m_cursor.col() > 0 ? row + 1 : row);
    // As lines leave a scrolling region that starts at the top: the whole screen's, whatever
    // margins the program set.
    m_lines.scrollIntoScrollback(used, rows() - 1);
    m_cursor.moveTo(0, 0);
    m_shownEnd = screenLineNumber() + rows();
}

qint64 TerminalGrid::endLineNumber() const
{
    int shown = m_lines.usedRows();
    if (shown == 0 && m_lines.scrollback() > 0)
        shown = 1; // the empty line after the scrollback's last LF
    return std::max(screenLineNumber() + shown, std::min(m_shownEnd, screenLineNumber() + rows()));
}

QString TerminalGrid::lineText(qint64 number) const
{
    const TerminalLine *line = m_lines.lineByNumber(number);
    return line ? line->text() : QString();
}

quint64 TerminalGrid::lineVersion(qint64 number) const
{
    const TerminalLine *line = m_lines.lineByNumber(number);
    return line ? line->version() : 0;
}

QString TerminalGrid::render() const
{
    return m_lines.screenText();
}

QString TerminalGrid::renderWithScrollback() const
{
    if (m_lines.scrollback() == 0)
        return m_lines.screenText();
    return m_lines.scrollbackText() + m_lines.screenText();
}

void TerminalGrid::writeAsciiRun(const char16_t *units, qsizetype count)
{
    qsizetype i = 0;
    while (i < count) {
        if (m_cursor.col() >= cols())
            newLine();
        TerminalLine &line = screenLine(m_cursor.row());
        const int room = int(std::min<qsizetype>(cols() - m_cursor.col(), count - i));
        line.putAscii(m_cursor.col(), units + i, room);
        touch(line);
        m_cursor.advance(room);
        i += room;
    }
    m_lastGraphic = units[count - 1];
}

// Text from the ground state with automatic wrap on and insert mode off: units from U+0020 up
// (what the reader writes), a surrogate pair one character and a lone half U+FFFD. Each
// character lands as write() puts it; the line written is found once for each row rather than
// for each character, and marks join the character before them as there.
void TerminalGrid::writeText(const char16_t *units, qsizetype count)
{
    TerminalLine *line = nullptr;
    bool touched = false;
    for (qsizetype i = 0; i < count;) {
        char32_t c = units[i++];
        if (QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && i < count && QChar::isLowSurrogate(units[i]))
                c = QChar::surrogateToUcs4(char16_t(c), units[i++]);
            else
                c = TerminalLine::replacement;
        }
        int width = widthOf(c);
        if (width == 2 && cols() < 2) {
            c = TerminalLine::replacement;
            width = 1;
        }
        // Past the last column, or a wide character without room for both halves: the next line.
        if (width > 0 && m_cursor.col() + width > cols()) {
            newLine();
            line = nullptr;
        }
        if (!line) {
            line = &screenLine(m_cursor.row());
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
        line->put(m_cursor.col(), c, width);
        m_cursor.advance(width);
        m_lastGraphic = c;
    }
}

void TerminalGrid::write(char32_t c)
{
    int width = widthOf(c);
    if (width == 0) {
        addMark(screenLine(m_cursor.row()), c);
        return;
    }
    if (width == 2 && cols() < 2) {
        c = TerminalLine::replacement;
        width = 1;
    }
    if (m_cursor.col() >= cols())
        newLine();
    // A wide character without room for both halves starts the next line; the last cell stays
    // as it was. Without automatic wrap the last cells are written over instead.
    if (m_cursor.col() + width > cols()) {
        if (m_autoWrap)
            newLine();
        else
            m_cursor.setCol(cols() - width);
    }
    if (m_insertMode)
        insertCells(width);
    TerminalLine &line = screenLine(m_cursor.row());
    line.put(m_cursor.col(), c, width);
    touch(line);
    m_cursor.advance(width);
    if (!m_autoWrap && m_cursor.col() >= cols())
        m_cursor.setCol(cols() - width);
    m_lastGraphic = c;
}

// REP: the last character written, count times more (at most a screenful: more would only
// write the same cells again).
void TerminalGrid::repeat(qint64 count)
{
    if (m_lastGraphic == 0)
        return;
    const qint64 times = std::min<qint64>(count, qint64(rows()) * cols());
    for (qint64 i = 0; i < times; ++i)
        write(m_lastGraphic);
}

// A combining mark joins the character before the cursor on its line (the pending-wrap position
// counts as after the last cell); with nothing before it on the line it is dropped.
void TerminalGrid::addMark(TerminalLine &line, char32_t c)
{
    const int target = std::min(m_cursor.col(), cols()) - 1;
    if (target >= 0 && line.addMark(target, c))
        touch(line);
}

// LF, VT and FF: down one line in the same column (to the next line's start in new-line mode).
void TerminalGrid::lineFeed()
{
    m_cursor.setCol(m_newLineMode ? 0 : m_cursor.column());
    index();
}

// The automatic wrap after the last column, and NEL.
void TerminalGrid::newLine()
{
    m_cursor.setCol(0);
    index();
}

// Down a row; at the scrolling region's bottom the region scrolls up instead.
void TerminalGrid::index()
{
    if (m_cursor.row() == m_cursor.bottom())
        scrollUp(1);
    else
        m_cursor.stepDown();
}

// IND: as index(), back onto the line from the pending-wrap position.
void TerminalGrid::indexInColumn()
{
    m_cursor.setCol(m_cursor.column());
    index();
}

// RI: up a row; at the region's top the region scrolls down instead.
void TerminalGrid::reverseIndex()
{
    m_cursor.setCol(m_cursor.column());
    if (m_cursor.row() == m_cursor.top())
        m_lines.scrollRows(m_cursor.top(), m_cursor.bottom(), -1);
    else
        m_cursor.stepUp();
}

// Moves the region up by count lines: its top line leaves and a blank line comes in at its
// bottom. On the main screen a region that starts at the top row (the whole screen, or one above
// a status line) keeps the lines that leave in the scrollback, as xterm does. Anywhere else the
// region's lines trade places.
void TerminalGrid::scrollUp(qint64 count)
{
    if (m_cursor.top() != 0 || m_onAlternate)
        m_lines.scrollRows(m_cursor.top(), m_cursor.bottom(), count);
    else
        m_lines.scrollIntoScrollback(count, m_cursor.bottom());
}

// SU and SD: the region's lines move, none reaches the scrollback.
void TerminalGrid::scrollRegion(qint64 count)
{
    m_lines.scrollRows(m_cursor.top(), m_cursor.bottom(), count);
}

// IL and DL act from the cursor's row to the region's bottom, and only inside the region;
// the cursor goes to the line's start.
void TerminalGrid::insertLines(qint64 count)
{
    if (m_cursor.row() < m_cursor.top() || m_cursor.row() > m_cursor.bottom())
        return;
    m_lines.scrollRows(m_cursor.row(), m_cursor.bottom(), -count);
    m_cursor.setCol(0);
}

void TerminalGrid::deleteLines(qint64 count)
{
    if (m_cursor.row() < m_cursor.top() || m_cursor.row() > m_cursor.bottom())
        return;
    m_lines.scrollRows(m_cursor.row(), m_cursor.bottom(), count);
    m_cursor.setCol(0);
}

// ICH: blanks at the cursor, what follows moves right and what passes the edge is gone.
void TerminalGrid::insertCells(qint64 count)
{
    const int at = m_cursor.column();
    TerminalLine &line = screenLine(m_cursor.row());
    line.insertBlanks(at, int(std::min<qint64>(count, cols() - at)));
    touch(line);
    m_cursor.setCol(at);
}

// DCH: the cells at the cursor go, what follows moves left and blanks come in at the end.
void TerminalGrid::deleteCells(qint64 count)
{
    const int at = m_cursor.column();
    TerminalLine &line = screenLine(m_cursor.row());
    line.removeCells(at, int(std::min<qint64>(count, cols() - at)));
    touch(line);
    m_cursor.setCol(at);
}

// ED: from the cursor to the end (0), from the start to the cursor (1), everything (2), and
// everything with the scrollback (3, which `clear` asks for).
void TerminalGrid::eraseDisplay(qint64 how)
{
    if (how == 0) {
        eraseInLine(m_cursor.col(), cols() - 1);
        m_lines.blankRows(m_cursor.row() + 1, rows() - 1);
    } else if (how == 1) {
        m_lines.blankRows(0, m_cursor.row() - 1);
        eraseInLine(0, m_cursor.col());
    } else if (how == 2 || how == 3) {
        m_lines.blankRows(0, rows() - 1);
        if (how == 3) {
            m_lines.clearScrollback();
            m_shownEnd = 0;
        }
    }
}

// EL: the cursor's line from the cursor (0), up to it (1), or whole (2).
void TerminalGrid::eraseLine(qint64 how)
{
    if (how == 0)
        eraseInLine(m_cursor.col(), cols() - 1);
    else if (how == 1)
        eraseInLine(0, m_cursor.col());
    else if (how == 2)
        m_lines.blank(screenLine(m_cursor.row()));
}

// ECH: count cells from the cursor's, up to the line's end.
void TerminalGrid::eraseCharacters(qint64 count)
{
    eraseInLine(m_cursor.column(), int(std::min<qint64>(m_cursor.column() + count - 1, cols() - 1)));
}

void TerminalGrid::eraseInLine(int from, int to)
{
    TerminalLine &line = screenLine(m_cursor.row());
    if (line.erase(from, to))
        touch(line);
}

// Insert mode (4) and automatic new line (20, a line feed also returns the carriage).
void TerminalGrid::setMode(qint64 mode, bool on)
{
    if (mode == 4)
        m_insertMode = on;
    else if (mode == 20)
        m_newLineMode = on;
}

// The mouse, bracketed paste, focus reports and the other private modes are not ours.
void TerminalGrid::setPrivateMode(qint64 mode, bool on)
{
    switch (mode) {
    case 1:
        m_applicationCursor = on;
        break;
    case 6:
        m_cursor.setOriginMode(on);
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
        break;
    }
}

// ESC c: the main screen, blank, with the cursor home and every mode as at the start; the
// scrollback stays (it is the user's, not the program's).
void TerminalGrid::fullReset()
{
    switchScreen(false);
    m_lines.blankRows(0, rows() - 1);
    m_cursor.moveTo(0, 0);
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
    m_saved[m_onAlternate ? 1 : 0] = {m_cursor.row(), m_cursor.col(), m_cursor.originMode(), m_lineDrawing};
}

// The grid may have shrunk since the cursor was saved: the restored cursor stays on it.
void TerminalGrid::restoreCursor()
{
    const SavedCursor &saved = m_saved[m_onAlternate ? 1 : 0];
    m_cursor.restore(saved.row, saved.col, saved.originMode);
    m_lineDrawing = saved.lineDrawing;
}

} // namespace Pelk
