#pragma once

#include "FileEntry.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace Pelk {

struct FolderChange;

// Changes by name applied to a listing kept in the listing order (folders first, then the
// case-insensitive collation key, as FolderReader sorts): what a change names is taken out and
// what exists now is put in at its place. Entries that collate equal keep their order, and an
// entry put in goes after those it collates equal with.
class ListingPatch
{
public:
    // By leaf name (the last component of the entry's URL): the entry now, or none when gone.
    using Changes = QHash<QString, std::optional<FileEntry>>;

    // Adds a change on top of those gathered (a later one for a name replaces the earlier);
    // hidden names only when showHidden.
    static void gather(Changes &changes, const FolderChange &change, bool showHidden);

    // One pass over the listing; the sort keys are made only for the entries put in and the
    // few the search looks at.
    static void apply(QList<FileEntry> &sorted, const Changes &changes);

    // The entry of the listing at the place probe names (its folder and leaf name), found by a
    // binary search of the listing order (a few sort keys, no pass over the listing).
    static std::optional<FileEntry> find(const QList<FileEntry> &sorted, const FileEntry &probe);
};

} // namespace Pelk
