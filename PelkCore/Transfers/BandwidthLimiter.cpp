#include "BandwidthLimiter.h"

#include <QThread>

#include <algorithm>

namespace Pelk {

namespace {

class SteadyClock : public BandwidthLimiter::Clock
{
public:
    SteadyClock() { m_clock.start(); }
    double now() override { return double(m_clock.nsecsElapsed()) / 1e9; }
    void sleepUntil(double until, const CancellationToken &token) override
    {
        // Short slices, so that a cancel ends the wait at once.
        for (;;) {
            token.throwIfCancelled();
            const double left = until - now();
            if (left <= 0)
                return;
            QThread::usleep(static_cast<unsigned long>(std::min(left, 0.02) * 1e6) + 1);
        }
    }

private:
    QElapsedTimer m_clock;
};

} // namespace

std::shared_ptr<BandwidthLimiter::Clock> BandwidthLimiter::steadyClock()
{
    return std::make_shared<SteadyClock>();
}

BandwidthLimiter::BandwidthLimiter(std::shared_ptr<Clock> clock) : m_clock(std::move(clock)) {}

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
        const double now = m_clock->now();
        // Time left unused (an idle queue, a paused copy) is not saved up for a burst.
        if (m_nextFree < now)
            m_nextFree = now;
        m_nextFree += double(bytes) / double(limit);
        wakeAt = m_nextFree;
    }
    m_clock->sleepUntil(wakeAt, token);
}

} // namespace Pelk
