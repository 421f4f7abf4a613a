#include "TransferQueueCore.h"

#include <QDateTime>

namespace Pelk {

TransferQueue::Core::Core(std::optional<QString> file) : persistenceFile(std::move(file)) {}

std::shared_ptr<JobControl> TransferQueue::Core::control(const QUuid &id)
{
    auto &slot = controls[id];
    if (!slot)
        slot = std::make_shared<JobControl>();
    return slot;
}

void TransferQueue::Core::append(TransferJob job)
{
    if (!firstIndex.contains(job.id))
        firstIndex.insert(job.id, int(jobs.size()));
    jobs.push_back(std::move(job));
}

void TransferQueue::Core::rebuildIndex()
{
    firstIndex.clear();
    for (int i = 0; i < jobs.size(); ++i) {
        if (!firstIndex.contains(jobs[i].id))
            firstIndex.insert(jobs[i].id, i);
    }
}

bool TransferQueue::Core::hasAliveRun(int index) const
{
    const auto kind = jobs[index].status.kind();
    return kind == TransferStatus::Kind::running
        || (kind == TransferStatus::Kind::paused && aliveRuns.contains(jobs[index].id));
}

void TransferQueue::Core::pump()
{
}

void TransferQueue::Core::startJob(int)
{
}

void TransferQueue::Core::runEnded(int, const QUuid &id)
{
    aliveRuns.remove(id);
    publish(true);
    pump();
}

void TransferQueue::Core::publish(bool force)
{
    if (!force && sinceLastPublication.isValid() && sinceLastPublication.elapsed() < publishMinIntervalMs)
        return;
    sinceLastPublication.start();
    for (auto it = observers.begin(); it != observers.end();) {
        if (it->second.yield(jobs))
            ++it;
        else
            it = observers.erase(it);
    }
    if (force)
        persistIfEnabled();
}

void TransferQueue::Core::persistIfEnabled()
{
}

// ---- the public face: every operation is one step on the strand ----

TransferQueue &TransferQueue::shared()
{
    // Lives for the whole process; never torn down, so no exit path waits for a copy.
    static TransferQueue *instance = new TransferQueue;
    return *instance;
}

TransferQueue::TransferQueue() : m_core(std::make_shared<Core>(std::nullopt)) {}

TransferQueue::TransferQueue(const QString &persistenceFile)
    : m_core(std::make_shared<Core>(persistenceFile))
{
}

TransferQueue::~TransferQueue()
{
    auto core = m_core;
    core->strand.run([core] {
        core->shuttingDown = true;
        for (const auto &control : std::as_const(core->controls))
            control->cancel.cancel();
    }).waitForFinished();
}

QFuture<QList<TransferJob>> TransferQueue::jobs() const
{
    auto core = m_core;
    return core->strand.run([core] { return core->jobs; });
}

QFuture<bool> TransferQueue::isRunning() const
{
    auto core = m_core;
    return core->strand.run([core] { return core->isRunning; });
}

QFuture<int> TransferQueue::concurrency() const
{
    auto core = m_core;
    return core->strand.run([core] { return core->concurrency; });
}

QFuture<std::optional<qint64>> TransferQueue::bandwidthLimitBps() const
{
    auto core = m_core;
    return core->strand.run([core] { return core->bandwidthLimitBps; });
}

QFuture<void> TransferQueue::setConcurrency(int n)
{
    auto core = m_core;
    return core->strand.run([core, n] {
        core->concurrency = n < 2 ? 1 : n;
        core->publish(true);
        core->pump();
    });
}

QFuture<void> TransferQueue::setBandwidthLimit(std::optional<qint64> bytesPerSecond)
{
    auto core = m_core;
    return core->strand.run([core, bytesPerSecond] {
        core->bandwidthLimitBps = (bytesPerSecond && *bytesPerSecond > 0) ? bytesPerSecond : std::nullopt;
        core->publish(true);
    });
}

QFuture<void> TransferQueue::setConflictResolver(ConflictResolver resolver)
{
    auto core = m_core;
    return core->strand.run([core, resolver = std::move(resolver)] { core->conflictResolver = resolver; });
}

QFuture<void> TransferQueue::clearStickyConflictChoice()
{
    auto core = m_core;
    return core->strand.run([core] {
        core->stickyConflictChoice.reset();
        core->lastResolvedChoice.reset();
    });
}

QFuture<void> TransferQueue::setLastResolvedChoice(ConflictPolicy choice)
{
    auto core = m_core;
    return core->strand.run([core, choice] {
        if (choice == ConflictPolicy::skip || choice == ConflictPolicy::replace || choice == ConflictPolicy::keepBoth)
            core->lastResolvedChoice = choice;
    });
}

QFuture<QUuid> TransferQueue::enqueue(TransferJob job)
{
    auto core = m_core;
    return core->strand.run([core, job = std::move(job)] {
        core->append(job);
        core->publish(true);
        core->pump();
        return job.id;
    });
}

QFuture<QList<QUuid>> TransferQueue::enqueueAll(QList<TransferJob> jobs)
{
    auto core = m_core;
    return core->strand.run([core, jobs = std::move(jobs)] {
        QList<QUuid> ids;
        ids.reserve(jobs.size());
        for (const auto &job : jobs) {
            ids.push_back(job.id);
            core->append(job);
        }
        core->publish(true);
        core->pump();
        return ids;
    });
}

QFuture<QUuid> TransferQueue::enqueuePaused(TransferJob job)
{
    auto core = m_core;
    return core->strand.run([core, job = std::move(job)]() mutable {
        job.status = TransferStatus::paused();
        core->control(job.id)->paused = true;
        const QUuid id = job.id;
        core->append(std::move(job));
        core->publish(true);
        return id;
    });
}

QFuture<void> TransferQueue::pause(QUuid id)
{
    auto core = m_core;
    return core->strand.run([core, id] {
        core->control(id)->paused = true;
        const int index = core->indexOf(id);
        if (index >= 0) {
            const auto kind = core->jobs[index].status.kind();
            if (kind == TransferStatus::Kind::queued || kind == TransferStatus::Kind::running)
                core->jobs[index].status = TransferStatus::paused();
        }
        core->publish(true);
    });
}

QFuture<void> TransferQueue::resume(QUuid id)
{
    auto core = m_core;
    return core->strand.run([core, id] {
        core->control(id)->paused = false;
        const int index = core->indexOf(id);
        if (index >= 0 && core->jobs[index].status.kind() == TransferStatus::Kind::paused) {
            core->jobs[index].status =
                core->aliveRuns.contains(id) ? TransferStatus::running() : TransferStatus::queued();
        }
        core->publish(true);
        core->pump();
    });
}

QFuture<void> TransferQueue::cancel(QUuid id)
{
    auto core = m_core;
    return core->strand.run([core, id] {
        auto control = core->control(id);
        control->paused = false;
        control->cancel.cancel();
        const int index = core->indexOf(id);
        if (index >= 0 && core->jobs[index].status.isLive()) {
            core->jobs[index].status = TransferStatus::failed(TransferError::cancelled());
            core->jobs[index].error = TransferError::cancelled();
        }
        core->publish(true);
    });
}

QFuture<void> TransferQueue::reorder(int from, int to)
{
    auto core = m_core;
    return core->strand.run([core, from, to] {
        const int count = int(core->jobs.size());
        if (from < 0 || to < 0 || from >= count || to >= count || from == to)
            return;
        if (core->jobs[from].status.kind() != TransferStatus::Kind::queued)
            return;
        for (int i = std::min(from, to); i <= std::max(from, to); ++i) {
            if (i != from && core->hasAliveRun(i))
                return;
        }
        core->jobs.move(from, to);
        core->rebuildIndex();
        core->publish(true);
    });
}

AsyncStream<QList<TransferJob>> TransferQueue::observe()
{
    auto [stream, writer] = AsyncStream<QList<TransferJob>>::create();
    auto core = m_core;
    auto shared = std::make_shared<AsyncStream<QList<TransferJob>>::Writer>(std::move(writer));
    core->strand.post([core, shared] {
        if (!shared->yield(core->jobs))
            return;
        core->observers.emplace(QUuid::createUuid(), std::move(*shared));
    });
    return std::move(stream);
}

std::optional<QUrl> TransferQueue::uniqueDestination(const QUrl &url)
{
    return url;
}

bool TransferQueue::sameVolume(const QUrl &, const QUrl &)
{
    return false;
}

} // namespace Pelk
