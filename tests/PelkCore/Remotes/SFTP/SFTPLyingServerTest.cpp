// SFTP downloads from a server that lies about its files (a scripted sftp subsystem in front of
// OpenSSH's own, data/lying-sftp-server.py): one that goes on sending past the size it gave,
// one that gives no size at all; and a listing it refuses in words that repeat the password.
#include "SSHServer.h"
#include "TempTree.h"
#include "../RemoteTestSupport.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Platform/CancellationToken.h"
#include "Remotes/RemoteDownloadError.h"
#include "Remotes/SFTP/SFTPDriver.h"
#include "Remotes/SFTP/SFTPError.h"
#include "SourceRoot.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;
using PelkTest::SSHServer;

namespace {

// What the lying server sends past a file's end.
constexpr int kExtraBytes = 24 << 20;

QString lyingServer()
{
    return testsPath(QStringLiteral("PelkCore/Remotes/SFTP/data/lying-sftp-server.py"));
}

} // namespace

// One download reported (reportDownload): ARGS are the server's port, the user, the identity
// file, the sftp and ssh tools, the remote path and the local path.
PELK_TEST_HELPER(sftpDownloadReported)
{
    SFTPDriverConfig config;
    config.useControlMaster = false;
    const SFTPCredentials credentials(QStringLiteral("127.0.0.1"), arguments.value(0).toInt(), arguments.value(1),
                                      arguments.value(2));
    const std::shared_ptr<SFTPDriver> sftp = SFTPDriver::create(credentials, config, arguments.value(3), arguments.value(4));
    return reportDownload([&] { blockingWait(sftp->download(arguments.value(5), arguments.value(6))); });
}

class SFTPLyingServerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SSHServer> m_server;

    std::shared_ptr<SFTPDriver> driver(bool subsystem) const
    {
        SFTPDriverConfig config;
        config.useSubsystem = subsystem;
        const SFTPCredentials credentials(QStringLiteral("127.0.0.1"), m_server->port(), m_server->user(),
                                          m_server->identityFile());
        return SFTPDriver::create(credentials, config, m_server->sftpPath(), m_server->sshPath());
    }

    QString files(const QString &relative) const { return m_server->files() + QLatin1Char('/') + relative; }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<SSHServer>();
        m_server->setSftpSubsystem(QStringLiteral("/usr/bin/python3 ") + lyingServer() + QLatin1Char(' ')
                                   + QString::number(kExtraBytes));
        QString why;
        const bool started = m_server->start(&why);
        QVERIFY2(started, qPrintable(QStringLiteral("the OpenSSH server did not start: ") + why));
    }

    void cleanupTestCase() { m_server.reset(); }

    // A listing the subsystem refuses in its own words shows them as the server's, after a
    // sentence of Pelk's that says what was refused, and the password they repeat is masked.
    void aRefusalQuotesTheServerWithoutThePassword()
    {
        const QString folder = files(QStringLiteral("quota"));
        QDir().mkpath(folder);
        SFTPDriverConfig config;
        config.useSubsystem = true;
        const SFTPCredentials credentials(QStringLiteral("127.0.0.1"), m_server->port(), m_server->user(),
                                          m_server->identityFile(), QStringLiteral("Passé-Straße-9"));
        const std::shared_ptr<SFTPDriver> sftp = SFTPDriver::create(credentials, config, m_server->sftpPath(), m_server->sshPath());
        const auto ending = qScopeGuard([&sftp] { blockingWait(sftp->disconnect()); });
        const std::optional<SFTPError> refused = errorOf<SFTPError>(sftp->list(folder));
        QVERIFY2(refused, "the refused folder was listed");
        QCOMPARE(refused->message(), QStringLiteral("The SFTP server refused the request for “%1”. It said: “Quota check failed for "
                                                    "user bob with password ********”")
                                         .arg(folder));
    }

    // A file that said it holds 4 bytes and then sends megabytes is stopped a little past its
    // size (a mebibyte at most), with a sentence that says why; nothing of it stays, and it is
    // not continued later. A download let run past twice that (its bound broken) is stopped
    // there, and the test fails at once instead of waiting for the server's every byte.
    void aFileThatGoesOnPastItsSizeIsStopped_data()
    {
        QTest::addColumn<bool>("subsystem");
        QTest::newRow("looked at through the subsystem") << true;
        QTest::newRow("looked at through sftp alone") << false;
    }
    void aFileThatGoesOnPastItsSizeIsStopped()
    {
        QFETCH(bool, subsystem);
        write(files(QStringLiteral("endless.bin")), "four");
        PelkTest::TempTree local;
        const std::shared_ptr<SFTPDriver> sftp = driver(subsystem);
        const auto ending = qScopeGuard([&sftp] { blockingWait(sftp->disconnect()); });
        CancellationSource cancel;
        const BoundedRun run = finishWithin(
            startRun(sftp->download(files(QStringLiteral("endless.bin")), local.path(QStringLiteral("got.bin")), {}, cancel.token())),
            cancel, 120000, [&local] { return bytesIn(local.root()) > 2 * (4 + (1 << 20)); });
        QVERIFY2(run.ended, "the download took whatever the server sent");
        const std::optional<RemoteDownloadError> stopped = run.error<RemoteDownloadError>();
        QVERIFY2(stopped, qPrintable(messageOf(run.failure, QStringLiteral("it ended as done"))));
        QCOMPARE(stopped->kind(), RemoteDownloadError::Kind::pastAnnouncedSize);
        QCOMPARE(stopped->bytes(), qint64(4));
        QCOMPARE(stopped->message(), QStringLiteral("The server sent more than the 4 bytes it announced for the file, so the "
                                                    "download was stopped."));
        QCOMPARE(QDir(local.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // A file the server says is a mebibyte larger than what it then sends is not the file: the
    // download fails with the sentence that says so, and nothing takes the target's name (the
    // partial stays for a next try, as a failed download's does).
    void aFileThatEndsShortOfItsSizeIsNotPlaced()
    {
        write(files(QStringLiteral("oversized.bin")), randomBytes(500));
        PelkTest::TempTree local;
        const std::shared_ptr<SFTPDriver> sftp = driver(true);
        const auto ending = qScopeGuard([&sftp] { blockingWait(sftp->disconnect()); });
        const std::optional<RemoteDownloadError> cut =
            errorOf<RemoteDownloadError>(sftp->download(files(QStringLiteral("oversized.bin")), local.path(QStringLiteral("got.bin"))));
        QVERIFY2(cut, "the download was placed");
        QCOMPARE(cut->message(), QStringLiteral("The server sent only 500 bytes of the 1 MB it announced for the file, so the "
                                                "download failed."));
        QVERIFY(!QFileInfo::exists(local.path(QStringLiteral("got.bin"))));
    }

    // A file the server gives no size for arrives whole however large it is; one that then
    // never ends is held to the room on the disk it goes to (a small one here).
    void aFileOfNoSizeIsHeldToTheRoomOnTheDisk()
    {
        const QByteArray large = randomBytes(3 << 20);
        write(files(QStringLiteral("unsized.bin")), large);
        PelkTest::TempTree local;
        blockingWait(driver(true)->download(files(QStringLiteral("unsized.bin")), local.path(QStringLiteral("whole.bin"))));
        QCOMPARE(contents(local.path(QStringLiteral("whole.bin"))), large);

        write(files(QStringLiteral("unsized-endless.bin")), "four");
        const QString volume = local.makeDir(QStringLiteral("small"));
        const SmallVolumeRun run = runOnSmallVolume(
            volume, 16, QStringLiteral("sftpDownloadReported"),
            {QString::number(m_server->port()), m_server->user(), m_server->identityFile(), m_server->sftpPath(),
             m_server->sshPath(), files(QStringLiteral("unsized-endless.bin")), volume + QStringLiteral("/got.bin")});
        if (!run.mounted)
            QSKIP("this machine gives a test no mount namespace of its own, for a small disk");
        QCOMPARE(run.report, QByteArray("pastFreeSpace"));
    }
};

PELK_TEST_CLASS(SFTPLyingServerTest)
#include "SFTPLyingServerTest.moc"
