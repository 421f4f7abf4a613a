#pragma once

#include "TransferJob.h"

#include "Platform/CopiedItems.h"
#include "Platform/FileSystemError.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <sys/stat.h>

namespace Pelk {

// What a run ends with: the job's status (none: the job stays as the queue has it) and the
// bytes it transferred, when the run knows them.
struct TransferOutcome
{
    std::optional<TransferStatus> status;
    std::optional<qint64> bytesTransferred;
};

// The part of a queued move across volumes that deals with its source once its copy stands:
// the record of what the copy read (MoveRecord), which it keeps from just before the copy
// takes its name until the move ends; the removal of the source, item by item; a run taken up
// after the process ended; and the move's end, which names what stayed.
class MoveRemoval
{
public:
    // movesFolder: where the queue keeps its moves' records (empty: it keeps none).
    MoveRemoval(const QString &movesFolder, const QUuid &job);

    bool keepsRecords() const { return !m_record.isEmpty(); }
    // Notes what the copy read and the copy's own identity (copy, an lstat of it). Throws
    // PelkError when it can't.
    void keepRecord(const CopiedItems &copied, const struct stat &copy) const;
    void forgetRecord() const;

    // Whether the destination is the copy an earlier run of this move committed (the process
    // ended before the phase was noted); a record naming another item is dropped.
    bool ownCopyStands(const QString &destination) const;

    // Removes what the copy read of the source (its copy standing at destination), and ends
    // the move with bytes.
    TransferOutcome removeSource(const QString &source, const QString &destination, const CopiedItems &copied,
                                 std::optional<qint64> bytes) const;
    // The rest of a move whose copy the last process had committed: what is left of the
    // source goes, as the first run would have removed it. The copy is never made again.
    TransferOutcome finishRemoval(const QString &source, const QString &destination, qint64 total) const;

    // A move's end: done when nothing stayed; else failed, naming what stayed and why (the
    // rest moved).
    static TransferOutcome movedExcept(const QString &source, const QString &destination, QList<KeptItem> kept,
                                       std::optional<qint64> bytes);

private:
    QString m_record; // the record's path; empty without one
};

} // namespace Pelk
