#pragma once

#include "Filesystem/FileEntry.h"
#include "Platform/DesktopEntryCatalog.h"

#include <QCoro/QCoroTask>
#include <QPoint>
#include <QPointer>

#include <QList>
#include <QUrl>

#include <functional>
#include <optional>

class QMenu;
class QWidget;

namespace Pelk {

class AppState;
class FileListController;
class RemoteSession;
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
    // The menu of the folder on show itself (a click beside the rows, the Menu key with nothing
    // selected), whose entry is that folder: it offers what acts inside the folder and nothing
    // that trashes, deletes, renames or moves the folder from under the pane.
    bool shownFolder = false;
};

// What the menu of an item shows that only the disk can tell: its repository, its type and
// the applications for it, the editors installed. Gathered off the main thread.
struct FileContextMenuFacts
{
    std::optional<QUrl> repoRoot;
    QString mimeType;
    std::optional<DesktopApplication> defaultApplication;
    QList<DesktopApplication> otherApplications; // at most FileContextMenu::openWithLimit
    QList<DesktopApplication> allApplications;   // for "Choose Application…"
    std::optional<DesktopApplication> vsCode;
    QString neovim; // empty: not installed
    QString vim;
};

// The right-click menu of a local file row: open, edit, info, tags, git, send-to and view
// entries; the menu of the folder on show (FileContextMenuContext::shownFolder) keeps new file,
// paste, open, info, git, copy-path and view entries. It is built afresh for each click from the window's state then and the facts of
// the item, which a worker gathers first (the desktop entries come from the catalog, read once
// per change of their folders), so opening it never reads the disk on the main thread.
// Entries act at once (through the action files of this folder and Models/FileActions) or set
// a field of the sheet state or the window state, whose sheet or panel then opens.
namespace FileContextMenu {
// Looks up the facts of the item: reads the disk, so a worker's work.
FileContextMenuFacts gather(const FileEntry &entry, const DesktopEntryCatalog::Snapshot &applications);
QMenu *build(const FileContextMenuContext &context, const FileContextMenuFacts &facts, QWidget *parent);
// Gathers the facts on the I/O pool, then builds the menu and shows it at globalPosition,
// unless the list or the window went meanwhile. shown (if given) gets the menu once shown.
QCoro::Task<> popup(FileContextMenuContext context, QPointer<QWidget> parent, QPoint globalPosition,
                    std::function<void(QMenu *)> shown = {});

// The label of the Select Same entry: "Same Extension (.jpg)".
QString sameExtensionLabel(const QUrl &url);

// The Cut, Copy and Paste entries' work, which the window's Edit menu and keys share: the
// items go on the clipboard (a cut marked as one); a paste hands one job per item to the
// transfer queue, into the local folder given (a cut is pasted once), and the items it will
// make there go to `made` when given. The queue copies local items only: what it cannot take
// (items of a remote connection, a remote folder to paste into) is left, and paste() gives
// the one sentence that says so for the list to show. Items of a remote connection go on the
// clipboard as their addresses in text (the session, when given, tells them: "sftp://ada@host
// /home/ada/a.txt"), which other programs can use, with Pelk's own note of their locations.
void cut(const QList<QUrl> &urls, const RemoteSession *session = nullptr);
void copy(const QList<QUrl> &urls, const RemoteSession *session = nullptr);
std::optional<QString> paste(const QUrl &folder, QList<QUrl> *made = nullptr);
// The sentences paste() gives.
QString remoteItemsMessage();
QString remoteFolderMessage();
// "Delete Immediately…", the entry's and the key's: asks first over window (a window-modal
// alert, "Delete" the default button), then removes the items past the Trash.
void deleteImmediately(const QList<QUrl> &urls, QWidget *window);
// The applications the Open With submenu lists besides the default: at most this many.
inline constexpr int openWithLimit = 20;
} // namespace FileContextMenu

} // namespace Pelk
