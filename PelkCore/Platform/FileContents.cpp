#include "FileContents.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace Pelk::FileContents {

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
