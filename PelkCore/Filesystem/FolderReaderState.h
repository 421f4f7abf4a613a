#pragma once

// The working parts of FolderReader's reads, shared by its two ways of reading a folder (in
// batches while the names are read, and names first for a list's first rows). Private to
// the listing: nothing outside FolderReader includes it.
#include "FileEntry.h"
#include "FolderReader.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <atomic>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace Pelk::FolderReading {

constexpr int kWholeReadJob = 512; // entries per batch when nobody streams
constexpr int kMinStreamJob = 64;

// Names of one batch, packed: each followed by a NUL.
struct Job
{
    size_t index = 0;
    std::string names;
    std::vector<uint32_t> offsets;
    size_t count() const { return offsets.size(); }
};

// An entry's place in a sort: folders first, then the collation key, then the listing order
// (its batch, then its place in the batch), which keeps the sort stable and total. The key's
// first sixteen bytes ride along as two numbers, so most comparisons never touch the key itself
// (names of a folder often share their first eight: "libreoffice-", "python3-").
struct SortRef
{
    quint64 prefix;
    quint64 prefix2;
    const char *key;
    uint32_t index;
    uint32_t batch : 31;
    uint32_t isDirectory : 1;
};

struct JobResult
{
    QList<FileEntry> entries; // listing order
    std::string keys;
    std::vector<uint32_t> keyOffsets;
    std::vector<SortRef> sorted; // the entries' places (in this batch), in the listing's order
};

SortRef makeRef(const char *key, uint32_t index, bool isDirectory, uint32_t batch = 0);
bool sortsBefore(const SortRef &a, const SortRef &b);
// Puts the batch's places in result.sorted, in order: each batch is sorted by the thread that
// made it, and the listing only merges the sorted batches.
void sortBatch(JobResult &result);
// Sorts order, made of sorted runs that end at ends (the last at order's end), by merging them.
void mergeRuns(std::vector<SortRef> &order, const std::vector<size_t> &ends);
// Moves the elements so that position k holds what was at order[k], without a second array.
void applyOrder(QList<FileEntry> &entries, const std::vector<SortRef> &order);
bool mountPointListed(const QByteArray &path);
QDateTime toDate(const statx_timestamp &ts);

// The names of an earlier listing of the folder, found by their text, so that a name read
// again is the very same string: an unchanged folder read again allocates no name, and its
// entries share their names with the rows that show them. An open-addressed table of indices.
class EarlierNames
{
public:
    void fill(const QList<FileEntry> &entries, const FileEntryLocationPtr &location)
    {
        size_t capacity = 16;
        while (capacity < size_t(entries.size()) * 2)
            capacity <<= 1;
        m_entries = entries;
        m_slots.assign(capacity, 0);
        m_mask = capacity - 1;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries[i].location() != location)
                continue;
            size_t at = qHash(QStringView(entries[i].name())) & m_mask;
            while (m_slots[at] != 0)
                at = (at + 1) & m_mask;
            m_slots[at] = uint32_t(i + 1);
        }
    }

    const QString *find(QStringView name) const
    {
        if (m_slots.empty())
            return nullptr;
        for (size_t at = qHash(name) & m_mask; m_slots[at] != 0; at = (at + 1) & m_mask) {
            const QString &earlier = m_entries[qsizetype(m_slots[at] - 1)].name();
            if (earlier == name)
                return &earlier;
        }
        return nullptr;
    }

    // The name of raw UTF-8 bytes: the earlier string when there is one, else a new one.
    QString name(const char *raw, size_t length) const
    {
        constexpr size_t kLongest = 255; // NAME_MAX
        if (m_slots.empty() || length > kLongest)
            return QString::fromUtf8(raw, qsizetype(length));
        char16_t wide[kLongest];
        for (size_t i = 0; i < length; ++i) {
            const auto byte = static_cast<unsigned char>(raw[i]);
            if (byte >= 0x80) {
                QString decoded = QString::fromUtf8(raw, qsizetype(length));
                const QString *earlier = find(decoded);
                return earlier ? *earlier : decoded;
            }
            wide[i] = char16_t(byte);
        }
        const QString *earlier = find(QStringView(wide, qsizetype(length)));
        return earlier ? *earlier : QString::fromUtf8(raw, qsizetype(length));
    }

private:
    QList<FileEntry> m_entries; // kept alive: the table points into them
    std::vector<uint32_t> m_slots;
    size_t m_mask = 0;
};

struct ReadState
{
    int dirFd = -1;
    QString parentPath; // with a trailing '/'
    FileEntryLocationPtr location; // of every child, made from parentPath
    EarlierNames earlier;
    QByteArray parentPathBytes;
    FolderReader::Options options;
    FolderReader::ChunkSink sink;
    int chunkLength = 0;
    QSet<QByteArray> hiddenNames; // listed in the folder's .hidden, left out unless shown

    // Whether readdir's name is one the listing shows: never "." or "..", hidden names (a dot
    // first, or listed in .hidden) as asked.
    bool lists(const char *name) const
    {
        if (name[0] == '.')
            return name[1] != '\0' && !(name[1] == '.' && name[2] == '\0') && options.showHidden;
        return hiddenNames.isEmpty() || !hiddenNames.contains(QByteArray::fromRawData(name, qsizetype(std::strlen(name))));
    }

    std::mutex mutex;
    std::condition_variable idle;
    std::deque<Job> queue;
    std::vector<std::unique_ptr<JobResult>> results;
    std::vector<std::vector<QList<FileEntry>>> pendingChunks;
    size_t nextToEmit = 0;
    int inFlight = 0;
    int workers = 0;
    int maxWorkers = 0;
    std::atomic_bool stop{false};
    std::exception_ptr error;

    bool cancelled() const { return stop.load(std::memory_order_relaxed) || options.token.isCancelled(); }

    // missing, when given, is set when the name no longer exists (the entry is then void).
    FileEntry makeEntry(const char *rawName, size_t length, bool *missing = nullptr) const;
    std::unique_ptr<JobResult> build(const Job &job);
    std::vector<QList<FileEntry>> sortedChunks(const JobResult &result) const;
    // chunks: whether the batch is handed on as chunks (when there is a sink).
    void complete(size_t index, std::unique_ptr<JobResult> result, bool chunks = true);
    // Runs the next batch queued; false when there is none. worker: called by a worker that
    // submit() started (which then leaves).
    bool runOne(bool worker = false);
};

void submit(const std::shared_ptr<ReadState> &state, Job &job, bool mayStartWorker);
int openFolder(QString &path, bool retryByPath);
std::shared_ptr<ReadState> prepare(const QUrl &folder, const FolderReader::Options &options,
                                   const FolderReader::ChunkSink &sink);
// Entries per batch: a chunk's worth when the batches are streamed (at least kMinStreamJob).
size_t batchLength(const ReadState &state);
// Reads the names, handing full batches to the workers as it goes.
void readNames(const std::shared_ptr<ReadState> &state, DIR *dir);

// A large ext4 folder with a hashed index has its names read by several readers at once, each
// a slice of the hash order (DirectorySlices; FolderReaderSlices.cpp).
// The folder's size in bytes when its names can be read so, else 0.
off_t sliceableSize(int dirFd);
// How many readers share such a folder's names.
int sliceReaders(const ReadState &state);
// A name a reader read: its slice, the name (without its NUL) and its kind (DT_*).
using SliceNameSink = std::function<void(int slice, const char *name, size_t length, unsigned char type)>;
// Reads every name the folder lists in readers slices (the calling thread reads slices too, idle
// I/O threads the others): each name goes to onName on its reader's thread, and each slice ends
// with onSliceEnd(slice), also when its reading failed. Once every slice has ended, the first
// error is rethrown; else the names held back at the slices' starts go to onName on the
// calling thread, as slice number readers.
void readInSlices(const std::shared_ptr<ReadState> &state, off_t folderSize, int readers, const SliceNameSink &onName,
                  const std::function<void(int)> &onSliceEnd);
// Reads the names so, handing full batches to the workers as each reader goes.
void readNamesInSlices(const std::shared_ptr<ReadState> &state, off_t folderSize);
// Every batch handed in: works through what is left, then waits for batches other threads
// still hold.
void finishBatches(ReadState &state);
// The listing: every batch's sorted places merged (the batches stay where their threads made
// them until then), the entries moved into that order.
QList<FileEntry> assemble(ReadState &state);
// Hands in a batch's result made elsewhere (entries already stat'ed and handed on), as a batch
// of its own: it joins the listing, not the chunks.
void handIn(ReadState &state, std::unique_ptr<JobResult> result);

// The read that gives a list's first rows first (FolderReader::Options::firstRows): every name,
// then the first rows, then the rest in batches (as chunks, when there is a sink: they all sort
// after the first rows).
QList<FileEntry> readFirstRowsFirst(const std::shared_ptr<ReadState> &state, DIR *dir);

} // namespace Pelk::FolderReading
