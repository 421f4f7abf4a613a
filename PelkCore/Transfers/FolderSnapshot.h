#pragma once

#include <QString>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Pelk {

// One side of a folder sync: every regular file below a root, keyed by its path relative to
// the root (UTF-8 bytes, "/"-separated), with its size and modification time. Hidden entries
// and links are neither listed nor entered, a file met again under another name (a hard link)
// is listed once, and other kinds of node (FIFOs, sockets, devices) are never listed.
struct FolderSnapshot
{
    struct Meta
    {
        qint64 size = 0;
        qint64 mtimeNs = 0;
        bool hasTime = false;
    };

    std::unordered_map<std::string, Meta> files;
    // Entries that are neither files nor folders (links, FIFOs, devices): never listed as
    // files, but a sync must not delete or write through what stands in their place.
    std::unordered_set<std::string> others;
    // Folders below the root that could not be read, relative; nothing is known below them.
    std::vector<std::string> unreadableFolders;

    // Throws SyncError when the root is missing or can't be read: an unplugged disk must never
    // look like an empty folder.
    static FolderSnapshot take(const QString &root);

    // Whether relativePath lies at or below one of the unreadable folders.
    bool isUnderUnreadable(const std::string &relativePath) const;
};

} // namespace Pelk
