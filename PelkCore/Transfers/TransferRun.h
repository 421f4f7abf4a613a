#pragma once

#include "MoveRemoval.h"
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
    using Outcome = TransferOutcome;

    void execute();
    Outcome perform();
    // An existing destination by the job's policy: the job's end, or none to go on with the
    // destination (a free name for keepBoth) and whether it is replaced. An item on its own
    // path is never replaced.
    std::optional<Outcome> settleConflict(QString &destination, bool samePath, bool &replace);
    Outcome transfer(const QString &source, const QString &destination, bool replace);
    std::optional<ConflictPolicy> choosePolicy();

    void copyItem(const QString &source, const QString &destination, qint64 total, bool replace);
    Outcome moveItem(const QString &source, const QString &destination, qint64 total, bool replace);
    // The copy of a move across volumes, complete, checked and on disk under the destination's
    // name, with the record of what it read kept.
    void commitMoveCopy(const QString &source, const QString &destination, bool replace, CopiedItems &copied);
    // Notes the job's phase in the queue's file before the run goes on; false when it can't.
    bool notePhase(TransferPhase phase);
    bool renameWithinVolume(const QString &source, const QString &destination, bool replace);
    // Renames the complete item into place. With replace, what stood there goes only once
    // the new item is on disk; durable says the caller already put it there (and wants the
    // new name synced too, as it removes the source next).
    void commit(PartialJournal::Item &partial, const QString &destination, bool replace, bool durable = false);
    void copyInSteps(const QString &source, const QString &destination, bool withProgress, CopiedItems *copied = nullptr);

    void buildsUnder(const PartialJournal::Item &partial, const QString &destination);
    // A failure named as the user knows it: inside the hidden item being built, by the name
    // asked for; in both, by its path below the item.
    FileSystemError shownAsFinal(const FileSystemError &error, const QString &source) const;

    void afterStep(qint64 bytes);
    void reportProgress();
    void waitWhilePaused();
    bool cancelled() const { return m_control->cancel.isCancelled(); }
    void updateJob(std::function<void(TransferJob &)> change);

    std::shared_ptr<TransferQueue::Core> m_core;
    int m_index;
    TransferJob m_job;
    std::shared_ptr<JobControl> m_control;
    MoveRemoval m_removal;
    qint64 m_copied = 0;
    QElapsedTimer m_sinceReport;
    // The hidden name the item is being built under, and the name the user asked for.
    QString m_partialPath;
    QString m_finalPath;
};

} // namespace Pelk
