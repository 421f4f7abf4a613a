#pragma once

#include "Platform/CancellationToken.h"

#include <QElapsedTimer>

#include <atomic>
#include <mutex>

namespace Pelk {

// The queue's one bandwidth cap, shared by every copy that writes with it: all bytes that
// pass together never run ahead of the limit by more than the step just written. Each copy
// waits its turn in order, so copies running side by side share the limit evenly.
class BandwidthLimiter
{
public:
    BandwidthLimiter();

    // 0 or less: no cap.
    void setLimit(qint64 bytesPerSecond);
    qint64 limit() const { return m_limit.load(std::memory_order_relaxed); }

    // Accounts for bytes just written and waits as long as the cap requires. The wait ends
    // early with CancelledError when the token fires.
    void consume(qint64 bytes, const CancellationToken &token);

private:
    std::atomic<qint64> m_limit{0};
    std::mutex m_mutex;
    QElapsedTimer m_clock;
    double m_nextFree = 0; // seconds on m_clock at which the bytes paid so far have passed
};

} // namespace Pelk
