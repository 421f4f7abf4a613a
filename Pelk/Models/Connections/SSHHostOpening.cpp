#include "SSHHostOpening.h"

#include "ConnectionStore.h"
#include "Discovery/SSHConfigDiscovery.h"

#include "Models/AppState/AppState.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace Pelk::SSHHostOpening {

namespace {

QCoro::Task<> openResolved(QPointer<AppState> app, SSHHost host, QString configPath, QString sshPath)
{
    QCoro::Task<SSHHost> resolving = SSHConfigDiscovery::resolveForOpening(std::move(host), std::move(configPath),
                                                                           std::move(sshPath));
    const SSHHost resolved = co_await std::move(resolving);
    if (app) {
        const Connection connection = ConnectionStore::makeConnection(resolved);
        co_await app->openRemote(connection);
    }
}

} // namespace

void open(AppState &app, const SSHHost &host, const SSHConfigDiscovery &discovery)
{
    if (!host.lookupOnOpen) {
        app.openRemote(ConnectionStore::makeConnection(host));
        return;
    }
    openResolved(QPointer<AppState>(&app), host, discovery.configPath(), discovery.sshPath());
}

} // namespace Pelk::SSHHostOpening
