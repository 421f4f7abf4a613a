#include "ItemIdentity.h"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <fcntl.h>

namespace Pelk {

namespace {

constexpr qint64 nanosecondsPerSecond = 1'000'000'000;
// FAT's tick, and what a file system that says nothing finer is taken to have.
constexpr qint64 unknownTick = 2 * nanosecondsPerSecond;
// Ticks from here on may be a FAT volume's hundredths (exFAT) under a whole second's 2.
constexpr qint64 hundredths = 10'000'000;

qint64 nanoseconds(const timespec &time)
{
    return qint64(time.tv_sec) * nanosecondsPerSecond + time.tv_nsec;
}

// The kernel stamps files from its coarse clock, which moves once a timer tick: a time read
// from it may lag the moment by that much.
qint64 clockTick()
{
    static const qint64 tick = [] {
        timespec resolution{};
        if (::clock_getres(CLOCK_REALTIME_COARSE, &resolution) != 0)
            return qint64(10'000'000);
        return std::max<qint64>(nanoseconds(resolution), 1);
    }();
    return tick;
}

bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool isFatFamily(int fd)
{
    struct statfs fs;
    return fd >= 0 && ::fstatfs(fd, &fs) == 0 && (fs.f_type == MSDOS_SUPER_MAGIC || fs.f_type == EXFAT_SUPER_MAGIC);
}

} // namespace

timespec ItemIdentity::readStart()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

qint64 ItemIdentity::tickOf(const struct stat &st, int fd)
{
    const long fraction = st.st_ctim.tv_nsec;
    if (fraction == 0)
        return unknownTick;
    // A time kept to the tick t is a multiple of t; the largest power of ten the nanoseconds
    // are a multiple of is the coarsest tick they allow (by chance a larger one: a needless
    // comparison, never a missed one).
    qint64 tick = 1;
    for (long rest = fraction; rest % 10 == 0; rest /= 10)
        tick *= 10;
    if (tick >= hundredths && isFatFamily(fd))
        return unknownTick;
    return std::max(tick, clockTick());
}

ItemIdentity ItemIdentity::of(const struct stat &st, bool racy)
{
    ItemIdentity identity;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.type = st.st_mode & S_IFMT;
    identity.size = qint64(st.st_size);
    identity.modified = st.st_mtim;
    identity.changed = st.st_ctim;
    identity.racy = racy;
    return identity;
}

ItemIdentity ItemIdentity::read(const struct stat &st, const timespec &start, int fd)
{
    // Only a file's bytes can change unseen: a link's text or a folder's entries change with
    // a new inode or are held to their own identities.
    if (!S_ISREG(st.st_mode))
        return of(st, false);
    const qint64 latest = std::max(nanoseconds(st.st_mtim), nanoseconds(st.st_ctim));
    return of(st, latest + tickOf(st, fd) > nanoseconds(start));
}

bool ItemIdentity::matches(const struct stat &now) const
{
    if (now.st_dev != device || now.st_ino != inode || (now.st_mode & S_IFMT) != type)
        return false;
    if (S_ISDIR(type))
        return true;
    return qint64(now.st_size) == size && sameTime(now.st_mtim, modified) && sameTime(now.st_ctim, changed);
}

bool ItemIdentity::unchanged(const struct stat &now, const std::function<bool()> &sameBytes) const
{
    if (!matches(now))
        return false;
    return !racy || !S_ISREG(type) || sameBytes();
}

bool ItemIdentity::unchangedAt(int fd, int dir, const char *name, const std::function<bool()> &sameBytes) const
{
    struct stat now;
    if (::fstat(fd, &now) != 0 || !matches(now))
        return false;
    struct stat named;
    if (::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && !matches(named))
        return false;
    return unchanged(now, sameBytes);
}

} // namespace Pelk
