#pragma once

#include "Models/ChoiceEnum.h"

#include <QString>

namespace Pelk {

class UserDefaults;

// The file lists' sort vocabulary. Raw values are the case names; labels are the column titles.
#define PELK_FILE_LIST_SORT_KEY_CASES(X)                                                           \
    X(name, "name", "Name")                                                                        \
    X(size, "size", "Size")                                                                        \
    X(kind, "kind", "Kind")                                                                        \
    X(modified, "modified", "Modified")
PELK_DECLARE_CHOICE(FileListSortKey, PELK_FILE_LIST_SORT_KEY_CASES)

#define PELK_FILE_LIST_SORT_DIRECTION_CASES(X)                                                     \
    X(ascending, "ascending", "Ascending")                                                         \
    X(descending, "descending", "Descending")
PELK_DECLARE_CHOICE(FileListSortDirection, PELK_FILE_LIST_SORT_DIRECTION_CASES)

struct FileListSortOrder
{
    FileListSortKey key = FileListSortKey::name;
    FileListSortDirection direction = FileListSortDirection::ascending;

    friend bool operator==(const FileListSortOrder &, const FileListSortOrder &) = default;
};

// The one sort order shared by every file list, kept in the standard user defaults under
// "fileList.sortKey" and "fileList.sortDirection". A stored key that names no case reads as
// name; a stored direction other than "descending" reads as ascending.
namespace FileListSortSettings {
inline const QString keyDefaultsKey = QStringLiteral("fileList.sortKey");
inline const QString directionDefaultsKey = QStringLiteral("fileList.sortDirection");

FileListSortKey readKey(const QString &stored);
FileListSortDirection readDirection(const QString &stored);

FileListSortOrder load(const UserDefaults &defaults);
FileListSortOrder load(); // the standard defaults
// Writes both keys as raw values.
void store(UserDefaults &defaults, const FileListSortOrder &order);
void store(const FileListSortOrder &order);

// The order after a click on the column of `clicked`: the same column flips the direction;
// another column becomes the key, ascending for name and kind, descending for size and
// modified (largest and newest first).
FileListSortOrder afterHeaderClick(const FileListSortOrder &current, FileListSortKey clicked);
} // namespace FileListSortSettings

} // namespace Pelk
