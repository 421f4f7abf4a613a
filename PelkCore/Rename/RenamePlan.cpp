/*
 * Sorts plan entries by status: one Invalid or Collision entry makes hasErrors true, while
 * actionable copies the Ok entries in input order; Noop entries count for neither, and an empty
 * plan has no errors.
 */
#include "RenamePlan.h"

#include <algorithm>

namespace Pelk {

bool RenamePlan::hasErrors() const
{
    return std::any_of(entries.cbegin(), entries.cend(), [](const RenamePlanEntry &entry) {
        return entry.status.kind == RenameStatus::Kind::Invalid || entry.status.kind == RenameStatus::Kind::Collision;
    });
}

QList<RenamePlanEntry> RenamePlan::actionable() const
{
    QList<RenamePlanEntry> out;
    for (const RenamePlanEntry &entry : entries) {
        if (entry.status.kind == RenameStatus::Kind::Ok)
            out.push_back(entry);
    }
    return out;
}

} // namespace Pelk
