/*
 * Keeps posted work in order by having at most one drain task per queue at a time. post() appends
 * the work and starts a drain when none is active; the drain takes items from the front until none
 * is left.
 */
#include "SerialQueue.h"

#include "Logging.h"

#include <QRunnable>
#include <QThreadPool>

#include <atomic>

namespace Pelk {

namespace {
// The state of the queue whose work this thread is running, used only for comparing addresses.
thread_local const void *t_currentQueue = nullptr;
}

struct SerialQueue::State
{
    QString label;
    QThreadPool *pool = nullptr;
    std::mutex mutex;
    std::deque<std::function<void()>> pending;
    bool draining = false;
    std::atomic_bool used{false};
};

SerialQueue::SerialQueue(QString label, QThreadPool *pool)
    : m_label(std::move(label)), m_state(std::make_shared<State>())
{
    m_state->label = m_label;
    m_state->pool = pool;
}

// Work already queued still runs after the queue object is gone: the state is shared with
// the drain task, so nothing dangles.
SerialQueue::~SerialQueue() = default;

void SerialQueue::post(std::function<void()> work)
{
    m_state->used.store(true, std::memory_order_relaxed);
    bool startDrain = false;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->pending.push_back(std::move(work));
        if (!m_state->draining) {
            m_state->draining = true;
            startDrain = true;
        }
    }
    if (startDrain) {
        auto state = m_state;
        WorkPool::start(state->pool, [state] { drain(state); });
    }
}

void SerialQueue::drain(const std::shared_ptr<State> &state)
{
    const void *previous = t_currentQueue;
    t_currentQueue = state.get();
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(state->mutex);
            // Finding the queue empty and clearing the flag happen under one lock, so a concurrent
            // post() is either seen here or starts a new drain.
            if (state->pending.empty()) {
                state->draining = false;
                break;
            }
            work = std::move(state->pending.front());
            state->pending.pop_front();
        }
        // An exception leaving the loop would keep draining set, and nothing posted later would
        // ever run.
        try {
            work();
        } catch (...) {
            qCWarning(lcWork) << "a task posted to" << state->label << "failed:" << droppedFailure();
        }
    }
    // The pool thread goes on to other tasks, for which isCurrent() must not stay true.
    t_currentQueue = previous;
}

bool SerialQueue::isCurrent() const
{
    return t_currentQueue == m_state.get();
}

bool SerialQueue::wasUsed() const
{
    return m_state->used.load(std::memory_order_relaxed);
}

} // namespace Pelk
