// A large ext4 folder's names read by several readers at once, each a slice of its hash order
// (DirectorySlices), for the listing in batches and for a list's first rows.
#include "FolderReaderState.h"

#include "Platform/DirectorySlices.h"
#include "Platform/PartedWork.h"
#include "Platform/WorkPool.h"

#include <QThread>

#include <algorithm>

namespace Pelk::FolderReading {

off_t sliceableSize(int dirFd)
{
    return DirectorySlices::sliceableSize(dirFd);
}

int sliceReaders(const ReadState &state)
{
    return state.options.nameReaders > 0 ? state.options.nameReaders : std::clamp(QThread::idealThreadCount(), 1, 4);
}

void readInSlices(const std::shared_ptr<ReadState> &state, off_t folderSize, int readers, const SliceNameSink &onName,
                  const std::function<void(int)> &onSliceEnd)
{
    const ReadState &read = *state;
    // The calling thread reads slices too: the read ends even when no pool thread is free.
    const DirectorySlices::Runner run = [readers](size_t parts, const std::function<void(size_t)> &part) {
        PartedWork::run(WorkPool::io(), readers - 1, parts, part);
    };
    const DirectorySlices::NameSink listed = [&read, &onName](size_t slice, const char *name, size_t length, unsigned char type) {
        if (read.lists(name))
            onName(int(slice), name, length, type);
    };
    const DirectorySlices::NameSink held = [&read, &onName, readers](size_t, const char *name, size_t length, unsigned char type) {
        if (read.lists(name))
            onName(readers, name, length, type);
    };
    DirectorySlices::read(read.dirFd, folderSize, size_t(readers), run, listed, held,
                          [&onSliceEnd](size_t slice) { onSliceEnd(int(slice)); }, [&read] { return read.cancelled(); },
                          read.parentPath);
}

void readNamesInSlices(const std::shared_ptr<ReadState> &state, off_t folderSize)
{
    const int readers = sliceReaders(*state);
    const size_t jobLength = batchLength(*state);
    // One batch in the making per reader, and one for the names held back at the slices' starts.
    std::vector<Job> jobs(size_t(readers) + 1);
    const SliceNameSink onName = [&state, &jobs, jobLength](int slice, const char *name, size_t length, unsigned char) {
        Job &job = jobs[size_t(slice)];
        job.offsets.push_back(uint32_t(job.names.size()));
        job.names.append(name, length + 1);
        if (job.count() >= jobLength)
            submit(state, job, true);
    };
    const auto onSliceEnd = [&state, &jobs](int slice) {
        if (jobs[size_t(slice)].count() > 0)
            submit(state, jobs[size_t(slice)], true);
    };
    readInSlices(state, folderSize, readers, onName, onSliceEnd);
    onSliceEnd(readers);
}

} // namespace Pelk::FolderReading
