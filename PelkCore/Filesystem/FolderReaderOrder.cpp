// The listing's order: sort places, each batch's sorted by its worker, the batches merged (on
// several threads for a large folder), and the entries moved into that order (a one-shot sort
// in place).
#include "FolderReaderState.h"

#include "Platform/Collation.h"
#include "Platform/PartedWork.h"
#include "Platform/WorkPool.h"

#include <QThread>

#include <algorithm>
#include <functional>

namespace Pelk::FolderReading {

SortRef makeRef(const char *key, uint32_t index, bool isDirectory, uint32_t batch)
{
    // The first sixteen bytes, big-end first, zeros after the key's end.
    quint64 prefix[2] = {0, 0};
    bool ended = false;
    for (int i = 0; i < 16; ++i) {
        const unsigned char byte = ended ? 0 : static_cast<unsigned char>(key[i]);
        prefix[i / 8] = (prefix[i / 8] << 8) | byte;
        ended = ended || byte == 0;
    }
    return {prefix[0], prefix[1], key, index, batch, isDirectory};
}

bool sortsBefore(const SortRef &a, const SortRef &b)
{
    if (a.isDirectory != b.isDirectory)
        return a.isDirectory;
    if (a.prefix != b.prefix)
        return a.prefix < b.prefix;
    if (a.prefix2 != b.prefix2)
        return a.prefix2 < b.prefix2;
    // Equal first sixteen bytes: the keys are equal unless both go on past them (a key holds
    // no NUL before its end, so its sixteenth byte is not 0 when it goes on).
    if ((a.prefix2 & 0xff) != 0) {
        const int c = Collation::compareKeys(a.key + 16, b.key + 16);
        if (c != 0)
            return c < 0;
    }
    if (a.batch != b.batch)
        return a.batch < b.batch;
    return a.index < b.index;
}

namespace {

constexpr size_t kPartedMerge = 16384; // places from which the final merge is shared out

size_t partsFor(size_t places)
{
    return places >= kPartedMerge ? size_t(std::clamp(QThread::idealThreadCount(), 1, 8)) : 1;
}

void runParts(size_t parts, const std::function<void(size_t)> &part)
{
    PartedWork::run(WorkPool::cpu(), int(parts) - 1, parts, part);
}

// Merges the sorted runs of a[0, n) that bounds gives (0, each run's end, n) with b as the
// other buffer, pairs of neighbouring runs round after round: each place is compared about
// log2(runs) times, where a sort of the whole compared it log2(n) times. Gives the buffer that
// holds the result.
SortRef *mergeSpan(SortRef *a, SortRef *b, std::vector<size_t> bounds)
{
    SortRef *from = a;
    SortRef *to = b;
    while (bounds.size() > 2) {
        std::vector<size_t> merged{0};
        size_t i = 0;
        for (; i + 2 < bounds.size(); i += 2) {
            std::merge(from + bounds[i], from + bounds[i + 1], from + bounds[i + 1], from + bounds[i + 2], to + bounds[i], sortsBefore);
            merged.push_back(bounds[i + 2]);
        }
        if (i + 1 < bounds.size()) {
            std::copy(from + bounds[i], from + bounds[i + 1], to + bounds[i]);
            merged.push_back(bounds[i + 1]);
        }
        bounds = std::move(merged);
        std::swap(from, to);
    }
    return from;
}

// The runs cut by parts - 1 places taken from a sample of them: part k holds, from every run,
// the places between the k-th cut and the next, and all of them sort after part k - 1's.
struct MergeParts
{
    size_t parts;
    std::vector<size_t> cuts;    // of run r: cuts[r * (parts + 1) + k], k from 0 to parts
    std::vector<size_t> offsets; // where each part begins in the merged order
    size_t cut(size_t run, size_t k) const { return cuts[run * (parts + 1) + k]; }
};

MergeParts cutIntoParts(const SortRef *places, const std::vector<size_t> &bounds, size_t parts)
{
    const size_t n = bounds.back();
    const size_t step = std::max<size_t>(1, n / (parts * 32));
    std::vector<SortRef> sample;
    for (size_t i = step / 2; i < n; i += step)
        sample.push_back(places[i]);
    std::sort(sample.begin(), sample.end(), sortsBefore);
    const size_t runs = bounds.size() - 1;
    MergeParts plan{parts, std::vector<size_t>(runs * (parts + 1)), std::vector<size_t>(parts + 1, 0)};
    for (size_t r = 0; r < runs; ++r) {
        const SortRef *begin = places + bounds[r];
        const SortRef *end = places + bounds[r + 1];
        plan.cuts[r * (parts + 1)] = bounds[r];
        for (size_t k = 1; k < parts; ++k)
            plan.cuts[r * (parts + 1) + k] = size_t(std::lower_bound(begin, end, sample[k * sample.size() / parts], sortsBefore) - places);
        plan.cuts[r * (parts + 1) + parts] = bounds[r + 1];
    }
    for (size_t k = 0; k < parts; ++k) {
        size_t size = 0;
        for (size_t r = 0; r < runs; ++r)
            size += plan.cut(r, k + 1) - plan.cut(r, k);
        plan.offsets[k + 1] = plan.offsets[k] + size;
    }
    return plan;
}

} // namespace

void sortBatch(JobResult &result)
{
    result.sorted.clear();
    result.sorted.reserve(size_t(result.entries.size()));
    for (qsizetype i = 0; i < result.entries.size(); ++i)
        result.sorted.push_back(makeRef(result.keys.data() + result.keyOffsets[size_t(i)], uint32_t(i), result.entries[i].isDirectory()));
    std::sort(result.sorted.begin(), result.sorted.end(), sortsBefore);
}

void mergeRuns(std::vector<SortRef> &order, const std::vector<size_t> &ends)
{
    std::vector<size_t> bounds{0};
    for (const size_t end : ends) {
        if (end > bounds.back())
            bounds.push_back(end);
    }
    const size_t n = order.size();
    if (bounds.back() != n)
        bounds.push_back(n);
    if (bounds.size() <= 2)
        return;
    std::vector<SortRef> scratch(n);
    const size_t parts = partsFor(n);
    if (parts == 1) {
        if (const SortRef *done = mergeSpan(order.data(), scratch.data(), bounds); done != order.data())
            std::copy(done, done + n, order.data());
        return;
    }
    const MergeParts plan = cutIntoParts(order.data(), bounds, parts);
    const size_t runs = bounds.size() - 1;
    const auto run = [parts](const std::function<void(size_t)> &part) { runParts(parts, part); };
    // Each part's pieces of every run side by side in the scratch buffer, then merged there
    // with its own stretch of order as the other buffer: the result lands in that stretch.
    run([&](size_t k) {
        SortRef *out = scratch.data() + plan.offsets[k];
        for (size_t r = 0; r < runs; ++r)
            out = std::copy(order.data() + plan.cut(r, k), order.data() + plan.cut(r, k + 1), out);
    });
    run([&](size_t k) {
        std::vector<size_t> local{0};
        for (size_t r = 0; r < runs; ++r) {
            if (const size_t piece = plan.cut(r, k + 1) - plan.cut(r, k); piece > 0)
                local.push_back(local.back() + piece);
        }
        SortRef *home = order.data() + plan.offsets[k];
        if (const SortRef *done = mergeSpan(scratch.data() + plan.offsets[k], home, local); done != home)
            std::copy(done, done + local.back(), home);
    });
}

void applyOrder(QList<FileEntry> &entries, const std::vector<SortRef> &order)
{
    const size_t n = order.size();
    std::vector<bool> placed(n, false);
    for (size_t start = 0; start < n; ++start) {
        if (placed[start] || order[start].index == start) {
            placed[start] = true;
            continue;
        }
        FileEntry held = std::move(entries[qsizetype(start)]);
        size_t j = start;
        for (;;) {
            placed[j] = true;
            const size_t from = order[j].index;
            if (from == start) {
                entries[qsizetype(j)] = std::move(held);
                break;
            }
            entries[qsizetype(j)] = std::move(entries[qsizetype(from)]);
            j = from;
        }
    }
}

QList<FileEntry> assemble(ReadState &state)
{
    std::vector<std::unique_ptr<JobResult>> &batches = state.results;
    std::vector<size_t> ends;
    std::vector<FileEntry *> entriesOf;
    ends.reserve(batches.size());
    entriesOf.reserve(batches.size());
    size_t n = 0;
    for (std::unique_ptr<JobResult> &batch : batches) {
        if (!batch)
            batch = std::make_unique<JobResult>();
        n += batch->sorted.size();
        ends.push_back(n);
        entriesOf.push_back(batch->entries.data());
    }
    const size_t parts = partsFor(n);
    // Batch b's share of the work of part k: each part takes whole batches.
    const auto batchesOf = [&](size_t k) { return std::pair(k * batches.size() / parts, (k + 1) * batches.size() / parts); };
    std::vector<SortRef> order(n);
    runParts(parts, [&](size_t k) {
        for (auto [b, end] = batchesOf(k); b < end; ++b)
            std::copy(batches[b]->sorted.cbegin(), batches[b]->sorted.cend(), order.begin() + qsizetype(b == 0 ? 0 : ends[b - 1]));
    });
    mergeRuns(order, ends);
    QList<FileEntry> entries;
    entries.resize(qsizetype(n));
    FileEntry *out = entries.data();
    runParts(parts, [&](size_t k) {
        for (size_t i = k * n / parts, end = (k + 1) * n / parts; i < end; ++i)
            out[i] = std::move(entriesOf[order[i].batch][order[i].index]);
    });
    runParts(parts, [&](size_t k) {
        for (auto [b, end] = batchesOf(k); b < end; ++b)
            batches[b].reset();
    });
    batches.clear();
    return entries;
}

} // namespace Pelk::FolderReading
