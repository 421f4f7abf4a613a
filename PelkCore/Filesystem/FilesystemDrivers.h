#pragma once

#include "FilesystemDriver.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>

namespace Pelk {

// Finds the driver of a location by its URL's scheme. A scheme's provider is asked for each
// lookup: the local provider always gives the one local driver, a remote kind's provider gives
// the driver of the connection named by the URL's host (null while no session serves it).
class FilesystemDrivers
{
public:
    using Provider = std::function<std::shared_ptr<FilesystemDriver>(const QUrl &location)>;

    static FilesystemDrivers &shared(); // the current CoreServices' registry

    void registerScheme(const QString &scheme, Provider provider);
    void unregisterScheme(const QString &scheme);
    // Forgets every provider; the services do this when they end.
    void clear();

    // Null when no driver serves the location.
    std::shared_ptr<FilesystemDriver> driverFor(const QUrl &location) const;
    // None when no driver serves the location.
    DriverCapabilities capabilities(const QUrl &location) const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, Provider> m_providers;
};

} // namespace Pelk
