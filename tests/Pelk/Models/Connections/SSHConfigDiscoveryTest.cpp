#include "TestRegistry.h"
#include "TempTree.h"

#include "Models/Connections/Discovery/SSHConfigDiscovery.h"
#include "Models/Connections/Discovery/SSHConfigReader.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Platform/BlockingWait.h"
#include "Platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cstdio>
#include <pwd.h>
#include <unistd.h>

using namespace Pelk;

namespace {

QString describe(const SSHHost &host)
{
    return QStringList{host.alias, host.hostname, QString::number(host.port), host.user.value_or(QStringLiteral("-")),
                       host.identityFile.value_or(QStringLiteral("-")), host.proxyJump.value_or(QStringLiteral("-"))}
        .join(QLatin1Char('|'));
}

QStringList aliases(const QList<SSHHost> &hosts)
{
    QStringList result;
    for (const SSHHost &host : hosts)
        result << host.alias;
    return result;
}

void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

QString loginName()
{
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

void makeExecutable(const QString &path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

class SSHConfigDiscoveryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Relative includes are read from ~/.ssh: the runner's own home.
    void init() { QDir(sshFolder()).removeRecursively(); }
    void cleanup()
    {
        QDir(sshFolder()).removeRecursively();
        PreferencesStore::shared().setDiscoverSSHHosts(true);
    }

    void aliasesComeFromEveryHostLineWithIncludesInPlace()
    {
        write(sshFolder() + QStringLiteral("/conf.d/extra"), "Host db extra\n");
        write(sshFolder() + QStringLiteral("/config"),
              "Host web db\n  HostName web.example\nInclude conf.d/extra\nhost *.corp !bad x?y\n"
              "Host -oProxyCommand=touch foo@bar [::1] slash/y\nMatch user ada\n  HOST inmatch\nInclude conf.d/*\n"
              "Include conf.d/extra conf.d/extra\n  # Host commented\n");
        QCOMPARE(SSHConfigReader::parseHostAliases(sshFolder() + QStringLiteral("/config")),
                 (QStringList{"web", "db", "extra", "[::1]", "inmatch"}));
    }

    void includesAreFollowedEightLevelsDown()
    {
        // config includes level1, which includes level2, ... each declaring its own host.
        for (int level = 1; level <= 9; ++level) {
            const QByteArray next = level < 9 ? "Include level" + QByteArray::number(level + 1) + "\n" : QByteArray();
            write(sshFolder() + QStringLiteral("/level%1").arg(level), "Host h" + QByteArray::number(level) + "\n" + next);
        }
        write(sshFolder() + QStringLiteral("/config"), "Host h0\nInclude ~/.ssh/level1\n");
        QCOMPARE(SSHConfigReader::parseHostAliases(sshFolder() + QStringLiteral("/config")),
                 (QStringList{"h0", "h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8"}));
        // A file that includes itself is read nine times, then no more.
        write(sshFolder() + QStringLiteral("/loop"), "Host loop\nInclude loop\n");
        QCOMPARE(SSHConfigReader::readAllLines(sshFolder() + QStringLiteral("/loop")).count(QStringLiteral("Host loop")), 9);
    }

    void theParserOfOurOwnResolves_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("host");
        QTest::newRow("first value wins")
            << QByteArray("Host web\n  HostName web.example\n  Port 2222\n  Port 22\n  HostName other\n") << "web"
            << "web|web.example|2222|-|-|-";
        QTest::newRow("a port that is no number is skipped")
            << QByteArray("Host web\n  Port abc\n  Port 2200\n") << "web" << "web|web|2200|-|-|-";
        QTest::newRow("equals sign with spaces; quotes go; joined form skipped")
            << QByteArray("Host web\n  HostName = spaced.example\n  User \"ada\"\n  Port=9\n") << "web"
            << "web|spaced.example|22|ada|-|-";
        QTest::newRow("missing identity file kept, tilde expanded, proxy none as written")
            << QByteArray("Host web\n  IdentityFile ~/.ssh/missing\n  ProxyJump none\n") << "web"
            << "web|web|22|-|" + Paths::homeDir() + "/.ssh/missing|none";
        QTest::newRow("match ends the block")
            << QByteArray("Host web\n  User ada\n  Match host web\n  Port 2200\n") << "web" << "web|web|22|ada|-|-";
        QTest::newRow("patterns never apply, exact names do")
            << QByteArray("Host *\n  User star\nHost web* Web\n  User pattern\nHost web\n  User exact\n") << "web"
            << "web|web|22|exact|-|-";
        QTest::newRow("an alias in no block") << QByteArray("Host other\n  Port 1\n") << "web" << "web|web|22|-|-|-";
    }
    void theParserOfOurOwnResolves()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, alias);
        QFETCH(QString, host);
        write(sshFolder() + QStringLiteral("/config"), config);
        QCOMPARE(describe(SSHConfigReader::resolveViaParser(alias, sshFolder() + QStringLiteral("/config"))), host);
    }

    void anIncludedSettingComesFirst()
    {
        write(sshFolder() + QStringLiteral("/first"), "Host web\n  Port 2201\n");
        write(sshFolder() + QStringLiteral("/config"), "Include first\nHost web\n  Port 2202\n  User ada\n");
        QCOMPARE(describe(SSHConfigReader::resolveViaParser(QStringLiteral("web"), sshFolder() + QStringLiteral("/config"))),
                 QStringLiteral("web|web|2201|ada|-|-"));
    }

    void theClientsDumpIsRead()
    {
        PelkTest::TempTree tree;
        const QString key = tree.makeFile(QStringLiteral("id_test"), "key");
        const QString dump = QStringLiteral("host web\nhostname 10.0.0.5\nport 2222\nuser ada\nidentityfile ~/nowhere\n"
                                            "identityfile %1\nidentityfile %1.second\nproxyjump none\nport x\n")
                                 .arg(key);
        QCOMPARE(describe(SSHConfigReader::parseSSHGOutput(dump, QStringLiteral("web"))),
                 QStringLiteral("web|10.0.0.5|22|ada|%1|-").arg(key));
        QCOMPARE(describe(SSHConfigReader::parseSSHGOutput(QStringLiteral("proxyjump bastion\n\nport 2200\n"),
                                                           QStringLiteral("db"))),
                 QStringLiteral("db|db|2200|-|-|bastion"));
    }

    void discoveryAsksTheRealClientAndNeverPassesItAnOption()
    {
        // ssh itself, pointed at this test's configuration, logging what it was asked.
        PelkTest::TempTree tree;
        const QString config = tree.makeFile(
            QStringLiteral("config"),
            "Host beta\n  HostName beta.example\n  User ada\n  ProxyJump jump.example\n"
            "Host Alpha\n  HostName alpha.example\n  Port 2222\nHost gamma -oProxyCommand=touch\n"
            "Host evil\n  HostName -oProxyCommand=touch\nHost baduser\n  User -x\n");
        const QString log = tree.path(QStringLiteral("asked"));
        const QString ssh = tree.makeFile(QStringLiteral("ssh"), "#!/bin/sh\necho \"$@\" >> '" + QFile::encodeName(log)
                                                                     + "'\nexec /usr/bin/ssh -F '" + QFile::encodeName(config)
                                                                     + "' \"$@\"\n");
        makeExecutable(ssh);
        SSHConfigDiscovery discovery(config, ssh);
        blockingWait(discovery.refresh());
        QStringList described;
        for (const SSHHost &host : discovery.hosts())
            described << describe(host);
        // Sorted by alias without case; a host whose name or user would be an option is left out.
        const QString me = loginName();
        QCOMPARE(described, (QStringList{"Alpha|alpha.example|2222|" + me + "|-|-", "beta|beta.example|22|ada|-|jump.example",
                                         "gamma|gamma|22|" + me + "|-|-"}));
        QVERIFY(discovery.host(QStringLiteral("beta")) && !discovery.host(QStringLiteral("Beta")));
        const QByteArray asked = PelkTest::readFile(log);
        QVERIFY2(!asked.contains("ProxyCommand"), asked.constData());
        QCOMPARE(asked.count("-G "), 5); // one dump per alias it kept
    }

    void withoutTheClientEveryAliasFallsBack()
    {
        write(sshFolder() + QStringLiteral("/config"), "Host web\n  HostName web.example\n  Port 2222\n");
        SSHConfigDiscovery discovery(sshFolder() + QStringLiteral("/config"), QStringLiteral("/nonexistent/ssh"));
        blockingWait(discovery.refresh());
        QCOMPARE(discovery.hosts().size(), 1);
        QCOMPARE(describe(discovery.hosts().constFirst()), QStringLiteral("web|web.example|2222|-|-|-"));
    }

    void aSaveIsNoticedAndTheSwitchTurnsItOff()
    {
        const QString config = sshFolder() + QStringLiteral("/config");
        write(config, "Host one\n");
        SSHConfigDiscovery discovery(config, QStringLiteral("/nonexistent/ssh"));
        blockingWait(discovery.refresh());
        discovery.startWatching();
        QVERIFY(discovery.isWatching());
        write(config, "Host one two\n");
        QTRY_COMPARE(aliases(discovery.hosts()), (QStringList{"one", "two"}));
        for (const QByteArray &text : {QByteArray("Host three\n"), QByteArray("Host four\n")}) {
            write(config + QStringLiteral(".new"), text);
            QVERIFY(::rename(QFile::encodeName(config + QStringLiteral(".new")).constData(), QFile::encodeName(config).constData()) == 0);
            QTRY_COMPARE(aliases(discovery.hosts()), QStringList{QString::fromLatin1(text.mid(5).trimmed())});
        }
        PreferencesStore::shared().setDiscoverSSHHosts(false);
        blockingWait(discovery.refresh());
        QVERIFY(discovery.hosts().isEmpty());
        discovery.startWatching();
        QVERIFY(!discovery.isWatching());
    }

private:
    static QString sshFolder() { return Paths::homeDir() + QStringLiteral("/.ssh"); }
};

PELK_TEST_CLASS(SSHConfigDiscoveryTest)
#include "SSHConfigDiscoveryTest.moc"
