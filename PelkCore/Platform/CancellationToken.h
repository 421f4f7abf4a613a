#pragma once

#include "PelkError.h"

#include <atomic>
#include <memory>

namespace Pelk {

// One shared flag for long walks, streams and copies. The owner of the work keeps a
// CancellationSource; the work itself only sees the token and checks it between items.
class CancellationToken
{
public:
    CancellationToken() = default; // a token that never fires

    bool isCancelled() const { return m_flag && m_flag->load(std::memory_order_relaxed); }
    void throwIfCancelled() const
    {
        if (isCancelled())
            throw CancelledError();
    }

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<std::atomic_bool> flag) : m_flag(std::move(flag)) {}
    std::shared_ptr<std::atomic_bool> m_flag;
};

class CancellationSource
{
public:
    CancellationSource() : m_flag(std::make_shared<std::atomic_bool>(false)) {}

    CancellationToken token() const { return CancellationToken(m_flag); }
    void cancel() { m_flag->store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return m_flag->load(std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic_bool> m_flag;
};

} // namespace Pelk
