#include "BandwidthLimiter.h"

#include <QThread>

namespace Pelk {

BandwidthLimiter::BandwidthLimiter()
{
    m_clock.start();
}

void BandwidthLimiter::setLimit(qint64 bytesPerSecond)
{
    m_limit.store(bytesPerSecond > 0 ? bytesPerSecond : 0, std::memory_order_relaxed);
}

void BandwidthLimiter::consume(qint64 bytes, const CancellationToken &token)
{
    const qint64 limit = this->limit();
    if (limit <= 0 || bytes <= 0)
        return;
    double wakeAt;
    {
        std::lock_guard lock(m_mutex);
        const double now = double(m_clock.nsecsElapsed()) / 1e9;
        // Time left unused (an idle queue, a paused copy) is not saved up for a burst.
        if (m_nextFree < now)
            m_nextFree = now;
        m_nextFree += double(bytes) / double(limit);
        wakeAt = m_nextFree;
    }
    // Short slices, so that a cancel ends the wait at once.
    for (;;) {
        token.throwIfCancelled();
        const double left = wakeAt - double(m_clock.nsecsElapsed()) / 1e9;
        if (left <= 0)
            return;
        QThread::usleep(static_cast<unsigned long>(std::min(left, 0.02) * 1e6) + 1);
    }
}

} // namespace Pelk
