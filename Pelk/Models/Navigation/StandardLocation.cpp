/*
 * Answers where each fixed go-to place leads and which icon and shortcut it has, and sends the
 * active tab there. Icons and shortcuts come from a table generated from the same macro list as
 * the enumeration, while folders are worked out in url() on each call. A place without a folder
 * yields nothing from url(), and both isAvailable() and activate() rely on that answer.
 */
#include "StandardLocation.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Platform/ChordText.h"
#include "Platform/DesktopTerms.h"
#include "Platform/FileNameCodec.h"
#include "Platform/Paths.h"

#include <QDir>

#include <unistd.h>

namespace Pelk::StandardLocations {

namespace {

// One row of the table below. The pointers refer to string literals, so rows own nothing and the
// table can be constexpr.
struct LocationInfo
{
    StandardLocation location;
    const char16_t *icon;
    const char16_t *key;
    qint64 modifiers;
};

// The empty u"" joins with the narrow literal beside it and makes the result UTF-16, so the
// desktop row holds u"d" as its key. The raw value and title are left out here, as rawValue() and
// choiceLabel() supply them.
#define PELK_LOCATION_INFO(ident, raw, title, icon, key, mods) {StandardLocation::ident, u"" icon, u"" key, mods},
constexpr LocationInfo locationInfo[] = {PELK_STANDARD_LOCATIONS(PELK_LOCATION_INFO)};
#undef PELK_LOCATION_INFO

const LocationInfo &info(StandardLocation location)
{
    // The enumerator's number is the row index. This holds while the enumerators count from 0 in
    // list order, so they must not be given values of their own.
    return locationInfo[static_cast<int>(location)];
}

QUrl homeFolder(const QString &name = {})
{
    const QString home = Paths::homeDir();
    // A name is joined below the home folder and cleaned; without one the home path is used as
    // Paths gives it.
    return FileNameCodec::fileUrl(name.isEmpty() ? home : QDir::cleanPath(home + QLatin1Char('/') + name));
}

} // namespace

QString id(StandardLocation location)
{
    return rawValue(location);
}

QString displayName(StandardLocation location)
{
    return DesktopTerms::text(choiceLabel(location));
}

QString iconName(StandardLocation location)
{
    return QString::fromUtf16(info(location).icon);
}

std::optional<QUrl> url(StandardLocation location)
{
    // There is no default case, so a compiler that checks switches can point out a place added to
    // the list but not handled here.
    switch (location) {
    case StandardLocation::desktop:
        return homeFolder(QStringLiteral("Desktop"));
    case StandardLocation::documents:
        return homeFolder(QStringLiteral("Documents"));
    case StandardLocation::downloads:
        return homeFolder(QStringLiteral("Downloads"));
    case StandardLocation::applications:
        // Installed applications are the desktop entries of the system.
        return FileNameCodec::fileUrl(QStringLiteral("/usr/share/applications"));
    case StandardLocation::home:
        return homeFolder();
    case StandardLocation::computer:
        return FileNameCodec::fileUrl(QStringLiteral("/"));
    case StandardLocation::network: {
        // Network shares mounted through the desktop (gio) appear here.
        QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        // An unset or relative value is replaced by the usual per-user folder: user id 1000 gives
        // "/run/user/1000/gvfs".
        if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
            runtime = QStringLiteral("/run/user/") + QString::number(::getuid());
        return FileNameCodec::fileUrl(QDir::cleanPath(runtime) + QStringLiteral("/gvfs"));
    }
    case StandardLocation::iCloudDrive:
    case StandardLocation::utilities:
    case StandardLocation::airDrop:
        break; // no counterpart on this desktop
    }
    return std::nullopt;
}

bool isAvailable(StandardLocation location)
{
    return url(location).has_value();
}

QString keyboardShortcut(StandardLocation location)
{
    return QString::fromUtf16(info(location).key);
}

Modifiers keyboardModifiers(StandardLocation location)
{
    return Modifiers{info(location).modifiers};
}

QString shortcutDisplay(StandardLocation location)
{
    return ChordText::chord(info(location).modifiers, keyboardShortcut(location));
}

void activate(StandardLocation location, AppState &app)
{
    const std::optional<QUrl> target = url(location);
    if (!target)
        return;
    // The app must have an active pane with an active tab, since both are dereferenced directly.
    // The move comes before persisting, so that the pane paths are not stored ahead of it.
    app.activePane()->activeTab()->navigate(*target);
    app.persistPanePaths();
}

} // namespace Pelk::StandardLocations
