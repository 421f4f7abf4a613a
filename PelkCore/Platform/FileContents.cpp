#include "FileContents.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk::FileContents {

namespace {

constexpr size_t slice = 1 << 20;

// Fills buffer from offset on; the bytes read (fewer at the end of the file), -1 on an error.
ssize_t readAt(int fd, char *buffer, size_t length, off_t offset)
{
    size_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, buffer + got, length - got, offset + off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += size_t(n);
    }
    return ssize_t(got);
}

// Where data may lie in fd at or past offset: offset itself where the file system cannot tell,
// none past the last of it.
std::optional<off_t> dataFrom(int fd, off_t offset)
{
    const off_t data = ::lseek(fd, offset, SEEK_DATA);
    if (data >= 0)
        return data;
    if (errno == ENXIO)
        return std::nullopt;
    return offset;
}

qint64 sizeOf(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 ? qint64(st.st_size) : -1;
}

// Puts a descriptor's offset back as it was, once the holes were looked for.
class KeptOffset
{
public:
    explicit KeptOffset(int fd) : m_fd(fd), m_offset(::lseek(fd, 0, SEEK_CUR)) {}
    ~KeptOffset()
    {
        if (m_offset >= 0)
            ::lseek(m_fd, m_offset, SEEK_SET);
    }
    KeptOffset(const KeptOffset &) = delete;
    KeptOffset &operator=(const KeptOffset &) = delete;

private:
    int m_fd;
    off_t m_offset;
};

} // namespace

bool same(int a, int b)
{
    const KeptOffset keptA(a);
    const KeptOffset keptB(b);
    const std::unique_ptr<char[]> first(new char[slice]);
    const std::unique_ptr<char[]> second(new char[slice]);
    for (off_t offset = 0;;) {
        // Where both have a hole, both read as zeros: on to where either has data.
        const std::optional<off_t> inA = dataFrom(a, offset);
        const std::optional<off_t> inB = dataFrom(b, offset);
        if (!inA && !inB)
            return sizeOf(a) == sizeOf(b);
        offset = !inA ? *inB : !inB ? *inA : std::min(*inA, *inB);
        const ssize_t n = readAt(a, first.get(), slice, offset);
        const ssize_t m = readAt(b, second.get(), slice, offset);
        if (n < 0 || m < 0 || n != m || std::memcmp(first.get(), second.get(), size_t(n)) != 0)
            return false;
        if (size_t(n) < slice)
            return sizeOf(a) == sizeOf(b);
        offset += off_t(slice);
    }
}

Digest::Digest() : m_hash(QCryptographicHash::Blake2b_256) {}

void Digest::add(QByteArrayView bytes)
{
    m_hash.addData(bytes);
}

QByteArray Digest::result() const
{
    return m_hash.result();
}

std::optional<QByteArray> Digest::ofFile(int fd)
{
    Digest digest;
    const std::unique_ptr<char[]> buffer(new char[slice]);
    for (off_t offset = 0;; offset += off_t(slice)) {
        const ssize_t n = readAt(fd, buffer.get(), slice, offset);
        if (n < 0)
            return std::nullopt;
        digest.add(QByteArrayView(buffer.get(), n));
        if (size_t(n) < slice)
            return digest.result();
    }
}

bool mayHaveHoles(const struct stat &st)
{
    return S_ISREG(st.st_mode) && qint64(st.st_blocks) * 512 < qint64(st.st_size);
}

std::optional<Extent> nextData(int fd, qint64 offset, qint64 size)
{
    if (offset >= size)
        return std::nullopt;
    const off_t begin = ::lseek(fd, off_t(offset), SEEK_DATA);
    if (begin < 0)
        return errno == ENXIO ? std::nullopt : std::optional<Extent>(Extent{offset, size});
    if (begin >= size)
        return std::nullopt;
    const off_t end = ::lseek(fd, begin, SEEK_HOLE);
    return Extent{qint64(begin), end < 0 ? size : std::min<qint64>(end, size)};
}

} // namespace Pelk::FileContents
