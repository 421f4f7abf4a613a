/*
 * Supplies the real-time clock behind DiscoveryClock: system() hands out a clock whose repeat()
 * and once() each start a QTimer wrapped in an owning object. Dropping that object ends the
 * callbacks, so the caller must hold it for as long as it wants them.
 */
#include "DiscoveryClock.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace Pelk {

namespace {

class EventLoopTimer : public DiscoveryClock::Timer
{
public:
    EventLoopTimer(std::chrono::milliseconds interval, bool repeating, std::function<void()> fire)
        : m_timer(new QTimer)
    {
        // QTimer counts in int milliseconds: a longer period (some 24 days) waits that long.
        const auto limit = std::chrono::milliseconds(std::numeric_limits<int>::max());
        // Qt's default coarse timers may be off by about 5%, or 50 ms in a second.
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setSingleShot(!repeating);
        // A negative interval becomes 0, which fires as soon as the event loop gets to it.
        m_timer->setInterval(std::clamp(interval, std::chrono::milliseconds(0), limit));
        // The timer is also the context object, so the connection ends with it.
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(fire));
        m_timer->start();
    }
    ~EventLoopTimer() override
    {
        // Stopped at once, deleted later: the owner may drop it from inside its own timeout.
        if (m_timer) {
            m_timer->stop();
            m_timer->disconnect();
            m_timer->deleteLater();
        }
    }

private:
    QPointer<QTimer> m_timer;
};

class SystemClock : public DiscoveryClock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::unique_ptr<Timer> repeat(std::chrono::milliseconds period, std::function<void()> fire) override
    {
        return std::make_unique<EventLoopTimer>(period, true, std::move(fire));
    }
    std::unique_ptr<Timer> once(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        return std::make_unique<EventLoopTimer>(delay, false, std::move(fire));
    }
};

} // namespace

std::unique_ptr<DiscoveryClock> DiscoveryClock::system()
{
    return std::make_unique<SystemClock>();
}

} // namespace Pelk
