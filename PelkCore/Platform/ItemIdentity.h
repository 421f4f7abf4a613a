#pragma once

#include <QtGlobal>

#include <ctime>
#include <functional>
#include <sys/stat.h>

namespace Pelk {

// What a reader knows of an item it read (the copy engine, a move's removal of its source, the
// archive writers), and the one test of "unchanged since it was read".
//
// Device, inode, kind, size and both times tell two versions of a file apart only when the
// second write moved a time. A file system keeps its times to a tick of its own (whole seconds
// on ext4 made with 128-byte inodes, 2 s on FAT), and a write in the tick of the last one
// leaves them as they were. So, as git does for the racily clean entries of its index, an item
// whose modification or change time is not older than the moment its read began by more than
// that tick is racy: its identity proves nothing, and its bytes are compared instead.
class ItemIdentity
{
public:
    dev_t device = 0;
    ino_t inode = 0;
    mode_t type = 0; // S_IFMT bits
    qint64 size = 0;
    timespec modified{};
    timespec changed{};
    bool racy = false;

    // The moment a read begins, on the clock the kernel stamps files with. Taken before the
    // stat the identity comes from, so that every write that stat does not show comes after it.
    static timespec readStart();
    // The identity of an item whose read began at start (st taken after it; fd, when given,
    // open on it).
    static ItemIdentity read(const struct stat &st, const timespec &start, int fd = -1);
    // The identity as st gives it, racy as the caller knows it to be.
    static ItemIdentity of(const struct stat &st, bool racy);

    // The tick in which the file system of an item stamps its times, in nanoseconds, learnt
    // from the item's change time (which only the kernel sets): nanoseconds show the tick they
    // are a multiple of, at least the kernel clock's own; whole seconds, or a FAT or exFAT
    // volume, 2 s, as does a file system that says nothing finer.
    static qint64 tickOf(const struct stat &st, int fd = -1);

    // Whether the item now standing (lstat or fstat) is the one read, as far as its identity
    // tells. A folder is the same folder while its device and inode are: its times change as
    // entries come and go, and what it holds is held to its own identities. Anything else must
    // agree in kind, size and both times too: a write shows in the change time even when the
    // modification time was put back, and a new file renamed over the name has another inode.
    bool matches(const struct stat &now) const;
    // matches(now), and for a racy regular file its bytes too: sameBytes() compares the file
    // standing with what was read of it (a copy, a digest), and is asked only then.
    bool unchanged(const struct stat &now, const std::function<bool()> &sameBytes) const;
    // unchanged() for the file open at fd, read since this identity was taken, and its name
    // (name in the folder dir) still holding it: a name gone holds no other version, one
    // holding another file does. An fstat that fails counts as a change.
    bool unchangedAt(int fd, int dir, const char *name, const std::function<bool()> &sameBytes) const;
};

} // namespace Pelk
