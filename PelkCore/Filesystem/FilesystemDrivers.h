#pragma once

#include "FilesystemDriver.h"

#include <QHash>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>

namespace Pelk {

// The live connections' drivers, by scheme and connection id.
struct ConnectionTable
{
    std::mutex mutex;
    QHash<std::pair<QString, QUuid>, std::weak_ptr<FilesystemDriver>> drivers;
};

// Finds the driver of a location by its URL's scheme. A live remote connection's driver is
// found first, by the scheme and the connection id in the URL's host; else the scheme's
// provider is asked: the local provider always gives the one local driver.
class FilesystemDrivers
{
public:
    using Provider = std::function<std::shared_ptr<FilesystemDriver>(const QUrl &location)>;

    // Serves a connection's driver while it lives; ends the service when destroyed or reset.
    class Registration
    {
    public:
        Registration() = default;
        Registration(Registration &&other) noexcept;
        Registration &operator=(Registration &&other) noexcept;
        Registration(const Registration &) = delete;
        Registration &operator=(const Registration &) = delete;
        ~Registration();

        void reset();

    private:
        friend class FilesystemDrivers;
        std::weak_ptr<struct ConnectionTable> m_table; // a registration may outlive the registry
        QString m_scheme;
        QUuid m_connectionID;
        std::weak_ptr<FilesystemDriver> m_driver;
    };

    FilesystemDrivers();

    static FilesystemDrivers &shared(); // the current CoreServices' registry

    void registerScheme(const QString &scheme, Provider provider);
    void unregisterScheme(const QString &scheme);
    // Forgets every provider; the services do this when they end.
    void clear();

    // The driver of one live connection, for the URLs "scheme://<connection id>/...". The table
    // holds it weakly: the owner of the connection (its session) keeps it alive, and a driver
    // already released is never handed out. A later registration of the same connection takes
    // the place; ending the earlier one then leaves the later in place.
    [[nodiscard]] Registration registerConnection(const QString &scheme, const QUuid &connectionID,
                                                  const std::shared_ptr<FilesystemDriver> &driver);

    // Null when no driver serves the location.
    std::shared_ptr<FilesystemDriver> driverFor(const QUrl &location) const;
    // None when no driver serves the location.
    DriverCapabilities capabilities(const QUrl &location) const;

    // What the shared registry's driver offers at a location, or for an entry (by its folder,
    // so no URL is made).
    static DriverCapabilities capabilitiesOf(const QUrl &location);
    static DriverCapabilities capabilitiesOf(const FileEntry &entry);

private:
    mutable std::mutex m_mutex;
    QHash<QString, Provider> m_providers;
    std::shared_ptr<ConnectionTable> m_connections;
};

} // namespace Pelk
