#include "TerminalScreen.h"

#include "TerminalText.h"

#include <utility>

namespace Pelk {

TerminalScreen::TerminalScreen(int rows, int cols) : m_grid(rows, cols) {}

bool TerminalScreen::feed(QByteArrayView bytes)
{
    std::lock_guard lock(m_mutex);
    m_grid.feed(TerminalText::decodeUtf8(bytes, m_carry));
    return !std::exchange(m_changed, true);
}

void TerminalScreen::reset()
{
    std::lock_guard lock(m_mutex);
    m_grid.reset();
    m_carry.clear();
    m_changed = false;
}

void TerminalScreen::resize(int rows, int cols)
{
    std::lock_guard lock(m_mutex);
    m_grid.resize(rows, cols);
}

int TerminalScreen::rows() const
{
    std::lock_guard lock(m_mutex);
    return m_grid.rows();
}

int TerminalScreen::cols() const
{
    std::lock_guard lock(m_mutex);
    return m_grid.cols();
}

bool TerminalScreen::takeChange()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_changed, false);
}

TerminalScreen::Cursor TerminalScreen::cursor() const
{
    std::lock_guard lock(m_mutex);
    return {m_grid.screenLineNumber() + m_grid.cursorRow(), std::min(m_grid.cursorColumn(), m_grid.cols() - 1),
            m_grid.cursorVisible()};
}

bool TerminalScreen::applicationCursorKeys() const
{
    std::lock_guard lock(m_mutex);
    return m_grid.applicationCursorKeys();
}

QString TerminalScreen::rendering() const
{
    QString text;
    {
        std::lock_guard lock(m_mutex);
        text = m_grid.renderWithScrollback();
    }
    return TerminalText::lastGraphemes(text, maxRenderedCharacters);
}

TerminalScreen::Range TerminalScreen::range() const
{
    std::lock_guard lock(m_mutex);
    // A program's alternate screen shows whole, as the program laid it out, blank rows under
    // its text included.
    if (m_grid.onAlternateScreen())
        return {m_grid.firstLineNumber(), m_grid.screenLineNumber() + m_grid.rows()};
    return {m_grid.firstLineNumber(), m_grid.endLineNumber()};
}

std::vector<quint64> TerminalScreen::versions(qint64 first, qint64 end) const
{
    std::vector<quint64> found;
    found.reserve(std::size_t(std::max<qint64>(end - first, 0)));
    std::lock_guard lock(m_mutex);
    for (qint64 number = first; number < end; ++number)
        found.push_back(m_grid.lineVersion(number));
    return found;
}

std::vector<TerminalScreen::Line> TerminalScreen::lines(qint64 first, qint64 end) const
{
    std::vector<Line> found;
    found.reserve(std::size_t(std::max<qint64>(end - first, 0)));
    std::lock_guard lock(m_mutex);
    for (qint64 number = first; number < end; ++number)
        found.push_back({number, m_grid.lineVersion(number), m_grid.lineText(number)});
    return found;
}

} // namespace Pelk
