#include "SSHConfigDiscovery.h"

#include "ConfigFileWatch.h"
#include "ConfigText.h"
#include "SSHAccountCheck.h"
#include "SSHConfigReader.h"

#include "AppServices.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Platform/Collation.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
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

SSHConfigDiscovery::Found SSHConfigDiscovery::discoverAll(const QString &configPath, const QString &sshPath)
{
    Found found;
    const SSHConfigReader::Lines config = SSHConfigReader::readConfig(configPath);
    if (!config.tooLarge.isEmpty())
        found.problem = ConfigText::tooLargeSentence(config.tooLarge.constFirst(), QStringLiteral("hosts"));
    const QStringList aliases = SSHConfigReader::hostAliases(config.lines);
    if (aliases.isEmpty())
        return found;
    // ssh reads the configuration as this discovery has it, with every "Match exec" inert: a
    // private copy (0600), gone when the dumps are done.
    QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/pelk-ssh-config-XXXXXX"));
    QString copyPath;
    if (copy.open() && copy.write(SSHConfigReader::inertCopy(config.lines)) >= 0 && copy.flush())
        copyPath = copy.fileName();
    for (const QString &alias : aliases) {
        std::optional<SSHHost> host = SSHConfigReader::resolveViaSSHCLI(alias, sshPath, copyPath);
        if (!host)
            host = SSHConfigReader::resolveFromLines(alias, config.lines);
        if (!SSHAccountCheck::acceptableHost(host->hostname)
            || (host->user && !SSHAccountCheck::acceptableUser(*host->user)))
            continue;
        found.hosts.append(*host);
    }
    std::stable_sort(found.hosts.begin(), found.hosts.end(), [](const SSHHost &a, const SSHHost &b) {
        return Collation::compare(a.alias, b.alias) < 0;
    });
    return found;
}

QList<SSHHost> SSHConfigDiscovery::discover(const QString &configPath, const QString &sshPath)
{
    return discoverAll(configPath, sshPath).hosts;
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
    QFuture<Found> reading = WorkPool::run(WorkPool::io(), [configPath, sshPath] {
        return discoverAll(configPath, sshPath);
    });
    Found found = co_await reading;
    if (!self || generation != m_generation)
        co_return;
    setHosts(std::move(found.hosts), std::move(found.problem));
}

void SSHConfigDiscovery::setHosts(QList<SSHHost> hosts, std::optional<QString> problem)
{
    if (hosts == m_hosts && problem == m_lastError)
        return;
    m_hosts = std::move(hosts);
    m_lastError = std::move(problem);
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
