#include "SparseFileWriter.h"

#include "OutputSpace.h"

#include <Platform/FileOps.h>
#include <Platform/FileSystemError.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Pelk {

namespace {

// Whether every byte of the block is zero. Data that is not zero almost always shows it in
// the first byte, so this costs nearly nothing beside the write.
bool isZero(const char *block, qsizetype length)
{
    return block[0] == 0 && std::memcmp(block, block + 1, size_t(length - 1)) == 0;
}

// The error of a call that failed with error; the path is made only now (making it may change
// errno, so error is taken first).
FileSystemError failure(int error, const SparseFileWriter::ShownPath &shown, FileSystemError::Operation operation)
{
    return FileSystemError(error, shown(), operation);
}

} // namespace

SparseFileWriter::SparseFileWriter(int fd, qint64 blockSize, OutputSpace *space, const ShownPath &shownPath)
    : m_fd(fd), m_blockSize(blockSize), m_space(space), m_shownPath(shownPath)
{
}

void SparseFileWriter::skip(qint64 bytes)
{
    m_position += bytes;
}

void SparseFileWriter::write(QByteArrayView bytes)
{
    // Only whole blocks of the file that lie inside this piece can be left as holes; the
    // bytes around them are written as they are.
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype pending = 0; // the first byte not yet written
    for (qsizetype at = qsizetype((m_blockSize - m_position % m_blockSize) % m_blockSize); at + m_blockSize <= size;
         at += m_blockSize) {
        if (!isZero(data + at, m_blockSize))
            continue;
        if (at > pending)
            writeAt(bytes.sliced(pending, at - pending), m_position + pending);
        pending = at + m_blockSize;
    }
    if (size > pending)
        writeAt(bytes.sliced(pending), m_position + pending);
    m_position += size;
}

void SparseFileWriter::writeAt(QByteArrayView bytes, qint64 at)
{
    if (m_space)
        m_space->spend(bytes.size());
    if (at != m_fileOffset && ::lseek(m_fd, off_t(at), SEEK_SET) < 0)
        throw failure(errno, m_shownPath, FileSystemError::Operation::Write);
    try {
        FileOps::writeAll(m_fd, bytes, QString());
    } catch (const FileSystemError &error) {
        throw FileSystemError(error.code(), m_shownPath(), FileSystemError::Operation::Write);
    }
    m_fileOffset = at + bytes.size();
    m_end = m_fileOffset;
}

void SparseFileWriter::finish()
{
    if (m_position > m_end && ::ftruncate(m_fd, off_t(m_position)) != 0)
        throw failure(errno, m_shownPath, FileSystemError::Operation::Write);
}

} // namespace Pelk
