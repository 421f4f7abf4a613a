#pragma once

#include "Models/Launcher/LauncherSearchEngine.h"

#include <QList>

namespace Pelk {

// The desktop's side of the launcher's rows.
namespace DesktopLauncher {

// An application started from its entry in the catalog (DesktopEntryCatalog::shared()) by
// argument vector, in the home folder; a file shown by the desktop's file manager
// (FileManagerReveal).
LauncherDesktop actions();
// The shown applications of the desktop entries, by name. Reads them afresh on the calling
// thread: call it off the main thread.
QList<LauncherSearchEngine::InstalledApp> installedApps();

} // namespace DesktopLauncher

} // namespace Pelk
