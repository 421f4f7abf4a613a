#include "SizesListing.h"

#include "Platform/DirectorySlices.h"
#include "Platform/FileSystemError.h"

#include <QThread>

#include <algorithm>
#include <bit>
#include <functional>
#include <memory>
#include <string>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk {

void SizesListing::read(int fd, const CancellationToken &token, bool keepLinks, const Spread &spread)
{
    m_keepLinks = keepLinks;
    m_entries.clear();
    m_types.clear();
    m_namesSize = 0;
    if (const off_t size = spread ? DirectorySlices::sliceableSize(fd) : 0; size > 0)
        readNamesInSlices(fd, size, token, spread);
    else
        readNames(fd, token);
    const size_t count = m_entries.size();
    m_drop.assign(count, 0);
    if (spread && count >= spreadAbove) {
        spread((count + spreadPart - 1) / spreadPart, [this, fd, &token, count](size_t part) {
            stat(fd, part * spreadPart, std::min(count, (part + 1) * spreadPart), token);
        });
    } else {
        stat(fd, 0, count, token);
    }
    dropMarked();
}

void SizesListing::readNamesInSlices(int fd, off_t folderSize, const CancellationToken &token, const Spread &spread)
{
    // Each slice's names apart, then every slice in turn: the folder's own order, as one
    // reader gets it, the name that begins a slice first.
    struct SliceNames
    {
        std::string names; // each followed by its NUL
        std::vector<std::pair<quint32, unsigned char>> entries; // offset and kind
        std::string first;
        unsigned char firstType = DT_UNKNOWN;
        bool hasFirst = false;
    };
    const size_t count = size_t(std::clamp(QThread::idealThreadCount(), 1, 4));
    std::vector<SliceNames> slices(count);
    // Room made once for a slice's share: a folder's size bounds its names' bytes (each entry
    // holds its name and more, 12 bytes at least), so a slice's names and places are not copied
    // over at every doubling as they grow (a tenth of a flat folder's walk). Room not written
    // to costs nothing: blocks this large are mapped on their own.
    const size_t share = size_t(folderSize) / count;
    for (SliceNames &slice : slices) {
        slice.names.reserve(share);
        slice.entries.reserve(share / 24);
    }
    const DirectorySlices::NameSink onName = [&slices](size_t slice, const char *name, size_t length, unsigned char type) {
        SliceNames &names = slices[slice];
        names.entries.push_back({quint32(names.names.size()), type});
        names.names.append(name, length + 1);
    };
    const DirectorySlices::NameSink onHeld = [&slices](size_t slice, const char *name, size_t length, unsigned char type) {
        slices[slice].first.assign(name, length);
        slices[slice].firstType = type;
        slices[slice].hasFirst = true;
    };
    try {
        DirectorySlices::read(fd, folderSize, count, spread, onName, onHeld, {}, [&token] { return token.isCancelled(); }, QString());
    } catch (const FileSystemError &) {
        // A read error ends the listing with what was read.
    }
    token.throwIfCancelled();
    size_t total = 0;
    for (const SliceNames &slice : slices)
        total += slice.names.size() + slice.first.size() + 1;
    reserveNames(total);
    size_t entries = 0;
    for (const SliceNames &slice : slices)
        entries += slice.entries.size() + (slice.hasFirst ? 1 : 0);
    m_entries.reserve(entries);
    m_types.reserve(entries);
    for (const SliceNames &slice : slices) {
        if (slice.hasFirst)
            add(slice.first.c_str(), slice.firstType);
        for (const auto &[offset, type] : slice.entries)
            add(slice.names.data() + offset, type);
    }
}

void SizesListing::add(const char *name, unsigned char type)
{
    if (type == DT_LNK) {
        if (m_keepLinks) {
            append(name, false, true, 0);
            m_types.push_back(DT_LNK);
        }
        return;
    }
    append(name, type == DT_DIR, false, 0);
    m_types.push_back(type);
}

void SizesListing::readNames(int fd, const CancellationToken &token)
{
    alignas(dirent64) char buffer[32 * 1024];
    for (;;) {
        const ssize_t length = ::getdents64(fd, buffer, sizeof buffer);
        if (length <= 0)
            return;
        // Room for every name of the block (its names take less than the block): append()
        // then only copies. The entries grow by doubling: a room made to measure for each block
        // copied the whole list again at every block of a large folder.
        reserveNames(m_namesSize + size_t(length));
        for (ssize_t offset = 0; offset < length;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + offset);
            offset += entry->d_reclen;
            const char *name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            token.throwIfCancelled();
            add(name, entry->d_type);
        }
    }
}

void SizesListing::stat(int fd, size_t begin, size_t end, const CancellationToken &token)
{
    for (size_t i = begin; i < end; ++i) {
        // Folders are known from their kind, links listed as they are; the rest are stat'ed.
        if (m_types[i] == DT_DIR || m_types[i] == DT_LNK)
            continue;
        token.throwIfCancelled();
        Entry &entry = m_entries[i];
        // Only the kind and the size, relative to the open folder: no path walk, nothing else
        // for the file system to fill in.
        struct statx st;
        if (::statx(fd, m_names.get() + entry.nameOffset, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_SIZE, &st) != 0)
            continue;
        if (S_ISLNK(st.stx_mode)) {
            entry.isLink = true;
            m_drop[i] = !m_keepLinks;
            continue;
        }
        entry.isFolder = S_ISDIR(st.stx_mode);
        entry.size = entry.isFolder ? 0 : qint64(st.stx_size);
    }
}

void SizesListing::dropMarked()
{
    if (std::find(m_drop.begin(), m_drop.end(), 1) == m_drop.end())
        return;
    size_t kept = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (!m_drop[i])
            m_entries[kept++] = m_entries[i];
    }
    m_entries.resize(kept);
}

void SizesListing::append(const char *name, bool isFolder, bool isLink, qint64 size)
{
    const size_t length = std::strlen(name);
    m_entries.push_back({quint32(m_namesSize), quint32(length), isFolder, isLink, size});
    std::memcpy(m_names.get() + m_namesSize, name, length + 1);
    m_namesSize += length + 1;
}

void SizesListing::reserveNames(size_t size)
{
    if (size <= m_namesCapacity)
        return;
    const size_t capacity = std::max(size, 2 * m_namesCapacity);
    auto names = std::make_unique_for_overwrite<char[]>(capacity);
    if (m_namesSize > 0)
        std::memcpy(names.get(), m_names.get(), m_namesSize);
    m_names = std::move(names);
    m_namesCapacity = capacity;
}

std::span<SizesNode> SizesListing::makeChildren(SizesArena::Cursor &cursor) const
{
    const size_t count = m_entries.size();
    SizesNode *nodes = cursor.nodes(count);
    char *names = cursor.bytes(m_namesSize);
    if (m_namesSize > 0)
        std::memcpy(names, m_names.get(), m_namesSize);
    for (size_t i = 0; i < count; ++i) {
        const Entry &entry = m_entries[i];
        std::construct_at(nodes + i, QByteArrayView(names + entry.nameOffset, qsizetype(entry.nameLength)),
                          entry.isFolder ? 0 : entry.size, 0);
    }
    return {nodes, count};
}

void SizesSorter::sort(std::span<SizesNode> children)
{
    const size_t count = children.size();
    bool ordered = true;
    qint64 largest = 0;
    for (size_t i = 0; i < count; ++i) {
        ordered = ordered && (i == 0 || children[i - 1].totalBytes() >= children[i].totalBytes());
        largest = std::max(largest, children[i].totalBytes());
    }
    if (ordered)
        return;
    // Where the size and the place fit in 64 bits together (sizes under a terabyte or so,
    // places under a few million), one integer is the key: larger keys are larger sizes, and
    // of equal sizes the earlier place.
    const int placeBits = std::bit_width(count);
    if (largest >= 0 && std::bit_width(quint64(largest)) + placeBits <= 64) {
        const quint64 lastPlace = (quint64(1) << placeBits) - 1;
        m_packed.resize(count);
        for (size_t i = 0; i < count; ++i)
            m_packed[i] = (quint64(children[i].totalBytes()) << placeBits) | (lastPlace - i);
        std::sort(m_packed.begin(), m_packed.end(), std::greater<>());
        m_sorted.resize(count);
        for (size_t i = 0; i < count; ++i)
            m_sorted[i] = children[lastPlace - (m_packed[i] & lastPlace)];
    } else {
        m_keys.resize(count);
        for (size_t i = 0; i < count; ++i)
            m_keys[i] = {children[i].totalBytes(), quint32(i)};
        std::sort(m_keys.begin(), m_keys.end(), [](const auto &a, const auto &b) {
            return a.first > b.first || (a.first == b.first && a.second < b.second);
        });
        m_sorted.resize(count);
        for (size_t i = 0; i < count; ++i)
            m_sorted[i] = children[m_keys[i].second];
    }
    std::copy(m_sorted.begin(), m_sorted.end(), children.begin());
}

void sortLargestFirst(std::span<SizesNode> children)
{
    SizesSorter().sort(children);
}

} // namespace Pelk
