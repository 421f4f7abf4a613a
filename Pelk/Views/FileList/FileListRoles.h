#pragma once

#include <Qt>

namespace Pelk {

// What a file view's model answers per row (column 0). The row delegate, the icon grid, the
// column browser and the icon resolver read these roles and nothing else, so any
// QAbstractItemModel that provides them can be drawn. A model answers the roles it has and
// gives an invalid QVariant for the rest; every role but Entry is optional.
//
// Standard roles: Qt::DisplayRole and Qt::EditRole give the entry's name (the inline rename
// editor starts from EditRole); Qt::AccessibleTextRole gives the spoken row label.
// Qt::DecorationRole is never read: icons and thumbnails come from FileIconResolver, and a
// model that forwards FileIconResolver::decorationsChanged announces it as
// dataChanged(index, index, {Qt::DecorationRole}).
//
// Hover and selection are the view's (QStyle::State_MouseOver, QStyle::State_Selected).
namespace FileListRole {
enum Role : int {
    // FileEntry (PelkCore/Filesystem/FileEntry.h). Required.
    Entry = Qt::UserRole + 0x100,
    // FileRowTexts (Views/FileList/FileRowTexts.h): the row's texts formatted once per entry
    // with FileRowText::make(). When absent the delegate formats them at paint time.
    RowTexts,
    // GitFileEntry (PelkCore/Git/GitFileEntry.h): the row's git status; invalid when none.
    GitEntry,
    // bool: the shown folder lies in a git repository (files without a status get a clean dot).
    InRepo,
    // int, folders only: number of items inside; invalid while not counted.
    FolderItemCount,
    // qint64, folders only: total bytes, once the user asked for it; invalid otherwise.
    CalculatedFolderSize,
    // bool: the inline rename editor covers this row's name; no name, badge or hover drawn.
    Renaming,
    // bool: the row is being dragged out of the list; drawn at half opacity.
    Dragging,
    // bool: the row still belongs to the previous folder while the next one loads; drawn dimmed.
    Stale,
};
} // namespace FileListRole

} // namespace Pelk
