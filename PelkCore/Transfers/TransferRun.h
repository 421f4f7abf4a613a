#pragma once

#include "TransferQueueCore.h"

#include "Platform/CopiedItems.h"
#include "Platform/FileSystemError.h"
#include "Platform/PartialJournal.h"

namespace Pelk {

// The run of one started job, on a worker of its own: checks, the conflict policy, the copy
// or move, and the outcome, which it hands back to the queue's strand when it ends. It reads
// its job's flags as the strand sets them and reports every change of the job to the strand.
class TransferRun
{
public:
    TransferRun(std::shared_ptr<TransferQueue::Core> core, int index, TransferJob job,
                std::shared_ptr<JobControl> control);

    // Starts the run on the transfer workers.
    static void start(std::shared_ptr<TransferQueue::Core> core, int index, TransferJob job,
                      std::shared_ptr<JobControl> control);

private:
    struct Outcome
    {
        std::optional<TransferStatus> status; // none: leave the job as the queue has it
        std::optional<qint64> bytesTransferred;
    };

    void execute();
    Outcome perform();
    // An existing destination by the job's policy: the job's end, or none to go on with the
    // destination (a free name for keepBoth) and whether it is replaced. An item on its own
    // path is never replaced.
    std::optional<Outcome> settleConflict(QString &destination, bool samePath, bool &replace);
    Outcome transfer(const QString &source, const QString &destination, bool replace);
    std::optional<ConflictPolicy> choosePolicy();

    void copyItem(const QString &source, const QString &destination, qint64 total, bool replace);
    // The items of the source that stayed where they were (changed after they were copied).
    QStringList moveItem(const QString &source, const QString &destination, qint64 total, bool replace);
    // Notes the job's phase in the queue's file before the run goes on; false when it can't.
    bool notePhase(TransferPhase phase);
    Outcome finishRemoval(const QString &source, const QString &destination);
    // Whether the destination is the copy an earlier run of this move committed (the process
    // ended before the phase was noted); a record naming another item is dropped.
    bool ownCopyStands(const QString &destination);
    Outcome movedExcept(const QString &source, const QString &destination, const QStringList &kept,
                        std::optional<qint64> bytes);
    // The job's MoveRecord file; empty for a queue without a file.
    QString recordPath() const;
    bool renameWithinVolume(const QString &source, const QString &destination, bool replace);
    // Renames the complete item into place. With replace, what stood there goes only once
    // the new item is on disk; durable says the caller already put it there (and wants the
    // new name synced too, as it removes the source next).
    void commit(PartialJournal::Item &partial, const QString &destination, bool replace, bool durable = false);
    void copyInSteps(const QString &source, const QString &destination, bool withProgress, CopiedItems *copied = nullptr);

    void buildsUnder(const PartialJournal::Item &partial, const QString &destination);
    FileSystemError shownAsFinal(const FileSystemError &error) const;

    void afterStep(qint64 bytes);
    void reportProgress();
    void waitWhilePaused();
    bool cancelled() const { return m_control->cancel.isCancelled(); }
    void updateJob(std::function<void(TransferJob &)> change);

    std::shared_ptr<TransferQueue::Core> m_core;
    int m_index;
    TransferJob m_job;
    std::shared_ptr<JobControl> m_control;
    qint64 m_copied = 0;
    QElapsedTimer m_sinceReport;
    // The hidden name the item is being built under, and the name the user asked for.
    QString m_partialPath;
    QString m_finalPath;
};

} // namespace Pelk
