#pragma once

#include "SyncItemIdentity.h"

#include <QString>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Pelk {

// One side of a folder sync: every regular file below a root, keyed by its path relative to
// the root (the bytes the file system gave, "/"-separated, UTF-8 or not), with its size and
// modification time, and its identity as read (SyncItemIdentity). Hidden entries and links are neither listed nor entered; every name of
// a file with several names (hard links) is an entry of its own, while a folder reached twice
// (a bind mount) is walked once; other kinds of node (FIFOs, sockets, devices) are never
// listed as files.
struct FolderSnapshot
{
    struct Meta
    {
        qint64 size = 0;
        qint64 mtimeNs = 0;
        bool hasTime = false;
        SyncItemIdentity identity = SyncItemIdentity::unreadableItem();
    };

    std::unordered_map<std::string, Meta> files;
    // Entries that are neither files nor folders (links, FIFOs, devices), with their identity:
    // never listed as files, but a sync must not delete or write through what stands in their
    // place, and removes a link in a copy's way only while it is the link seen.
    std::unordered_map<std::string, SyncItemIdentity> others;
    // Every folder below the root, relative, readable or not: a file on one side where the
    // other has a folder is a conflict, whatever the folder holds.
    std::unordered_set<std::string> folders;
    // Folders below the root that could not be read, relative; nothing is known below them.
    std::vector<std::string> unreadableFolders;

    // Throws SyncError when the root is missing or can't be read: an unplugged disk must never
    // look like an empty folder.
    static FolderSnapshot take(const QString &root);

    // Whether relativePath lies at or below one of the unreadable folders.
    bool isUnderUnreadable(const std::string &relativePath) const;
};

} // namespace Pelk
