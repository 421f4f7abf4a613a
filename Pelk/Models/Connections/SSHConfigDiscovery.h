#pragma once

#include "SSHHost.h"

#include <QList>
#include <QObject>

namespace Pelk {

// The hosts found in the user's SSH configuration. Stand-in until the connections subsystem
// reads the configuration: the list stays empty unless someone sets it, so a dropped host is
// never found and nothing opens. Main thread only.
class SSHConfigDiscovery : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<Pelk::SSHHost> hosts READ hosts NOTIFY hostsChanged)
public:
    static SSHConfigDiscovery &shared();
    using QObject::QObject;

    const QList<SSHHost> &hosts() const { return m_hosts; }
    void setHosts(const QList<SSHHost> &hosts);
    // The first host whose alias is exactly alias (case-sensitive).
    const SSHHost *host(const QString &alias) const;

Q_SIGNALS:
    void hostsChanged();

private:
    QList<SSHHost> m_hosts;
};

} // namespace Pelk
