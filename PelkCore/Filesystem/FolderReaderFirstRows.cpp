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

#include <fcntl.h>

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

    size_t count() const { return offsets.size(); }
    const char *name(size_t i) const { return bytes.data() + offsets[i]; }
    size_t length(size_t i) const { return (i + 1 < count() ? offsets[i + 1] : bytes.size()) - offsets[i] - 1; }
};

struct Candidate
{
    const char *key;
    const NameRange *range;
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


} // namespace

QList<FileEntry> readFirstRowsFirst(const std::shared_ptr<ReadState> &state, DIR *dir)
{
    const FolderReader::Options &options = state->options;
    std::vector<std::unique_ptr<NameRange>> ranges;
    std::vector<QFuture<void>> keying;
    try {
        readEveryName(state, dir, ranges, keying);
    } catch (...) {
        for (QFuture<void> &keys : keying)
            keys.waitForFinished(); // they read the ranges
        throw;
    }
    for (QFuture<void> &keys : keying)
        keys.waitForFinished();
    size_t count = 0;
    for (const auto &range : ranges)
        count += range->count();
    const size_t wanted = size_t(std::max(0, options.firstRows));

    std::vector<std::vector<bool>> given(ranges.size());
    for (size_t r = 0; r < ranges.size(); ++r)
        given[r].assign(ranges[r]->count(), false);
    if (count > wanted) {
        // The first rows of the folder are among the first rows of its ranges, picked while
        // they were keyed.
        std::vector<Candidate> candidates;
        for (const auto &range : ranges)
            candidates.insert(candidates.end(), range->best.begin(), range->best.end());
        keepFirst(candidates, wanted, options.firstRowsDescending);

        auto first = std::make_unique<JobResult>();
        for (const Candidate &candidate : candidates) {
            first->entries.push_back(state->makeEntry(candidate.range->name(candidate.index), candidate.range->length(candidate.index)));
            const size_t r = size_t(std::find_if(ranges.begin(), ranges.end(), [&](const auto &range) { return range.get() == candidate.range; })
                                    - ranges.begin());
            given[r][candidate.index] = true;
        }
        if (state->cancelled() || !options.firstRowsSink(first->entries))
            throw CancelledError();
        // They join the listing as they are, with their keys of the listing order.
        for (const FileEntry &entry : std::as_const(first->entries))
            first->keyOffsets.push_back(uint32_t(Collation::appendSortKey(entry.name(), Collation::Order::CaseInsensitive, first->keys)));
        handIn(*state, std::move(first));
    }

    // The rest, stat'ed in batches by several threads.
    Job job;
    for (size_t r = 0; r < ranges.size(); ++r) {
        const NameRange &range = *ranges[r];
        for (size_t i = 0; i < range.count(); ++i) {
            if (given[r][i])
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
