/*
 * Turns one statx call into an ItemStatus: plain fields are copied, times become QDateTime, and
 * two flag bits are put together from different sources, the inode's attributes and the folder's
 * hidden list.
 */
#include "StatHelper.h"

#include "ChflagsHelper.h"

#include "Filesystem/HiddenNames.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileSystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace Pelk {

namespace {
QDateTime timeOf(const struct statx_timestamp &t)
{
    // Cuts to whole milliseconds: 10 s and 250,999,999 ns give 10,250.
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000);
}
} // namespace

bool ItemStatus::isDirectory() const
{
    return S_ISDIR(mode);
}

bool ItemStatus::isRegularFile() const
{
    return S_ISREG(mode);
}

ItemStatus StatHelper::stat(const QString &path)
{
    struct statx st {};
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    if (::statx(AT_FDCWD, FileNameCodec::encode(path).constData(), 0, mask, &st) != 0)
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::Stat);
    ItemStatus status;
    status.mode = st.stx_mode;
    status.uid = st.stx_uid;
    status.gid = st.stx_gid;
    status.size = qint64(st.stx_size);
    // The returned mask tells whether a birth time was filled in; unchecked, a zero field would
    // show as 1970.
    if (st.stx_mask & STATX_BTIME)
        status.created = timeOf(st.stx_btime);
    status.modified = timeOf(st.stx_mtime);
    status.accessed = timeOf(st.stx_atime);
    // The attributes mask says whether the file system reports this bit at all.
    if ((st.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (st.stx_attributes & STATX_ATTR_IMMUTABLE))
        status.flags |= quint32(ChflagsHelper::lockedFlag);
    if (HiddenNames::isListed(path))
        status.flags |= quint32(ChflagsHelper::hiddenFlag);
    return status;
}

} // namespace Pelk
