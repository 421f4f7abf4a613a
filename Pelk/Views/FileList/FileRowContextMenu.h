#pragma once

#include "Filesystem/FileEntry.h"

class QMenu;
class QPoint;
class QWidget;

namespace Pelk {

class FileListController;

// The right-click menu of a file row. Until the file context menu with its full set of entries
// exists, it offers opening the item and showing its preview, applied to the row's targets
// (the window's selection when the row is part of it, else the row alone); a local folder
// also gets "Calculate Size", disabled while that folder's size is being calculated. Remote
// rows get no entry that needs a local file.
namespace FileRowContextMenu {
// A new menu for the row; the caller shows it and deletes it.
QMenu *make(const FileEntry &entry, FileListController &controller, QWidget *parent);
// Pops the row's menu up at a global position; it deletes itself once closed.
void popup(const FileEntry &entry, FileListController &controller, QWidget *parent, const QPoint &at);
} // namespace FileRowContextMenu

} // namespace Pelk
