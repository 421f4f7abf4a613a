#pragma once

#include "FileListSort.h"

#include "Filesystem/FileEntry.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Pelk {

// One loaded entry with everything the display order needs, computed once when the entry
// arrives: sorting and filtering then compare prepared values and never format or collate.
struct FileListItem
{
    FileEntry entry;
    const char *nameKey = nullptr;        // natural-order collation key of the name (NUL-terminated)
    const QString *extension = nullptr;   // lower-case path extension, empty when none (kept by the block)
    qint64 modifiedMs = 0;                // a missing date counts as the distant past
    size_t placeHash = 0;                 // of the entry's folder and leaf name (placeHash())
    // The item's row, valid while rowStamp is the model's current stamp; main thread only.
    mutable int row = -1;
    mutable quint32 rowStamp = 0;
};

// An item as the model's index keys it: by the place its URL names (folder and leaf name), so
// indexing a large folder makes no URL and hashes nothing again.
struct FileListItemRef
{
    const FileListItem *item = nullptr;

    friend bool operator==(const FileListItemRef &a, const FileListItemRef &b)
    {
        if (a.item->placeHash != b.item->placeHash || a.item->entry.leafName() != b.item->entry.leafName())
            return false;
        return a.item->entry.location() == b.item->entry.location()
            || a.item->entry.folderURL() == b.item->entry.folderURL();
    }
};

inline size_t qHash(const FileListItemRef &ref, size_t seed = 0) noexcept
{
    return ref.item->placeHash ^ seed;
}

// Items by place. The keys point into the items, so the index must not outlive their blocks.
using FileListItemIndex = QSet<FileListItemRef>;

// Looks up the item of a URL in an index.
const FileListItem *findItem(const FileListItemIndex &index, const QUrl &url);
const FileListItem *findItem(const FileListItemIndex &index, const FileEntry &entry);

// Items made together from one batch. A block never changes once made, so worker threads may
// sort and filter its items while the main thread shows them.
struct FileListItemBlock
{
    std::vector<FileListItem> items;
    std::string keys;                // the name keys of every item, packed
    std::vector<QString> extensions; // each distinct extension once

    // Computes the keys of entries (ICU work: run it off the main thread for large batches).
    static std::shared_ptr<const FileListItemBlock> make(const QList<FileEntry> &entries);
    // The same for entries[begin, end).
    static std::shared_ptr<const FileListItemBlock> make(const QList<FileEntry> &entries, qsizetype begin, qsizetype end);
    // Copies of items made elsewhere (their keys copied too, nothing collated again).
    static std::shared_ptr<const FileListItemBlock> copyOf(const std::vector<const FileListItem *> &items);
};

using FileListBlockPtr = std::shared_ptr<const FileListItemBlock>;

// The block of entries that wait for their turn to be ordered in. It is made once, by
// whichever thread asks first: a worker may make it ahead, while the listing still streams
// or earlier work runs, and the ordering work then finds it ready.
class FileListPendingBlock
{
public:
    // Blocks are made at most this long, so that a large batch is made by several workers.
    static constexpr qsizetype maxLength = 2048;

    // entries[begin, end); the list is shared, not copied.
    FileListPendingBlock(QList<FileEntry> entries, qsizetype begin, qsizetype end);

    // Cuts entries into pending blocks of at most maxLength.
    static std::vector<std::shared_ptr<FileListPendingBlock>> split(const QList<FileEntry> &entries);

    qsizetype size() const { return m_size; }
    // Makes the block unless it is made or being made (then waits for it). Any thread.
    FileListBlockPtr block();
    // block(), for a worker ahead of time; nothing once the block is no longer wanted.
    void makeAhead();
    void abandon() { m_abandoned.store(true, std::memory_order_relaxed); }

private:
    std::mutex m_mutex;
    QList<FileEntry> m_entries; // released once the block is made
    qsizetype m_begin;
    qsizetype m_size;
    FileListBlockPtr m_block;
    std::atomic_bool m_abandoned{false};
};

using FileListPendingBlockPtr = std::shared_ptr<FileListPendingBlock>;

using FileListRows = std::vector<const FileListItem *>;

// What decides the rows shown: the sort order and the name filter (already trimmed).
struct FileListSortFilter
{
    FileListSortOrder sort;
    QString filter;

    friend bool operator==(const FileListSortFilter &, const FileListSortFilter &) = default;
};

namespace FileListOrdering {

// The display order: for name and kind, folders first in both directions; then by the key
// (name in natural order, size, lower-case extension, modification date), reversed when
// descending; ties by name (ascending) and then by place, so no two different items are ever
// equal and the order does not depend on the order entries arrived in.
bool before(const FileListItem &a, const FileListItem &b, const FileListSortOrder &order);

// Whether the item's name contains the filter, ignoring case; an empty filter keeps all.
bool passes(const FileListItem &item, const QString &filter);

// The filter as the list applies it: white space and line breaks trimmed from both ends.
QString normalizedFilter(const QString &query);

// Every item that passes the filter, in display order.
FileListRows order(const FileListRows &items, const FileListSortFilter &spec);
FileListRows order(const std::vector<FileListBlockPtr> &blocks, const FileListSortFilter &spec);

// rows (already in display order for spec) with the items of added that pass the filter
// merged in at their places.
FileListRows merge(const FileListRows &rows, const FileListRows &added, const FileListSortFilter &spec);

// The entries in the display order of `order` (keys made here: a worker's work for a large
// list). For lists drawn from other models, so that every list orders names one way.
QList<FileEntry> sorted(const QList<FileEntry> &entries, const FileListSortOrder &order = {});

} // namespace FileListOrdering

} // namespace Pelk
