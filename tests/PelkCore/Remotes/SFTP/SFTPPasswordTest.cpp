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
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

using namespace Pelk;
using namespace PelkTest;

class SFTPPasswordTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SSHServer> m_server;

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

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<SSHServer>();
        QString why;
        if (!m_server->startWithPasswordOnly(&why))
            QSKIP(qPrintable(QStringLiteral("no password-only OpenSSH server here: ") + why));
        QVERIFY2(!SFTPAskpass::helperPath().isEmpty(), "pelk-askpass was not built");
    }

    void cleanupTestCase() { m_server.reset(); }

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

    // The helper answers ssh's password questions, and no other, with what the run's pipe holds.
    void theHelperAnswersThePasswordQuestionOnly_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("answered");
        QTest::newRow("password") << "ada@127.0.0.1's password: " << true;
        QTest::newRow("keyboard-interactive") << "(ada@example.org) Password: " << true;
        QTest::newRow("passphrase") << "Enter passphrase for key '/home/ada/.ssh/id_ed25519': " << false;
        QTest::newRow("host key") << "Are you sure you want to continue connecting (yes/no/[fingerprint])? " << false;
        QTest::newRow("second factor") << "Verification code: " << false;
    }
    void theHelperAnswersThePasswordQuestionOnly()
    {
        QFETCH(QString, question);
        QFETCH(bool, answered);
        const QString secret = QStringLiteral("pä ss \"w0rd'");
        const std::unique_ptr<SFTPAskpass> channel = SFTPAskpass::forRun(secret);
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

        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PELK_ASKPASS_PIPE"), pipe);
        helper.setProcessEnvironment(environment);
        helper.start(request.environment.value(QStringLiteral("SSH_ASKPASS")), {question});
        QVERIFY(helper.waitForFinished(30000));
        QCOMPARE(helper.exitCode() == 0, answered);
        QCOMPARE(helper.readAllStandardOutput(), answered ? (secret + QLatin1Char('\n')).toUtf8() : QByteArray());
    }

    void thePipeGoesWithItsRun()
    {
        QString pipe;
        {
            const std::unique_ptr<SFTPAskpass> channel = SFTPAskpass::forRun(QStringLiteral("x"));
            RemoteToolRequest request;
            channel->addTo(request);
            pipe = request.environment.value(QStringLiteral("PELK_ASKPASS_PIPE"));
            QVERIFY(QFileInfo::exists(pipe));
        }
        QVERIFY(!QFileInfo::exists(pipe));
        QVERIFY(!SFTPAskpass::forRun(std::nullopt));
        QVERIFY(!SFTPAskpass::forRun(QString()));
    }
};

PELK_TEST_CLASS(SFTPPasswordTest)
#include "SFTPPasswordTest.moc"
