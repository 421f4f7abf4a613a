#pragma once

#include "SizesNode.h"

#include "Platform/CancellationToken.h"

#include <string>
#include <vector>

namespace Pelk {

// The direct children of one folder of a size walk, in listing order, read with one
// getdents64 per block and one fstatat per non-folder (folders are known from d_type and need
// no stat). Links are left out unless asked for (then they are listed as links, never
// followed); an entry whose values cannot be read is a file of 0 bytes.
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
    const char *name(const Entry &entry) const { return m_names.data() + entry.nameOffset; }

private:
    void add(int fd, const char *name, unsigned char type);
    void append(const char *name, bool isFolder, bool isLink, qint64 size);

    std::vector<Entry> m_entries;
    std::string m_names; // each name followed by its NUL
    bool m_keepLinks = false;
};


// Orders a folder's children largest first; equal sizes keep their listing order.
void sortLargestFirst(QList<SizesNode> &children);

} // namespace Pelk
