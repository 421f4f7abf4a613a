#pragma once

#include "TransferError.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace Pelk {

enum class TransferKind { copy, move };

// What a job does when its destination already exists.
enum class ConflictPolicy { skip, replace, keepBoth, askEachTime, alwaysCurrentChoice };

// How far a job's run had come, kept in the queue's file so that a run cut short by the end of
// the process is taken up where it stood, never done again over what it already finished.
enum class TransferPhase {
    // Nothing of the run stands under the destination's name: a run starts over (what it had
    // built is removed at the next start).
    copying,
    // A move's complete copy stands under the destination's name, on disk: only the removal
    // of its source is left, and the copy is never made again.
    removingSource,
    // An interrupted run read from a file written before phases were kept (or naming a phase
    // this version does not know): a move may have committed its copy and begun to remove its
    // source, so its destination is never replaced.
    unknown,
};

// The stored forms ("copy", "keepBoth", ...). Parsing is exact and case-sensitive; any other
// text gives none.
QString rawValue(TransferKind kind);
QString rawValue(ConflictPolicy policy);
std::optional<TransferKind> transferKindFromRawValue(const QString &raw);
std::optional<ConflictPolicy> conflictPolicyFromRawValue(const QString &raw);
// "copying", "removingSource"; unknown has no stored form, and any other text reads as it.
QString rawValue(TransferPhase phase);
TransferPhase transferPhaseFromRawValue(const QString &raw);

// A job's state. Only failed carries a value, the error that ended the job. Compare through
// kind(); the status has no equality of its own.
class TransferStatus
{
public:
    enum class Kind { queued, running, paused, completed, failed, skipped };

    static TransferStatus queued() { return TransferStatus(Kind::queued); }
    static TransferStatus running() { return TransferStatus(Kind::running); }
    static TransferStatus paused() { return TransferStatus(Kind::paused); }
    static TransferStatus completed() { return TransferStatus(Kind::completed); }
    static TransferStatus failed(TransferError error) { return TransferStatus(Kind::failed, std::move(error)); }
    static TransferStatus skipped() { return TransferStatus(Kind::skipped); }

    Kind kind() const { return m_kind; }
    // The error of a failed status.
    const std::optional<TransferError> &error() const { return m_error; }
    bool isLive() const { return m_kind == Kind::queued || m_kind == Kind::running || m_kind == Kind::paused; }
    bool isFinal() const { return !isLive(); }

    // "queued", "running", ..., "failed(cancelled)", "failed(underlying(message: \"...\"))".
    QString description() const;

private:
    explicit TransferStatus(Kind kind, std::optional<TransferError> error = std::nullopt)
        : m_kind(kind), m_error(std::move(error)) {}

    Kind m_kind;
    std::optional<TransferError> m_error;
};

// One local copy or move, a plain value. Its state fields (status, bytes, start time, error)
// are written only by the queue that runs it.
struct TransferJob
{
    QUuid id;
    TransferKind kind = TransferKind::copy;
    QUrl source;
    QUrl destination; // the full path the item is to have, its own name included
    TransferStatus status = TransferStatus::queued();
    qint64 bytesTransferred = 0;
    std::optional<qint64> bytesTotal;
    std::optional<QDateTime> startedAt;
    std::optional<TransferError> error;
    std::optional<ConflictPolicy> conflictPolicy;
    // Set by the queue on a job loaded from its file until the scheduler's first pass: it waits
    // for a start (its row's Resume, any enqueue or resume) rather than starting by itself.
    bool restored = false;
    // Loaded from the file as a job whose run the end of the last process cut short (a crash, a
    // quit): what it had written was removed, and it starts again from the beginning.
    bool interrupted = false;
    // Where the run stands; written to the queue's file for a job whose run has begun. Set
    // only by the queue (and read from its file).
    TransferPhase phase = TransferPhase::copying;

    // A new job as every builder makes one: a fresh id, queued, nothing transferred yet.
    static TransferJob make(TransferKind kind, const QUrl &source, const QUrl &destination,
                            std::optional<ConflictPolicy> conflictPolicy = std::nullopt);
};

} // namespace Pelk

Q_DECLARE_METATYPE(Pelk::TransferJob)
