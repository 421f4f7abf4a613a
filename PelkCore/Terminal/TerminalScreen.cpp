#include "TerminalScreen.h"

#include "TerminalText.h"

#include <utility>

namespace Pelk {

TerminalScreen::TerminalScreen(int rows, int cols) : m_grid(rows, cols) {}

bool TerminalScreen::feed(QByteArrayView bytes)
{
    std::lock_guard lock(m_mutex);
    const QString text = TerminalText::decodeUtf8(bytes, m_carry);
    m_grid.feed(text);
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

std::optional<QString> TerminalScreen::takeChange()
{
    QString text;
    {
        std::lock_guard lock(m_mutex);
        if (!std::exchange(m_changed, false))
            return std::nullopt;
        text = m_grid.renderWithScrollback();
    }
    return TerminalText::lastGraphemes(text, maxRenderedCharacters);
}

QString TerminalScreen::rendering()
{
    QString text;
    {
        std::lock_guard lock(m_mutex);
        m_changed = false;
        text = m_grid.renderWithScrollback();
    }
    return TerminalText::lastGraphemes(text, maxRenderedCharacters);
}

} // namespace Pelk
