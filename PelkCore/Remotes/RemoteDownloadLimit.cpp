/*
 * Works out how many bytes a download may write, from its announced size plus a margin or from the
 * free space less a reserve. The same optional size decides in of() which limit holds and in
 * fail() which error is thrown, so a caller passes the same value to both.
 */
#include "RemoteDownloadLimit.h"

#include "RemoteDownloadError.h"

#include "Platform/FileNameCodec.h"


#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Pelk::RemoteDownloadLimit {

namespace {

constexpr qint64 kKeptAtMost = qint64(1) << 30;

qint64 roomOf(const struct statvfs &fs)
{
    // The product of block count and block size is taken in 128 bits so that it cannot wrap, then
    // capped at the largest qint64.
    const unsigned __int128 free = static_cast<unsigned __int128>(fs.f_bavail) * fs.f_frsize;
    const qint64 bytes = free > static_cast<unsigned __int128>(std::numeric_limits<qint64>::max())
        ? std::numeric_limits<qint64>::max()
        : qint64(free);
    // With 5 GiB free, 4.5 GiB may be used; with 100 GiB free, 99 GiB, as the reserve stops at 1
    // GiB.
    return bytes - std::min(bytes / 10, kKeptAtMost);
}

} // namespace

qint64 forAnnounced(qint64 size)
{
    const qint64 announced = std::max<qint64>(size, 0);
    // The eighth takes over above 8 MiB: 4 MiB gives a limit of 5 MiB, 80 MiB one of 90 MiB.
    return announced + std::max<qint64>(qint64(1) << 20, announced / 8);
}

qint64 roomIn(const QString &folder)
{
    struct statvfs fs;
    if (::statvfs(FileNameCodec::encode(folder).constData(), &fs) != 0)
        return std::numeric_limits<qint64>::max(); // no answer: the writes themselves will tell
    return roomOf(fs);
}

qint64 roomOf(int fd)
{
    struct statvfs fs;
    if (::fstatvfs(fd, &fs) != 0)
        return std::numeric_limits<qint64>::max();
    return roomOf(fs);
}

qint64 of(std::optional<qint64> size, const QString &folder)
{
    return size ? forAnnounced(*size) : roomIn(folder);
}

void fail(std::optional<qint64> size, qint64 limit)
{
    if (size)
        throw RemoteDownloadError::pastAnnouncedSize(*size);
    throw RemoteDownloadError::pastFreeSpace(limit);
}

std::optional<qint64> sizeOf(const QString &file)
{
    struct stat info;
    if (::lstat(FileNameCodec::encode(file).constData(), &info) != 0)
        return std::nullopt;
    return qint64(info.st_size);
}

} // namespace Pelk::RemoteDownloadLimit
