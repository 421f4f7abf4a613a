// A connection's password against a real OpenSSH server that takes passwords only: offered
// after the keys, through ssh's askpass and a private pipe, never on a command line, in an
// environment or in a file.
#include "SSHServer.h"
#include "TempTree.h"
#include "../RemoteTestSupport.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Remotes/RemoteToolRunner.h"
#include "Remotes/SFTP/SFTPAskpass.h"
#include "Remotes/SFTP/SFTPControlMaster.h"
#include "Remotes/SFTP/SFTPDriver.h"
#include "Remotes/SFTP/SFTPError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;

class SFTPPasswordTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SSHServer> m_server;
    // Jump hosts in front of it: one that takes passwords only (the same password as the
    // target's, so that it would accept it if it ever got it), one that takes the test's key.
    std::unique_ptr<SSHServer> m_passwordJump;
    std::unique_ptr<SSHServer> m_keyJump;
    // A jump host that takes the target's own account and password: the same user at the same
    // address, another port, as a gateway in front of a port it forwards.
    std::unique_ptr<SSHServer> m_sameAccountJump;
    std::unique_ptr<PelkTest::TempTree> m_jumpTools;

    std::shared_ptr<SFTPDriver> driver(std::optional<QString> password, bool master = true) const
    {
        SFTPDriverConfig config;
        config.useControlMaster = master;
        // A key the server does not take comes first, as the agent's and the user's keys would.
        const SFTPCredentials credentials(QStringLiteral("127.0.0.1"), m_server->port(), m_server->user(),
                                          m_server->makeStrangerKey(), std::move(password));
        return SFTPDriver::create(credentials, config, m_server->sftpPath(), m_server->sshPath());
    }

    QString files(const QString &relative) const { return m_server->files() + QLatin1Char('/') + relative; }

    // The jump hosts and tools whose configuration reaches the target through them under four
    // aliases: "target-jump" (ProxyJump, password jump), "target-command" (ProxyCommand with
    // ssh -W, password jump), "target-keyjump" (ProxyJump, key jump) and "target-sameaccount"
    // (ProxyJump, a password jump that takes the target's account).
    // Why they cannot run here; empty once they run.
    QString startJumps()
    {
        if (m_jumpTools)
            return {};
        m_passwordJump = std::make_unique<SSHServer>();
        m_keyJump = std::make_unique<SSHServer>();
        m_sameAccountJump = std::make_unique<SSHServer>();
        QString why;
        if (!m_passwordJump->startWithPasswordOnly(&why) || !m_keyJump->start(&why)
            || !m_sameAccountJump->startWithPasswordOnlyFor(*m_server, &why))
            return QStringLiteral("no jump host here: ") + why;
        m_jumpTools = std::make_unique<PelkTest::TempTree>();
        const QByteArray config = QFile::encodeName(m_jumpTools->path(QStringLiteral("ssh_config")));
        const QByteArray passwordJump = m_passwordJump->user().toUtf8() + "@127.0.0.1";
        const QByteArray text =
            "Host *\n  UserKnownHostsFile '" + QFile::encodeName(m_server->knownHostsFile()) + "' '"
            + QFile::encodeName(m_passwordJump->knownHostsFile()) + "' '" + QFile::encodeName(m_keyJump->knownHostsFile())
            + "' '" + QFile::encodeName(m_sameAccountJump->knownHostsFile()) + "'\n  GlobalKnownHostsFile /dev/null\n  StrictHostKeyChecking yes\n  IdentityAgent none\n"
              "  IdentitiesOnly yes\n  UpdateHostKeys no\n  KexAlgorithms curve25519-sha256\n"
              "Host target-jump\n  HostName 127.0.0.1\n  ProxyJump "
            + passwordJump + ':' + QByteArray::number(m_passwordJump->port())
            + "\nHost target-command\n  HostName 127.0.0.1\n  ProxyCommand /usr/bin/ssh -F '" + config + "' -p "
            + QByteArray::number(m_passwordJump->port()) + " -W %h:%p " + passwordJump
            + "\nHost target-keyjump\n  HostName 127.0.0.1\n  ProxyJump " + m_keyJump->user().toUtf8()
            + "@127.0.0.1:" + QByteArray::number(m_keyJump->port())
            + "\nHost target-sameaccount\n  HostName 127.0.0.1\n  ProxyJump samejump\nHost samejump\n  HostName 127.0.0.1\n  Port "
            + QByteArray::number(m_sameAccountJump->port()) + "\n  User " + m_server->user().toUtf8()
            + "\nHost 127.0.0.1\n  IdentityFile '" + QFile::encodeName(m_keyJump->identityFile()) + "'\n";
        m_jumpTools->makeFile(QStringLiteral("ssh_config"), text);
        for (const char *tool : {"ssh", "sftp"}) {
            const QString path = m_jumpTools->makeFile(QString::fromLatin1(tool),
                                                       QByteArray("#!/bin/sh\nexec /usr/bin/") + tool + " -F '" + config
                                                           + "' \"$@\"\n");
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        return {};
    }

    std::shared_ptr<SFTPDriver> jumpDriver(const QString &alias) const
    {
        const SFTPCredentials credentials(alias, m_server->port(), m_server->user(), m_server->makeStrangerKey(),
                                          m_server->password());
        return SFTPDriver::create(credentials, SFTPDriverConfig(), m_jumpTools->path(QStringLiteral("sftp")),
                                  m_jumpTools->path(QStringLiteral("ssh")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<SSHServer>();
        QString why;
        if (!m_server->startWithPasswordOnly(&why))
            QSKIP(qPrintable(QStringLiteral("no password-only OpenSSH server here: ") + why));
        QVERIFY2(!SFTPAskpass::helperPath().isEmpty(), "pelk-askpass was not built");
    }

    void cleanupTestCase()
    {
        m_server.reset();
        m_passwordJump.reset();
        m_keyJump.reset();
        m_sameAccountJump.reset();
    }

    // With and without the shared connection: the password reaches ssh wherever ssh logs in,
    // and the shared connection logs in once.
    void aPasswordOnlyServerIsReached_data()
    {
        QTest::addColumn<bool>("master");
        QTest::newRow("shared connection") << true;
        QTest::newRow("each run on its own") << false;
    }
    void aPasswordOnlyServerIsReached()
    {
        QFETCH(bool, master);
        write(files(QStringLiteral("hello.txt")), "hello");
        const int before = m_server->acceptedPasswordLogins();
        const std::shared_ptr<SFTPDriver> sftp = driver(m_server->password(), master);
        QStringList names;
        for (const RemoteEntry &entry : blockingWait(sftp->list(m_server->files())))
            names << entry.name;
        QVERIFY2(names.contains(QStringLiteral("hello.txt")), qPrintable(names.join(QLatin1Char(','))));
        PelkTest::TempTree local;
        const QString target = local.path(QStringLiteral("hello.txt"));
        blockingWait(sftp->download(files(QStringLiteral("hello.txt")), target));
        QCOMPARE(contents(target), QByteArray("hello"));
        blockingWait(sftp->disconnect());
        if (master)
            QCOMPARE(m_server->acceptedPasswordLogins(), before + 1);
        else
            QVERIFY(m_server->acceptedPasswordLogins() >= before + 2);
        QCOMPARE(m_server->acceptedLogins(), 0); // no key was ever taken
        // No pipe stays behind.
        QVERIFY(QDir(SFTPControlMaster::socketFolder()).entryList({QStringLiteral("pelk-askpass-*")}, QDir::System).isEmpty());
    }

    // A wrong password is tried once and refused as such; without one, ssh never asks.
    void aWrongOrMissingPasswordIsRefused_data()
    {
        QTest::addColumn<std::optional<QString>>("password");
        QTest::newRow("wrong") << std::optional<QString>(QStringLiteral("not it"));
        QTest::newRow("none") << std::optional<QString>();
    }
    void aWrongOrMissingPasswordIsRefused()
    {
        QFETCH(std::optional<QString>, password);
        const std::optional<SFTPError> error = errorOf<SFTPError>(driver(password)->list(m_server->files()));
        QVERIFY2(error && error->kind() == SFTPError::Kind::authenticationFailed, qPrintable(error ? error->message() : QString()));
    }

    // The helper answers the question ssh asks for the connection's own account, and no other,
    // with what the run's pipe holds: a jump host's account, another host or user, a passphrase
    // or a host key question get nothing.
    void theHelperAnswersItsAccountsPasswordQuestionOnly_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("answered");
        QTest::newRow("password") << "ada@127.0.0.1's password: " << true;
        QTest::newRow("keyboard-interactive") << "(ada@127.0.0.1) Password: " << true;
        QTest::newRow("no blank at the end") << "ada@127.0.0.1's password:" << true;
        QTest::newRow("a jump host's account") << "pelkjump@localhost's password: " << false;
        QTest::newRow("the same user on another host") << "ada@127.0.0.2's password: " << false;
        QTest::newRow("another user on the same host") << "bob@127.0.0.1's password: " << false;
        QTest::newRow("a longer user ending alike") << "xada@127.0.0.1's password: " << false;
        QTest::newRow("a jump host, keyboard-interactive") << "(pelkjump@localhost) Password: " << false;
        QTest::newRow("another server prompt") << "(ada@127.0.0.1) Verification code: " << false;
        QTest::newRow("passphrase") << "Enter passphrase for key '/home/ada/.ssh/id_ed25519': " << false;
        QTest::newRow("host key") << "Are you sure you want to continue connecting (yes/no/[fingerprint])? " << false;
        QTest::newRow("plain password question") << "Password: " << false;
    }
    void theHelperAnswersItsAccountsPasswordQuestionOnly()
    {
        QFETCH(QString, question);
        QFETCH(bool, answered);
        const QString secret = QStringLiteral("pä ss \"w0rd'");
        const std::unique_ptr<SFTPAskpass> channel = SFTPAskpass::forRun(secret, QStringLiteral("ada@127.0.0.1"));
        QVERIFY(channel);
        RemoteToolRequest request;
        channel->addTo(request);
        QCOMPARE(request.environment.value(QStringLiteral("SSH_ASKPASS_REQUIRE")), QStringLiteral("force"));
        const QString pipe = request.environment.value(QStringLiteral("PELK_ASKPASS_PIPE"));
        // The secret is in no variable, only a private pipe's path.
        for (const QString &value : request.environment)
            QVERIFY(!value.contains(QStringLiteral("w0rd")));
        struct stat info;
        QVERIFY(::lstat(QFile::encodeName(pipe).constData(), &info) == 0);
        QVERIFY(S_ISFIFO(info.st_mode) && (info.st_mode & 0777) == 0600);

        PelkTest::ToolOptions options;
        options.environment = QProcessEnvironment::systemEnvironment();
        for (auto it = request.environment.cbegin(); it != request.environment.cend(); ++it)
            options.environment.insert(it.key(), it.value());
        options.separateErrors = true;
        options.timeoutMs = 30000;
        const PelkTest::ToolRun helper = PelkTest::runTool(request.environment.value(QStringLiteral("SSH_ASKPASS")), {question}, options);
        QCOMPARE(helper.exitCode == 0, answered);
        QCOMPARE(helper.output, answered ? (secret + QLatin1Char('\n')).toUtf8() : QByteArray());
    }

    // The account is named as ssh names it in its question: the host name or host key alias
    // the client's configuration gives the connection, spelled as ssh spells it.
    void theAccountIsTheOneSshAsksFor_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("account");
        QTest::newRow("as given") << QByteArray() << "127.0.0.1" << "ada@127.0.0.1";
        QTest::newRow("an alias with its host name") << QByteArray("Host target\n  HostName 127.0.0.1\n") << "target"
                                                      << "ada@127.0.0.1";
        QTest::newRow("letters in lower case") << QByteArray("Host Web\n  HostName Web.Example\n") << "Web"
                                                << "ada@web.example";
        QTest::newRow("an address as written") << QByteArray("Host v6\n  HostName FE80::1\n") << "v6" << "ada@FE80::1";
        QTest::newRow("a host key alias") << QByteArray("Host web\n  HostName 10.1.2.3\n  HostKeyAlias Front\n")
                                          << "web" << "ada@front";
        QTest::newRow("the user on the command line wins")
            << QByteArray("Host web\n  User bob\n  HostName 10.1.2.3\n") << "web" << "ada@10.1.2.3";
    }
    void theAccountIsTheOneSshAsksFor()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, host);
        QFETCH(QString, account);
        PelkTest::TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("config"), config);
        const QString ssh = tree.makeFile(QStringLiteral("ssh"), "#!/bin/sh\nexec /usr/bin/ssh -F '" + QFile::encodeName(file) + "' \"$@\"\n");
        QFile::setPermissions(ssh, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(SFTPAskpass::promptedAccount(ssh, SFTPCredentials(host, 22, QStringLiteral("ada"))), account);
        // Without ssh to ask, the account as given, in ssh's spelling.
        QCOMPARE(SFTPAskpass::promptedAccount(QStringLiteral("/nonexistent/ssh"), SFTPCredentials(QStringLiteral("Web.Example"), 22, QStringLiteral("ada"))),
                 QStringLiteral("ada@web.example"));
    }

    // A jump host asks its own password question through the same helper: it never gets the
    // target's password, neither through ProxyJump nor through a ProxyCommand running ssh -W.
    void aJumpHostNeverGetsTheTargetsPassword_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::newRow("ProxyJump") << "target-jump";
        QTest::newRow("ProxyCommand ssh -W") << "target-command";
    }
    void aJumpHostNeverGetsTheTargetsPassword()
    {
        QFETCH(QString, alias);
        if (const QString why = startJumps(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QCOMPARE(m_passwordJump->password(), m_server->password());
        const int targetLogins = m_server->acceptedPasswordLogins();
        const std::shared_ptr<SFTPDriver> sftp = jumpDriver(alias);
        const std::optional<SFTPError> error = errorOf<SFTPError>(sftp->list(m_server->files()));
        QVERIFY2(error, "the listing went through a jump host that was never given a password");
        blockingWait(sftp->disconnect());
        // The jump host takes the target's password: had it been given it, it would have let
        // the login in. Its own question got no answer, which ssh sends on as an empty password
        // (refused there, and harmless).
        QCOMPARE(m_passwordJump->acceptedPasswordLogins(), 0);
        QCOMPARE(m_server->acceptedPasswordLogins(), targetLogins);
    }

    // A jump host named with the very account of the target asks the very same question: the
    // question cannot tell them apart, but the asker can. It is an ssh that the connection's
    // ssh started, and gets nothing.
    void aJumpHostWithTheTargetsAccountGetsNothing()
    {
        if (const QString why = startJumps(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const int targetLogins = m_server->acceptedPasswordLogins();
        const std::shared_ptr<SFTPDriver> sftp = jumpDriver(QStringLiteral("target-sameaccount"));
        const std::optional<SFTPError> error = errorOf<SFTPError>(sftp->list(m_server->files()));
        QVERIFY2(error, "the listing went through a jump host that was never given a password");
        blockingWait(sftp->disconnect());
        // It would have let the target's password in, had it been given it; it was asked and
        // refused what ssh sent on for no answer.
        QCOMPARE(m_sameAccountJump->acceptedPasswordLogins(), 0);
        QVERIFY(m_sameAccountJump->failedPasswordLogins() > 0);
        QCOMPARE(m_server->acceptedPasswordLogins(), targetLogins);
    }

    // The helper answers the ssh that Pelk started, directly or through another program (sftp),
    // and never one that a process of the asker's own program started (a jump host's ssh,
    // started by the connection's ssh), whatever it asks.
    void theHelperAnswersTheConnectionsOwnSshOnly_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("answered");
        const QString run = QStringLiteral("\"$0\" \"$1\"; exit $?");
        QTest::newRow("asked by a program Pelk started") << "/bin/sh" << QStringList{QStringLiteral("-c"), run} << true;
        QTest::newRow("through another program") << "/usr/bin/timeout"
                                                 << QStringList{QStringLiteral("60"), QStringLiteral("/bin/sh"),
                                                                QStringLiteral("-c"), run}
                                                 << true;
        QTest::newRow("asked by one its own program started")
            << "/bin/sh"
            << QStringList{QStringLiteral("-c"), QStringLiteral("/bin/sh -c '\"$0\" \"$1\"; exit $?' \"$0\" \"$1\"; exit $?")}
            << false;
    }
    void theHelperAnswersTheConnectionsOwnSshOnly()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, arguments);
        QFETCH(bool, answered);
        const QString secret = QStringLiteral("s3cret");
        const std::unique_ptr<SFTPAskpass> channel = SFTPAskpass::forRun(secret, QStringLiteral("ada@127.0.0.1"));
        QVERIFY(channel);
        RemoteToolRequest request;
        channel->addTo(request);
        QCOMPARE(request.environment.value(QStringLiteral("PELK_ASKPASS_OWNER")), QString::number(::getpid()));
        PelkTest::ToolOptions options;
        options.environment = QProcessEnvironment::systemEnvironment();
        for (auto it = request.environment.cbegin(); it != request.environment.cend(); ++it)
            options.environment.insert(it.key(), it.value());
        options.separateErrors = true;
        options.timeoutMs = 30000;
        const QStringList asking = arguments
            + QStringList{request.environment.value(QStringLiteral("SSH_ASKPASS")), QStringLiteral("ada@127.0.0.1's password: ")};
        const PelkTest::ToolRun helper = PelkTest::runTool(command, asking, options);
        QCOMPARE(helper.output, answered ? (secret + QLatin1Char('\n')).toUtf8() : QByteArray());
        QCOMPARE(helper.exitCode == 0, answered);
    }

    // Behind a jump host that takes a key, the target still gets its own password.
    void aTargetBehindAJumpGetsItsPassword()
    {
        if (const QString why = startJumps(); !why.isEmpty())
            QSKIP(qPrintable(why));
        write(files(QStringLiteral("behind.txt")), "behind");
        const int targetLogins = m_server->acceptedPasswordLogins();
        const int jumpLogins = m_keyJump->acceptedLogins();
        const std::shared_ptr<SFTPDriver> sftp = jumpDriver(QStringLiteral("target-keyjump"));
        QStringList names;
        for (const RemoteEntry &entry : blockingWait(sftp->list(m_server->files())))
            names << entry.name;
        QVERIFY2(names.contains(QStringLiteral("behind.txt")), qPrintable(names.join(QLatin1Char(','))));
        blockingWait(sftp->disconnect());
        QCOMPARE(m_server->acceptedPasswordLogins(), targetLogins + 1);
        QVERIFY(m_keyJump->acceptedLogins() > jumpLogins);
        QCOMPARE(m_keyJump->failedPasswordLogins(), 0);
    }

    void thePipeGoesWithItsRun()
    {
        QString pipe;
        {
            const std::unique_ptr<SFTPAskpass> channel = SFTPAskpass::forRun(QStringLiteral("x"), QStringLiteral("a@b"));
            RemoteToolRequest request;
            channel->addTo(request);
            pipe = request.environment.value(QStringLiteral("PELK_ASKPASS_PIPE"));
            QVERIFY(QFileInfo::exists(pipe));
        }
        QVERIFY(!QFileInfo::exists(pipe));
        QVERIFY(!SFTPAskpass::forRun(std::nullopt, QStringLiteral("a@b")));
        QVERIFY(!SFTPAskpass::forRun(QString(), QStringLiteral("a@b")));
        QVERIFY(!SFTPAskpass::forRun(QStringLiteral("x"), QString()));
    }
};

PELK_TEST_CLASS(SFTPPasswordTest)
#include "SFTPPasswordTest.moc"
