#pragma once

#include "SyncError.h"
#include "SyncPlan.h"

#include <QFuture>
#include <QStringList>

namespace Pelk {

class TransferQueue;

// Keeps two folders in step: plan() compares them by size and modification time (never by
// contents), apply() carries a plan out through the transfer queue. Planning and applying
// are separate so the plan can be shown before anything changes.
class FolderSync
{
public:
    // Runs on WorkPool::io(). Fails with SyncError when a root is missing or unreadable, or when
    // one root lies inside the other. Files under a left folder that could not be read are kept
    // out of the deletions (and, two ways, out of the copies onto the side that could not be read).
    static QFuture<SyncPlan> plan(SyncDirection direction);

    // Removes the deletions (regular files only, never through a link in the path), then hands
    // every copy to the queue as one batch of copy jobs with the replace policy; it does not
    // wait for the copies. An entry whose items changed since the plan saw them (the file to
    // remove, a copy's source, what a copy would replace or a new item where it would write) is
    // left alone: the result lists those items, as full paths in plan order. Fails with
    // SyncError::removalsFailed naming the items that stayed (and carrying the changed ones).
    // The queue must outlive the returned future.
    static QFuture<QStringList> apply(SyncPlan plan, TransferQueue *queue);
};

} // namespace Pelk
