/*
 * Reads local folders into file entries, either a whole folder or just some named children, and
 * sorts entries with precomputed keys. A whole read shares one state between this thread and the
 * batches other threads hold, so the folder's descriptor stays open until those batches have
 * finished. Entries may reach the caller through sinks along the way; the assembled listing is
 * returned only when nothing failed.
 */
#include "FolderReader.h"

#include "FolderReaderState.h"
#include "HiddenNames.h"

#include "Platform/Collation.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"

#include <fcntl.h>
#include <unistd.h>

namespace Pelk {

using namespace FolderReading;

QList<FileEntry> FolderReader::read(const QUrl &folder, const Options &options, const ChunkSink &sink)
{
    const bool firstRowsFirst = options.firstRows > 0 && options.firstRowsSink;
    std::shared_ptr<ReadState> state = prepare(folder, options, sink);
    DIR *dir = fdopendir(state->dirFd);
    if (!dir) {
        // Built before the close, which could overwrite errno. The descriptor is still ours here;
        // once fdopendir succeeds, closedir closes it.
        const FileSystemError error = FileSystemError::fromErrno(state->parentPath, FileSystemError::Operation::List);
        ::close(state->dirFd);
        throw error;
    }
    if (firstRowsFirst) {
        QList<FileEntry> all;
        try {
            all = readFirstRowsFirst(state, dir);
        } catch (...) {
            // Batches may still be using the descriptor that closedir closes, so they have to end
            // first.
            finishBatches(*state);
            closedir(dir);
            throw;
        }
        closedir(dir);
        return all;
    }
    if (options.watched)
        options.watched(); // every name is stat'ed as it is read
    std::exception_ptr readError;
    try {
        if (const off_t size = sliceableSize(state->dirFd); size > 0)
            readNamesInSlices(state, size);
        else
            readNames(state, dir);
    } catch (...) {
        // What was read before the failure is finished and handed on, then the error ends it.
        readError = std::current_exception();
    }
    // This thread works through what is left, then waits for batches other threads still hold.
    finishBatches(*state);
    closedir(dir); // also closes dirFd; every batch is done with it
    state->dirFd = -1;
    // A failure to read the names wins over one met in a batch, and either wins over cancellation.
    if (readError)
        std::rethrow_exception(readError);
    if (state->error)
        std::rethrow_exception(state->error);
    if (state->cancelled())
        throw CancelledError();
    return assemble(*state);
}

FolderReader::Named FolderReader::readNamed(const QUrl &folder, const std::vector<QByteArray> &names,
                                            const FileEntryLocationPtr &location)
{
    Named result;
    auto state = std::make_shared<ReadState>();
    QString path = FileOps::localPath(folder);
    state->dirFd = ::open(FileNameCodec::encode(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (state->dirFd < 0)
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::List);
    state->parentPath = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    state->parentPathBytes = FileNameCodec::encode(state->parentPath);
    // "/srv/" becomes "/srv", while "/" alone keeps its slash, so the URL can match that of an
    // earlier location.
    const QUrl folderURL = FileNameCodec::fileUrl(path.size() > 1 && path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path);
    // Sharing the caller's location spares a new one, but only when it stands for this same
    // folder.
    state->location = location && !location->isExact() && location->folderURL() == folderURL ? location
                                                                                               : FileEntryLocation::folder(folderURL);
    const QSet<QByteArray> listed = HiddenNames::read(state->dirFd);
    for (const QByteArray &name : names) {
        // These would name the folder itself, its parent or something outside its direct children.
        if (name.isEmpty() || name == "." || name == ".." || name.contains('/'))
            continue;
        bool missing = false;
        // A name that no longer exists still yields an entry, which goes to vanished instead of
        // failing the call.
        FileEntry entry = state->makeEntry(name.constData(), size_t(name.size()), &missing);
        if (listed.contains(name))
            result.listedHidden.insert(entry.leafName());
        (missing ? result.vanished : result.present).push_back(std::move(entry));
    }
    ::close(state->dirFd);
    state->dirFd = -1;
    return result;
}

void FolderReader::sort(QList<FileEntry> &entries)
{
    std::string keys;
    std::vector<uint32_t> offsets;
    offsets.reserve(size_t(entries.size()));
    // Offsets are kept rather than pointers, because appending a key may move the buffer; pointers
    // are taken below, once every key is in.
    for (const FileEntry &entry : std::as_const(entries))
        offsets.push_back(uint32_t(Collation::appendSortKey(entry.name(), Collation::Order::CaseInsensitive, keys)));
    std::vector<SortRef> order;
    order.reserve(offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i)
        order.push_back(makeRef(keys.data() + offsets[i], uint32_t(i), entries[qsizetype(i)].isDirectory()));
    std::sort(order.begin(), order.end(), sortsBefore);
    applyOrder(entries, order);
}

} // namespace Pelk
