// An FTP transfer takes as long as it moves and ends when it stops: a real vsftpd held to a
// slow rate for transfers that keep moving past the stall interval, a scripted peer for a
// server that stops sending or taking the file.
#include "FTPServer.h"
#include "ScriptedFtpServer.h"
#include "TempTree.h"
#include "../RemoteTestSupport.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Remotes/FTP/FTPDriver.h"
#include "Remotes/RemoteStallError.h"

#include <QDir>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

// vsftpd holds a transfer to its rate by sending (or taking) 64 KiB and then waiting for the
// rest of a second: a slow transfer moves at least once a second. Three times that, so that a
// loaded machine's late second is still inside it.
constexpr qint64 kRate = 64 * 1024;
constexpr double kStallSeconds = 3;

} // namespace

class FTPStallTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FTPServer> m_slow;

    static std::shared_ptr<FTPDriver> driver(int port, const QString &user, const QString &password, double stallSeconds)
    {
        FTPCredentials credentials;
        credentials.host = QStringLiteral("127.0.0.1");
        credentials.port = port;
        credentials.user = user;
        credentials.password = password;
        FTPDriverConfig config;
        config.stallTimeout = stallSeconds;
        return FTPDriver::create(credentials, config);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString why = FTPServer::unavailableHere(); !why.isEmpty())
            QSKIP(qPrintable(why));
        m_slow = std::make_unique<FTPServer>();
        QString why;
        const bool started = m_slow->start(false, &why, kRate);
        QVERIFY2(started, qPrintable(QStringLiteral("the FTP server did not start: ") + why));
    }

    void cleanupTestCase() { m_slow.reset(); }

    // Three times the stall interval's worth at the server's rate: the transfer runs well past
    // it, and arrives whole, both ways.
    void aSlowTransferThatMovesArrivesWhole_data() { addTransferDirections(); }
    void aSlowTransferThatMovesArrivesWhole()
    {
        QFETCH(QString, direction);
        const QByteArray data = randomBytes(int(3 * kStallSeconds * kRate));
        const QString remote = QStringLiteral("/slow-") + direction + QStringLiteral(".bin");
        const QString there = m_slow->home() + remote;
        TempTree local;
        const QString here = local.path(QStringLiteral("file.bin"));
        write(direction == QLatin1String("download") ? there : here, data);
        m_slow->giveToUser(m_slow->home());
        const std::shared_ptr<FTPDriver> ftp = driver(m_slow->port(), m_slow->user(), m_slow->password(), kStallSeconds);
        QCOMPARE(transferThrough(*ftp, direction, remote, here), 0);
        QCOMPARE(contents(direction == QLatin1String("download") ? here : there), data);
    }

    // A server that stops sending (or stops taking) the file ends the transfer after the stall
    // interval with the sentence that says so; a download leaves nothing behind. curl measures
    // its speed over the last five seconds: the transfer ends within that and the interval,
    // and is waited for ten times as long.
    void aTransferThatStopsEnds_data() { addTransferDirections(); }
    void aTransferThatStopsEnds()
    {
        QFETCH(QString, direction);
        const bool download = direction == QLatin1String("download");
        constexpr double stallSeconds = 1;
        ScriptedFtpServer peer({}, {});
        peer.stallingFile = QByteArray(4096, 's');
        peer.stallStores = true;
        TempTree local;
        const QString here = local.makeFile(QStringLiteral("up.bin"), randomBytes(16 << 20));
        const std::shared_ptr<FTPDriver> ftp = driver(peer.port(), QStringLiteral("ann"), QStringLiteral("pw"), stallSeconds);
        CancellationSource cancel;
        QCoro::Task<> transfer = download
            ? ftp->download(QStringLiteral("/pub/file.bin"), local.path(QStringLiteral("got.bin")), true, cancel.token())
            : ftp->upload(here, QStringLiteral("/pub/up.bin"), true, cancel.token());
        const BoundedRun run = runWithin(std::move(transfer), cancel, int((5 + stallSeconds) * 10 * 1000));
        QVERIFY2(run.ended, "the stopped transfer went on");
        const std::optional<RemoteStallError> stalled = run.error<RemoteStallError>();
        QVERIFY2(stalled, qPrintable(messageOf(run.failure, QStringLiteral("it ended without a failure"))));
        QCOMPARE(stalled->direction(), download ? RemoteStallError::Direction::download : RemoteStallError::Direction::upload);
        QCOMPARE(QDir(local.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("up.bin")});
    }
};

PELK_TEST_CLASS(FTPStallTest)
#include "FTPStallTest.moc"
