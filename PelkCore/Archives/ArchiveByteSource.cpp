/*
 * Serves exact byte ranges of an archive, as views into memory or by pread into the caller's
 * buffer. Both readers reject a range outside the size before touching data. pread takes its own
 * offset and leaves the descriptor's position alone, so reads with separate buffers don't disturb
 * one another.
 */
#include "ArchiveByteSource.h"

#include "ArchiveError.h"

#include <Platform/FileNameCodec.h>
#include <Platform/FileSystemError.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Pelk {

QByteArrayView MemoryByteSource::read(qint64 offset, qsizetype length, QByteArray &) const
{
    // Subtracting, rather than adding offset and length, keeps the test from overflowing: of 100
    // bytes, offset 90 with length 20 fails because 20 > 10.
    if (offset < 0 || length < 0 || offset > m_data.size() || length > m_data.size() - offset)
        throw ArchiveError::corruptedArchive(QStringLiteral("archive truncated"));
    return m_data.sliced(offset, length);
}

FileByteSource::FileByteSource(const QString &path) : m_path(path)
{
    m_fd = ::open(FileNameCodec::encode(path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::Read);
    struct stat st;
    if (::fstat(m_fd, &st) != 0) {
        // Saved first, because close may change errno. The descriptor is closed by hand since no
        // destructor runs when a constructor throws.
        const int error = errno;
        ::close(m_fd);
        throw FileSystemError(error, path, FileSystemError::Operation::Read);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(m_fd);
        throw FileSystemError(EISDIR, path, FileSystemError::Operation::Read);
    }
    // Anything but a regular file counts as empty, so reading even one byte of it fails the range
    // check.
    m_size = S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
}

FileByteSource::~FileByteSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArrayView FileByteSource::read(qint64 offset, qsizetype length, QByteArray &buffer) const
{
    if (offset < 0 || length < 0 || offset > m_size || length > m_size - offset)
        throw ArchiveError::corruptedArchive(QStringLiteral("archive truncated"));
    // The buffer only grows, so a reused one may be longer than the view returned.
    if (buffer.size() < length)
        buffer.resize(length);
    qsizetype got = 0;
    while (got < length) {
        const ssize_t n = ::pread(m_fd, buffer.data() + got, size_t(std::min<qsizetype>(length - got, qsizetype(1) << 30)),
                                  off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw FileSystemError::fromErrno(m_path, FileSystemError::Operation::Read);
        // End of file inside a range that fitted m_size means the file has shrunk since it was
        // opened.
        if (n == 0)
            throw ArchiveError::corruptedArchive(QStringLiteral("archive truncated"));
        got += n;
    }
    return QByteArrayView(buffer.constData(), length);
}

} // namespace Pelk
