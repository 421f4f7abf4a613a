#pragma once

#include "WorkPool.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>

class QThreadPool;

namespace Pelk {

// A strand: work posted here runs one item at a time, in order, on a pool thread. It is how
// a serialised service object (an actor) keeps its state to one thread at a time without
// owning a thread of its own. run() gives a QFuture that callers co_await (QCoro) or, in
// workers and tests, wait on; an exception thrown by the work reaches the awaiting caller.
class SerialQueue
{
public:
    explicit SerialQueue(QString label, QThreadPool *pool = WorkPool::io());
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    const QString &label() const { return m_label; }

    // Fire and forget. An exception escaping the work is logged (pelk.work) and goes no
    // further, so post only work that handles its own failures.
    void post(std::function<void()> work);

    template<typename F, typename R = std::invoke_result_t<F>>
    QFuture<R> run(F &&work)
    {
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        post([promise, work = std::forward<F>(work)]() mutable { WorkPool::detail::fulfil(*promise, work); });
        return future;
    }

    // True when called from work running on this queue.
    bool isCurrent() const;
    // Whether any work was ever posted here: a queue never used has nothing to finish, and its
    // owner need not start a pool thread to end it.
    bool wasUsed() const;

private:
    struct State;
    static void drain(const std::shared_ptr<State> &state);

    QString m_label;
    std::shared_ptr<State> m_state;
};

} // namespace Pelk
