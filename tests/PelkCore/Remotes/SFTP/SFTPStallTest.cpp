// An SFTP transfer takes as long as it moves and ends when it stops, against a real OpenSSH
// server whose sftp subsystem stops answering for some files (data/lying-sftp-server.py, in
// front of OpenSSH's own: a path under "stalls" moves its first 64 KiB, then no more).
#include "SSHServer.h"
#include "TempTree.h"
#include "../RemoteTestSupport.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Platform/CancellationToken.h"
#include "Remotes/RemoteStallError.h"
#include "Remotes/SFTP/SFTPDriver.h"
#include "SourceRoot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>

using namespace Pelk;
using namespace PelkTest;
using PelkTest::SSHServer;

class SFTPStallTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SSHServer> m_server;

    QString files(const QString &relative) const { return m_server->files() + QLatin1Char('/') + relative; }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<SSHServer>();
        m_server->setSftpSubsystem(QStringLiteral("/usr/bin/python3 ")
                                  + testsPath(QStringLiteral("PelkCore/Remotes/SFTP/data/lying-sftp-server.py")));
        QString why;
        const bool started = m_server->start(&why);
        QVERIFY2(started, qPrintable(QStringLiteral("the OpenSSH server did not start: ") + why));
    }

    void cleanupTestCase() { m_server.reset(); }

    // A transfer takes as long as it moves and ends when it stops. One the client holds to 64 KB
    // a second (in pieces of 8 KiB, eight a second) runs three times the stall interval and
    // arrives whole; one whose server stops answering past the file's first 64 KiB (a path
    // under "stalls") ends after the interval with the sentence that says which way it stopped,
    // its partial kept for the next try. The interval is three times what a session and a look
    // at an upload's partial take here; each transfer is waited for twenty times as long.
    void aTransferEndsWhenItStopsNotWhenItIsSlow_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<bool>("stops");
        for (const QString &direction : {QStringLiteral("download"), QStringLiteral("upload")}) {
            QTest::newRow(qPrintable(direction + QStringLiteral(", slow"))) << direction << false;
            QTest::newRow(qPrintable(direction + QStringLiteral(", stopped"))) << direction << true;
        }
    }
    void aTransferEndsWhenItStopsNotWhenItIsSlow()
    {
        QFETCH(QString, direction);
        QFETCH(bool, stops);
        const bool download = direction == QLatin1String("download");
        const QString folder = files((stops ? QStringLiteral("stalls-") : QStringLiteral("slow-")) + direction);
        QDir().mkpath(folder);
        const SFTPCredentials credentials(QStringLiteral("127.0.0.1"), m_server->port(), m_server->user(),
                                          m_server->identityFile());
        // A session through the shared connection (started by the first listing), timed.
        const std::shared_ptr<SFTPDriver> probe = SFTPDriver::create(credentials, SFTPDriverConfig(), m_server->sftpPath(),
                                                                     m_server->sshPath());
        const auto ending = qScopeGuard([&probe] { blockingWait(probe->disconnect()); });
        blockingWait(probe->list(folder));
        QElapsedTimer session;
        session.start();
        blockingWait(probe->list(folder));
        SFTPDriverConfig config;
        config.stallTimeout = std::max(1.0, 3 * (double(session.elapsed()) / 1000 + 0.25));
        const QString sftp = stops ? m_server->sftpPath()
                                   : m_server->makeSftpWrapper(QStringLiteral("slow-sftp"), {}, "-l 512 -B 8192");
        const std::shared_ptr<SFTPDriver> driver = SFTPDriver::create(credentials, config, sftp, m_server->sshPath());
        const QByteArray data = randomBytes(stops ? 1 << 20 : int(3 * config.stallTimeout * 64 * 1024));
        const QString remote = folder + QStringLiteral("/file.bin");
        PelkTest::TempTree local;
        const QString here = local.path(QStringLiteral("file.bin"));
        write(download ? remote : here, data);
        CancellationSource cancel;
        QCoro::Task<> transfer = download ? driver->download(remote, here, {}, cancel.token())
                                          : driver->upload(here, remote, {}, cancel.token());
        const BoundedRun run = runWithin(std::move(transfer), cancel, int(config.stallTimeout * 20 * 1000));
        QVERIFY2(run.ended, "the transfer was still running");
        if (!stops) {
            QVERIFY2(!run.failure, qPrintable(messageOf(run.failure, QString())));
            QCOMPARE(contents(download ? here : remote), data);
            return;
        }
        const std::optional<RemoteStallError> stalled = run.error<RemoteStallError>();
        QVERIFY2(stalled, qPrintable(messageOf(run.failure, QStringLiteral("it ended whole"))));
        QCOMPARE(stalled->direction(), download ? RemoteStallError::Direction::download : RemoteStallError::Direction::upload);
        const QStringList partials = QDir(download ? local.root() : folder)
                                         .entryList({QStringLiteral(".pelk-partial-*")}, QDir::Files | QDir::Hidden);
        QCOMPARE(partials.size(), 1);
    }
};

PELK_TEST_CLASS(SFTPStallTest)
#include "SFTPStallTest.moc"
