#pragma once

class QWidget;

namespace Pelk {

class ActionRegistry;
class FileListController;

// The window's commands that act on what a file list shows selected (the active list's, which
// is the window's selection) or on the folder it shows: what the file context menu offers on a
// row, as keys of the window. Open (as a double click opens), Quick Look, Open in Terminal,
// Delete Immediately (asking first), Copy Path, Bulk Rename, Compress, Get Info (the rebindable
// "Show Permissions": the sheet shows an item's permissions), Find Duplicates, Folder Sizes and
// Stage and Commit (inside a repository). Whether each can act now (a selection to act on, a
// repository) is kept by the window (ShellCommands) and, for the repository, here.
namespace SelectionCommands {
// Binds the commands to list, for as long as it lives; a later bind (the next active list)
// takes them over.
void bind(ActionRegistry &registry, FileListController *list);

// Opens the selection as a double click opens a row: one item as the list opens it (a folder
// in the tab, a file in its application); of several, each file in its application and each
// folder in a new tab of the pane.
void open(FileListController &list);
} // namespace SelectionCommands

} // namespace Pelk
