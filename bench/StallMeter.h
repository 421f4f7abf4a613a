#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>

namespace PelkBench {

// The longest stall of the main thread while it lives: a 1 ms timer that should never wait
// long between two of its ticks. On a busy machine a thread waits for a core as well, so the
// meter also keeps the most CPU time the main thread spent between two ticks: the work it did
// without going back to its event loop, whatever the load.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        reset();
        m_timer.start();
    }
    qint64 longestMs() const { return m_longest; }
    // The most CPU time of the main thread between two ticks, in ms.
    double longestBusyMs() const { return double(m_longestBusyNs) / 1e6; }
    void reset()
    {
        m_longest = 0;
        m_longestBusyNs = 0;
        m_sinceTick.restart();
        m_cpuAtTick = threadCpuNs();
    }

private:
    static qint64 threadCpuNs()
    {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    void tick()
    {
        m_longest = std::max(m_longest, m_sinceTick.restart());
        const qint64 cpu = threadCpuNs();
        m_longestBusyNs = std::max(m_longestBusyNs, cpu - m_cpuAtTick);
        m_cpuAtTick = cpu;
    }

    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
    qint64 m_cpuAtTick = 0;
    qint64 m_longestBusyNs = 0;
};

} // namespace PelkBench
