#include "ConnectionStore.h"

#include "AppServices.h"
#include "SSHHost.h"

#include <pwd.h>
#include <unistd.h>

namespace Pelk {

namespace {
QString loginName()
{
    if (const passwd *entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}
} // namespace

ConnectionStore &ConnectionStore::shared()
{
    return AppServices::current().connections();
}

Connection ConnectionStore::makeConnection(const SSHHost &host)
{
    Connection connection;
    connection.id = QUuid::createUuid();
    connection.name = QStringLiteral("SSH: ") + host.alias;
    connection.kind = ConnectionKind::sftp;
    connection.host = host.hostName.isEmpty() ? host.alias : host.hostName;
    connection.port = host.port;
    connection.user = host.user.isEmpty() ? loginName() : host.user;
    connection.identityFile = host.identityFile;
    return connection;
}

void ConnectionStore::setConnections(const QList<Connection> &connections)
{
    m_connections = connections;
    Q_EMIT connectionsChanged();
}

} // namespace Pelk
