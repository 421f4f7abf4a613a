#pragma once

#include "Platform/PelkError.h"

#include <QStringList>

namespace Pelk {

// Why a folder sync could not be planned, or which of its removals failed.
class SyncError : public PelkError
{
public:
    enum class Kind { rootMissing, rootUnreadable, nestedRoots, removalsFailed };

    static SyncError rootMissing(QString path) { return SyncError(Kind::rootMissing, {std::move(path)}); }
    static SyncError rootUnreadable(QString path) { return SyncError(Kind::rootUnreadable, {std::move(path)}); }
    static SyncError nestedRoots(QString left, QString right) { return SyncError(Kind::nestedRoots, {std::move(left), std::move(right)}); }
    // changedSincePlan: what the same apply left alone because it changed since the plan.
    static SyncError removalsFailed(QStringList paths, QStringList changedSincePlan = {})
    {
        SyncError error(Kind::removalsFailed, std::move(paths));
        error.m_changedSincePlan = std::move(changedSincePlan);
        return error;
    }

    Kind kind() const { return m_kind; }
    // The roots concerned, or the items that could not be removed.
    const QStringList &paths() const { return m_paths; }
    // Of removalsFailed: the items the apply skipped as changed since the plan, as full paths.
    const QStringList &changedSincePlan() const { return m_changedSincePlan; }

    QString message() const override;

private:
    SyncError(Kind kind, QStringList paths) : m_kind(kind), m_paths(std::move(paths)) {}

    Kind m_kind;
    QStringList m_paths;
    QStringList m_changedSincePlan;
};

} // namespace Pelk
