#pragma once

#include "Platform/DesktopApplications.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QMenu;
class QWidget;

namespace Pelk {

class AppState;

// The Open entries of the file context menu that do more than open an item with its default
// application. Programs are started by argument vector from desktop entries, never through a
// shell; no failure is reported (the menu simply closes).
namespace OpenActions {

// Fills the Open With submenu for the file: its default application ("Name (default)", or
// "Default Application" when there is none), the further ones given (the caller keeps them
// to the menu's limit, in the desktop's order), and "Choose Application…" over `all`.
void fillOpenWith(QMenu *menu, const QUrl &file, const std::optional<DesktopApplication> &preferred,
                  const QList<DesktopApplication> &others, const QList<DesktopApplication> &all, QWidget *window);
void openWith(const DesktopApplication &application, const QUrl &file);
// Opens the file with the application at `path`, as the desktop's chooser of applications
// names one (ApplicationChooser): a desktop entry, by its Exec line, or an executable file,
// given the file's path as its one argument. Nothing for anything else. Reads the disk: off
// the main thread.
void openWithApplicationAt(const QString &path, const QUrl &file);
// Lets the user pick one of the applications, then opens the file with it.
void chooseApplicationAndOpen(const QUrl &file, const QList<DesktopApplication> &applications, QWidget *window);

// Navigates the first pane other than the active one to the folder (adding a pane when there
// is only one).
void openInOtherPane(AppState &app, const QUrl &folder);
// A terminal window whose working folder is the folder (no path argument); without a
// terminal, the folder opens in the desktop's file manager.
void openInTerminal(const QUrl &folder);
// The editor (an absolute path) on the file in a new terminal window: editor, "--", path.
void openInTerminalEditor(const QString &editor, const QUrl &file);
// The first of the fixed places of an editor that is an executable file; empty when none.
QString findEditor(const QStringList &candidates);
QString neovimPath();
QString vimPath();

// "pelk://open?path=" with the folder's path encoded so that the query parsing gives it back
// whole ("&", "#", "+" and non-ASCII letters included).
QUrl openURL(const QUrl &folder);
// Opens the folder in a new window, through the URL handler in this process. The handler is
// replaceable (the application's URL router sets it); by default a new main window opens on
// the folder.
void openInNewWindow(const QUrl &folder);
using URLHandler = std::function<void(const QUrl &url)>;
void setURLHandler(URLHandler handler);

} // namespace OpenActions

} // namespace Pelk
