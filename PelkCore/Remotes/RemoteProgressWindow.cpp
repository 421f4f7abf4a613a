#include "RemoteProgressWindow.h"

#include <algorithm>
#include <limits>

namespace Pelk {

RemoteProgressWindow::RemoteProgressWindow(qint64 windowMs, qint64 minimumRate)
    : m_windowMs(std::max<qint64>(windowMs, 1))
{
    const qint64 rate = std::max<qint64>(minimumRate, 0);
    // The rate over the window, rounded up; past what a qint64 holds, as good as never reached.
    const qint64 bytes = rate > std::numeric_limits<qint64>::max() / m_windowMs
                             ? std::numeric_limits<qint64>::max()
                             : (rate * m_windowMs + 999) / 1000;
    m_minimumBytes = std::max<qint64>(bytes, 1);
}

int RemoteProgressWindow::notePaceMs() const
{
    return int(std::clamp<qint64>(m_windowMs / 20, 10, 1000));
}

void RemoteProgressWindow::restart(qint64 moved, qint64 nowMs)
{
    m_startMs = nowMs;
    m_notes.clear();
    m_notes.emplace_back(nowMs, moved);
}

bool RemoteProgressWindow::stalled(qint64 moved, qint64 nowMs)
{
    if (m_notes.empty())
        restart(moved, nowMs);
    m_notes.emplace_back(nowMs, moved);
    const qint64 windowStart = nowMs - m_windowMs;
    // The window is measured from the last note at or before its start.
    while (m_notes.size() > 1 && m_notes[1].first <= windowStart)
        m_notes.pop_front();
    if (nowMs - m_startMs < m_windowMs)
        return false;
    return moved - m_notes.front().second < m_minimumBytes;
}

} // namespace Pelk
