/*
 * Lists a folder by cutting its raw names into batches that several threads turn into stat'ed,
 * sorted entries. prepare() opens the folder and fills the shared ReadState, submit() queues
 * batches, and runOne() takes one through build() and complete(), which hands chunks to the sink
 * in listing order. The state's mutex guards the queue, the results, the pending chunks and the
 * counts. Once the last batch is submitted, finishBatches() empties the queue on the calling
 * thread and waits for the batches other threads hold; only then are the results whole. An
 * exception while building a batch is kept in the state and stops the read.
 */
#include "FolderReaderState.h"

#include "HiddenNames.h"

#include "Platform/Collation.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/TypeIdentifiers.h"
#include "Platform/WorkPool.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace Pelk::FolderReading {

bool mountPointListed(const QByteArray &path)
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().split(' ');
        if (fields.size() < 5)
            continue;
        // The mount point is the fifth field, with blanks and backslashes octal-escaped.
        QByteArray point = fields[4];
        // The backslash is unescaped last: a folder literally named \040 stands here as \134040,
        // and undoing \134 first would turn it into \040 and then into a blank.
        point.replace("\\040", " ").replace("\\011", "\t").replace("\\012", "\n").replace("\\134", "\\");
        if (point == path)
            return true;
    }
    return false;
}

QDateTime toDate(const statx_timestamp &ts)
{
    // Nanoseconds are cut to whole milliseconds: 1 s and 1,999,999 ns give 1001.
    return QDateTime::fromMSecsSinceEpoch(qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000, Qt::UTC);
}

FileEntry ReadState::makeEntry(const char *rawName, size_t length, bool *missing) const
{
    QString name = earlier.name(rawName, length);
    // A name that is not UTF-8 is shown with U+FFFD, but its URL keeps the bytes (through the
    // codec), so that every action reaches this item and no other.
    const bool exact = name.contains(QChar::ReplacementCharacter)
        && !QUtf8StringView(rawName, qsizetype(length)).isValidUtf8();
    FileEntry entry(exact ? FileEntryLocation::exact(FileNameCodec::fileUrl(
                                parentPath + FileNameCodec::decode(QByteArrayView(rawName, qsizetype(length)))))
                          : location,
                    std::move(name));

    constexpr unsigned kWanted = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME;
    struct statx own;
    // The link itself is examined first, so that a symbolic link is seen as one whatever it points
    // to.
    if (statx(dirFd, rawName, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kWanted, &own) != 0) {
        // Only a caller that passes missing learns of a vanished name; build() passes none, so
        // there the name keeps an entry made of the fallbacks below.
        if (missing && (errno == ENOENT || errno == ENOTDIR)) {
            *missing = true;
            return entry;
        }
        // Nothing readable: the fallbacks, except that a mount point stays browsable.
        const QByteArray full = parentPathBytes + QByteArray(rawName, qsizetype(length));
        entry.setDirectory(mountPointListed(full));
        if (entry.isDirectory())
            entry.setContentTypeIdentifier(TypeIdentifiers::folder());
        return entry;
    }
    const struct statx *values = &own;
    struct statx target;
    if (S_ISLNK(own.stx_mode)) {
        entry.setSymbolicLink(true);
        // For a link the values come from its target. When the target cannot be reached they stay
        // the link's own, which is why S_ISLNK is still possible in the tests below.
        if (statx(dirFd, rawName, AT_NO_AUTOMOUNT, kWanted, &target) == 0)
            values = &target;
    }
    const mode_t mode = values->stx_mode;
    entry.setDirectory(S_ISDIR(mode));
    if (S_ISREG(mode) || S_ISLNK(mode))
        entry.setSize(qint64(values->stx_size));
    // A file system need not supply every field asked for, birth time above all; the mask tells
    // which ones hold a value.
    if (values->stx_mask & STATX_MTIME)
        entry.setModifiedDate(toDate(values->stx_mtime));
    if (values->stx_mask & STATX_BTIME)
        entry.setCreationDate(toDate(values->stx_btime));

    if (entry.isDirectory()) {
        entry.setContentTypeIdentifier(TypeIdentifiers::folder());
    } else if (S_ISREG(mode) || S_ISLNK(mode)) {
        QString type = TypeIdentifiers::forFileName(entry.name());
        // The execute bits decide only when the name gave no better type than data(). Any one of
        // the three is enough: 0755 & 0111 is nonzero, 0644 & 0111 is zero.
        if (S_ISREG(mode) && (mode & 0111) && type == TypeIdentifiers::data())
            type = QStringLiteral("public.unix-executable");
        entry.setContentTypeIdentifier(std::move(type));
    } else {
        static const QString item = QStringLiteral("public.item");
        entry.setContentTypeIdentifier(item);
    }
    return entry;
}

// A cancelled build returns the entries made so far; keyOffsets and entries grow together, so the
// short result is still consistent.
std::unique_ptr<JobResult> ReadState::build(const Job &job)
{
    auto result = std::make_unique<JobResult>();
    result->entries.reserve(qsizetype(job.count()));
    result->keyOffsets.reserve(job.count());
    result->keys.reserve(job.names.size() * 2);
    for (size_t i = 0; i < job.count(); ++i) {
        if (cancelled())
            break;
        const char *name = job.names.data() + job.offsets[i];
        // A name ends just before its NUL. For "ab" and "cde", packed into 7 bytes at offsets 0
        // and 3, the ends are 3 - 1 = 2 and 7 - 1 = 6, so the lengths are 2 and 3.
        const size_t end = i + 1 < job.count() ? job.offsets[i + 1] - 1 : job.names.size() - 1;
        FileEntry entry = makeEntry(name, end - job.offsets[i]);
        result->keyOffsets.push_back(uint32_t(Collation::appendSortKey(entry.name(), Collation::Order::CaseInsensitive, result->keys)));
        result->entries.push_back(std::move(entry));
    }
    // Kept until the whole listing is sorted: no room to spare.
    result->keys.shrink_to_fit();
    // Sorting comes after the last change to keys: a SortRef points into that buffer, and
    // appending or shrinking may move it.
    sortBatch(*result);
    return result;
}

// Cuts the batch into chunks by listing order and sorts each within itself only; the chunks are
// not ordered against one another. The entries are copied, since the result keeps its own for the
// final merge.
std::vector<QList<FileEntry>> ReadState::sortedChunks(const JobResult &result) const
{
    std::vector<QList<FileEntry>> chunks;
    if (!sink)
        return chunks;
    const size_t n = size_t(result.entries.size());
    if (n <= size_t(chunkLength)) {
        // One chunk, the whole batch: its places are sorted already.
        QList<FileEntry> chunk;
        chunk.reserve(qsizetype(n));
        for (const SortRef &ref : result.sorted)
            chunk.push_back(result.entries[qsizetype(ref.index)]);
        chunks.push_back(std::move(chunk));
        return chunks;
    }
    std::vector<SortRef> refs;
    // With a chunkLength of 32, a batch of 64 gives the ranges 0 to 32 and 32 to 64. prepare()
    // makes the length at least 1 when there is a sink, so the loop advances.
    for (size_t begin = 0; begin < n; begin += size_t(chunkLength)) {
        const size_t end = std::min(n, begin + size_t(chunkLength));
        refs.clear();
        for (size_t i = begin; i < end; ++i)
            refs.push_back(makeRef(result.keys.data() + result.keyOffsets[i], uint32_t(i), result.entries[qsizetype(i)].isDirectory()));
        std::sort(refs.begin(), refs.end(), sortsBefore);
        QList<FileEntry> chunk;
        chunk.reserve(qsizetype(refs.size()));
        for (const SortRef &ref : refs)
            chunk.push_back(result.entries[qsizetype(ref.index)]);
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

void ReadState::complete(size_t index, std::unique_ptr<JobResult> result, bool handOn)
{
    // A result from build() comes sorted; one handed in without its places gets them here.
    if (result->sorted.size() != size_t(result->entries.size()))
        sortBatch(*result);
    // The batch stays whole where its thread made it; only the final merge takes its places in.
    for (SortRef &ref : result->sorted)
        ref.batch = uint32_t(index);
    // Chunks are sorted and copied before the lock is taken, so other threads can go on queueing
    // and finishing batches meanwhile.
    std::vector<QList<FileEntry>> chunks = cancelled() || !handOn ? std::vector<QList<FileEntry>>() : sortedChunks(*result);
    std::lock_guard lock(mutex);
    results[index] = std::move(result);
    pendingChunks[index] = std::move(chunks);
    // Hand chunks on strictly in listing order, whichever batch finished first.
    while (nextToEmit < results.size() && results[nextToEmit]) {
        // If batch 1 finishes before batch 0, its chunks wait here until batch 0 completes, then
        // both go out in turn. The sink runs under the lock, so it must not call anything that
        // takes this mutex. When it returns false the read stops and the remaining chunks are
        // dropped.
        for (QList<FileEntry> &chunk : pendingChunks[nextToEmit]) {
            if (!cancelled() && !sink(std::move(chunk)))
                stop = true;
        }
        pendingChunks[nextToEmit].clear();
        ++nextToEmit;
    }
    // Lowered under the same lock that stored the result: whoever sees zero in flight also sees
    // those results.
    --inFlight;
    idle.notify_all();
}

bool ReadState::runOne(bool worker)
{
    Job job;
    {
        std::lock_guard lock(mutex);
        if (queue.empty()) {
            // A worker that finds nothing leaves, and says so under the lock that submit()
            // counts workers under: the next batch starts another rather than waiting for
            // the reader to finish it alone.
            if (worker)
                --workers;
            return false;
        }
        job = std::move(queue.front());
        queue.pop_front();
        // Counted under the lock that removes it from the queue, so finishBatches() cannot miss a
        // batch between the two.
        ++inFlight;
    }
    std::unique_ptr<JobResult> result;
    try {
        result = build(job);
    } catch (...) {
        std::lock_guard lock(mutex);
        if (!error)
            error = std::current_exception();
        stop = true;
        // An empty result still goes through complete(): without it nextToEmit would stick at this
        // batch and inFlight would never reach zero.
        result = std::make_unique<JobResult>();
    }
    complete(job.index, std::move(result));
    return true;
}

void submit(const std::shared_ptr<ReadState> &state, Job &job, bool mayStartWorker)
{
    bool startWorker = false;
    {
        std::lock_guard lock(state->mutex);
        // The index is the batch's place in the listing, fixed by the order of submission. Its
        // result stays null until complete() fills it.
        job.index = state->results.size();
        state->results.emplace_back();
        state->pendingChunks.emplace_back();
        state->queue.push_back(std::move(job));
        if (mayStartWorker && state->workers < state->maxWorkers) {
            ++state->workers;
            startWorker = true;
        }
    }
    // Gives the caller an empty job to fill again, rather than one in a moved-from state.
    job = Job();
    if (startWorker) {
        // The worker holds a share of the state, which therefore lives until the worker has left.
        WorkPool::run(WorkPool::io(), [state] {
            while (state->runOne(true)) {
            }
        });
    }
}

int openFolder(QString &path, bool retryByPath)
{
    int fd = ::open(FileNameCodec::encode(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != ENOTDIR || !retryByPath)
        return fd;
    // The cleaned path goes back to the caller, so the entries' URLs match the folder really
    // opened. If /a/file is a regular file, /a/file/../b fails with ENOTDIR, while its cleaned
    // form /a/b can open.
    path = QDir::cleanPath(path);
    return ::open(FileNameCodec::encode(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

std::shared_ptr<ReadState> prepare(const QUrl &folder, const FolderReader::Options &options,
                                   const FolderReader::ChunkSink &sink)
{
    auto state = std::make_shared<ReadState>();
    QString path = FileOps::localPath(folder); // refuses anything but a local file: URL
    state->dirFd = openFolder(path, options.retryByPath);
    if (state->dirFd < 0)
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::List);
    state->parentPath = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    if (!options.showHidden)
        state->hiddenNames = HiddenNames::read(state->dirFd);
    const QUrl folderURL = FileNameCodec::fileUrl(path.size() > 1 && path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path);
    // An earlier listing of this folder lends its location (and with it its names).
    const FileEntryLocationPtr earlier = options.earlier.isEmpty() ? FileEntryLocationPtr() : options.earlier.constFirst().location();
    // An exact location belongs to a single item, so it cannot serve all the children.
    if (earlier && !earlier->isExact() && earlier->folderURL() == folderURL) {
        state->location = earlier;
        state->earlier.fill(options.earlier, earlier);
    } else {
        state->location = FileEntryLocation::folder(folderURL);
    }
    state->parentPathBytes = FileNameCodec::encode(state->parentPath);
    state->options = options;
    state->sink = sink;
    state->chunkLength = sink ? std::max(1, options.chunkSize) : 0;
    // One fewer than the threads wanted, as the calling thread builds batches too in
    // finishBatches(). With one core there are no workers and it builds them all.
    state->maxWorkers = std::clamp(QThread::idealThreadCount(), 1, 8) - 1;
    return state;
}

size_t batchLength(const ReadState &state)
{
    const int chunk = state.chunkLength;
    // A small chunk is rounded up to a whole multiple that reaches kMinStreamJob, so full batches
    // split evenly: 30 gives 30 * 3 = 90, while 100 stays 100.
    return chunk <= 0 ? kWholeReadJob
           : chunk >= kMinStreamJob ? size_t(chunk)
                                    : size_t(chunk) * size_t((kMinStreamJob + chunk - 1) / chunk);
}

void readNames(const std::shared_ptr<ReadState> &state, DIR *dir)
{
    const size_t jobLength = batchLength(*state);
    Job job;
    for (;;) {
        // readdir() returns null both at the end and on failure; only errno, cleared beforehand,
        // tells them apart.
        errno = 0;
        const dirent *ent = readdir(dir);
        if (!ent) {
            if (errno != 0) {
                // The names read before the failure are still listed (and streamed) before
                // the error is reported.
                const FileSystemError error = FileSystemError::fromErrno(state->parentPath, FileSystemError::Operation::List);
                if (job.count() > 0)
                    submit(state, job, false);
                throw error;
            }
            break;
        }
        const char *name = ent->d_name;
        if (!state->lists(name))
            continue;
        if (state->cancelled())
            return;
        job.offsets.push_back(uint32_t(job.names.size()));
        // The NUL is copied too, because makeEntry() passes the name to statx() straight from this
        // buffer.
        job.names.append(name, std::strlen(name) + 1);
        if (job.count() >= jobLength)
            submit(state, job, true);
    }
    if (job.count() > 0)
        submit(state, job, false);
}


void handIn(ReadState &state, std::unique_ptr<JobResult> result)
{
    size_t index;
    {
        std::lock_guard lock(state.mutex);
        index = state.results.size();
        state.results.emplace_back();
        state.pendingChunks.emplace_back();
        // complete() lowers this count for every batch, so one that never went through runOne()
        // must raise it here.
        ++state.inFlight;
    }
    state.complete(index, std::move(result), false);
}

void finishBatches(ReadState &state)
{
    while (state.runOne()) {
    }
    std::unique_lock lock(state.mutex);
    state.idle.wait(lock, [&] { return state.inFlight == 0; });
}

} // namespace Pelk::FolderReading
