#include "ArchiveOutputFile.h"

#include <Platform/FileOps.h>
#include <Platform/FileSystemError.h>
#include <Platform/UniqueFd.h>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Pelk {

namespace {
using Op = FileSystemError::Operation;
constexpr qsizetype kBufferSize = qsizetype(4) << 20;
} // namespace

ArchiveOutputFile::ArchiveOutputFile(const QString &destination)
    : m_destination(destination), m_temporary(FileOps::temporarySiblingPath(destination))
{
    m_fd = ::open(QFile::encodeName(m_temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (m_fd < 0)
        throw FileSystemError::fromErrno(m_destination, Op::Create);
    m_buffer.reserve(kBufferSize);
}

ArchiveOutputFile::~ArchiveOutputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed)
        ::unlink(QFile::encodeName(m_temporary).constData());
}

void ArchiveOutputFile::append(QByteArrayView bytes)
{
    if (m_buffer.size() + bytes.size() <= kBufferSize) {
        m_buffer.append(bytes);
        return;
    }
    flush();
    if (bytes.size() >= kBufferSize)
        writeRaw(bytes);
    else
        m_buffer.append(bytes);
}

qint64 ArchiveOutputFile::appendFromFile(int fd, qint64 length)
{
    flush();
    qint64 copied = 0;
    while (copied < length) {
        const ssize_t n = ::copy_file_range(fd, nullptr, m_fd, nullptr, size_t(std::min<qint64>(length - copied, qint64(1) << 30)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && copied == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
            return -1; // not between these files: the caller reads and appends
        if (n < 0)
            throw FileSystemError::fromErrno(m_destination, Op::Write);
        if (n == 0)
            break;
        copied += n;
        m_written += n;
    }
    return copied;
}

void ArchiveOutputFile::flush()
{
    writeRaw(m_buffer);
    m_buffer.clear();
}

void ArchiveOutputFile::writeRaw(QByteArrayView bytes)
{
    FileOps::writeAll(m_fd, bytes, m_destination);
    m_written += bytes.size();
}

void ArchiveOutputFile::commit()
{
    flush();
    if (::close(std::exchange(m_fd, -1)) != 0)
        throw FileSystemError::fromErrno(m_destination, Op::Write);
    FileOps::renameNoReplace(m_temporary, m_destination);
    m_committed = true;
}

QByteArrayView ArchiveOutputFile::readWholeFile(const QString &path, QByteArray &buffer)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileSystemError::fromErrno(path, Op::Read);
    const UniqueFd closer(fd);
    struct stat st;
    qsizetype expected = 65536;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0)
        expected = qsizetype(st.st_size) + 1; // one spare byte shows the end without a regrow
    if (buffer.size() < expected)
        buffer.resize(expected);
    qsizetype got = 0;
    for (;;) {
        if (got == buffer.size())
            buffer.resize(buffer.size() + std::max<qsizetype>(buffer.size() / 2, 65536));
        const ssize_t n = ::read(fd, buffer.data() + got, size_t(std::min<qsizetype>(buffer.size() - got, qsizetype(1) << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileSystemError::fromErrno(path, Op::Read);
        }
        if (n == 0)
            break;
        got += n;
    }
    return QByteArrayView(buffer.constData(), got);
}

} // namespace Pelk
