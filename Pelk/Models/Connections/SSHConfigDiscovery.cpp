#include "SSHConfigDiscovery.h"

#include "AppServices.h"

namespace Pelk {

SSHConfigDiscovery &SSHConfigDiscovery::shared()
{
    return AppServices::current().sshHosts();
}

void SSHConfigDiscovery::setHosts(const QList<SSHHost> &hosts)
{
    if (m_hosts == hosts)
        return;
    m_hosts = hosts;
    Q_EMIT hostsChanged();
}

const SSHHost *SSHConfigDiscovery::host(const QString &alias) const
{
    for (const SSHHost &candidate : m_hosts) {
        if (candidate.alias == alias)
            return &candidate;
    }
    return nullptr;
}

} // namespace Pelk
