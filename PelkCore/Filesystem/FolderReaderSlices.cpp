// A large folder of ext4 with a hashed index gives its names in hash order, and a position in
// it is a hash: several readers, each from its own point of the hash space, read the names of
// one slice each. Reader i stops at the first name whose position is past its slice; the
// position of the first name it gets is not known, so that name is held back and kept unless
// the next reader got the same first name (then reader i's slice was empty).
#include "FolderReaderState.h"

#include "Platform/CancellationToken.h"
#include "Platform/FileSystemError.h"
#include "Platform/WorkPool.h"

#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Pelk::FolderReading {

namespace {

constexpr off_t kLargeHashedFolder = 1 << 20; // bytes of directory: some 25,000 names

// The name a reader met first, and how its reading ended.
struct SliceStart
{
    std::string name;
    ino64_t inode = 0;
    unsigned char type = DT_UNKNOWN;
    bool met = false;
    std::exception_ptr error;
};

void readSlice(const ReadState &state, int slice, uint64_t from, uint64_t to, size_t bufferSize, SliceStart &start,
               const SliceNameSink &onName)
{
    const int fd = ::openat(state.dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw FileSystemError::fromErrno(state.parentPath, FileSystemError::Operation::List);
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    if (::lseek(fd, off_t(from), SEEK_SET) < 0)
        throw FileSystemError::fromErrno(state.parentPath, FileSystemError::Operation::List);
    std::vector<char> buffer(bufferSize);
    bool first = true;
    for (;;) {
        const long got = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (got < 0)
            throw FileSystemError::fromErrno(state.parentPath, FileSystemError::Operation::List);
        if (got == 0 || state.cancelled())
            break;
        uint64_t position = from;
        bool past = false;
        for (long at = 0; at < got;) {
            const auto *ent = reinterpret_cast<const struct dirent64 *>(buffer.data() + at);
            at += ent->d_reclen;
            if (!first && position >= to) {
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
            if (state.lists(ent->d_name))
                onName(slice, ent->d_name, std::strlen(ent->d_name), ent->d_type);
        }
        from = position;
        if (past)
            break;
    }
    if (state.cancelled())
        throw CancelledError();
}

// One reader's whole part: its slice, then its end, whatever happened; nothing escapes it.
void runSlice(const ReadState &state, int slice, uint64_t from, uint64_t to, size_t bufferSize, SliceStart &start,
              const SliceNameSink &onName, const std::function<void(int)> &onSliceEnd)
{
    try {
        readSlice(state, slice, from, to, bufferSize, start, onName);
    } catch (...) {
        start.error = std::current_exception();
    }
    try {
        onSliceEnd(slice);
    } catch (...) {
        if (!start.error)
            start.error = std::current_exception();
    }
}

} // namespace

off_t sliceableSize(int dirFd)
{
    struct statfs volume;
    struct stat folder;
    int flags = 0;
    const bool sliceable = fstatfs(dirFd, &volume) == 0 && volume.f_type == EXT4_SUPER_MAGIC && fstat(dirFd, &folder) == 0
                        && folder.st_size >= kLargeHashedFolder && ioctl(dirFd, FS_IOC_GETFLAGS, &flags) == 0
                        && (flags & FS_INDEX_FL);
    return sliceable ? folder.st_size : 0;
}

int sliceReaders(const ReadState &state)
{
    return state.options.nameReaders > 0 ? state.options.nameReaders : std::clamp(QThread::idealThreadCount(), 1, 4);
}

void readInSlices(const std::shared_ptr<ReadState> &state, off_t folderSize, int readers, const SliceNameSink &onName,
                  const std::function<void(int)> &onSliceEnd)
{
    // A reader reads one buffer past its slice: with many readers each gets a small one.
    const size_t bufferSize = size_t(std::clamp<off_t>(2 * folderSize / readers, 4096, 64 * 1024));
    constexpr uint64_t kEnd = uint64_t(INT64_MAX); // the hash space's end, as the last position
    const uint64_t span = kEnd / uint64_t(readers) + 1;
    std::vector<SliceStart> starts(static_cast<size_t>(readers));
    std::vector<QFuture<void>> running;
    for (int i = 1; i < readers; ++i) {
        SliceStart *start = &starts[size_t(i)];
        const uint64_t from = uint64_t(i) * span;
        const uint64_t to = i + 1 == readers ? UINT64_MAX : from + span;
        running.push_back(WorkPool::run(WorkPool::io(), [state, i, from, to, bufferSize, start, &onName, &onSliceEnd] {
            runSlice(*state, i, from, to, bufferSize, *start, onName, onSliceEnd);
        }));
    }
    runSlice(*state, 0, 0, readers == 1 ? UINT64_MAX : span, bufferSize, starts[0], onName, onSliceEnd);
    for (QFuture<void> &reader : running)
        WorkPool::waitFor(reader);
    for (const SliceStart &start : starts) {
        if (start.error)
            std::rethrow_exception(start.error);
    }
    for (size_t i = 0; i < starts.size(); ++i) {
        const SliceStart &start = starts[i];
        const bool nextBeganThere = i + 1 < starts.size() && starts[i + 1].met && starts[i + 1].inode == start.inode
                                 && starts[i + 1].name == start.name;
        if (start.met && !nextBeganThere && state->lists(start.name.c_str()))
            onName(readers, start.name.c_str(), start.name.size(), start.type);
    }
}

} // namespace Pelk::FolderReading
