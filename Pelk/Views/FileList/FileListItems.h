#pragma once

#include "FileListSort.h"

#include "Filesystem/FileEntry.h"

#include <QList>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace Pelk {

// One loaded entry with everything the display order needs, computed once when the entry
// arrives: sorting and filtering then compare prepared values and never format or collate.
struct FileListItem
{
    FileEntry entry;
    const char *nameKey = nullptr; // natural-order collation key of the name (NUL-terminated)
    QString extension;             // lower-case path extension, empty when none
    QString pathKey;               // the local path (git's key), or the URL text of a remote entry
    qint64 modifiedMs = 0;         // a missing date counts as the distant past
};

// Items made together from one batch. A block never changes once made, so worker threads may
// sort and filter its items while the main thread shows them.
struct FileListItemBlock
{
    std::vector<FileListItem> items;
    std::string keys; // the name keys of every item, packed

    // Computes the keys of entries (ICU work: run it off the main thread for large batches).
    static std::shared_ptr<const FileListItemBlock> make(const QList<FileEntry> &entries);
};

using FileListBlockPtr = std::shared_ptr<const FileListItemBlock>;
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
// descending; ties by name (ascending) and then by path, so no two different items are ever
// equal and the order does not depend on the order entries arrived in.
bool before(const FileListItem &a, const FileListItem &b, const FileListSortOrder &order);

// Whether the item's name contains the filter, ignoring case; an empty filter keeps all.
bool passes(const FileListItem &item, const QString &filter);

// The filter as the list applies it: white space and line breaks trimmed from both ends.
QString normalizedFilter(const QString &query);

// Every item of blocks that passes the filter, in display order.
FileListRows order(const std::vector<FileListBlockPtr> &blocks, const FileListSortFilter &spec);

// rows (already in display order for spec) with the items of added that pass the filter
// merged in at their places.
FileListRows merge(const FileListRows &rows, const std::vector<FileListBlockPtr> &added, const FileListSortFilter &spec);

} // namespace FileListOrdering

} // namespace Pelk
