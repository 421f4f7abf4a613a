/*
 * Records what lstat tells of an item and later decides whether the same item still stands there.
 * A stat becomes an identity through of(), matches() compares a fresh one with the record, and
 * stillAt() finds that fresh one by walking down from the root, one open folder at a time.
 */
#include "SyncItemIdentity.h"

#include "Platform/UniqueFd.h"

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Pelk {

namespace {

qint64 nanoseconds(const timespec &time)
{
    return qint64(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

} // namespace

SyncItemIdentity SyncItemIdentity::of(const struct stat &st)
{
    SyncItemIdentity identity;
    identity.kind = Kind::item;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.type = st.st_mode & S_IFMT;
    identity.size = st.st_size;
    identity.modifiedNs = nanoseconds(st.st_mtim);
    identity.changedNs = nanoseconds(st.st_ctim);
    return identity;
}

bool SyncItemIdentity::matches(const struct stat *now) const
{
    switch (kind) {
    case Kind::nothing:
        return now == nullptr;
    case Kind::unreadable:
        return false;
    case Kind::item:
        return now && of(*now) == *this;
    }
    return false;
}

bool SyncItemIdentity::stillAt(const QByteArray &root, const QByteArray &relative) const
{
    // The root itself may be a link, only the parts below it may not. A root that can't be opened
    // gives false, even for a record of nothing.
    UniqueFd dir(::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isValid())
        return false;
    const QList<QByteArray> parts = relative.split('/');
    // Stops before the last part: for "sub/report.txt" it opens "sub" and leaves "report.txt" to
    // fstatat.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        UniqueFd next(::openat(dir.get(), parts[i].constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // Only ENOENT proves that nothing is there; a link, a file in the folder's place or a
        // refused access fails with another error and counts as changed.
        if (!next.isValid())
            return errno == ENOENT && matches(nullptr);
        dir = std::move(next);
    }
    struct stat st;
    if (::fstatat(dir.get(), parts.last().constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT && matches(nullptr);
    return matches(&st);
}

} // namespace Pelk
