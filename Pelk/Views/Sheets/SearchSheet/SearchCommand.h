#pragma once

#include <QKeySequence>
#include <QString>

class QAction;
class QWidget;

namespace Pelk {

class AppState;
class SheetHost;
class SheetState;

// The search sheet's place in a window: the sheet host builds it for SheetState's
// searchScopeURL, and the window's "Search…" command (Ctrl+Shift+F; Ctrl+F stays the file
// list's name filter) asks for it over the active tab's folder.
namespace SearchCommand {
QKeySequence key();
// The key as this desktop writes it ("Ctrl+Shift+F").
QString chordText();
// Registers the sheet with the host and adds the command to the window; returns the action.
QAction *install(QWidget *window, AppState *app, SheetHost &host, SheetState &sheets);
// Sets searchScopeURL to the active tab's folder; false when that is not a local folder.
bool requestSearch(const AppState *app, SheetState &sheets);
} // namespace SearchCommand

} // namespace Pelk
