#pragma once

#include "BandwidthLimiter.h"
#include "TransferJob.h"

#include "Platform/AsyncStream.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace Pelk {

// The one service that runs local copies and moves: an ordered list of jobs, started up to a
// number at once, with pause, resume, cancel, reorder, a shared bandwidth cap and a stream of
// whole job lists for observers. Jobs not yet finished (running ones too) are kept in
// transfer_queue.json so they survive the end of the program, a crash included; at the next
// start they come back marked restored (and interrupted where their run had begun) and wait
// for the first start.
//
// An actor: every operation is carried out in order on the queue's strand and gives a future
// that callers co_await. The file work of a running job happens on WorkPool::io() and reports
// back to the strand, so requests are served while jobs copy.
//
// Safety: a transfer never writes under its final name before the item is complete. Output is
// built under a hidden ".pelk-partial-" sibling and renamed into place; with the replace
// policy the old item goes only after the new one stands complete. A failed or cancelled job
// removes only what it created itself.
class TransferQueue
{
public:
    // Asked when a job with askEachTime (or no policy) meets an existing destination. Called
    // on a worker thread; the future may be fulfilled from any thread.
    using ConflictResolver = std::function<QFuture<ConflictPolicy>(const TransferJob &job)>;

    static constexpr qint64 chunkSize = 65536;         // bytes per step of a rate-limited copy
    static constexpr qint64 chunkThreshold = 16777216; // larger items are copied with progress
    static constexpr int publishMinIntervalMs = 100;   // least time between two progress publications
    static constexpr int freeNameLimit = 10000;        // highest n tried for "name (n).ext"

    // The process-wide queue over $XDG_DATA_HOME/Pelk/transfer_queue.json, made on first use;
    // it restores the pending jobs of the file and cleans output left by a killed run.
    static TransferQueue &shared();

    TransferQueue(); // no file: nothing is loaded or written
    explicit TransferQueue(const QString &persistenceFile);
    // No file of jobs, but the partial items of its runs are noted in the journal folder given
    // (the application's own, journalFolder() of its queue file, for pelk-bench), whose entries
    // left by ended processes are settled before anything runs.
    struct Journal
    {
        QString folder;
    };
    explicit TransferQueue(Journal journal);
    ~TransferQueue();
    TransferQueue(const TransferQueue &) = delete;
    TransferQueue &operator=(const TransferQueue &) = delete;

    QFuture<QList<TransferJob>> jobs() const;
    QFuture<bool> isRunning() const;
    QFuture<int> concurrency() const;
    QFuture<std::optional<qint64>> bandwidthLimitBps() const;

    // n below 1 counts as 1; there is no upper bound here.
    QFuture<void> setConcurrency(int n);
    // None, zero or a negative value removes the cap. The cap is shared by every running copy.
    QFuture<void> setBandwidthLimit(std::optional<qint64> bytesPerSecond);
    // The clock the cap is kept by; for tests, before any job runs.
    QFuture<void> setBandwidthClock(std::shared_ptr<BandwidthLimiter::Clock> clock);
    // An empty function removes the resolver.
    QFuture<void> setConflictResolver(ConflictResolver resolver);
    // Kept only for skip, replace and keepBoth.
    QFuture<void> setLastResolvedChoice(ConflictPolicy choice);

    QFuture<QUuid> enqueue(TransferJob job);
    QFuture<QList<QUuid>> enqueueAll(QList<TransferJob> jobs);
    QFuture<QUuid> enqueuePaused(TransferJob job);
    QFuture<void> pause(QUuid id);
    QFuture<void> resume(QUuid id);
    QFuture<void> cancel(QUuid id);
    // Moves one queued job; does nothing when the range holds a job whose run is alive.
    QFuture<void> reorder(int from, int to);
    // Writes the pending jobs now if a write is still waiting (changes in a burst are written
    // at most every 0.1 s). Every queue is flushed when it is destroyed, the shared one when
    // the services end at exit.
    QFuture<void> flush();

    // Must be called on the consumer's thread (it has to have an event loop). The current list
    // comes first, then the whole list after every publication: at once for state changes,
    // at most every 0.1 s for progress.
    AsyncStream<QList<TransferJob>> observe();

    // url itself when nothing is there, else the first free "name (n).ext" sibling, n up to
    // freeNameLimit; none when every name is taken.
    static std::optional<QUrl> uniqueDestination(const QUrl &url);
    // Whether source and destination (or the destination's parent while it does not exist)
    // lie on one file system.
    static bool sameVolume(const QUrl &source, const QUrl &destination);
    // The journal of partial items beside a queue's file ("transfer_partials").
    static QString journalFolder(const QString &persistenceFile);

    // Expires when this queue ends (its state may live on with the jobs it ran): a caller that
    // hands jobs over after a wait of its own checks it first.
    std::weak_ptr<const void> lifetime() const { return m_alive; }

    struct Core;

private:
    std::shared_ptr<Core> m_core;
    std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
};

} // namespace Pelk
