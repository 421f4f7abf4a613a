#pragma once

#include "Models/ChoiceEnum.h"
#include "Models/Shortcuts/KeyShortcut.h"

#include <QUrl>

#include <optional>

namespace Pelk {

class AppState;

// The fixed go-to places: X(case, raw value, title, symbol, key equivalent, modifier bits).
// The raw value is also the id. Where each one leads on this desktop is decided in
// StandardLocation.cpp and listed in docs/platform.md.
#define PELK_STANDARD_LOCATIONS(X)                                                                 \
    X(desktop, "desktop", "Desktop", "menubar.dock.rectangle", "d", 3)                             \
    X(documents, "documents", "Documents", "doc.text", "o", 3)                                     \
    X(downloads, "downloads", "Downloads", "arrow.down.circle", "l", 5)                            \
    X(applications, "applications", "Applications", "square.grid.2x2", "a", 3)                    \
    X(home, "home", "Home", "house", "h", 3)                                                       \
    X(computer, "computer", "Computer", "desktopcomputer", "c", 3)                                 \
    X(iCloudDrive, "iCloudDrive", "iCloud Drive", "icloud", "i", 3)                                \
    X(utilities, "utilities", "Utilities", "wrench.and.screwdriver", "u", 3)                       \
    X(network, "network", "Network", "network", "k", 3)                                           \
    X(airDrop, "airDrop", "AirDrop", "dot.radiowaves.left.and.right", "r", 3)

#define PELK_LOCATION_ENUMERATOR(ident, raw, title, icon, key, mods) ident,
#define PELK_LOCATION_CASE(ident, raw, title, icon, key, mods) {Enum::ident, u"" raw, u"" title},
PELK_DECLARE_CHOICE_TABLE(StandardLocation, PELK_STANDARD_LOCATIONS, PELK_LOCATION_ENUMERATOR, PELK_LOCATION_CASE)

namespace StandardLocations {
QString id(StandardLocation location); // the raw value
QString displayName(StandardLocation location); // in this desktop's terms
QString iconName(StandardLocation location);
// The folder, or nothing for a place this desktop does not have.
std::optional<QUrl> url(StandardLocation location);
bool isAvailable(StandardLocation location);
QString keyboardShortcut(StandardLocation location); // one lower-case letter
Modifiers keyboardModifiers(StandardLocation location);
QString shortcutDisplay(StandardLocation location); // "Ctrl+Shift+D"
// Moves the active tab of the active pane there and stores the pane folders; does nothing for
// a place this desktop does not have. Whether the folder exists is not checked.
void activate(StandardLocation location, AppState &app);
} // namespace StandardLocations

} // namespace Pelk
