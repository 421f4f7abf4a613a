#pragma once

#include <QString>

#include <atomic>
#include <mutex>

namespace Pelk {

// The free space of the file system an extraction writes to, spent as bytes are produced: a
// decompression bomb fails with ENOSPC before it fills the disk, while archives of any size
// that fit extract. Shared by every worker of one extraction.
class OutputSpace
{
public:
    // folderFd: any open folder on that file system; displayPath names it in the error.
    OutputSpace(int folderFd, QString displayPath);

    // Counts bytes about to be written; FileSystemError (ENOSPC, Write) naming the destination
    // once they no longer fit in what the file system has left.
    void spend(qint64 bytes);
    // The same for a whole set of bytes known before the first write (ZIP's recorded sizes).
    void check(qint64 bytes) const;

private:
    qint64 available() const;

    int m_folderFd;
    QString m_displayPath;
    std::atomic<qint64> m_spent{0};
    std::mutex m_mutex;
    std::atomic<qint64> m_limit; // spent bytes allowed before the file system is asked again (set under m_mutex)
};

} // namespace Pelk
