#pragma once

#include "Platform/PostTo.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Pelk {

// Hands the newest of a stream of values from a worker thread to a receiver on the main
// thread, at most one hand-over queued at a time: a walk that reports every file costs the
// main thread one event per turn of its loop, never one per file. Values that arrive while a
// hand-over is queued replace each other; the receiver sees the newest.
template<typename Value>
class LatestValueRelay : public std::enable_shared_from_this<LatestValueRelay<Value>>
{
public:
    using Deliver = std::function<void(const Value &)>;

    static std::shared_ptr<LatestValueRelay> make(QObject *receiver, Deliver deliver)
    {
        return std::shared_ptr<LatestValueRelay>(new LatestValueRelay(receiver, std::move(deliver)));
    }

    // Any thread.
    void publish(const Value &value)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_latest = value;
            if (m_queued)
                return;
            m_queued = true;
        }
        // The application object outlives every receiver; the receiver is checked on its own
        // thread when the value arrives.
        postTo(QCoreApplication::instance(), [weak = this->weak_from_this()] {
            if (const auto self = weak.lock())
                self->deliver();
        });
    }

    // The receiver's thread: stops every later delivery.
    void close()
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
    }

private:
    LatestValueRelay(QObject *receiver, Deliver deliver) : m_receiver(receiver), m_deliver(std::move(deliver)) {}

    void deliver()
    {
        std::optional<Value> value;
        {
            const std::lock_guard lock(m_mutex);
            m_queued = false;
            if (m_closed)
                return;
            value.swap(m_latest);
        }
        if (value && m_receiver)
            m_deliver(*value);
    }

    QPointer<QObject> m_receiver;
    Deliver m_deliver;
    std::mutex m_mutex;
    std::optional<Value> m_latest;
    bool m_queued = false;
    bool m_closed = false;
};

} // namespace Pelk
