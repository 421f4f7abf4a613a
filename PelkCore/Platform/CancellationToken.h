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

    bool isCancelled() const
    {
        return (m_flag && m_flag->load(std::memory_order_relaxed)) || (m_parent && m_parent->isCancelled());
    }
    void throwIfCancelled() const
    {
        if (isCancelled())
            throw CancelledError();
    }

private:
    friend class CancellationSource;
    CancellationToken(std::shared_ptr<std::atomic_bool> flag, std::shared_ptr<const CancellationToken> parent)
        : m_flag(std::move(flag)), m_parent(std::move(parent))
    {
    }
    std::shared_ptr<std::atomic_bool> m_flag;
    std::shared_ptr<const CancellationToken> m_parent; // fires this token too
};

class CancellationSource
{
public:
    CancellationSource() : m_flag(std::make_shared<std::atomic_bool>(false)) {}
    // A source whose tokens fire when it is cancelled or when `parent` fires: work that the
    // caller can stop and that also stops itself by a rule of its own (an output cap).
    explicit CancellationSource(const CancellationToken &parent)
        : m_flag(std::make_shared<std::atomic_bool>(false)), m_parent(std::make_shared<const CancellationToken>(parent))
    {
    }

    CancellationToken token() const { return CancellationToken(m_flag, m_parent); }
    void cancel() { m_flag->store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return m_flag->load(std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic_bool> m_flag;
    std::shared_ptr<const CancellationToken> m_parent;
};

} // namespace Pelk
