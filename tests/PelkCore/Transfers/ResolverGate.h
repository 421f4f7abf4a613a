/*
 * Parks each conflict question on an unfinished promise. The resolver stores the promise and
 * records the job's id; a test finds the id through asked() and settles it with answer().
 * Questions still open at destruction get skip.
 */
#pragma once

#include "Transfers/TransferQueue.h"

#include <QFuture>
#include <QHash>
#include <QPromise>

#include <memory>
#include <mutex>

namespace PelkTest {

// A conflict resolver whose answers the test gives: a job that asks it stays running until
// the test answers, which makes the scheduler's behaviour observable without timing.
class ResolverGate
{
public:
    Pelk::TransferQueue::ConflictResolver resolver()
    {
        // Captures a bare `this`, so the gate must outlive every call of the resolver.
        return [this](const Pelk::TransferJob &job) { return ask(job); };
    }

    QList<QUuid> asked() const
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

    bool answer(const QUuid &id, Pelk::ConflictPolicy policy)
    {
        std::shared_ptr<QPromise<Pelk::ConflictPolicy>> promise;
        {
            std::lock_guard lock(m_mutex);
            promise = m_pending.take(id);
        }
        // take() gives null for an id never asked or already answered.
        if (!promise)
            return false;
        // Done outside the lock: a continuation may run right here, and its asking again would
        // deadlock on m_mutex.
        promise->addResult(policy);
        promise->finish();
        return true;
    }

    ~ResolverGate()
    {
        std::lock_guard lock(m_mutex);
        for (auto &promise : m_pending) {
            promise->addResult(Pelk::ConflictPolicy::skip);
            promise->finish();
        }
    }

private:
    QFuture<Pelk::ConflictPolicy> ask(const Pelk::TransferJob &job)
    {
        auto promise = std::make_shared<QPromise<Pelk::ConflictPolicy>>();
        promise->start();
        // One lock covers both inserts, so an id seen in asked() can already be answered.
        std::lock_guard lock(m_mutex);
        m_pending.insert(job.id, promise);
        m_asked.push_back(job.id);
        return promise->future();
    }

    mutable std::mutex m_mutex;
    QHash<QUuid, std::shared_ptr<QPromise<Pelk::ConflictPolicy>>> m_pending;
    QList<QUuid> m_asked;
};

} // namespace PelkTest
