#pragma once

#include "Platform/CopiedItems.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <sys/stat.h>

namespace Pelk {

// What a move across volumes keeps on disk beside the queue's file, from just before its copy
// takes the destination's name until its source has been dealt with: the identity of every
// item the copy read, and the copy's own (device and inode, which the rename into place
// keeps). A run taken up after the process ended removes only those items, as the first run
// would have, and knows the copy under the destination's name for its own, should the end
// have come before the phase was noted. One file per job ("transfer_moves/<UUID>"), so the
// queue's file stays small and an older Pelk, which knows nothing of it, reads that file as
// before.
struct MoveRecord
{
    CopiedItems copied;
    dev_t copyDevice = 0;
    ino_t copyInode = 0;

    // Whether st (an lstat of the destination) is the copy the move made.
    bool isCopy(const struct stat &st) const { return st.st_dev == copyDevice && st.st_ino == copyInode; }

    // "transfer_moves" beside a queue's file.
    static QString folderBeside(const QString &persistenceFile);
    static QString path(const QString &folder, const QUuid &job);

    // Written whole and synced before it replaces what stood there. Throws PelkError.
    void save(const QString &path) const;
    // None when nothing, or nothing that reads as a record, is there.
    static std::optional<MoveRecord> load(const QString &path);
    static void remove(const QString &path);
    // Removes the records of jobs no longer in the queue (ended, or dropped at load).
    static void sweep(const QString &folder, const QSet<QUuid> &jobs);
};

} // namespace Pelk
