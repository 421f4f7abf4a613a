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
    }

    // Includes never multiply: each file is read once per discovery, by its resolved path, so
    // a file that includes itself five times (or files that include each other) stays as
    // small and quick as it looks.
    void eachFileIsReadOnce_data()
    {
        QTest::addColumn<QStringList>("files"); // name=text pairs; "config" is the main file
        QTest::addColumn<int>("hostLines");
        QTest::newRow("five self-includes")
            << QStringList{"config=Host loop\nInclude config\nInclude config\nInclude config\nInclude config\nInclude ~/.ssh/config\n"}
            << 1;
        QTest::newRow("two files include each other")
            << QStringList{"config=Host a\nInclude b\nInclude b\n", "b=Host b\nInclude config\nInclude b\n"} << 2;
        QTest::newRow("fans of five between two files")
            << QStringList{"config=Include f1\nInclude f1\nInclude f1\nInclude f1\nInclude f1\n",
                           "f1=Host f1\nInclude f2\nInclude f2\nInclude f2\nInclude f2\nInclude f2\n",
                           "f2=Host f2\nInclude ./f1\nInclude f2\nInclude f2\nInclude f2\nInclude f2\n"}
            << 2;
    }
    void eachFileIsReadOnce()
    {
        QFETCH(QStringList, files);
        QFETCH(int, hostLines);
        for (const QString &file : files)
            write(sshFolder() + QLatin1Char('/') + file.section(QLatin1Char('='), 0, 0), file.section(QLatin1Char('='), 1).toUtf8());
        const QStringList lines = SSHConfigReader::readAllLines(sshFolder() + QStringLiteral("/config"));
        QCOMPARE(lines.filter(QStringLiteral("Host ")).size(), hostLines);
        SSHConfigDiscovery discovery(sshFolder() + QStringLiteral("/config"), QStringLiteral("/usr/bin/ssh"));
        blockingWait(discovery.refresh());
        QCOMPARE(discovery.hosts().size(), hostLines);
    }

    // Discovery runs nothing of the user's configuration: ssh reads a copy in which every
    // "Match exec" line is a block that never applies; the command runs only on connecting.
    void aMatchExecNeverRunsDuringDiscovery()
    {
        PelkTest::TempTree tree;
        const QByteArray ran = QFile::encodeName(tree.path(QStringLiteral("ran")));
        const QByteArray alsoRan = QFile::encodeName(tree.path(QStringLiteral("also-ran")));
        const QString config = tree.makeFile(
            QStringLiteral("config"),
            "Match exec \"touch " + ran + "\"\n  User fromexec\nHost web\n  HostName web.example\n  Port 2201\n"
            "Match host web !exec \"touch " + alsoRan + "\"\n  Port 2299\nMATCH=Exec \"touch " + alsoRan + "\"\n  User x\n");
        SSHConfigDiscovery discovery(config, QStringLiteral("/usr/bin/ssh"));
        blockingWait(discovery.refresh());
        QCOMPARE(discovery.hosts().size(), 1);
        // The dump did run (only ssh applies "Host web" to its own login name).
        QCOMPARE(describe(discovery.hosts().constFirst()), "web|web.example|2201|" + loginName() + "|-|-");
        QVERIFY(!QFileInfo::exists(QFile::decodeName(ran)));
        QVERIFY(!QFileInfo::exists(QFile::decodeName(alsoRan)));
        QVERIFY(PelkTest::readFile(config).contains("Match exec")); // the user's own file untouched
    }

    void aQuotedNameIsOneAlias()
    {
        write(sshFolder() + QStringLiteral("/config"),
              "Host \"build server\" 'other one' plain\n  HostName build.example\nHost \"-oProxyCommand=x\" \" lead\"\n");
        const QString config = sshFolder() + QStringLiteral("/config");
        QCOMPARE(SSHConfigReader::parseHostAliases(config), (QStringList{"build server", "other one", "plain"}));
        QCOMPARE(SSHConfigReader::tokens(QStringLiteral("a \"b c\"d 'e\" f' g\\ h \"\"")),
                 (QStringList{"a", "b cd", "e\" f", "g h", ""}));
        for (const QString &ssh : {QStringLiteral("/usr/bin/ssh"), QStringLiteral("/nonexistent/ssh")}) {
            SSHConfigDiscovery discovery(config, ssh);
            blockingWait(discovery.refresh());
            QVERIFY2(discovery.host(QStringLiteral("build server")), qPrintable(ssh));
            QCOMPARE(discovery.host(QStringLiteral("build server"))->hostname, QStringLiteral("build.example"));
            QVERIFY(!discovery.host(QStringLiteral("\"build")));
        }
    }

    void aFileTooLargeToReadSaysSo()
    {
        const QString config = sshFolder() + QStringLiteral("/config");
        write(sshFolder() + QStringLiteral("/big"), "Host big\n" + QByteArray(4 << 20, '#'));
        write(config, "Host small\n");
        SSHConfigDiscovery discovery(config, QStringLiteral("/nonexistent/ssh"));
        blockingWait(discovery.refresh());
        QCOMPARE(aliases(discovery.hosts()), QStringList{"small"});
        QVERIFY(!discovery.lastError());
        write(config, "Host small\nInclude big\n");
        blockingWait(discovery.refresh());
        QCOMPARE(aliases(discovery.hosts()), QStringList{"small"});
        QCOMPARE(discovery.lastError().value_or(QString()),
                 QStringLiteral("~/.ssh/big is larger than 4 MiB, so it was not read and its hosts are not listed."));
        write(config, "Host small\n" + QByteArray(4 << 20, '#'));
        blockingWait(discovery.refresh());
        QVERIFY(discovery.hosts().isEmpty());
        QCOMPARE(discovery.lastError().value_or(QString()),
                 QStringLiteral("~/.ssh/config is larger than 4 MiB, so it was not read and its hosts are not listed."));
        write(config, "Host small\n");
        blockingWait(discovery.refresh());
        QVERIFY(!discovery.lastError());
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
