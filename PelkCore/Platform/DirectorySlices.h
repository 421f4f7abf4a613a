#pragma once

#include <QString>

#include <cstddef>
#include <functional>

#include <sys/types.h>

namespace Pelk {

// A large folder of ext4 with a hashed index gives its names in hash order, and a position in
// it is a hash: several readers, each from its own point of the hash space, read the names of
// one slice each, and the slices in turn are the folder's whole order. Reader i stops at the
// first name whose position is past its slice; the position of the first name it gets is not
// known, so that name is held back and kept unless the next reader got the same first name
// (then reader i's slice was empty). The listing and the size walk read large folders so.
namespace DirectorySlices {

// The size in bytes of the folder open at dirFd when its names can be read in slices, else 0.
off_t sliceableSize(int dirFd);

// Runs part(i) for every i in [0, parts) and returns when all are done, on whichever threads
// (PartedWork::run over a pool, or one thread).
using Runner = std::function<void(size_t parts, const std::function<void(size_t part)> &part)>;
// A name of the folder ("." and ".." left out), without its NUL, its slice and its kind (DT_*).
using NameSink = std::function<void(size_t slice, const char *name, size_t length, unsigned char type)>;

// Reads every name of the folder open at dirFd in slices slices, each slice a part of run:
// onName gets each name of a slice in order, on the thread that reads the slice, then
// onSliceEnd (when given) that slice, also when its reading failed. Once every slice has
// ended, the first failure is rethrown (a FileSystemError on path, or CancelledError when
// cancelled() said so between blocks); else onHeld gets, on the calling thread, each kept name
// that begins a slice (it comes before the slice's other names in the folder's order).
void read(int dirFd, off_t folderSize, size_t slices, const Runner &run, const NameSink &onName, const NameSink &onHeld,
          const std::function<void(size_t slice)> &onSliceEnd, const std::function<bool()> &cancelled, const QString &path);

} // namespace DirectorySlices

} // namespace Pelk
