#include "OutputSpace.h"

#include <Platform/FileSystemError.h>

#include <sys/statvfs.h>

#include <cerrno>
#include <limits>

namespace Pelk {

OutputSpace::OutputSpace(int folderFd, QString displayPath)
    : m_folderFd(folderFd), m_displayPath(std::move(displayPath)), m_limit(available())
{
}

qint64 OutputSpace::available() const
{
    struct statvfs fs;
    if (::fstatvfs(m_folderFd, &fs) != 0)
        return std::numeric_limits<qint64>::max(); // no answer: the writes themselves will tell
    const unsigned __int128 bytes = static_cast<unsigned __int128>(fs.f_bavail) * fs.f_frsize;
    return bytes > static_cast<unsigned __int128>(std::numeric_limits<qint64>::max())
        ? std::numeric_limits<qint64>::max() : qint64(bytes);
}

void OutputSpace::check(qint64 bytes) const
{
    if (bytes > available())
        throw FileSystemError(ENOSPC, m_displayPath, FileSystemError::Operation::Write);
}

void OutputSpace::spend(qint64 bytes)
{
    const qint64 spent = m_spent.fetch_add(bytes) + bytes;
    // Within what was free when last asked: no lock, which every worker's every chunk took.
    if (spent <= m_limit.load(std::memory_order_relaxed))
        return;
    std::lock_guard lock(m_mutex);
    if (spent <= m_limit.load(std::memory_order_relaxed))
        return;
    // Past what was free when last asked: ask again (others write to the disk too), counting
    // what this extraction has written since as already gone.
    const qint64 now = available();
    const qint64 already = spent - bytes;
    if (now == std::numeric_limits<qint64>::max() || now >= bytes) {
        m_limit.store(now == std::numeric_limits<qint64>::max() ? now : already + now, std::memory_order_relaxed);
        return;
    }
    throw FileSystemError(ENOSPC, m_displayPath, FileSystemError::Operation::Write);
}

} // namespace Pelk
