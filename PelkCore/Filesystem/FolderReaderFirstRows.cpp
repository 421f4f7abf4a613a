// A list's first rows before the rest: every name is read first (getdents alone, no stat),
// each name gets its natural-order key on the CPU pool (a folder is known from the kind the
// directory gives; only links and unknown kinds are stat'ed for it), the first rows of the
// list's name order are picked and stat'ed and handed on, and only then is the rest stat'ed, in
// batches on several threads as in the other read, and the whole listing sorted.
#include "FolderReaderState.h"

#include "Platform/CancellationToken.h"
#include "Platform/Collation.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileSystemError.h"
#include "Platform/WorkPool.h"


#include <algorithm>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace Pelk::FolderReading {

namespace {

constexpr size_t kKeyRange = 2048; // names keyed by one task

// A run of names as the directory gave them, with their keys once a CPU thread has made them,
// and whether each is a folder as a listing counts it (a link to a folder is one).
struct NameRange
{
    std::string bytes; // each name followed by its NUL
    std::vector<uint32_t> offsets;
    std::vector<unsigned char> types; // as the directory gives them (DT_*)
    std::string keys;
    std::vector<uint32_t> keyOffsets;
    std::vector<bool> folders;
    std::vector<struct Candidate> best; // this range's first rows, once keyed
    std::vector<bool> given;            // handed on as first rows (empty: none)

    size_t count() const { return offsets.size(); }
    const char *name(size_t i) const { return bytes.data() + offsets[i]; }
    size_t length(size_t i) const { return (i + 1 < count() ? offsets[i + 1] : bytes.size()) - offsets[i] - 1; }
};

struct Candidate
{
    const char *key;
    NameRange *range;
    uint32_t index;
    bool folder;

    QString leaf() const { return FileNameCodec::decode(QByteArrayView(range->name(index), qsizetype(range->length(index)))); }
};

bool comesFirst(const Candidate &a, const Candidate &b, bool descending)
{
    if (a.folder != b.folder)
        return a.folder;
    if (const int c = Collation::compareKeys(a.key, b.key); c != 0)
        return descending ? c > 0 : c < 0;
    return a.leaf() < b.leaf(); // names that collate alike: by their code units, as the list does
}

// The first rows of a list among these candidates, in order; the rest dropped.
void keepFirst(std::vector<Candidate> &candidates, size_t wanted, bool descending)
{
    const auto first = [descending](const Candidate &a, const Candidate &b) { return comesFirst(a, b, descending); };
    if (candidates.size() > wanted) {
        std::partial_sort(candidates.begin(), candidates.begin() + qsizetype(wanted), candidates.end(), first);
        candidates.resize(wanted);
    } else {
        std::sort(candidates.begin(), candidates.end(), first);
    }
}

void keyRange(const ReadState &state, NameRange &range)
{
    range.keys.reserve(range.bytes.size() + range.count() * 8);
    range.keyOffsets.reserve(range.count());
    range.folders.reserve(range.count());
    char16_t wide[256]; // NAME_MAX: a plain ASCII name is widened here, without an allocation
    for (size_t i = 0; i < range.count(); ++i) {
        const char *raw = range.name(i);
        const size_t length = range.length(i);
        bool ascii = length <= std::size(wide);
        for (size_t c = 0; ascii && c < length; ++c) {
            ascii = static_cast<unsigned char>(raw[c]) < 0x80;
            wide[c] = char16_t(raw[c]);
        }
        const QString decoded = ascii ? QString() : QString::fromUtf8(raw, qsizetype(length));
        const QStringView name = ascii ? QStringView(wide, qsizetype(length)) : QStringView(decoded);
        range.keyOffsets.push_back(uint32_t(Collation::appendSortKey(name, Collation::Order::Natural, range.keys)));
        bool folder = range.types[i] == DT_DIR;
        if (range.types[i] == DT_LNK || range.types[i] == DT_UNKNOWN) {
            struct statx values;
            folder = statx(state.dirFd, raw, AT_NO_AUTOMOUNT, STATX_TYPE, &values) == 0 && S_ISDIR(values.stx_mode);
        }
        range.folders.push_back(folder);
    }
    // The range's own first rows: the whole folder's are among them.
    range.best.reserve(range.count());
    for (size_t i = 0; i < range.count(); ++i)
        range.best.push_back({range.keys.data() + range.keyOffsets[i], &range, uint32_t(i), range.folders[i]});
    keepFirst(range.best, size_t(std::max(0, state.options.firstRows)), state.options.firstRowsDescending);
}

// Every name, each full range handed to the CPU pool for its keys while the next is read.
void readEveryName(const std::shared_ptr<ReadState> &state, DIR *dir, std::vector<std::unique_ptr<NameRange>> &ranges,
                   std::vector<QFuture<void>> &keying)
{
    const auto dispatch = [&] {
        NameRange *range = ranges.back().get();
        keying.push_back(WorkPool::run(WorkPool::cpu(), [state, range] { keyRange(*state, *range); }));
    };
    ranges.push_back(std::make_unique<NameRange>());
    for (;;) {
        errno = 0;
        const dirent *ent = readdir(dir);
        if (!ent) {
            if (errno != 0)
                throw FileSystemError::fromErrno(state->parentPath, FileSystemError::Operation::List);
            break;
        }
        const char *name = ent->d_name;
        if (!state->lists(name))
            continue;
        if (state->cancelled())
            throw CancelledError();
        NameRange &range = *ranges.back();
        range.offsets.push_back(uint32_t(range.bytes.size()));
        range.bytes.append(name, std::strlen(name) + 1);
        range.types.push_back(ent->d_type);
        if (range.count() >= kKeyRange) {
            dispatch();
            ranges.push_back(std::make_unique<NameRange>());
        }
    }
    if (ranges.back()->count() > 0)
        dispatch();
    else
        ranges.pop_back();
}

// A large folder's names read in slices, each slice's full ranges keyed on the CPU pool as
// they fill; the names held back at the slices' starts make a range of their own.
void readEveryNameBySlices(const std::shared_ptr<ReadState> &state, off_t folderSize,
                           std::vector<std::unique_ptr<NameRange>> &ranges)
{
    struct KeyedSlice
    {
        std::vector<std::unique_ptr<NameRange>> ranges;
        std::vector<QFuture<void>> keying; // of its full ranges
    };
    const int readers = sliceReaders(*state);
    std::vector<KeyedSlice> slices(size_t(readers) + 1);
    for (KeyedSlice &slice : slices)
        slice.ranges.push_back(std::make_unique<NameRange>());
    const SliceNameSink onName = [&state, &slices](int index, const char *name, size_t length, unsigned char type) {
        KeyedSlice &slice = slices[size_t(index)];
        NameRange &range = *slice.ranges.back();
        range.offsets.push_back(uint32_t(range.bytes.size()));
        range.bytes.append(name, length + 1);
        range.types.push_back(type);
        if (range.count() >= kKeyRange) {
            NameRange *full = &range;
            slice.keying.push_back(WorkPool::run(WorkPool::cpu(), [shared = state, full] { keyRange(*shared, *full); }));
            slice.ranges.push_back(std::make_unique<NameRange>());
        }
    };
    const auto onSliceEnd = [&state, &slices](int index) {
        if (NameRange &last = *slices[size_t(index)].ranges.back(); last.count() > 0)
            keyRange(*state, last);
    };
    std::exception_ptr error;
    try {
        readInSlices(state, folderSize, readers, onName, onSliceEnd);
        onSliceEnd(readers);
    } catch (...) {
        error = std::current_exception();
    }
    for (KeyedSlice &slice : slices) {
        for (QFuture<void> &keys : slice.keying)
            WorkPool::waitFor(keys); // they read the ranges
    }
    if (error)
        std::rethrow_exception(error);
    for (KeyedSlice &slice : slices) {
        for (auto &range : slice.ranges) {
            if (range->count() > 0)
                ranges.push_back(std::move(range));
        }
    }
}

// The folder's own times and those of its .hidden: what a change to the names it lists moves.
struct FolderStamp
{
    struct statx_timestamp modified{}, changed{}, hiddenModified{}, hiddenChanged{};

    static FolderStamp of(int dirFd)
    {
        FolderStamp stamp;
        struct statx values;
        if (statx(dirFd, "", AT_EMPTY_PATH | AT_NO_AUTOMOUNT, STATX_MTIME | STATX_CTIME, &values) == 0) {
            stamp.modified = values.stx_mtime;
            stamp.changed = values.stx_ctime;
        }
        if (statx(dirFd, ".hidden", AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_MTIME | STATX_CTIME, &values) == 0) {
            stamp.hiddenModified = values.stx_mtime;
            stamp.hiddenChanged = values.stx_ctime;
        }
        return stamp;
    }

    bool operator==(const FolderStamp &other) const
    {
        const auto same = [](const statx_timestamp &a, const statx_timestamp &b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return same(modified, other.modified) && same(changed, other.changed) && same(hiddenModified, other.hiddenModified)
            && same(hiddenChanged, other.hiddenChanged);
    }

    // A change from now on gives the folder other times only when the last one was longer ago
    // than the file system's clock steps.
    bool quietFor(int seconds) const
    {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        const auto nanoseconds = [](qint64 sec, qint64 nsec) { return sec * 1000000000 + nsec; };
        const qint64 latest = std::max({nanoseconds(modified.tv_sec, modified.tv_nsec), nanoseconds(changed.tv_sec, changed.tv_nsec),
                                        nanoseconds(hiddenModified.tv_sec, hiddenModified.tv_nsec),
                                        nanoseconds(hiddenChanged.tv_sec, hiddenChanged.tv_nsec)});
        return nanoseconds(now.tv_sec, now.tv_nsec) - latest > qint64(seconds) * 1000000000;
    }
};

void readNamesAndKeys(const std::shared_ptr<ReadState> &state, DIR *dir, std::vector<std::unique_ptr<NameRange>> &ranges)
{
    if (const off_t size = sliceableSize(state->dirFd); size > 0) {
        readEveryNameBySlices(state, size, ranges);
        return;
    }
    std::vector<QFuture<void>> keying;
    try {
        readEveryName(state, dir, ranges, keying);
    } catch (...) {
        for (QFuture<void> &keys : keying)
            WorkPool::waitFor(keys); // they read the ranges
        throw;
    }
    for (QFuture<void> &keys : keying)
        WorkPool::waitFor(keys);
}

// The first rows handed on, and the names they were made from.
struct FirstRows
{
    std::unique_ptr<JobResult> result;
    std::vector<std::pair<const NameRange *, uint32_t>> names;
};

// The folder's first rows, stat'ed and handed to the first rows' sink, and marked as given in
// their ranges; none when the folder has no more entries than that.
FirstRows handFirstRowsOn(ReadState &state, std::vector<std::unique_ptr<NameRange>> &ranges)
{
    size_t count = 0;
    for (const auto &range : ranges)
        count += range->count();
    const size_t wanted = size_t(std::max(0, state.options.firstRows));
    if (count <= wanted)
        return {};
    // The first rows of the folder are among the first rows of its ranges, picked while they
    // were keyed.
    std::vector<Candidate> candidates;
    for (const auto &range : ranges)
        candidates.insert(candidates.end(), range->best.begin(), range->best.end());
    keepFirst(candidates, wanted, state.options.firstRowsDescending);
    FirstRows first;
    first.result = std::make_unique<JobResult>();
    for (const Candidate &candidate : candidates) {
        NameRange &range = *candidate.range;
        first.result->entries.push_back(state.makeEntry(range.name(candidate.index), range.length(candidate.index)));
        first.names.emplace_back(&range, candidate.index);
        if (range.given.empty())
            range.given.assign(range.count(), false);
        range.given[candidate.index] = true;
    }
    // The sink gets a list of its own: these entries are moved out of this one in place later,
    // and a list whose other owner (the view) has just let go is written without a detach,
    // ordered against that owner's reads only by Qt's relaxed look at the count.
    const QList<FileEntry> &entries = first.result->entries;
    if (state.cancelled() || !state.options.firstRowsSink(QList<FileEntry>(entries.cbegin(), entries.cend())))
        throw CancelledError();
    return first;
}

// Stats the first rows again, in place; false when any of them is not as it was.
bool statAgain(const ReadState &state, FirstRows &first)
{
    bool same = true;
    for (size_t i = 0; i < first.names.size(); ++i) {
        const auto &[range, index] = first.names[i];
        FileEntry now = state.makeEntry(range->name(index), range->length(index));
        FileEntry &entry = first.result->entries[qsizetype(i)];
        if (!(now == entry)) {
            same = false;
            entry = std::move(now);
        }
    }
    return same;
}

} // namespace

QList<FileEntry> readFirstRowsFirst(const std::shared_ptr<ReadState> &state, DIR *dir)
{
    const FolderReader::Options &options = state->options;
    std::vector<std::unique_ptr<NameRange>> ranges;
    // Placing the watch of a large folder and reading its names hold each other up in the
    // kernel, so in a folder that has been quiet for a while the names are read and the first
    // rows stat'ed and handed on before the watch is placed. Once it stands, a change to the
    // names meanwhile shows in the folder's times (every name is then read again) and a change
    // to a first row in its values, stat'ed again. A folder that changed lately is watched first.
    const FolderStamp before = FolderStamp::of(state->dirFd);
    const bool readBeforeWatched = options.watched && before.quietFor(2);
    if (options.watched && !readBeforeWatched)
        options.watched();
    readNamesAndKeys(state, dir, ranges);
    FirstRows first = handFirstRowsOn(*state, ranges);
    if (readBeforeWatched) {
        options.watched();
        if (!(FolderStamp::of(state->dirFd) == before)) {
            if (first.result && options.rowsRestated)
                options.rowsRestated();
            first = {};
            state->sink = {}; // the rows handed on are replaced by the listing as a whole
            ranges.clear();
            rewinddir(dir);
            readNamesAndKeys(state, dir, ranges);
        } else if (first.result && !statAgain(*state, first) && options.rowsRestated) {
            options.rowsRestated();
        }
    }
    if (first.result) {
        // They join the listing, with their keys of the listing order.
        JobResult &rows = *first.result;
        for (const FileEntry &entry : std::as_const(rows.entries))
            rows.keyOffsets.push_back(uint32_t(Collation::appendSortKey(entry.name(), Collation::Order::CaseInsensitive, rows.keys)));
        handIn(*state, std::move(first.result));
    }
    // The rest, stat'ed in batches by several threads.
    Job job;
    for (size_t r = 0; r < ranges.size(); ++r) {
        const NameRange &range = *ranges[r];
        for (size_t i = 0; i < range.count(); ++i) {
            if (!range.given.empty() && range.given[i])
                continue;
            job.offsets.push_back(uint32_t(job.names.size()));
            job.names.append(range.name(i), range.length(i) + 1);
            if (job.count() >= size_t(kWholeReadJob))
                submit(state, job, true);
        }
    }
    if (job.count() > 0)
        submit(state, job, false);
    ranges.clear();
    finishBatches(*state);
    if (state->error)
        std::rethrow_exception(state->error);
    if (state->cancelled())
        throw CancelledError();
    return assemble(*state);
}

} // namespace Pelk::FolderReading
