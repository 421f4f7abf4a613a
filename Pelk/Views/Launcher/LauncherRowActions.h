#pragma once

#include "Launcher/LauncherAIPlanner.h"
#include "Launcher/LauncherResult.h"
#include "Search/SmartFolder.h"

#include <QList>

namespace Pelk {

class LauncherCoordinator;

// What choosing a launcher row does. Nearly every action ends by hiding the launcher, so the
// user is back where they were, or in the main window when the action targeted it. Actions
// that need the main window only hide while none is open.
namespace LauncherRowActions {

// The eleven commands the launcher offers, in their order, each with a fresh id; the hints
// are chords in this desktop's form.
QList<LauncherCommand> commands(LauncherCoordinator *coordinator);

// Each row with the launcher's action for its category (a row whose action is replaced gets a
// fresh id). Smart-folder rows are found among smartFolders by their key.
QList<LauncherResult> wire(const QList<LauncherResult> &rows, LauncherCoordinator *coordinator,
                           const QList<SmartFolder> &smartFolders);

// The suggestion row of an AI plan; it goes on top of the list.
LauncherResult aiRow(const LauncherAIPlanner::Plan &plan, LauncherCoordinator *coordinator);

} // namespace LauncherRowActions

} // namespace Pelk
