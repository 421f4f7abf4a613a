#pragma once

#include "Platform/CancellationToken.h"

#include <QElapsedTimer>

#include <atomic>
#include <memory>
#include <mutex>

namespace Pelk {

// The queue's one bandwidth cap, shared by every copy that writes with it: all bytes that
// pass together never run ahead of the limit by more than the step just written. Each copy
// waits its turn in order, so copies running side by side share the limit evenly.
class BandwidthLimiter
{
public:
    // Time as the limiter sees it. The real one is the steady clock; a test gives one whose
    // time moves only when a copy waits, so the cap is checked without measuring anything.
    class Clock
    {
    public:
        virtual ~Clock() = default;
        virtual double now() = 0; // seconds
        // Returns once now() has reached `until`; throws CancelledError when the token fires.
        virtual void sleepUntil(double until, const CancellationToken &token) = 0;
    };
    static std::shared_ptr<Clock> steadyClock();

    explicit BandwidthLimiter(std::shared_ptr<Clock> clock = steadyClock());

    // 0 or less: no cap.
    void setLimit(qint64 bytesPerSecond);
    qint64 limit() const { return m_limit.load(std::memory_order_relaxed); }

    // Accounts for bytes just written and waits as long as the cap requires. The wait ends
    // early with CancelledError when the token fires.
    void consume(qint64 bytes, const CancellationToken &token);

private:
    std::shared_ptr<Clock> m_clock;
    std::atomic<qint64> m_limit{0};
    std::mutex m_mutex;
    double m_nextFree = 0; // the clock's time at which the bytes paid so far have passed
};

} // namespace Pelk
