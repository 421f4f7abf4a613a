#pragma once

#include "SizesArena.h"
#include "SizesNode.h"

#include "Platform/CancellationToken.h"

#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace Pelk {

// The direct children of one folder of a size walk, in listing order, read with one
// getdents64 per block and one statx per non-folder (folders are known from d_type and need
// no stat). Links are left out unless asked for (then they are listed as links, never
// followed); an entry whose values cannot be read is a file of 0 bytes. One listing serves
// every folder a thread reads: its buffers grow (by doubling) to the largest folder once.
// The names are read first; a large folder's names and stats may be spread over other threads.
class SizesListing
{
public:
    // Runs part(i) for every i in [0, parts), on this thread and others, and returns when
    // all are done (PartedWork::run over the walk's pool).
    using Spread = std::function<void(size_t parts, const std::function<void(size_t part)> &part)>;
    // The stats of a folder with at least this many are spread, in parts of this many.
    static constexpr size_t spreadAbove = 4096;
    static constexpr size_t spreadPart = 1024;

    struct Entry
    {
        quint32 nameOffset = 0;
        quint32 nameLength = 0;
        bool isFolder = false;
        bool isLink = false;
        qint64 size = 0;
    };

    // Lists the folder open at fd; the token is checked before each entry. A read error ends
    // the listing with what was read so far. spread, when given, shares a large folder's stats.
    void read(int fd, const CancellationToken &token, bool keepLinks = false, const Spread &spread = {});

    const std::vector<Entry> &entries() const { return m_entries; }
    const char *name(const Entry &entry) const { return m_names.get() + entry.nameOffset; }

    // The folder's children as nodes of a tree, made in the cursor's blocks in listing order,
    // each name copied with its NUL: files with their sizes, folders empty (0 bytes, 0 items)
    // until their own walk fills them in. Only for a listing read without links.
    std::span<SizesNode> makeChildren(SizesArena::Cursor &cursor) const;

private:
    void readNames(int fd, const CancellationToken &token);
    // A large ext4 folder's names, read in slices of its hash order (DirectorySlices).
    void readNamesInSlices(int fd, off_t folderSize, const CancellationToken &token, const Spread &spread);
    void add(const char *name, unsigned char type);
    void append(const char *name, bool isFolder, bool isLink, qint64 size);
    void reserveNames(size_t size);
    // Stats the entries [begin, end) that need it; those that turn out to be links left out
    // are marked in m_drop.
    void stat(int fd, size_t begin, size_t end, const CancellationToken &token);
    void dropMarked();

    // The shortest record getdents64 gives: the fixed fields and a name of one byte, padded.
    static constexpr size_t minimumRecordLength = 24;

    std::vector<Entry> m_entries;
    std::vector<unsigned char> m_types; // d_type of each entry, until it is stat'ed
    std::vector<char> m_drop;           // entries stat'ed as links, to leave out
    std::unique_ptr<char[]> m_names; // each name followed by its NUL
    size_t m_namesSize = 0;
    size_t m_namesCapacity = 0;
    bool m_keepLinks = false;
};

// Orders a folder's children largest first; equal sizes keep their listing order. The sizes
// are sorted with their places as keys (the place breaks ties; both packed in one integer
// where they fit), then the nodes are copied once into that order: a stable sort of the nodes
// themselves moved each of them log n times. One sorter per thread: its buffers serve every
// folder it sorts.
class SizesSorter
{
public:
    void sort(std::span<SizesNode> children);

private:
    std::vector<quint64> m_packed;
    std::vector<std::pair<qint64, quint32>> m_keys;
    std::vector<SizesNode> m_sorted;
};

// The same order, for a single list.
void sortLargestFirst(std::span<SizesNode> children);

} // namespace Pelk
