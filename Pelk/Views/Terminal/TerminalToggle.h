#pragma once

#include <QUrl>

namespace Pelk {

class AppState;
class SheetState;

// The window's terminal key (Ctrl+`, the Toggle Terminal command): with the preference
// "terminal.openInExternalApp" (the default) it opens the active tab's folder in an external
// terminal and leaves the panel as it is; without it, it shows or hides the panel.
namespace TerminalToggle {

void toggle(AppState &app, SheetState &sheets);

// A terminal window working in folder: the desktop's terminal (TerminalApps) started by
// argument vector with the folder as its working directory (no folder text on any command
// line), or, without one, the folder opened by the desktop. A folder that is not local opens
// the terminal in the home folder.
void openExternalTerminal(const QUrl &folder);

// The folder itself when it is local, else the home folder: where a terminal can start.
QUrl localFolder(const QUrl &folder);

} // namespace TerminalToggle

} // namespace Pelk
