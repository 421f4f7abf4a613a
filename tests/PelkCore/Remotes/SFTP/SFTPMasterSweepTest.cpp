#include "SSHServer.h"

#include "../RemoteTestSupport.h"
#include "SpawnedProcess.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Remotes/SFTP/SFTPControlMaster.h"
#include "Remotes/SFTP/SFTPDriver.h"
#include "Remotes/SFTP/SFTPMasterSweep.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace Pelk;
using PelkTest::SpawnedProcess;
using PelkTest::SSHServer;

namespace {

const QString kSsh = QStringLiteral("/usr/bin/ssh");

// ssh's own word on the master behind a socket: its pid while one answers.
std::optional<qint64> masterPid(const QString &sshPath, const QString &socket)
{
    PelkTest::ToolOptions options;
    options.separateErrors = true;
    options.timeoutMs = 30000;
    const PelkTest::ToolRun ran = PelkTest::runTool(
        sshPath, {QStringLiteral("-o"), QStringLiteral("ControlPath=") + socket, QStringLiteral("-O"), QStringLiteral("check"), QStringLiteral("x")},
        options);
    static const QRegularExpression running(QStringLiteral("Master running \\(pid=(\\d+)\\)"));
    const QRegularExpressionMatch match = running.match(QString::fromUtf8(ran.errors));
    return match.hasMatch() ? std::optional(match.captured(1).toLongLong()) : std::nullopt;
}

bool runs(qint64 pid)
{
    return SFTPMasterSweep::startTime(pid).has_value();
}

} // namespace

// A Pelk that starts a shared connection and is then killed: its master stays (it outlives
// the ssh that started it). The socket's path goes to standard output first.
PELK_TEST_HELPER(masterThenKilled)
{
    const SFTPCredentials credentials(QStringLiteral("127.0.0.1"), arguments.value(0).toInt(), arguments.value(1),
                                      arguments.value(2));
    const std::shared_ptr<SFTPDriver> sftp = SFTPDriver::create(credentials, {}, arguments.value(3), arguments.value(4));
    try {
        blockingWait(sftp->list(QStringLiteral("/")));
    } catch (const PelkError &) {
        return 1;
    }
    std::printf("%s\n", qPrintable(sftp->controlSocketPath().value_or(QString())));
    std::fflush(stdout);
    ::kill(::getpid(), SIGKILL);
    return 1;
}

class SFTPMasterSweepTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SSHServer> m_server;

    std::shared_ptr<SFTPDriver> driver() const
    {
        const SFTPCredentials credentials(QStringLiteral("127.0.0.1"), m_server->port(), m_server->user(),
                                          m_server->identityFile());
        return SFTPDriver::create(credentials, {}, m_server->sftpPath(), m_server->sshPath());
    }

    // The socket of a master a killed helper left.
    QString masterOfAKilledRun()
    {
        SpawnedProcess helper;
        if (!helper.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                          {QStringLiteral("--helper"), QStringLiteral("masterThenKilled"), QString::number(m_server->port()),
                           m_server->user(), m_server->identityFile(), m_server->sftpPath(), m_server->sshPath()}))
            return {};
        const QString socket = QString::fromUtf8(helper.readLine(120000));
        helper.waitForExit(30000);
        return socket;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<SSHServer>();
        QString why;
        const bool started = m_server->start(&why);
        QVERIFY2(started, qPrintable(QStringLiteral("the OpenSSH server did not start: ") + why));
    }

    void cleanupTestCase() { m_server.reset(); }

    // Each process keeps its sockets in a folder named after it (its id and start time), so
    // that a later start can tell whose they are: in the runtime folder, or in /tmp where the
    // runtime folder's path is too long for a socket's (a long TMPDIR, long ids, a long uptime).
    void socketsLiveInAFolderOfTheirOwner()
    {
        const QString folder = SFTPControlMaster::socketFolder();
        const QString tag = QStringLiteral("%1-%2").arg(::getpid()).arg(*SFTPMasterSweep::startTime(::getpid()));
        const QString name = QFileInfo(folder).fileName();
        const QString base = QFileInfo(folder).absolutePath();
        if (base == QLatin1String("/tmp"))
            QVERIFY2(QRegularExpression(QStringLiteral("\\Apelk-ssh-") + tag + QStringLiteral("-[A-Za-z0-9]{6}\\z")).match(name).hasMatch(), qPrintable(folder));
        else
            QCOMPARE(folder, qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pelk/ssh-") + tag);
        QCOMPARE(QFileInfo(folder).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                      | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        QCOMPARE(QFileInfo(SFTPControlMaster::socketPath(QStringLiteral("h"), 22, QStringLiteral("u"))).absolutePath(), folder);
    }

    // A start ends the masters of a run whose process is gone, and of a folder whose id names
    // another process now (started at another time), with the server's sessions behind them;
    // a live process's master (this one's) stays.
    void mastersOfAGoneOwnerEndAtStart_data()
    {
        QTest::addColumn<bool>("idReused");
        QTest::newRow("the owner was killed") << false;
        QTest::newRow("its id belongs to another process now") << true;
    }
    void mastersOfAGoneOwnerEndAtStart()
    {
        QFETCH(bool, idReused);
        QString left = masterOfAKilledRun();
        QVERIFY2(QFileInfo::exists(left), qPrintable(left));
        QString folder = QFileInfo(left).absolutePath();
        // Where the product put it: the runtime folder, or /tmp.
        const QString base = QFileInfo(folder).absolutePath();
        // Whatever a failing check leaves, ends here.
        const auto endAll = qScopeGuard([&] { SFTPMasterSweep::endMastersIn(kSsh, folder); });
        const std::optional<qint64> leftPid = masterPid(m_server->sshPath(), left);
        QVERIFY2(leftPid, "the killed run's master is not running");
        if (idReused) {
            // This very process's id, with a start time that is not its own.
            static const QRegularExpression owner(QStringLiteral("\\d+-\\d+"));
            QString name = QFileInfo(folder).fileName();
            const QRegularExpressionMatch tag = owner.match(name);
            QVERIFY(tag.hasMatch());
            name.replace(tag.capturedStart(), tag.capturedLength(),
                         QStringLiteral("%1-%2").arg(::getpid()).arg(*SFTPMasterSweep::startTime(::getpid()) + 1));
            const QString renamed = base + QLatin1Char('/') + name;
            QVERIFY(QDir().rename(folder, renamed));
            left = renamed + QLatin1Char('/') + QFileInfo(left).fileName();
            folder = renamed;
        }

        const std::shared_ptr<SFTPDriver> own = driver();
        blockingWait(own->list(QStringLiteral("/")));
        const QString ownSocket = own->controlSocketPath().value_or(QString());
        const std::optional<qint64> ownPid = masterPid(m_server->sshPath(), ownSocket);
        QVERIFY(ownPid);

        // In /tmp, other runs may have left folders of their own as well.
        QVERIFY(SFTPMasterSweep::endLeftMasters(kSsh, base) >= 1);
        QVERIFY(!QFileInfo::exists(folder));
        QTRY_VERIFY_WITH_TIMEOUT(!runs(*leftPid), 30000);
        QCOMPARE(masterPid(m_server->sshPath(), ownSocket), ownPid);
        blockingWait(own->disconnect());
        QTRY_VERIFY_WITH_TIMEOUT(!runs(*ownPid), 30000);
    }

    // What a run leaves in its own folder ends with it (the test runner does this at its end).
    void aRunEndsItsOwnMasters()
    {
        const std::shared_ptr<SFTPDriver> own = driver();
        blockingWait(own->list(QStringLiteral("/")));
        const QString socket = own->controlSocketPath().value_or(QString());
        const std::optional<qint64> pid = masterPid(m_server->sshPath(), socket);
        QVERIFY(pid);
        QCOMPARE(SFTPMasterSweep::endOwnMasters(kSsh), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!runs(*pid), 30000);
        QVERIFY(!QFileInfo::exists(socket));
        // The driver finds its master gone and starts another.
        blockingWait(own->disconnect());
        blockingWait(own->list(QStringLiteral("/")));
        const std::optional<qint64> again = masterPid(m_server->sshPath(), own->controlSocketPath().value_or(QString()));
        QVERIFY(again && *again != *pid);
        blockingWait(own->disconnect());
        QTRY_VERIFY_WITH_TIMEOUT(!runs(*again), 30000);
    }
};

PELK_TEST_CLASS(SFTPMasterSweepTest)
#include "SFTPMasterSweepTest.moc"
