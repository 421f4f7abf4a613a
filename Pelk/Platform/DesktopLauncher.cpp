/*
 * Supplies the launcher with the installed applications and with the actions that start one or
 * reveal a file. The list comes from a fresh read, while starting looks the id up in the shared
 * catalog's snapshot.
 */
#include "DesktopLauncher.h"

#include "DesktopEntryCatalog.h"
#include "FileManagerReveal.h"

#include "Platform/DesktopApplications.h"
#include "Platform/Paths.h"

#include <optional>

namespace Pelk {

namespace {

void launchApp(const QString &desktopId)
{
    // An id no longer in the snapshot starts nothing. The lookup may itself read the entries if
    // the snapshot is stale.
    const std::optional<DesktopApplication> application = DesktopEntryCatalog::shared().source()->snapshot()->byId(desktopId);
    if (application)
        DesktopApplications::launch(DesktopApplications::launchCommand(*application), Paths::homeDir());
}

} // namespace

LauncherDesktop DesktopLauncher::actions()
{
    LauncherDesktop desktop;
    desktop.launch = &launchApp;
    desktop.reveal = [](const QUrl &file) { FileManagerReveal::reveal({file}); };
    return desktop;
}

QList<LauncherSearchEngine::InstalledApp> DesktopLauncher::installedApps()
{
    QList<LauncherSearchEngine::InstalledApp> apps;
    for (const DesktopApplication &application : DesktopEntryCatalog::read().all())
        apps << LauncherSearchEngine::InstalledApp{application.name, application.id};
    return apps;
}

} // namespace Pelk
