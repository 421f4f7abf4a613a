#pragma once

#include <QtGlobal>

#include <optional>
#include <sys/stat.h>

namespace Pelk {

// Finding where a file's data lies (lseek with SEEK_DATA and SEEK_HOLE, which moves the
// descriptor's offset).
namespace FileContents {

// Whether a file may hold holes: fewer blocks than its size fills. Dense files, nearly all of
// them, are then copied without a look for holes.
bool mayHaveHoles(const struct stat &st);

// The stretch [begin, end) of data that starts first at or past offset, end at most size; none
// when only a hole follows. A file system that cannot tell holes gives the rest as data.
struct Extent
{
    qint64 begin = 0;
    qint64 end = 0;
};
std::optional<Extent> nextData(int fd, qint64 offset, qint64 size);

} // namespace FileContents

} // namespace Pelk
