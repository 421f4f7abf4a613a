/*
 * Collects an archive's bytes in a 1 MiB buffer in front of a temporary file and renames that file
 * into place at the end. m_written counts the bytes already in the file and m_buffer holds those
 * after them, so the buffer's first byte belongs at offset m_written. room() lends out the
 * buffer's tail until claim() says how much was filled; the other public writing methods drop an
 * unclaimed loan first. commit() comes last, as it closes the file.
 */
#include "ArchiveOutputFile.h"

#include <Platform/FileNameCodec.h>
#include <Platform/FileOps.h>
#include <Platform/FileSystemError.h>
#include <Platform/PartialJournal.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace Pelk {

namespace {
using Op = FileSystemError::Operation;
// Big enough that writes are few, small enough to be faulted in once and stay in the cache
// (4 MiB, filled by a tar of small files, was a thousand page faults).
constexpr qsizetype kBufferSize = qsizetype(1) << 20;
} // namespace

struct ArchiveOutputFile::Journal
{
    PartialJournal::Item item;
};

ArchiveOutputFile::ArchiveOutputFile(const QString &destination, const std::shared_ptr<PartialJournal> &journal)
    : m_destination(destination), m_temporary(FileOps::temporarySiblingPath(destination)),
      m_journal(new Journal{PartialJournal::Item(journal ? journal : PartialJournal::ofFiles(), m_temporary)})
{
    // O_EXCL refuses a name that is taken, even by a symbolic link.
    m_fd = ::open(FileNameCodec::encode(m_temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (m_fd < 0)
        throw FileSystemError::fromErrno(m_destination, Op::Create);
    m_buffer.reserve(kBufferSize);
}

ArchiveOutputFile::~ArchiveOutputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Without commit() the journal's item removes the temporary file.
}

char *ArchiveOutputFile::room(qsizetype length)
{
    giveBackRoom();
    if (length > kBufferSize)
        return nullptr;
    // With 1,000,000 bytes buffered and 100,000 asked for, the sum passes 1,048,576, so the buffer
    // is written out and the room starts at 0.
    if (m_buffer.size() + length > kBufferSize)
        flush();
    m_roomAt = m_buffer.size();
    m_buffer.resize(m_roomAt + length); // within the capacity reserved: no allocation
    return m_buffer.data() + m_roomAt;
}

void ArchiveOutputFile::claim(qsizetype length)
{
    if (m_roomAt < 0)
        return;
    // After room(100) at 40, claim(30) leaves 70 bytes; a length outside 0 to 100 is clamped.
    m_buffer.resize(std::min(m_buffer.size(), m_roomAt + std::max<qsizetype>(length, 0)));
    m_roomAt = -1;
}

void ArchiveOutputFile::giveBackRoom()
{
    if (m_roomAt >= 0)
        m_buffer.truncate(std::exchange(m_roomAt, -1));
}

void ArchiveOutputFile::append(QByteArrayView bytes)
{
    giveBackRoom();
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

qint64 ArchiveOutputFile::appendFromFile(int fd, qint64 length, const QString &path)
{
    Q_UNUSED(path);
    giveBackRoom();
    // The kernel copy writes at the file's own position, so buffered bytes must get there first.
    flush();
    qint64 copied = 0;
    while (copied < length) {
        const ssize_t n = ::copy_file_range(fd, nullptr, m_fd, nullptr, size_t(std::min<qint64>(length - copied, qint64(1) << 30)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Only before the first byte: a caller starting over after a partial copy would append
        // that part twice.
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

void ArchiveOutputFile::overwrite(qint64 offset, QByteArrayView bytes)
{
    giveBackRoom();
    // With m_written at 1000, offset 1040 is buffer position 40. A range that starts earlier may
    // run from the file into the buffer, so the buffer is flushed first; pwrite() then leaves the
    // file position for later appends alone.
    if (offset >= m_written) {
        std::memcpy(m_buffer.data() + (offset - m_written), bytes.data(), size_t(bytes.size()));
        return;
    }
    flush();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(m_fd, bytes.data() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw FileSystemError::fromErrno(m_destination, Op::Write);
        done += n;
    }
}

void ArchiveOutputFile::flush()
{
    writeRaw(m_buffer);
    m_buffer.truncate(0); // keeps the capacity
}

void ArchiveOutputFile::writeRaw(QByteArrayView bytes)
{
    FileOps::writeAll(m_fd, bytes, m_destination);
    m_written += bytes.size();
}

void ArchiveOutputFile::commit()
{
    giveBackRoom();
    flush();
    // close() can report a late write error, so it is checked before the rename. m_fd is already
    // -1, which keeps the destructor from closing again.
    if (::close(std::exchange(m_fd, -1)) != 0)
        throw FileSystemError::fromErrno(m_destination, Op::Write);
    FileOps::renameNoReplace(m_temporary, m_destination);
    // Released only after the rename: if that throws, the item still removes the temporary file.
    m_journal->item.release();
    m_committed = true;
}

} // namespace Pelk
