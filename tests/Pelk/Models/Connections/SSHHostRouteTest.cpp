// A discovered SSH host is reached the way `ssh ALIAS` reaches it, against real OpenSSH servers
// on loopback: a bastion, and a target behind it that its address does not reach directly
// (the configuration sends 127.0.0.1 to 127.0.0.2, where nothing answers: the private address
// of a host behind a bastion names another machine, or none, on the local network).
#include "TestRegistry.h"
#include "SSHServer.h"
#include "TempTree.h"

#include "Models/Connections/ConnectionStore.h"
#include "Models/Remotes/RemoteSession.h"
#include "Platform/BlockingWait.h"
#include "Remotes/SFTP/SFTPControlMaster.h"
#include "Remotes/SFTP/SFTPDriver.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace Pelk;

namespace {

struct Store
{
    explicit Store(const QString &sshConfig) : ssh(sshConfig) {}
    PelkTest::TempTree tree;
    AWSProfileDiscovery aws{tree.path(QStringLiteral("credentials")), tree.path(QStringLiteral("config"))};
    SSHConfigDiscovery ssh;
    ConnectionStore store{tree.path(QStringLiteral("store")),
                          QStringLiteral("dev.pelk.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces), &aws, &ssh};
};

// The names a session's folder lists, through the drivers' registry as a tab lists it.
QStringList listed(const RemoteSession &session, const QString &path)
{
    const QUrl url = session.url(path);
    ListingStream stream = FilesystemDrivers::shared().driverFor(url)->list(url, {});
    while (std::optional<ListingEvent> event = blockingWait(stream.next())) {
        if (event->kind == ListingEvent::Kind::failed)
            return {QStringLiteral("failed: ") + event->errorMessage()};
        if (event->kind == ListingEvent::Kind::complete) {
            QStringList names;
            for (const FileEntry &entry : event->entries)
                names << entry.name();
            names.sort();
            return names;
        }
    }
    return {QStringLiteral("no end")};
}

QByteArray quoted(const QString &path)
{
    return '\'' + QFile::encodeName(path) + '\'';
}

} // namespace

class SSHHostRouteTest : public QObject
{
    Q_OBJECT

    PelkTest::SSHServer m_bastion;
    PelkTest::SSHServer m_target;
    PelkTest::TempTree m_tree;

    // The configuration and the tools that read it, in folder `name`: "inner" goes through the
    // bastion by ProxyJump, "viacommand" by a ProxyCommand running ssh -W; the target's key is
    // known from `targetKnownHosts`, named in their own blocks only.
    RemoteDrivers::Tools toolsWith(const QString &name, const QString &targetKnownHosts)
    {
        const QString config = m_tree.path(name + QStringLiteral("/ssh_config"));
        const QByteArray target = "  UserKnownHostsFile " + quoted(targetKnownHosts) + "\n  IdentityFile "
            + quoted(m_target.identityFile()) + "\n";
        const QByteArray port = QByteArray::number(m_target.port());
        m_tree.makeFile(name + QStringLiteral("/ssh_config"),
                        "Host inner\n  HostName 127.0.0.1\n  Port " + port + "\n  ProxyJump bastion\n" + target
                            + "Host viacommand\n  HostName 127.0.0.1\n  Port " + port + "\n  ProxyCommand /usr/bin/ssh -F "
                            + quoted(config) + " -W %h:%p bastion\n" + target
                            + "Host bastion\n  HostName 127.0.0.1\n  Port " + QByteArray::number(m_bastion.port())
                            + "\nHost 127.0.0.1\n  HostName 127.0.0.2\n"
                              "Host *\n  UserKnownHostsFile "
                            + quoted(m_bastion.knownHostsFile()) + "\n  IdentityFile " + quoted(m_bastion.identityFile())
                            + "\n  GlobalKnownHostsFile /dev/null\n  StrictHostKeyChecking yes\n  IdentityAgent none\n"
                              "  IdentitiesOnly yes\n  UpdateHostKeys no\n  KexAlgorithms curve25519-sha256\n");
        RemoteDrivers::Tools tools;
        for (const char *tool : {"ssh", "sftp"}) {
            const QString path = m_tree.makeFile(name + QLatin1Char('/') + QLatin1String(tool),
                                                 "#!/bin/sh\nexec /usr/bin/" + QByteArray(tool) + " -F " + quoted(config)
                                                     + " \"$@\"\n");
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            (qstrcmp(tool, "ssh") == 0 ? tools.ssh : tools.sftp) = path;
        }
        return tools;
    }

    QString configOf(const RemoteDrivers::Tools &tools) const
    {
        return QFileInfo(tools.ssh).path() + QStringLiteral("/ssh_config");
    }

    // How many forwardings to the target the bastion was asked for.
    int forwardsThroughTheBastion() const
    {
        const QRegularExpression forwarded(QStringLiteral("direct_tcpip: originator .* target 127\\.0\\.0\\.1 port %1\\b")
                                               .arg(m_target.port()));
        return int(QString::fromUtf8(m_bastion.log()).count(forwarded));
    }

    // The processes still running that read a configuration of this test: masters, jumps.
    QList<pid_t> clientsLeft() const { return PelkTest::processesMentioning(" -F " + QFile::encodeName(m_tree.root()) + '/'); }

    // Ends the session, and waits for the end of its shared connection (on the I/O pool, as
    // long as a busy machine makes it): nothing that connection started may be left then.
    void endSession(std::shared_ptr<RemoteSession> &session, const QString &alias)
    {
        session.reset();
        SFTPCredentials credentials;
        credentials.sshAlias = alias;
        while (const std::optional<QFuture<void>> ending = SFTPControlMaster::tearDownUnderWay(SFTPControlMaster::socketPath(credentials)))
            QFuture<void>(*ending).waitForFinished();
        QVERIFY(!QFileInfo::exists(SFTPControlMaster::socketPath(credentials)));
        // A jump host's ssh goes as its master has told it to.
        QTRY_COMPARE_WITH_TIMEOUT(clientsLeft(), QList<pid_t>(), 30000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        m_bastion.setLogLevel(QStringLiteral("DEBUG1"));
        if (!m_bastion.start(&why) || !m_target.start(&why))
            QSKIP(qPrintable(why));
        m_tree.makeFile(QStringLiteral("from-target.txt"), "from the target");
        QFile::copy(m_tree.path(QStringLiteral("from-target.txt")), m_target.files() + QStringLiteral("/behind.txt"));
    }

    // What a failed case leaves ends with it.
    void cleanup() { PelkTest::endProcessesMentioning(" -F " + QFile::encodeName(m_tree.root()) + '/'); }

    // Browsing, a download, an upload and the shared connection all go through the host's own
    // route; the bastion's log shows each connection it carried to the target.
    void aDiscoveredHostGoesItsOwnWay_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::newRow("ProxyJump") << "inner";
        QTest::newRow("ProxyCommand") << "viacommand";
    }
    void aDiscoveredHostGoesItsOwnWay()
    {
        QFETCH(QString, alias);
        const RemoteDrivers::Tools tools = toolsWith(QStringLiteral("route"), m_target.knownHostsFile());
        Store store(configOf(tools));
        blockingWait(store.ssh.refresh());
        const SSHHost *host = store.ssh.host(alias);
        QVERIFY(host);
        // What the sidebar shows is the evaluation of the configuration.
        QCOMPARE(host->hostname, QStringLiteral("127.0.0.1"));
        QCOMPARE(host->port, qint64(m_target.port()));
        const Connection connection = ConnectionStore::makeConnection(*host);
        const int forwards = forwardsThroughTheBastion();

        std::shared_ptr<RemoteSession> session = blockingWait(RemoteSession::make(connection, &store.store, tools));
        QCOMPARE(listed(*session, m_target.files()), QStringList{QStringLiteral("behind.txt")});
        const QString downloaded = m_tree.path(alias + QStringLiteral("-behind.txt"));
        blockingWait(session->driver()->download(session->url(m_target.files() + QStringLiteral("/behind.txt")), downloaded,
                                                 {}, {}));
        QCOMPARE(m_tree.read(QFileInfo(downloaded).fileName()), QByteArray("from the target"));
        const QString local = m_tree.makeFile(alias + QStringLiteral("-up.txt"), "from here");
        blockingWait(session->driver()->upload(local, session->url(m_target.files()), {}, {}));
        QCOMPARE(PelkTest::readFile(m_target.files() + QLatin1Char('/') + QFileInfo(local).fileName()), QByteArray("from here"));
        QVERIFY2(forwardsThroughTheBastion() > forwards, m_bastion.log().right(2000).constData());

        // The shared connection is the alias's own, and goes with the session.
        SFTPCredentials credentials;
        credentials.sshAlias = alias;
        const QString socket = SFTPControlMaster::socketPath(credentials);
        QVERIFY(QFileInfo::exists(socket));
        endSession(session, alias);
        QFile::remove(m_target.files() + QLatin1Char('/') + QFileInfo(local).fileName());
    }

    // A key ssh does not know yet is the target's, seen through the bastion: the advice names
    // the command that takes the same way.
    void anUnknownKeyIsToBeTrustedThroughTheAlias()
    {
        const RemoteDrivers::Tools tools = toolsWith(QStringLiteral("unknown"), m_tree.makeFile(QStringLiteral("no_hosts")));
        Store store(configOf(tools));
        blockingWait(store.ssh.refresh());
        const SSHHost *host = store.ssh.host(QStringLiteral("inner"));
        QVERIFY(host);
        std::shared_ptr<RemoteSession> session =
            blockingWait(RemoteSession::make(ConnectionStore::makeConnection(*host), &store.store, tools));
        QCOMPARE(listed(*session, m_target.files()),
                 QStringList{QStringLiteral("failed: Host key verification failed; the remote host key is not known yet. To "
                                            "trust it, run “ssh inner” once in a terminal and accept the key if its "
                                            "fingerprint is the server’s.")});
        endSession(session, QStringLiteral("inner"));
    }

    // A connection saved from a discovered host keeps its alias in connections.json, and the
    // store read at the next start reaches the host the same way.
    void aSavedHostKeepsItsRouteAcrossStarts()
    {
        const RemoteDrivers::Tools tools = toolsWith(QStringLiteral("route"), m_target.knownHostsFile());
        PelkTest::TempTree folder;
        QUuid id;
        {
            Store store(configOf(tools));
            blockingWait(store.ssh.refresh());
            const SSHHost *host = store.ssh.host(QStringLiteral("inner"));
            QVERIFY(host);
            ConnectionStore first(folder.path(), store.store.keychain().service(), &store.aws, &store.ssh);
            Connection connection = ConnectionStore::makeConnection(*host);
            id = connection.id;
            blockingWait(first.add(std::move(connection), std::nullopt));
        }
        const QJsonArray file = QJsonDocument::fromJson(folder.read(QStringLiteral("connections.json"))).array();
        QCOMPARE(file.first().toObject().value(QLatin1String("sftpHostAlias")).toString(), QStringLiteral("inner"));
        Store store(configOf(tools));
        const ConnectionStore again(folder.path(), store.store.keychain().service(), &store.aws, &store.ssh);
        QCOMPARE(again.connections().size(), 1);
        const Connection saved = again.connections().constFirst();
        QCOMPARE(saved.id, id);
        QCOMPARE(saved.sftpHostAlias, std::optional<QString>(QStringLiteral("inner")));
        const int forwards = forwardsThroughTheBastion();
        std::shared_ptr<RemoteSession> session = blockingWait(RemoteSession::make(saved, &store.store, tools));
        QCOMPARE(listed(*session, m_target.files()), QStringList{QStringLiteral("behind.txt")});
        QVERIFY(forwardsThroughTheBastion() > forwards);
        endSession(session, QStringLiteral("inner"));
    }
};

PELK_TEST_CLASS(SSHHostRouteTest)
#include "SSHHostRouteTest.moc"
