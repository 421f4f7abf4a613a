#pragma once

#include <QtGlobal>

#include <sys/stat.h>

namespace Pelk {

// What a folder sync saw of one item when it planned: the file a copy reads, what stood where
// a copy writes (nothing at all, often), the file a deletion removes. At Apply an entry is
// carried out only while its items are still the ones seen, so an edit made between the plan
// and Apply is never deleted or replaced by a plan that did not know of it.
struct SyncItemIdentity
{
    enum class Kind {
        nothing,    // no item stood there
        item,       // an item, with the numbers below
        unreadable, // an item whose details could not be read: never taken for unchanged
    };

    Kind kind = Kind::nothing;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t type = 0; // S_IFMT bits
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    static SyncItemIdentity of(const struct stat &st);
    static SyncItemIdentity unreadableItem() { return {Kind::unreadable}; }

    // Whether what stands there now (its lstat, or null for nothing) is the item seen. A
    // plain identity: the same device and inode, kind, size and both times (a write shows in
    // the change time even when the modification time was put back; a file saved anew under
    // the name has another inode). A write inside one tick of a file system's timestamps that
    // keeps the size is not seen.
    bool matches(const struct stat *now) const;

    // Whether the item at root/relative ("/"-separated, file-name bytes) is still the one seen,
    // reached without following a link on the way or at its end. A folder on the way that is
    // missing means nothing stands there; one that became a link or a file means it changed.
    bool stillAt(const QByteArray &root, const QByteArray &relative) const;

    friend bool operator==(const SyncItemIdentity &, const SyncItemIdentity &) = default;
};

} // namespace Pelk
