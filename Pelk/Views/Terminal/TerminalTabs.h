#pragma once

#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

namespace Pelk {

class SheetState;
class TerminalSession;

// The terminal tabs of a window: the sessions of its sheet state, left to right, and the active
// one's id (absent: the first tab is taken as active). The tabs live in the sheet state, not in
// the panel, so hiding the panel keeps every shell; only closing a tab stops its shell.
namespace TerminalTabs {

// A new session started in folder. It is deleted from the event loop once the last tab list
// lets go of it (a tab may be closed from within one of its own signals).
QSharedPointer<TerminalSession> startSession(const QUrl &folder);

// The active session, or null.
TerminalSession *activeSession(const SheetState &sheets);
// The folder new tabs start in: the active session's, else fallback.
QUrl folderForNewTab(const SheetState &sheets, const QUrl &fallback);
// What the panel does each time it comes on screen: a first tab when there is none, else the
// first tab made active when no tab is.
void ensureAtLeastOneTab(SheetState &sheets, const QUrl &workingDirectory);
// A new tab after the last one, made active.
void addTab(SheetState &sheets, const QUrl &workingDirectory);
// Stops and removes the tab. When it was active its right-hand neighbour becomes active, or the
// new last tab. Returns true when that left no tab (the panel then closes).
bool closeTab(SheetState &sheets, const QUuid &id);
// Keeps only that tab, made active; every other shell is stopped.
void closeOthers(SheetState &sheets, const QUuid &id);
// A new tab in the tab's folder (nothing else is copied), right after it and active.
void duplicateTab(SheetState &sheets, const QUuid &id);
// The tab step places away from the active one, wrapping around both ends.
void jumpRelative(SheetState &sheets, int step);
// The tab at a zero-based position, when there is one.
void jumpToIndex(SheetState &sheets, int index);

// The programs the tabs' shells run in the foreground (each tab's, by name), the tab with the
// id `except` left out; a shell waiting for a command runs none.
QStringList runningPrograms(const SheetState &sheets, const QUuid &except = QUuid());
QString runningProgram(const SheetState &sheets, const QUuid &id);

// The last component of a folder's path as people read it ("/" for the root).
QString folderName(const QUrl &folder);
// The tab's name: the one the user gave it, else its folder's.
QString shownName(const TerminalSession &session);

} // namespace TerminalTabs

} // namespace Pelk
