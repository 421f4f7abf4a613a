/*
 * Splits the listing of one big directory among several readers. sliceableSize() tells whether a
 * folder qualifies; read() cuts the position space into equal ranges and runs readSlice() for
 * each, which passes names on as it goes but leaves its first one in a SliceStart of its own. Once
 * every reader has ended, read() compares neighbouring starts to settle which slice owns each held
 * name.
 */
#include "DirectorySlices.h"

#include "CancellationToken.h"
#include "FileSystemError.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Pelk::DirectorySlices {

namespace {

constexpr off_t kLargeHashedFolder = 1 << 20; // bytes of directory: some 25,000 names

// The name a reader met first, and how its reading ended.
struct SliceStart
{
    std::string name;
    ino64_t inode = 0;
    unsigned char type = DT_UNKNOWN;
    // Stays false when no name was found from the slice's beginning on.
    bool met = false;
    std::exception_ptr error;
};

bool isDots(const char *name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

struct Slice
{
    size_t index;
    uint64_t from;
    uint64_t to;
};

void readSlice(int dirFd, const Slice &slice, size_t bufferSize, SliceStart &start, const NameSink &onName,
               const std::function<bool()> &cancelled, const QString &path)
{
    // A fresh open gives this reader a file offset of its own; a dup of dirFd would share one
    // offset among the readers, whose seeks would then collide.
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::List);
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    uint64_t from = slice.from;
    if (::lseek(fd, off_t(from), SEEK_SET) < 0)
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::List);
    std::vector<char> buffer(bufferSize);
    bool first = true;
    for (;;) {
        const long got = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (got < 0)
            throw FileSystemError::fromErrno(path, FileSystemError::Operation::List);
        if (got == 0 || cancelled())
            break;
        uint64_t position = from;
        bool past = false;
        for (long at = 0; at < got;) {
            const auto *ent = reinterpret_cast<const struct dirent64 *>(buffer.data() + at);
            at += ent->d_reclen;
            // position is that of the current name, taken from the d_off of the name before it.
            // The first name has none before it, so it is exempt from the test.
            if (!first && position >= slice.to) {
                past = true;
                break;
            }
            position = uint64_t(ent->d_off); // where the next name stands
            if (first) {
                first = false;
                start.met = true;
                start.name = ent->d_name;
                start.inode = ent->d_ino;
                start.type = ent->d_type;
                continue;
            }
            if (!isDots(ent->d_name))
                onName(slice.index, ent->d_name, std::strlen(ent->d_name), ent->d_type);
        }
        // The last d_off of this block is the position of the next block's first name.
        from = position;
        if (past)
            break;
    }
    if (cancelled())
        throw CancelledError();
}

} // namespace

off_t sliceableSize(int dirFd)
{
    struct statfs volume;
    struct stat folder;
    int flags = 0;
    // Any failed call counts as not sliceable.
    const bool sliceable = fstatfs(dirFd, &volume) == 0 && volume.f_type == EXT4_SUPER_MAGIC && fstat(dirFd, &folder) == 0
                        && folder.st_size >= kLargeHashedFolder && ioctl(dirFd, FS_IOC_GETFLAGS, &flags) == 0
                        && (flags & FS_INDEX_FL);
    return sliceable ? folder.st_size : 0;
}

void read(int dirFd, off_t folderSize, size_t slices, const Runner &run, const NameSink &onName, const NameSink &onHeld,
          const std::function<void(size_t slice)> &onSliceEnd, const std::function<bool()> &cancelled, const QString &path)
{
    // Zero slices would divide by zero below.
    slices = std::max<size_t>(slices, 1);
    // A reader reads one buffer past its slice: with many readers each gets a small one.
    const size_t bufferSize = size_t(std::clamp<off_t>(2 * folderSize / off_t(slices), 4096, 64 * 1024));
    constexpr uint64_t kEnd = uint64_t(INT64_MAX); // the hash space's end, as the last position
    // With 4 slices the span is 2^61: they begin at 0, 2^61, 2 * 2^61 and 3 * 2^61, and the last
    // has no upper limit but the folder's end.
    const uint64_t span = kEnd / uint64_t(slices) + 1;
    std::vector<SliceStart> starts(slices);
    run(slices, [&](size_t i) {
        const Slice slice{i, uint64_t(i) * span, i + 1 == slices ? UINT64_MAX : uint64_t(i + 1) * span};
        SliceStart &start = starts[i];
        try {
            readSlice(dirFd, slice, bufferSize, start, onName, cancelled, path);
        } catch (...) {
            // Kept rather than thrown, so that it does not escape into run and the other slices
            // still finish.
            start.error = std::current_exception();
        }
        try {
            if (onSliceEnd)
                onSliceEnd(i);
        } catch (...) {
            if (!start.error)
                start.error = std::current_exception();
        }
    });
    for (const SliceStart &start : starts) {
        if (start.error)
            std::rethrow_exception(start.error);
    }
    for (size_t i = 0; i < starts.size(); ++i) {
        const SliceStart &start = starts[i];
        // With first names "a", "a", "b", slice 0 drops its "a", slice 1 keeps it and slice 2
        // keeps "b". The inode alone would not do, as hard links in one folder share it.
        const bool nextBeganThere = i + 1 < starts.size() && starts[i + 1].met && starts[i + 1].inode == start.inode
                                 && starts[i + 1].name == start.name;
        if (start.met && !nextBeganThere && !isDots(start.name.c_str()))
            onHeld(i, start.name.c_str(), start.name.size(), start.type);
    }
}

} // namespace Pelk::DirectorySlices
