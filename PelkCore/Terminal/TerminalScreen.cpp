/*
 * Decodes raw output into the grid and hands out locked views of it. m_feeding covers a whole feed
 * and the carried bytes, m_mutex only the grid, so a reader can get in between two slices. Code
 * that needs both takes m_feeding first.
 */
#include "TerminalScreen.h"

#include "TerminalText.h"

#include <algorithm>

namespace Pelk {

TerminalScreen::TerminalScreen(int rows, int cols) : m_grid(rows, cols), m_rows(m_grid.rows()), m_cols(m_grid.cols()) {}

bool TerminalScreen::feed(QByteArrayView bytes)
{
    std::lock_guard feeding(m_feeding);
    // A carried E2 82 followed by AC gives one character here, and bytes then starts after it. If
    // the carry can't be finished this way, it stays for decodeUtf8() to join.
    feedText(TerminalText::finishCarried(bytes, m_carry));
    feedText(TerminalText::decodeUtf8(bytes, m_carry));
    // Set after the text is in, so a frame that sees the flag finds the text too.
    return !m_changed.exchange(true);
}

void TerminalScreen::feedText(QStringView text)
{
    for (qsizetype at = 0; at < text.size(); at += feedSlice) {
        std::lock_guard lock(m_mutex);
        m_grid.feed(text.sliced(at, std::min(feedSlice, text.size() - at)));
        m_applicationCursor.store(m_grid.applicationCursorKeys(), std::memory_order_relaxed);
    }
}

void TerminalScreen::reset()
{
    // Waits for a running feed to end, as the carry must not be cleared under it.
    std::lock_guard feeding(m_feeding);
    std::lock_guard lock(m_mutex);
    m_grid.reset();
    m_carry.clear();
    m_changed = false;
    m_applicationCursor = false;
}

void TerminalScreen::resize(int rows, int cols)
{
    std::lock_guard lock(m_mutex);
    m_grid.resize(rows, cols);
    // The size is read back from the grid, which may differ from what was asked.
    m_rows = m_grid.rows();
    m_cols = m_grid.cols();
}

void TerminalScreen::clearScreen()
{
    std::lock_guard lock(m_mutex);
    m_grid.clearScreen();
    // The next feed() returns false until takeChange() is called, so the caller has to ask for the
    // frame itself.
    m_changed = true;
}

QString TerminalScreen::rendering() const
{
    QString text;
    {
        std::lock_guard lock(m_mutex);
        text = m_grid.renderWithScrollback();
    }
    // The cut works on a copy, after the lock is released.
    return TerminalText::lastGraphemes(text, maxRenderedCharacters);
}

std::optional<TerminalScreen::Reading> TerminalScreen::tryRead() const
{
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return std::nullopt;
    return Reading(m_grid, std::move(lock));
}

TerminalScreen::Reading TerminalScreen::read() const
{
    // The mutex is not recursive: a thread that holds a Reading must let it go before it calls
    // rendering(), resize() or another read() on this screen.
    return Reading(m_grid, std::unique_lock(m_mutex));
}

TerminalScreen::Range TerminalScreen::Reading::range() const
{
    // A program's alternate screen shows whole, as the program laid it out, blank rows under
    // its text included.
    if (m_grid->onAlternateScreen())
        return {m_grid->firstLineNumber(), m_grid->screenLineNumber() + m_grid->rows()};
    return {m_grid->firstLineNumber(), m_grid->endLineNumber()};
}

std::vector<quint64> TerminalScreen::Reading::versions(qint64 first, qint64 end) const
{
    std::vector<quint64> found;
    // An end before first reserves nothing and gives an empty list.
    found.reserve(std::size_t(std::max<qint64>(end - first, 0)));
    for (qint64 number = first; number < end; ++number)
        found.push_back(m_grid->lineVersion(number));
    return found;
}

std::vector<TerminalScreen::Line> TerminalScreen::Reading::lines(qint64 first, qint64 end) const
{
    std::vector<Line> found;
    found.reserve(std::size_t(std::max<qint64>(end - first, 0)));
    for (qint64 number = first; number < end; ++number)
        found.push_back(line(number));
    return found;
}

TerminalScreen::Line TerminalScreen::Reading::line(qint64 number) const
{
    return {number, m_grid->lineVersion(number), m_grid->lineText(number)};
}

TerminalScreen::Cursor TerminalScreen::Reading::cursor() const
{
    // On 80 columns, a cursor column of 80 is given as 79.
    return {m_grid->screenLineNumber() + m_grid->cursorRow(), std::min(m_grid->cursorColumn(), m_grid->cols() - 1),
            m_grid->cursorVisible()};
}

} // namespace Pelk
