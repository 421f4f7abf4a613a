/*
 * Tells whether a file is still the version that was read. An identity is taken before the first
 * byte, the bytes go through feed() during the read, by way of pass() or the caller's own loop,
 * and unchanged() compares at the end. The digest means something only for a racy identity.
 */
#include "ReadCheck.h"

#include "FileSystemError.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace Pelk {

ReadCheck::ReadCheck(int fd, const struct stat &st, const timespec &start, int dir, QByteArray name, QString shown)
    : m_dir(dir), m_path(std::move(name)), m_shown(std::move(shown)), m_identity(ItemIdentity::read(st, start, fd))
{
}

ReadCheck::ReadCheck(int fd, QByteArray path, QString shown) : m_dir(AT_FDCWD), m_path(std::move(path)), m_shown(std::move(shown))
{
    // The stat comes after the moment taken: whatever it does not show is written after it.
    const timespec start = ItemIdentity::readStart();
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw FileSystemError::fromErrno(m_shown, FileSystemError::Operation::Read);
    m_identity = ItemIdentity::read(st, start, fd);
}

void ReadCheck::feed(QByteArrayView bytes)
{
    if (m_identity.racy)
        m_digest.add(bytes);
}

qint64 ReadCheck::pass(int fd, qint64 length, const std::function<void(QByteArrayView)> &take)
{
    constexpr qint64 slice = qint64(1) << 20;
    const std::unique_ptr<char[]> buffer(new char[size_t(slice)]);
    qint64 done = 0;
    while (done < length) {
        // Asks for no more than what is left: a length of 2.5 MiB is read as 1, 1 and 0.5 MiB when
        // no read falls short.
        const ssize_t n = ::read(fd, buffer.get(), size_t(std::min(slice, length - done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw FileSystemError::fromErrno(m_shown, FileSystemError::Operation::Read);
        if (n == 0)
            break;
        const QByteArrayView bytes(buffer.get(), n);
        feed(bytes);
        take(bytes);
        done += n;
    }
    return done;
}

bool ReadCheck::unchanged(int fd) const
{
    // The digest is of the whole file, so a racy file fed only in part compares as changed, as
    // does one that can't be digested again.
    return m_identity.unchangedAt(fd, m_dir, m_path.constData(), [this, fd] {
        const std::optional<QByteArray> now = FileContents::Digest::ofFile(fd);
        return now && *now == m_digest.result();
    });
}

} // namespace Pelk
