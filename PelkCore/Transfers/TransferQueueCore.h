#pragma once

// The queue's inner state, shared by the strand and the workers that run jobs. Private to
// the transfer engine.

#include "BandwidthLimiter.h"
#include "TransferQueue.h"
#include "TransferQueueFile.h"

#include "Platform/CancellationToken.h"
#include "Platform/PartialJournal.h"
#include "Platform/SerialQueue.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <atomic>
#include <map>
#include <memory>

namespace Pelk {

// Flags of one job id, read by its run on a worker while the strand sets them.
struct JobControl
{
    std::atomic_bool paused{false};
    CancellationSource cancel;
    std::atomic<qint64> progress{0};
    std::atomic_bool progressPending{false};
};

struct TransferQueue::Core : std::enable_shared_from_this<TransferQueue::Core>
{
    Core(std::optional<QString> persistenceFile, QString journalFolder);

    static constexpr int persistMinIntervalMs = 100;

    // What the queue decided about a conflict, or the resolver to ask.
    struct PolicyRequest
    {
        std::optional<ConflictPolicy> policy;
        ConflictResolver resolver;
        bool alwaysCurrentChoice = false;
    };

    SerialQueue strand{QStringLiteral("pelk.transfers.queue")};

    // Everything below is touched only on the strand.
    QList<TransferJob> jobs;
    QHash<QUuid, int> firstIndex;
    bool isRunning = false;
    // Jobs loaded from the file wait (marked restored) until the scheduler's first pass.
    bool scheduledOnce = false;
    int concurrency = 4;
    std::optional<qint64> bandwidthLimitBps;
    ConflictResolver conflictResolver;
    std::optional<ConflictPolicy> stickyConflictChoice;
    std::optional<ConflictPolicy> lastResolvedChoice;
    QHash<QUuid, std::shared_ptr<JobControl>> controls;
    QSet<QUuid> aliveRuns;
    std::map<QUuid, AsyncStream<QList<TransferJob>>::Writer> observers;
    QElapsedTimer sinceLastPublication; // invalid until the first publication
    bool shuttingDown = false;
    std::unique_ptr<TransferQueueFile> file;
    QElapsedTimer sinceLastWrite;
    bool persistDirty = false;
    bool flushScheduled = false;

    // Shared with the runs, which use them off the strand.
    std::shared_ptr<BandwidthLimiter> limiter = std::make_shared<BandwidthLimiter>();
    std::shared_ptr<PartialJournal> journal;
    // Where moves keep what their copies read (MoveRecord), for a run taken up after the
    // process ended; empty without a file of jobs. Set once, before any run.
    QString movesFolder;

    int indexOf(const QUuid &id) const { return firstIndex.value(id, -1); }
    std::shared_ptr<JobControl> control(const QUuid &id);
    void append(TransferJob job);
    void rebuildIndex();
    bool hasAliveRun(int index) const;

    void pump();
    // Starts queued jobs into the free slots; how many it started.
    int startQueued();
    void startJob(int index);
    void runEnded(int index, const QUuid &id);
    void publish(bool force);
    // The jobs as an observer gets them: a list of its own, not a shared copy of `jobs`. The
    // strand changes jobs in place (jobs[i]), and a list whose last other owner has just let go
    // is written without a detach: that owner's reads and these writes are ordered only by Qt's
    // relaxed look at the count, which the thread sanitizer rightly does not take as ordering.
    QList<TransferJob> published() const { return QList<TransferJob>(jobs.cbegin(), jobs.cend()); }
    void persistIfEnabled();
    // Whether the file holds the list now (true without a file).
    bool flushPersistence();
    void persistNow();
    void scheduleFlush();
    void restore();

    // Notes the job's phase and writes the file at once; whether the file holds it now.
    bool keepPhase(int index, TransferPhase phase);

    PolicyRequest decidePolicy(int index);
    ConflictPolicy takeResolverAnswer(ConflictPolicy answer, bool alwaysCurrentChoice);
};

} // namespace Pelk
