#include "SizesListing.h"

#include <QFile>

#include <algorithm>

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
    m_names.clear();
    alignas(dirent64) char buffer[32 * 1024];
    for (;;) {
        const ssize_t length = ::getdents64(fd, buffer, sizeof buffer);
        if (length <= 0)
            return;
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
    m_entries.push_back({quint32(m_names.size()), quint32(length), isFolder, isLink, size});
    m_names.append(name, length + 1);
}

void sortLargestFirst(QList<SizesNode> &children)
{
    const qsizetype count = children.size();
    SizesNode *nodes = children.data();
    bool ordered = true;
    for (qsizetype i = 1; i < count && ordered; ++i)
        ordered = nodes[i - 1].totalBytes >= nodes[i].totalBytes;
    if (ordered)
        return;
    // The sizes are sorted with their places as 16-byte keys (the place breaks ties, so equal
    // sizes keep listing order), then each node is moved once, following the permutation's
    // cycles: a stable sort of the nodes themselves moved them log n times through a buffer.
    std::vector<std::pair<qint64, qsizetype>> keys(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        keys[size_t(i)] = {nodes[i].totalBytes, i};
    std::sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) {
        return a.first > b.first || (a.first == b.first && a.second < b.second);
    });
    // Place i takes the node now at keys[i].second; a place done is marked with -1.
    for (qsizetype start = 0; start < count; ++start) {
        if (keys[size_t(start)].second < 0 || keys[size_t(start)].second == start) {
            keys[size_t(start)].second = -1;
            continue;
        }
        SizesNode moving = std::move(nodes[start]);
        qsizetype place = start;
        for (;;) {
            const qsizetype from = keys[size_t(place)].second;
            keys[size_t(place)].second = -1;
            if (from == start) {
                nodes[place] = std::move(moving);
                break;
            }
            nodes[place] = std::move(nodes[from]);
            place = from;
        }
    }
}

} // namespace Pelk
