#pragma once

#include <QtGlobal>

#include <deque>
#include <utility>

namespace Pelk {

// What "no progress" means for every remote transfer, HTTP, SFTP and FTP alike: fewer bytes
// moved over the last stall window than the minimum rate allows (a byte a second, as curl's
// --speed-limit 1 with --speed-time of the window). A transfer that stops makes none, and so
// does one that trickles: a byte every 50 seconds keeps something moving, yet a 1,000-byte file
// would take fourteen hours. The caller notes the bytes moved so far at a steady pace (a timer,
// a watch's looks) and is told when the last window fell short.
class RemoteProgressWindow
{
public:
    // Bytes a second below which a transfer makes no progress.
    static constexpr qint64 defaultMinimumRate = 1;

    explicit RemoteProgressWindow(qint64 windowMs, qint64 minimumRate = defaultMinimumRate);

    qint64 windowMs() const { return m_windowMs; }
    // The fewest bytes a window must move: the rate over the window, and at least one.
    qint64 minimumBytes() const { return m_minimumBytes; }
    // How often a caller with a timer notes what moved: often enough that the window it judges
    // is barely longer than the stall window.
    int notePaceMs() const;

    // Begins again at `nowMs` with `moved` bytes so far (an answer that began is progress of
    // its own): a whole window passes before the next stall can be told.
    void restart(qint64 moved, qint64 nowMs);
    // Notes `moved` (everything moved so far) at `nowMs`; whether the window that ended now
    // moved fewer than minimumBytes(). Never before a whole window has passed since restart().
    bool stalled(qint64 moved, qint64 nowMs);

private:
    qint64 m_windowMs;
    qint64 m_minimumBytes;
    qint64 m_startMs = 0;
    // (time, moved) of the notes still inside the window, and the last one before it.
    std::deque<std::pair<qint64, qint64>> m_notes;
};

} // namespace Pelk
