#pragma once

#include "Connection.h"

#include <QList>
#include <QObject>

namespace Pelk {

struct SSHHost;

// Stand-in for the store of saved connections until the connections subsystem provides it:
// the window's state only passes it on to RemoteSession::make.
class ConnectionStore : public QObject
{
    Q_OBJECT
public:
    static ConnectionStore &shared();
    using QObject::QObject;

    // A new SFTP connection for a host of the SSH configuration, not saved: a fresh id, the
    // name "SSH: " and the alias, the host's address and port, its user or else the login
    // name of this process, and its identity file.
    static Connection makeConnection(const SSHHost &host);

    // The saved connections in file order. Until the connections subsystem keeps them on disk
    // the list holds what it is given for the life of the process.
    const QList<Connection> &connections() const { return m_connections; }
    void setConnections(const QList<Connection> &connections);

Q_SIGNALS:
    void connectionsChanged();

private:
    QList<Connection> m_connections;
};

} // namespace Pelk
