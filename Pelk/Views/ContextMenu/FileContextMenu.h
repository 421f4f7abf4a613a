#pragma once

#include "Filesystem/FileEntry.h"

#include <QList>
#include <QUrl>

#include <functional>

class QMenu;
class QWidget;

namespace Pelk {

class AppState;
class FileListController;
class SheetState;

// What one row's context menu is built from, as the list hands it over.
struct FileContextMenuContext
{
    FileEntry entry;   // the clicked row
    QList<QUrl> urls;  // the targets: the selection in the list's display order when it holds the row, else the row
    QUrl folder;       // the folder on show
    SheetState *sheets = nullptr;
    AppState *app = nullptr;
    FileListController *list = nullptr; // optional: the list's own actions (open, folder size)
    QWidget *window = nullptr;          // parent of the alerts an entry asks
};

// The right-click menu of a local file row: open, edit, info, tags, git, send-to and view
// entries. It is built afresh for each click: every condition (pane count, applications,
// editors, archive and repository tests, clipboard) is probed then. Entries act at once
// (through the action files of this folder and Models/FileActions) or set a field of the
// sheet state or the window state, whose sheet or panel then opens.
namespace FileContextMenu {
QMenu *build(const FileContextMenuContext &context, QWidget *parent);

// The label of the Select Same entry: "Same Extension (.jpg)".
QString sameExtensionLabel(const QUrl &url);

// The Cut, Copy and Paste entries' work, which the window's Edit menu and keys share: the
// items go on the clipboard (a cut marked as one); a paste hands one job per item to the
// transfer queue, into the local folder given (a cut is pasted once). Nothing is pasted into
// a folder that is not local.
void cut(const QList<QUrl> &urls);
void copy(const QList<QUrl> &urls);
void paste(const QUrl &folder);
// The applications the Open With submenu lists besides the default: at most this many.
inline constexpr int openWithLimit = 20;
} // namespace FileContextMenu

} // namespace Pelk
