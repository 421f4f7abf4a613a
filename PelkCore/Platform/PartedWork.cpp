#include "PartedWork.h"

#include "WorkPool.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace Pelk::PartedWork {

namespace {

// What the caller and its helpers share; a helper holds it, so one that starts after the
// caller has returned finds every part taken and touches nothing else.
class Parts
{
public:
    Parts(size_t count, const std::function<void(size_t)> &work) : m_count(count), m_work(&work) {}

    // Takes parts until none is left (or one has failed).
    void work()
    {
        size_t part = 0;
        while (take(part)) {
            std::exception_ptr error;
            try {
                (*m_work)(part);
            } catch (...) {
                error = std::current_exception();
            }
            end(error);
        }
    }

    // Once the caller takes no more: waits for the parts helpers still run.
    void waitForHelpers()
    {
        std::unique_lock lock(m_mutex);
        m_ended.wait(lock, [this] { return m_running == 0; });
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    bool take(size_t &part)
    {
        const std::lock_guard lock(m_mutex);
        if (m_next >= m_count || m_error)
            return false;
        part = m_next++;
        ++m_running;
        return true;
    }

    void end(const std::exception_ptr &error)
    {
        const std::lock_guard lock(m_mutex);
        if (error && !m_error)
            m_error = error;
        if (--m_running == 0)
            m_ended.notify_all();
    }

    const size_t m_count;
    const std::function<void(size_t)> *const m_work; // read only while a part runs
    std::mutex m_mutex;
    std::condition_variable m_ended;
    size_t m_next = 0;
    size_t m_running = 0;
    std::exception_ptr m_error;
};

} // namespace

void run(QThreadPool *pool, int maxHelpers, size_t parts, const std::function<void(size_t part)> &work)
{
    if (parts == 0)
        return;
    const auto shared = std::make_shared<Parts>(parts, work);
    const size_t helpers = pool ? std::min(size_t(std::max(maxHelpers, 0)), parts - 1) : 0;
    for (size_t i = 0; i < helpers; ++i) {
        if (!WorkPool::tryStart(pool, [shared] { shared->work(); }))
            break;
    }
    shared->work();
    shared->waitForHelpers();
}

} // namespace Pelk::PartedWork
