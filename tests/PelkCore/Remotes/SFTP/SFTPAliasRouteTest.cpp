// A host of the user's SSH configuration, reached by its alias: the exact argument vectors
// the SFTP driver gives the recording stand-ins for sftp and ssh, and the aliases refused before
// any tool runs.
#include "FakeOpenSSH.h"
#include "../RemoteTestSupport.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Remotes/SFTP/SFTPControlMaster.h"
#include "Remotes/SFTP/SFTPDriver.h"
#include "Remotes/SFTP/SFTPError.h"

#include <QTest>

using namespace Pelk;
using namespace PelkTest;
using PelkTest::FakeOpenSSH;

namespace {

const SFTPCredentials kAnn(QStringLiteral("example.org"), 2222, QStringLiteral("ann"), QStringLiteral("/keys/id"));

// The stand-ins speak no SFTP: the sftp tool they stand for does the work.
SFTPDriverConfig toolsOnly(bool master = true)
{
    SFTPDriverConfig config;
    config.useSubsystem = false;
    config.useControlMaster = master;
    return config;
}

std::shared_ptr<SFTPDriver> driverOver(const FakeOpenSSH &fake, const SFTPDriverConfig &config,
                                       const SFTPCredentials &credentials)
{
    return SFTPDriver::create(credentials, config, fake.sftpPath(), fake.sshPath());
}

} // namespace

class SFTPAliasRouteTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A host of the user's SSH configuration is given to ssh and sftp by its alias alone, as
    // `ssh ALIAS` is: its port, user and key are the configuration's, with its route.
    void aHostOfTheConfigurationIsReachedByItsAlias()
    {
        FakeOpenSSH fake;
        SFTPCredentials credentials = kAnn;
        credentials.sshAlias = QStringLiteral("inner");
        const std::shared_ptr<SFTPDriver> driver = driverOver(fake, toolsOnly(), credentials);
        blockingWait(driver->mkdir(QStringLiteral("/a")));
        const QString socket = SFTPControlMaster::socketPath(credentials);
        QVERIFY(socket != SFTPControlMaster::socketPath(kAnn));
        QList<FakeOpenSSH::Call> calls = fake.calls();
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls[0].arguments, SFTPControlMaster::checkArguments(socket, QStringLiteral("inner")));
        QCOMPARE(calls[1].arguments,
                 QStringList({QStringLiteral("-fN"), QStringLiteral("-o"), QStringLiteral("ControlMaster=auto"),
                              QStringLiteral("-o"), QStringLiteral("ControlPath=") + socket, QStringLiteral("-o"),
                              QStringLiteral("ControlPersist=1h"), QStringLiteral("-o"), QStringLiteral("ConnectTimeout=60"), QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
                              QStringLiteral("inner")}));
        QCOMPARE(calls[2].arguments,
                 QStringList({QStringLiteral("-b"), QStringLiteral("-"), QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
                              QStringLiteral("-o"), QStringLiteral("ServerAliveInterval=15"), QStringLiteral("-o"),
                              QStringLiteral("ServerAliveCountMax=4"), QStringLiteral("-o"), QStringLiteral("ConnectTimeout=60"), QStringLiteral("-o"),
                              QStringLiteral("ControlPath=") + socket, QStringLiteral("-o"), QStringLiteral("ControlMaster=no"),
                              QStringLiteral("inner")}));
        QCOMPARE(driver->subsystemArguments(socket),
                 QStringList({QStringLiteral("-o"), QStringLiteral("BatchMode=yes"), QStringLiteral("-o"),
                              QStringLiteral("ServerAliveInterval=15"), QStringLiteral("-o"),
                              QStringLiteral("ServerAliveCountMax=4"), QStringLiteral("-o"), QStringLiteral("ConnectTimeout=60"), QStringLiteral("-o"),
                              QStringLiteral("ControlPath=") + socket, QStringLiteral("-o"), QStringLiteral("ControlMaster=no"),
                              QStringLiteral("-s"), QStringLiteral("--"), QStringLiteral("inner"), QStringLiteral("sftp")}));
        blockingWait(driver->disconnect());
        calls = fake.calls();
        QCOMPARE(calls.size(), 5);
        QCOMPARE(calls[4].arguments, SFTPControlMaster::exitArguments(socket, QStringLiteral("inner")));
    }

    // An alias goes on the command line as it is: one that ssh or sftp would read as an option,
    // a user, a path or more than one argument is refused before anything runs.
    void anUnsafeAliasIsRefusedBeforeAnyToolRuns_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<bool>("refused");
        QTest::newRow("an option") << "-oProxyCommand=touch /tmp/owned" << true;
        QTest::newRow("a user") << "ann@inner" << true;
        QTest::newRow("a path") << "inner:/etc/hostname" << true;
        QTest::newRow("a line break") << "inner\n-oProxyCommand=x" << true;
        QTest::newRow("a tab") << "inner\tx" << true;
        QTest::newRow("blank at an end") << " inner" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("a quoted name with a blank") << "build box" << false;
        QTest::newRow("an IPv6 address") << "fe80::1" << false;
    }
    void anUnsafeAliasIsRefusedBeforeAnyToolRuns()
    {
        QFETCH(QString, alias);
        QFETCH(bool, refused);
        FakeOpenSSH fake;
        SFTPCredentials credentials = kAnn;
        credentials.sshAlias = alias;
        const std::shared_ptr<SFTPDriver> driver = driverOver(fake, toolsOnly(false), credentials);
        const std::optional<SFTPError> error = errorOf<SFTPError>(driver->mkdir(QStringLiteral("/a")));
        QCOMPARE(error && error->kind() == SFTPError::Kind::invalidHost, refused);
        QCOMPARE(fake.calls().isEmpty(), refused);
        if (!refused)
            QCOMPARE(fake.calls().constFirst().arguments.constLast(), alias.contains(QLatin1Char(':')) ? QLatin1Char('[') + alias + QLatin1Char(']') : alias);
    }
};

PELK_TEST_CLASS(SFTPAliasRouteTest)
#include "SFTPAliasRouteTest.moc"
