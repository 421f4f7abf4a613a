#pragma once

#include "CancellationToken.h"
#include "Platform/PostTo.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace Pelk {

namespace detail {
class StreamNotifier : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void ready();
};
} // namespace detail

// A one-producer, one-consumer channel that crosses threads: the producer (a worker) writes
// values through a Writer; the consumer, on a thread with an event loop (normally the main
// thread), co_awaits next() and gets std::nullopt once the stream has finished. Dropping the
// consumer's AsyncStream fires the stream's cancellation token, which the producer checks.
// Buffering is unbounded, as the producer is expected to be finite and batched.
template<typename T>
class AsyncStream
{
    struct State
    {
        std::mutex mutex;
        std::deque<T> items;
        bool finished = false;
        detail::StreamNotifier *notifier = nullptr;
        std::coroutine_handle<> waiter; // the consumer, suspended in next()
        CancellationSource cancel;

        void wake()
        {
            // Called with the mutex held. The waiting consumer is resumed exactly once, on its
            // own thread; a wake with nobody waiting does nothing (next() looks first).
            if (!notifier || !waiter)
                return;
            std::coroutine_handle<> handle = std::exchange(waiter, {});
            postTo(notifier, [handle] { handle.resume(); });
        }
    };

    // Suspends next() until the producer has written or finished, unless it already has.
    struct WaitForItems
    {
        State *state;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> handle)
        {
            std::lock_guard lock(state->mutex);
            if (!state->items.empty() || state->finished || !state->notifier)
                return false;
            state->waiter = handle;
            return true;
        }
        void await_resume() const noexcept {}
    };

public:
    class Writer
    {
    public:
        Writer() = default;
        Writer(Writer &&) noexcept = default;
        Writer &operator=(Writer &&other) noexcept
        {
            finish();
            m_state = std::move(other.m_state);
            return *this;
        }
        ~Writer() { finish(); }

        // False once the consumer has gone; the producer should then stop.
        bool yield(T value)
        {
            if (!m_state)
                return false;
            std::lock_guard lock(m_state->mutex);
            if (m_state->finished || m_state->cancel.isCancelled())
                return false;
            m_state->items.push_back(std::move(value));
            m_state->wake();
            return true;
        }

        void finish()
        {
            if (!m_state)
                return;
            std::lock_guard lock(m_state->mutex);
            if (!m_state->finished) {
                m_state->finished = true;
                m_state->wake();
            }
        }

        CancellationToken token() const { return m_state ? m_state->cancel.token() : CancellationToken(); }
        bool isCancelled() const { return !m_state || m_state->cancel.isCancelled(); }

    private:
        friend class AsyncStream;
        explicit Writer(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };

    // Must be called on the consumer's thread: the wake-ups are delivered through its event loop.
    static std::pair<AsyncStream, Writer> create()
    {
        auto state = std::make_shared<State>();
        state->notifier = new detail::StreamNotifier;
        return {AsyncStream(state), Writer(state)};
    }

    AsyncStream() = default;
    AsyncStream(AsyncStream &&other) noexcept = default;
    AsyncStream &operator=(AsyncStream &&other) noexcept
    {
        release();
        m_state = std::move(other.m_state);
        return *this;
    }
    ~AsyncStream() { release(); }

    // The next value, or std::nullopt when the stream has finished and is drained.
    QCoro::Task<std::optional<T>> next()
    {
        auto state = m_state;
        if (!state)
            co_return std::nullopt;
        for (;;) {
            {
                std::lock_guard lock(state->mutex);
                if (!state->items.empty()) {
                    std::optional<T> value(std::move(state->items.front()));
                    state->items.pop_front();
                    co_return value;
                }
                if (state->finished || !state->notifier)
                    co_return std::nullopt;
            }
            State *const waitingOn = state.get();
            co_await WaitForItems{waitingOn};
        }
    }

    void cancel()
    {
        if (m_state)
            m_state->cancel.cancel();
    }

    // Stops the producer from outside: still works once the stream has been moved into the
    // coroutine that consumes it, which then sees the end soon after.
    CancellationSource canceller() const { return m_state ? m_state->cancel : CancellationSource(); }

    bool isValid() const { return bool(m_state); }

private:
    explicit AsyncStream(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    void release()
    {
        if (!m_state)
            return;
        detail::StreamNotifier *notifier = nullptr;
        {
            std::lock_guard lock(m_state->mutex);
            m_state->cancel.cancel();
            notifier = m_state->notifier;
            m_state->notifier = nullptr;
            m_state->waiter = {};
        }
        // Deleting on the consumer thread also drops any resumption still queued for it.
        delete notifier;
        m_state.reset();
    }

    std::shared_ptr<State> m_state;
};

// Drains a stream into a list, for callers that want every value (tests, benchmarks).
template<typename T>
QCoro::Task<QList<T>> collectAll(AsyncStream<T> &stream)
{
    QList<T> all;
    for (;;) {
        QCoro::Task<std::optional<T>> next = stream.next();
        std::optional<T> value = co_await next;
        if (!value)
            break;
        all.push_back(std::move(*value));
    }
    co_return all;
}

} // namespace Pelk
