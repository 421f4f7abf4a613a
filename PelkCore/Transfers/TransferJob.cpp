/*
 * Converts job kinds, conflict policies and phases to their stored texts and back, describes a
 * status, and makes new jobs. Each parser tries its values through the matching rawValue(), so a
 * text is spelled in one place and both directions agree. The texts are a storage format: changing
 * one makes values already stored under the old text unreadable.
 */
#include "TransferJob.h"

namespace Pelk {

QString rawValue(TransferKind kind)
{
    // Whatever isn't copy becomes "move", so a further kind needs its own branch here.
    return kind == TransferKind::copy ? QStringLiteral("copy") : QStringLiteral("move");
}

QString rawValue(ConflictPolicy policy)
{
    switch (policy) {
    case ConflictPolicy::skip:
        return QStringLiteral("skip");
    case ConflictPolicy::replace:
        return QStringLiteral("replace");
    case ConflictPolicy::keepBoth:
        return QStringLiteral("keepBoth");
    case ConflictPolicy::askEachTime:
        return QStringLiteral("askEachTime");
    case ConflictPolicy::alwaysCurrentChoice:
        return QStringLiteral("alwaysCurrentChoice");
    }
    return {};
}

std::optional<TransferKind> transferKindFromRawValue(const QString &raw)
{
    // A kind missing from this list could be written but not read back.
    for (TransferKind kind : {TransferKind::copy, TransferKind::move}) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

std::optional<ConflictPolicy> conflictPolicyFromRawValue(const QString &raw)
{
    // Must name each policy that rawValue() knows; one left out would read back as none.
    for (ConflictPolicy policy : {ConflictPolicy::skip, ConflictPolicy::replace, ConflictPolicy::keepBoth,
                                  ConflictPolicy::askEachTime, ConflictPolicy::alwaysCurrentChoice}) {
        if (rawValue(policy) == raw)
            return policy;
    }
    return std::nullopt;
}

QString rawValue(TransferPhase phase)
{
    switch (phase) {
    case TransferPhase::copying:
        return QStringLiteral("copying");
    case TransferPhase::removingSource:
        return QStringLiteral("removingSource");
    // Gives the empty text, which transferPhaseFromRawValue() reads as unknown again.
    case TransferPhase::unknown:
        break;
    }
    return {};
}

TransferPhase transferPhaseFromRawValue(const QString &raw)
{
    // unknown isn't tried, as it is already the answer for a text that matches neither phase, the
    // empty one included.
    for (TransferPhase phase : {TransferPhase::copying, TransferPhase::removingSource}) {
        if (rawValue(phase) == raw)
            return phase;
    }
    return TransferPhase::unknown;
}

QString TransferStatus::description() const
{
    switch (m_kind) {
    case Kind::queued:
        return QStringLiteral("queued");
    case Kind::running:
        return QStringLiteral("running");
    case Kind::paused:
        return QStringLiteral("paused");
    case Kind::completed:
        return QStringLiteral("completed");
    case Kind::failed:
        // The error's own description goes inside the brackets, as in "failed(sourceMissing)"; a
        // failed status without an error would give "failed()".
        return QStringLiteral("failed(") + (m_error ? m_error->description() : QString()) + QLatin1Char(')');
    case Kind::skipped:
        return QStringLiteral("skipped");
    }
    return {};
}

TransferJob TransferJob::make(TransferKind kind, const QUrl &source, const QUrl &destination,
                              std::optional<ConflictPolicy> conflictPolicy)
{
    TransferJob job;
    // The id is new on each call, so two jobs with the same source and destination remain
    // distinct.
    job.id = QUuid::createUuid();
    job.kind = kind;
    job.source = source;
    job.destination = destination;
    job.conflictPolicy = conflictPolicy;
    return job;
}

} // namespace Pelk
