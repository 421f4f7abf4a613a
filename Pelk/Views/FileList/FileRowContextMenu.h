#pragma once

#include "Filesystem/FileEntry.h"

#include <functional>

class QMenu;
class QPoint;
class QWidget;

namespace Pelk {

class FileListController;
struct FileContextMenuFacts;

// The right-click menu of a file row: the file context menu (Views/ContextMenu) for a local
// row, on the row's targets (the window's selection in display order when the row is part of
// it, else the row alone); a remote row gets only the entries that need no local file.
namespace FileRowContextMenu {
// A new menu for the row, with the facts of a local item (FileContextMenu::gather); the
// caller shows it and deletes it.
QMenu *make(const FileEntry &entry, FileListController &controller, QWidget *parent, const FileContextMenuFacts &facts);
// Pops the row's menu up at a global position, a local item's once its facts are gathered off
// the main thread; it deletes itself once closed. settled (if given) is called once, when the
// menu is up or will not come (the list or the window went meanwhile).
void popup(const FileEntry &entry, FileListController &controller, QWidget *parent, const QPoint &at,
           std::function<void()> settled = {});
// The menu of the folder the list shows (nothing selected, or a click beside the rows): what
// acts inside it, never what would trash, delete, rename or move the folder itself.
void popupForFolder(FileListController &controller, QWidget *parent, const QPoint &at, std::function<void()> settled = {});
} // namespace FileRowContextMenu

} // namespace Pelk
