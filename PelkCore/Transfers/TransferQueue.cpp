/*
 * Carries an ordered list of copy and move jobs from enqueueing to their end, with all state held
 * in one Core that is touched on its strand. Operations change a job, publish the list to the
 * observers and, where a slot may have come free, pump, which hands waiting jobs to TransferRun. A
 * run asks back for conflict policies and finally reports through runEnded, which pumps again.
 * Forced publications also lead to the queue file, at a limited rate. Restoring has to be the
 * first step on the strand, and the destructor waits for each live run before its last write.
 */
#include "TransferQueueCore.h"

#include "Services/CoreServices.h"

#include "MoveRecord.h"
#include "TransferPaths.h"
#include "TransferRun.h"

#include "Platform/FileNameCodec.h"
#include "Platform/Paths.h"
#include "Platform/WorkPool.h"

#include <QDateTime>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

namespace Pelk {

// Sets up the helpers but reads nothing: restore() does that later as a strand step. File and
// journal are independent, so a queue can have either, both or neither; an empty journal folder
// leaves the journal null.
TransferQueue::Core::Core(std::optional<QString> persistenceFile, QString journalFolder)
{
    if (persistenceFile) {
        file = std::make_unique<TransferQueueFile>(*persistenceFile);
        movesFolder = MoveRecord::folderBeside(*persistenceFile);
    }
    if (!journalFolder.isEmpty())
        journal = std::make_shared<PartialJournal>(std::move(journalFolder));
}

// Loaded jobs are appended without a pump, so nothing starts here; they wait for the first pass
// that another operation sets off.
void TransferQueue::Core::restore()
{
    // Output of a run that was killed goes first, before anything can run again.
    if (journal)
        journal->recover();
    if (file) {
        QSet<QUuid> ids;
        for (TransferJob &job : file->load()) {
            // The id is noted before the job is moved away, and the set has to be complete before
            // the sweep, which gets it as the list of jobs still known.
            ids.insert(job.id);
            append(std::move(job));
        }
        MoveRecord::sweep(movesFolder, ids);
    }
}

// Creates the entry on first request, even for an id that is not in the list. The run gets this
// same shared object in startJob(), which is how a pause or cancel set here reaches it.
std::shared_ptr<JobControl> TransferQueue::Core::control(const QUuid &id)
{
    auto &slot = controls[id];
    if (!slot)
        slot = std::make_shared<JobControl>();
    return slot;
}

void TransferQueue::Core::append(TransferJob job)
{
    // The size before push_back is the new job's index. For a repeated id the first position
    // stands: A, B, A gives A at 0 and B at 1.
    if (!firstIndex.contains(job.id))
        firstIndex.insert(job.id, int(jobs.size()));
    jobs.push_back(std::move(job));
}

// Needed after any change of order, as the index holds positions. It keeps append()'s rule that
// the first of equal ids wins.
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
    // A cancelled job may still be winding its run down; it holds its place all the same.
    return jobs[index].status.kind() == TransferStatus::Kind::running || aliveRuns.contains(jobs[index].id);
}

void TransferQueue::Core::pump()
{
    if (shuttingDown)
        return;
    // The first pass (an enqueue, a resume, a concurrency change) starts what the file brought
    // back: from here on those jobs are waiting like any other.
    bool unmarked = false;
    // The exchange returns the old value, so the marks are taken off in the first pass alone, and
    // not at all by a pass that shutdown turned away above.
    if (!std::exchange(scheduledOnce, true)) {
        // The exchange stands left of the || so that it is carried out for each job; the other way
        // round, the first mark found would leave all later ones in place.
        for (TransferJob &job : jobs)
            unmarked = std::exchange(job.restored, false) || unmarked;
    }
    // Each start publishes; a pass that only took the marks off publishes that.
    if (startQueued() == 0 && unmarked)
        publish(true);
}

// Slots are counted by status, not by aliveRuns: a paused or cancelled job whose run is still
// alive holds none. With a concurrency of 3 and one job running, up to two more start, in list
// order.
int TransferQueue::Core::startQueued()
{
    int running = 0;
    for (const TransferJob &job : std::as_const(jobs)) {
        if (job.status.kind() == TransferStatus::Kind::running)
            ++running;
    }
    int free = concurrency - running;
    // Can be negative: lowering the concurrency from 4 to 2 with four jobs running gives -2.
    // Nothing is stopped then; new starts wait until enough have ended.
    if (free <= 0)
        return 0;
    int started = 0;
    for (int i = 0; i < jobs.size() && free > 0; ++i) {
        // The flag can be set while the status says queued: pausing an id before it is enqueued
        // leaves it in the control, and the job then waits for resume().
        if (jobs[i].status.kind() != TransferStatus::Kind::queued || control(jobs[i].id)->paused)
            continue;
        startJob(i);
        --free;
        ++started;
    }
    isRunning = std::any_of(jobs.cbegin(), jobs.cend(),
                            [](const TransferJob &job) { return job.status.kind() == TransferStatus::Kind::running; });
    return started;
}

void TransferQueue::Core::startJob(int index)
{
    TransferJob &job = jobs[index];
    job.status = TransferStatus::running();
    job.startedAt = QDateTime::currentDateTimeUtc();
    // Observers see the job as running before its run can report anything.
    publish(true);
    // Entered before the run starts, since runEnded() takes it out again and the destructor waits
    // for the set to become empty.
    aliveRuns.insert(job.id);
    TransferRun::start(shared_from_this(), index, job, control(job.id));
}

// Settles a conflict by the first rule that applies: the job's own firm policy, the sticky choice,
// the last resolved choice (for alwaysCurrentChoice jobs), the resolver, and skip when there is
// nobody to ask. A request without a policy carries the resolver to be asked, and its last value
// tells whether the answer is to become sticky.
TransferQueue::Core::PolicyRequest TransferQueue::Core::decidePolicy(int index)
{
    const auto own = jobs[index].conflictPolicy;
    // A job's own firm policy (replace for a folder sync) beats a choice remembered for others.
    if (own == ConflictPolicy::skip || own == ConflictPolicy::replace || own == ConflictPolicy::keepBoth)
        return {own, {}, false};
    if (stickyConflictChoice)
        return {stickyConflictChoice, {}, false};
    if (own == ConflictPolicy::alwaysCurrentChoice) {
        if (lastResolvedChoice) {
            // From here the choice holds for other jobs too: if the last answer was replace, a
            // later askEachTime job gets replace from the check above without being asked.
            stickyConflictChoice = lastResolvedChoice;
            return {lastResolvedChoice, {}, false};
        }
        if (conflictResolver)
            return {std::nullopt, conflictResolver, true};
        stickyConflictChoice = ConflictPolicy::skip;
        return {ConflictPolicy::skip, {}, false};
    }
    if (conflictResolver)
        return {std::nullopt, conflictResolver, false};
    return {ConflictPolicy::skip, {}, false};
}

// Records what a resolver answered and returns the policy to use now. With the flag set, the
// answer becomes both last and sticky, and one that is not firm counts as skip.
ConflictPolicy TransferQueue::Core::takeResolverAnswer(ConflictPolicy answer, bool alwaysCurrentChoice)
{
    if (alwaysCurrentChoice) {
        const bool firm = answer == ConflictPolicy::skip || answer == ConflictPolicy::replace
            || answer == ConflictPolicy::keepBoth;
        const ConflictPolicy choice = firm ? answer : ConflictPolicy::skip;
        lastResolvedChoice = choice;
        stickyConflictChoice = choice;
        return choice;
    }
    // Not a policy that can be carried out by itself, so it becomes a sticky skip;
    // lastResolvedChoice keeps its earlier value.
    if (answer == ConflictPolicy::alwaysCurrentChoice) {
        stickyConflictChoice = ConflictPolicy::skip;
        return ConflictPolicy::skip;
    }
    // Remembered but not sticky: the next askEachTime job asks again, while an alwaysCurrentChoice
    // job can take this answer over.
    lastResolvedChoice = answer;
    return answer;
}

// The id is what counts; the index is not used. The pump fills the slot that came free, except
// during shutdown, when removing the id is what lets the destructor go on.
void TransferQueue::Core::runEnded(int, const QUuid &id)
{
    aliveRuns.remove(id);
    publish(true);
    pump();
}

void TransferQueue::Core::publish(bool force)
{
    // Progress that comes too early is dropped, not put off. After a publication at 0 ms, one at
    // 60 ms is lost and one at 100 ms goes out with the state of that moment.
    if (!force && sinceLastPublication.isValid() && sinceLastPublication.elapsed() < publishMinIntervalMs)
        return;
    sinceLastPublication.start();
    // Without observers the list is not built at all.
    const QList<TransferJob> snapshot = observers.empty() ? QList<TransferJob>() : published();
    for (auto it = observers.begin(); it != observers.end();) {
        // A yield that returns false means the consumer is gone, so its entry is erased; erase
        // gives the next iterator, hence no increment there.
        if (it->second.yield(snapshot))
            ++it;
        else
            it = observers.erase(it);
    }
    if (force)
        persistIfEnabled();
}

void TransferQueue::Core::persistIfEnabled()
{
    if (!file)
        return;
    // Set before either branch, because flushPersistence() does nothing while the flag is off.
    persistDirty = true;
    // A burst of changes (thousands of sync jobs starting one after another) is written at
    // most every 0.1 s instead of once per change.
    if (sinceLastWrite.isValid() && sinceLastWrite.elapsed() < persistMinIntervalMs)
        scheduleFlush();
    else
        flushPersistence();
}

// New jobs go to the file at once, not after the interval a burst of state changes waits: a
// crash right after a paste must not lose it.
void TransferQueue::Core::persistNow()
{
    if (file)
        persistDirty = true;
    flushPersistence();
}

// True also when there was nothing to write or there is no file, so callers can take false as a
// write that failed.
bool TransferQueue::Core::flushPersistence()
{
    if (!file || !persistDirty)
        return true;
    persistDirty = false;
    sinceLastWrite.start();
    return file->save(jobs);
}

// Written at once, whatever the interval: the next step of the run relies on it.
bool TransferQueue::Core::keepPhase(int index, TransferPhase phase)
{
    // Without a file the flag stays off and the result is true, so a queue that keeps nothing does
    // not hold its runs up.
    jobs[index].phase = phase;
    persistDirty = bool(file);
    return flushPersistence();
}

void TransferQueue::Core::scheduleFlush()
{
    // One waiting flush is enough for a whole burst, since it writes the list as it stands when it
    // runs.
    if (flushScheduled)
        return;
    flushScheduled = true;
    // Sleeps out the rest of the interval: with 100 ms and a write 30 ms ago, that is 70 ms. The
    // lower bound of 1 covers an interval that has just run out.
    const int wait = int(std::max<qint64>(1, persistMinIntervalMs - sinceLastWrite.elapsed()));
    // Held weakly so that a sleeping task does not keep an ended queue's state alive.
    std::weak_ptr<Core> weak = weak_from_this();
    WorkPool::run(WorkPool::io(), [weak, wait] {
        QThread::msleep(wait);
        if (auto core = weak.lock()) {
            // The worker thread must not touch the state itself, so it goes back to the strand. If
            // another write came in between, the flush finds nothing dirty.
            core->strand.post([core] {
                core->flushScheduled = false;
                core->flushPersistence();
            });
        }
    });
}

// ---- the public face: every operation is one step on the strand ----

TransferQueue &TransferQueue::shared()
{
    // The services end it at exit, which writes the change still waiting for its interval.
    return CoreServices::current().transferQueue();
}

TransferQueue::TransferQueue() : m_core(std::make_shared<Core>(std::nullopt, QString())) {}

TransferQueue::TransferQueue(const QString &persistenceFile)
    : m_core(std::make_shared<Core>(persistenceFile, journalFolder(persistenceFile)))
{
    // Posted before the constructor returns, so the restore comes ahead of every operation a
    // caller can ask for. Capturing the core rather than this keeps the state valid even if the
    // queue object goes first.
    auto core = m_core;
    core->strand.post([core] { core->restore(); });
}

TransferQueue::TransferQueue(Journal journal) : m_core(std::make_shared<Core>(std::nullopt, std::move(journal.folder)))
{
    auto core = m_core;
    core->strand.post([core] { core->restore(); });
}

// For "/data/transfer_queue.json" this gives "/data/transfer_partials".
QString TransferQueue::journalFolder(const QString &persistenceFile)
{
    return QFileInfo(persistenceFile).path() + QStringLiteral("/transfer_partials");
}

// Ending (the services end the shared queue at exit): running jobs are cancelled and wound
// down, and the pending ones are written, to be resumed at the next start.
TransferQueue::~TransferQueue()
{
    // Blocks on strand results, so a queue must not be destroyed from its own strand.
    auto core = m_core;
    QFuture<QSet<QUuid>> stopping = core->strand.run([core] {
        // Set in the same step that cancels, so that the pump of a run winding down cannot start
        // the next job.
        core->shuttingDown = true;
        for (const QUuid &id : std::as_const(core->aliveRuns))
            core->control(id)->cancel.cancel();
        // A copy taken now, because the set is empty by the time the jobs are put back below.
        return core->aliveRuns;
    });
    const QSet<QUuid> interrupted = stopping.result();
    // Asks in separate short steps instead of waiting on the strand, which has to stay free for
    // the runEnded() calls that empty the set.
    for (;;) {
        auto idle = core->strand.run([core] { return core->aliveRuns.isEmpty(); });
        idle.waitForFinished();
        if (idle.result())
            break;
        QThread::msleep(5);
    }
    core->strand.run([core, interrupted] {
        // A job stopped only because the queue ended waits again, to run at the next start.
        for (TransferJob &job : core->jobs) {
            // Read after the runs have ended: one that completed, or failed for another reason,
            // before the cancel took hold keeps its result.
            const TransferStatus::Kind kind = job.status.kind();
            const bool stopped = kind == TransferStatus::Kind::running
                || (kind == TransferStatus::Kind::failed && job.status.error()
                    && job.status.error()->kind() == TransferError::Kind::cancelled);
            if (interrupted.contains(job.id) && stopped) {
                job.status = TransferStatus::queued();
                job.error.reset();
                job.bytesTransferred = 0;
                job.interrupted = true;
                core->persistDirty = true;
            }
        }
        // Also run when no job was put back, to write a change still waiting for its interval.
        core->flushPersistence();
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
        // 1, 0 and negative values all give 1, so the queue cannot be brought to a standstill this
        // way.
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
        // The limiter takes 0 for no cap.
        core->limiter->setLimit(core->bandwidthLimitBps.value_or(0));
        core->publish(true);
    });
}

QFuture<void> TransferQueue::setBandwidthClock(std::shared_ptr<BandwidthLimiter::Clock> clock)
{
    auto core = m_core;
    return core->strand.run([core, clock = std::move(clock)] {
        auto limiter = std::make_shared<BandwidthLimiter>(clock);
        // The new limiter takes over the present cap, so the clock and the limit can be set in
        // either order.
        limiter->setLimit(core->bandwidthLimitBps.value_or(0));
        core->limiter = std::move(limiter);
    });
}

QFuture<void> TransferQueue::setConflictResolver(ConflictResolver resolver)
{
    auto core = m_core;
    return core->strand.run([core, resolver = std::move(resolver)] { core->conflictResolver = resolver; });
}

QFuture<void> TransferQueue::setLastResolvedChoice(ConflictPolicy choice)
{
    auto core = m_core;
    return core->strand.run([core, choice] {
        // Any other value leaves the earlier choice in place. The sticky choice is not touched and
        // still comes first in decidePolicy().
        if (choice == ConflictPolicy::skip || choice == ConflictPolicy::replace || choice == ConflictPolicy::keepBoth)
            core->lastResolvedChoice = choice;
    });
}

QFuture<QUuid> TransferQueue::enqueue(TransferJob job)
{
    auto core = m_core;
    return core->strand.run([core, job = std::move(job)] {
        // The order matters: observers see the job queued and the file holds it before the pump
        // may start it.
        core->append(job);
        core->publish(true);
        core->persistNow();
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
        // One publication and one write for the whole batch, after the last append, so observers
        // do not see half of it.
        core->publish(true);
        core->persistNow();
        core->pump();
        return ids;
    });
}

QFuture<QUuid> TransferQueue::enqueuePaused(TransferJob job)
{
    auto core = m_core;
    return core->strand.run([core, job = std::move(job)]() mutable {
        job.status = TransferStatus::paused();
        // Status and flag are set together: the status is what observers see, the flag what the
        // run's control carries. There is no pump, as this job cannot start.
        core->control(job.id)->paused = true;
        const QUuid id = job.id;
        core->append(std::move(job));
        core->publish(true);
        core->persistNow();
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
            // A finished job keeps its status. A running one keeps its place in aliveRuns, which
            // resume() relies on.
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
            // A run that is still alive simply goes on. Marking it queued would let the pump start
            // a second run of the same job. Going on takes no account of the concurrency, so the
            // number running can exceed it for a while.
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
        // The pause is lifted first so that it does not hold back a run that is now to wind down.
        control->paused = false;
        control->cancel.cancel();
        const int index = core->indexOf(id);
        // The job shows as cancelled at once, though its run may still be ending; its id stays in
        // aliveRuns until runEnded(). A job already finished keeps its result.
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
        // Each job between the two places shifts by one: moving 1 to 4 takes 2, 3 and 4 to 1, 2
        // and 3. A live run was given its index at the start, so none of these may have one.
        for (int i = std::min(from, to); i <= std::max(from, to); ++i) {
            if (i != from && core->hasAliveRun(i))
                return;
        }
        core->jobs.move(from, to);
        core->rebuildIndex();
        core->publish(true);
    });
}

QFuture<void> TransferQueue::flush()
{
    auto core = m_core;
    return core->strand.run([core] { core->flushPersistence(); });
}

AsyncStream<QList<TransferJob>> TransferQueue::observe()
{
    auto [stream, writer] = AsyncStream<QList<TransferJob>>::create();
    auto core = m_core;
    auto shared = std::make_shared<AsyncStream<QList<TransferJob>>::Writer>(std::move(writer));
    core->strand.post([core, shared] {
        // Sending the current list and registering are one strand step, so no publication can fall
        // between them. A consumer already gone is not registered.
        if (!shared->yield(core->published()))
            return;
        core->observers.emplace(QUuid::createUuid(), std::move(*shared));
    });
    // A structured binding is not moved implicitly on return, hence the explicit move.
    return std::move(stream);
}

// Looks at the disk on the caller's thread, outside the strand, and reserves nothing: the name is
// free as of that look. A URL that is not local comes back unchecked.
std::optional<QUrl> TransferQueue::uniqueDestination(const QUrl &url)
{
    if (!url.isLocalFile())
        return url;
    const auto free = TransferPaths::freeName(FileNameCodec::localPath(url), freeNameLimit);
    if (!free)
        return std::nullopt;
    return FileNameCodec::fileUrl(*free);
}

bool TransferQueue::sameVolume(const QUrl &source, const QUrl &destination)
{
    if (!source.isLocalFile() || !destination.isLocalFile())
        return false;
    const auto sourceDevice = TransferPaths::deviceOf(FileNameCodec::localPath(source));
    const auto destinationDevice = TransferPaths::deviceOf(FileNameCodec::localPath(destination));
    // A device that could not be read counts as a different one, so true means both are known and
    // equal.
    return sourceDevice && destinationDevice && *sourceDevice == *destinationDevice;
}

} // namespace Pelk
