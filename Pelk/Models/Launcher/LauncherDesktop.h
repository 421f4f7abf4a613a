#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace Pelk {

// What the launcher's rows ask of the desktop, handed to the engine by whoever makes it: the
// launcher view gives the desktop's own answers (Pelk/Platform's DesktopLauncher). A function
// left empty does nothing.
struct LauncherDesktop
{
    std::function<void(const QString &desktopId)> launch; // starts an installed application
    std::function<void(const QUrl &file)> reveal;         // shows a file in the desktop's file manager
};

} // namespace Pelk
