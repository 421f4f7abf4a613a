#include "SizesListing.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <memory>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk {

void SizesListing::read(int fd, const CancellationToken &token, bool keepLinks)
{
    m_keepLinks = keepLinks;
    m_entries.clear();
    m_namesSize = 0;
    alignas(dirent64) char buffer[32 * 1024];
    for (;;) {
        const ssize_t length = ::getdents64(fd, buffer, sizeof buffer);
        if (length <= 0)
            return;
        // Room for every name of the block (its names take less than the block): append()
        // then only copies.
        reserveNames(m_namesSize + size_t(length));
        m_entries.reserve(m_entries.size() + size_t(length) / minimumRecordLength);
        for (ssize_t offset = 0; offset < length;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + offset);
            offset += entry->d_reclen;
            const char *name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            token.throwIfCancelled();
            add(fd, name, entry->d_type);
        }
    }
}

void SizesListing::add(int fd, const char *name, unsigned char type)
{
    if (type == DT_LNK) {
        if (m_keepLinks)
            append(name, false, true, 0);
        return;
    }
    bool isFolder = type == DT_DIR;
    qint64 size = 0;
    if (!isFolder) {
        // Only the kind and the size, relative to the open folder: no path walk, nothing else
        // for the file system to fill in.
        struct statx st;
        if (::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_SIZE, &st) == 0) {
            if (S_ISLNK(st.stx_mode)) {
                if (m_keepLinks)
                    append(name, false, true, 0);
                return;
            }
            isFolder = S_ISDIR(st.stx_mode);
            size = isFolder ? 0 : qint64(st.stx_size);
        }
    }
    append(name, isFolder, false, size);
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
