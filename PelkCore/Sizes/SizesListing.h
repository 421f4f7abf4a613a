#pragma once

#include "SizesArena.h"
#include "SizesNode.h"

#include "Platform/CancellationToken.h"

#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace Pelk {

// The direct children of one folder of a size walk, in listing order, read with one
// getdents64 per block and one statx per non-folder (folders are known from d_type and need
// no stat). Links are left out unless asked for (then they are listed as links, never
// followed); an entry whose values cannot be read is a file of 0 bytes. One listing serves
// every folder a thread reads: its buffers grow to the largest folder once.
class SizesListing
{
public:
    struct Entry
    {
        quint32 nameOffset = 0;
        quint32 nameLength = 0;
        bool isFolder = false;
        bool isLink = false;
        qint64 size = 0;
    };

    // Lists the folder open at fd; the token is checked before each entry. A read error ends
    // the listing with what was read so far.
    void read(int fd, const CancellationToken &token, bool keepLinks = false);

    const std::vector<Entry> &entries() const { return m_entries; }
    const char *name(const Entry &entry) const { return m_names.get() + entry.nameOffset; }

    // The folder's children as nodes of a tree, made in the cursor's blocks in listing order,
    // each name copied with its NUL: files with their sizes, folders empty (0 bytes, 0 items)
    // until their own walk fills them in. Only for a listing read without links.
    std::span<SizesNode> makeChildren(SizesArena::Cursor &cursor) const;

private:
    void add(int fd, const char *name, unsigned char type);
    void append(const char *name, bool isFolder, bool isLink, qint64 size);
    void reserveNames(size_t size);

    // The shortest record getdents64 gives: the fixed fields and a name of one byte, padded.
    static constexpr size_t minimumRecordLength = 24;

    std::vector<Entry> m_entries;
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
