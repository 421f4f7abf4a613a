#pragma once

#include "Filesystem/FileEntry.h"
#include "Filesystem/FilesystemDriver.h"
#include "Filesystem/FilesystemDrivers.h"
#include "Models/Connections/Connection.h"
#include "Platform/PelkError.h"

#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

namespace Pelk {

class ConnectionStore;

class RemoteSessionError : public PelkError
{
public:
    explicit RemoteSessionError(QString message) : PelkError(std::move(message)) {}
};

// The live session of one connection: the connection and the driver that serves it. The tabs
// that share a session each keep their own location (their URL); nothing here follows a
// current folder. While the session lives, FilesystemDrivers gives its driver for the URLs of
// its connection (the kind's scheme, the connection's UUID as host), so a file list lists a
// remote tab exactly as a local one. Until the remote drivers exist, make() fails for every
// kind (so opening a connection gives an error tab) and a session made without a driver
// lists nothing but its error.
class RemoteSession : public QObject
{
    Q_OBJECT
public:
    // Throws RemoteSessionError when the connection cannot be served.
    static std::shared_ptr<RemoteSession> make(const Connection &connection, ConnectionStore *store);

    explicit RemoteSession(Connection connection, QObject *parent = nullptr);
    RemoteSession(Connection connection, std::shared_ptr<FilesystemDriver> driver, QObject *parent = nullptr);
    ~RemoteSession() override; // ends the driver's connection

    static QString scheme(ConnectionKind kind); // "pelk-sftp", ...

    const Connection &connection() const { return m_connection; }
    // Null for a session made without one (it lists only its error).
    const std::shared_ptr<FilesystemDriver> &driver() const { return m_driver; }

    // The remote path a URL of this session denotes, or nothing for another URL; and back.
    // The one mapping the remote drivers use (RemoteAdapterDriver).
    std::optional<QString> path(const QUrl &url) const;
    QUrl url(const QString &forPath) const;

    // The sentence a session without a driver answers every listing with.
    static QString notAvailableMessage();

private:
    Connection m_connection;
    std::shared_ptr<FilesystemDriver> m_driver;
    FilesystemDrivers::Registration m_registration; // while it lives, the session's URLs reach m_driver
};

} // namespace Pelk
