#include "SSHConfigDiscovery.h"

#include "ConfigFileWatch.h"
#include "SSHAccountCheck.h"
#include "SSHConfigReader.h"

#include "AppServices.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Platform/Collation.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace Pelk {

SSHConfigDiscovery &SSHConfigDiscovery::shared()
{
    return AppServices::current().sshHosts();
}

SSHConfigDiscovery::SSHConfigDiscovery(QString configPath, QString sshPath, QObject *parent)
    : QObject(parent), m_configPath(std::move(configPath)), m_sshPath(std::move(sshPath))
{
}

SSHConfigDiscovery::~SSHConfigDiscovery() = default;

bool SSHConfigDiscovery::discoverEnabled()
{
    return PreferencesStore::shared().discoverSSHHosts();
}

const SSHHost *SSHConfigDiscovery::host(const QString &alias) const
{
    for (const SSHHost &candidate : m_hosts) {
        if (candidate.alias == alias)
            return &candidate;
    }
    return nullptr;
}

QList<SSHHost> SSHConfigDiscovery::discover(const QString &configPath, const QString &sshPath)
{
    QList<SSHHost> hosts;
    for (const QString &alias : SSHConfigReader::parseHostAliases(configPath)) {
        std::optional<SSHHost> host = SSHConfigReader::resolveViaSSHCLI(alias, sshPath);
        if (!host)
            host = SSHConfigReader::resolveViaParser(alias, configPath);
        if (!SSHAccountCheck::acceptableHost(host->hostname)
            || (host->user && !SSHAccountCheck::acceptableUser(*host->user)))
            continue;
        hosts.append(*host);
    }
    std::stable_sort(hosts.begin(), hosts.end(), [](const SSHHost &a, const SSHHost &b) {
        return Collation::compare(a.alias, b.alias) < 0;
    });
    return hosts;
}

QCoro::Task<> SSHConfigDiscovery::refresh()
{
    QPointer<SSHConfigDiscovery> self(this);
    const quint64 generation = ++m_generation;
    if (!discoverEnabled()) {
        setHosts({});
        co_return;
    }
    const QString configPath = m_configPath;
    const QString sshPath = m_sshPath;
    QFuture<QList<SSHHost>> reading = WorkPool::run(WorkPool::io(), [configPath, sshPath] {
        return discover(configPath, sshPath);
    });
    QList<SSHHost> hosts = co_await reading;
    if (!self || generation != m_generation)
        co_return;
    setHosts(std::move(hosts));
    m_lastError.reset();
}

void SSHConfigDiscovery::setHosts(QList<SSHHost> hosts)
{
    if (hosts == m_hosts)
        return;
    m_hosts = std::move(hosts);
    Q_EMIT hostsChanged();
}

void SSHConfigDiscovery::startWatching()
{
    stopWatching();
    if (!discoverEnabled())
        return;
    const QFileInfo config(m_configPath);
    m_watch = std::make_unique<ConfigFileWatch>(config.absolutePath(), QStringList{config.fileName()}, this,
                                                [this] { refresh(); });
}

void SSHConfigDiscovery::stopWatching()
{
    m_watch.reset();
}

bool SSHConfigDiscovery::isWatching() const
{
    return m_watch && m_watch->isRunning();
}

} // namespace Pelk
