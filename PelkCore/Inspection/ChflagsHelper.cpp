/*
 * Applies a mask of two flags that are kept in different places: one in the inode, changed through
 * a descriptor, the other as a listed name. The inode flag goes first, and its failure returns
 * before the listing is touched. A failure in the listing leaves the inode change in place.
 */
#include "ChflagsHelper.h"

#include "Filesystem/HiddenNames.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileSystemError.h"
#include "Platform/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace Pelk::ChflagsHelper {

namespace {

int applyImmutable(bool set, const QString &path)
{
    const QByteArray name = FileNameCodec::encode(path);
    struct stat before;
    if (::stat(name.constData(), &before) != 0)
        return errno;
    // Opening a device or a FIFO can do something by itself (or never return).
    if (!S_ISREG(before.st_mode) && !S_ISDIR(before.st_mode))
        return EOPNOTSUPP;
    // The path may lead to something else by now: O_NONBLOCK keeps a FIFO put there from hanging
    // the open, and O_NOCTTY keeps a terminal from becoming the process's controlling one.
    const UniqueFd fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isValid())
        return errno;
    struct stat opened;
    if (::fstat(fd.get(), &opened) != 0)
        return errno;
    if (opened.st_dev != before.st_dev || opened.st_ino != before.st_ino)
        return EAGAIN; // swapped for another item meanwhile
    int flags = 0;
    if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0)
        return errno;
    // Starts from the flags just read, so the inode's others survive: setting turns 0x80000 into
    // 0x80010, clearing turns it back.
    const int changed = set ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    // An item already in the wanted state skips the privileged call and gives 0 even to an
    // ordinary user.
    if (changed != flags && ::ioctl(fd.get(), FS_IOC_SETFLAGS, &changed) != 0)
        return errno;
    return 0;
}

} // namespace

int applyFlag(qint32 mask, bool set, const QString &path)
{
    struct stat st;
    if (::stat(FileNameCodec::encode(path).constData(), &st) != 0)
        return errno;
    if (mask & lockedFlag) {
        if (const int error = applyImmutable(set, path))
            return error;
    }
    if (mask & hiddenFlag) {
        try {
            HiddenNames::setListed(path, set);
        } catch (const FileSystemError &error) {
            return error.code();
        }
    }
    return 0;
}

} // namespace Pelk::ChflagsHelper
