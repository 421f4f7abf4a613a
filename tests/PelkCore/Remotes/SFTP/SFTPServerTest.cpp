// The SFTP driver, its adapter and its location driver against a real OpenSSH server on
// loopback.
#include "SSHServer.h"
#include "SpawnedProcess.h"
#include "TempTree.h"
#include "../RemoteTestSupport.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Platform/CancellationToken.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileSystemError.h"
#include "Platform/Paths.h"
#include "Platform/WorkPool.h"
#include "Remotes/RemotePartials.h"
#include "Remotes/SFTP/SFTPControlMaster.h"
#include "Remotes/SFTP/SFTPDriver.h"
#include "Remotes/SFTP/SFTPError.h"
#include "Remotes/SFTP/SFTPFilesystemAdapter.h"
#include "Remotes/SFTP/SFTPFilesystemDriver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;
using PelkTest::SSHServer;

namespace {

// Every name in a folder, hidden ones too: what a transfer left behind shows.
QStringList everything(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Whether a hidden partial in `folder` has received bytes.
bool partialHasBytes(const QString &folder)
{
    const QFileInfoList found = QDir(folder).entryInfoList({QStringLiteral(".pelk-partial-*")}, QDir::Files | QDir::Hidden);
    return std::any_of(found.begin(), found.end(), [](const QFileInfo &info) { return info.size() > 0; });
}

} // namespace

// A transfer run by a process of its own, which the test kills: ARGS are the server's port,
// the user, the identity file, the sftp and ssh tools, "download" or "upload", the remote path
// and the local path. Without a shared connection: what must end is the transfer itself.
PELK_TEST_HELPER(sftpTransferUntilKilled)
{
    SFTPDriverConfig config;
    config.useControlMaster = false;
    const SFTPCredentials credentials(QStringLiteral("127.0.0.1"), arguments.value(0).toInt(), arguments.value(1),
                                      arguments.value(2));
    const std::shared_ptr<SFTPDriver> sftp = SFTPDriver::create(credentials, config, arguments.value(3), arguments.value(4));
    return transferThrough(*sftp, arguments.value(5), arguments.value(6), arguments.value(7));
}

class SFTPServerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SSHServer> m_server;

    std::shared_ptr<SFTPDriver> driver(bool master = true) const
    {
        SFTPDriverConfig config;
        config.useControlMaster = master;
        const SFTPCredentials credentials(QStringLiteral("127.0.0.1"), m_server->port(), m_server->user(),
                                          m_server->identityFile());
        return SFTPDriver::create(credentials, config, m_server->sftpPath(), m_server->sshPath());
    }

    QString files(const QString &relative) const { return m_server->files() + QLatin1Char('/') + relative; }

    // An sftp that moves about 8 KB a second in small pieces: a transfer is still running, and
    // has written something, when a test looks. `marker` goes into the command lines of sftp
    // and its ssh.
    QString slowSftp(const QByteArray &marker = "ConnectionAttempts=1")
    {
        return m_server->makeSftpWrapper(QStringLiteral("slow-sftp-") + QString::fromLatin1(marker.toHex()), {},
                                         "-l 64 -B 4096 -o " + marker);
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

    void listsNamesAsTheServerHasThem()
    {
        const QStringList names{QStringLiteral("plain.txt"), QStringLiteral("with space.txt"), QStringLiteral("*"),
                                QStringLiteral("two  spaces"), QStringLiteral("brace{a,b}"), QStringLiteral("café"),
                                QStringLiteral(" lead"), QStringLiteral(".hidden")};
        for (const QString &name : names)
            write(files(QStringLiteral("list/") + name), name.toUtf8());
        QDir().mkpath(files(QStringLiteral("list/sub")));
        // A name in Latin-1 is listed as its bytes.
        const QByteArray latin1 = QFile::encodeName(files(QStringLiteral("list/"))) + "lat\xe9";
        ::close(::open(latin1.constData(), O_CREAT | O_WRONLY, 0644));

        const std::shared_ptr<SFTPDriver> sftp = driver();
        const QList<RemoteEntry> entries = blockingWait(sftp->list(files(QStringLiteral("list"))));
        QSet<QString> listed;
        for (const RemoteEntry &entry : entries) {
            listed.insert(entry.name);
            QCOMPARE(entry.path, files(QStringLiteral("list/")) + entry.name);
            QVERIFY(entry.modifiedDate.has_value());
        }
        for (const QString &name : names)
            QVERIFY2(listed.contains(name), qPrintable(name));
        QVERIFY(listed.contains(QStringLiteral("sub")));
        QVERIFY(listed.contains(FileNameCodec::decode("lat\xe9")));
        QVERIFY(!listed.contains(QStringLiteral("lat\\351")));
        QCOMPARE(entries.size(), names.size() + 2);
        for (const RemoteEntry &entry : entries) {
            QCOMPARE(entry.isDirectory, entry.name == QLatin1String("sub"));
            if (entry.name == QLatin1String("with space.txt"))
                QCOMPARE(entry.size, qint64(14));
        }

        // A path with a line break never reaches the server.
        const int logins = m_server->acceptedLogins();
        QCOMPARE(errorOf<SFTPError>(sftp->list(files(QStringLiteral("list\nrm -r /"))))->kind(), SFTPError::Kind::invalidPath);
        QCOMPARE(m_server->acceptedLogins(), logins);
        blockingWait(sftp->disconnect());
        ::unlink(latin1.constData()); // a name QTemporaryDir cannot remove
    }

    // Names as the server holds them, asked of its sftp subsystem: a line break inside a name,
    // a name that forges a whole listing line, a Latin-1 name beside its UTF-8 twin, a name
    // holding the four characters "\351" beside the one sftp would print so. Each is one row of
    // its own bytes, none is made up, and each row reaches its own file.
    void namesAreListedAsTheirBytes()
    {
        const QByteArray folder = QFile::encodeName(files(QStringLiteral("hostile/")));
        QDir().mkpath(files(QStringLiteral("hostile")));
        const QList<QByteArray> raw{QByteArray("a\nb"),
                                    QByteArray("x\n-rw-r--r--    1 root     root          999 Jan  1  2020 fake-injected"),
                                    QByteArray("caf\xe9"), QByteArray("caf\xc3\xa9"), QByteArray("lat\\351"),
                                    QByteArray("lat\xe9"), QByteArray("\\101"), QByteArray("A"), QByteArray("  two leading")};
        for (const QByteArray &name : raw) {
            const int fd = ::open(QByteArray(folder + name).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, name.constData(), size_t(name.size())), ssize_t(name.size()));
            ::close(fd);
        }
        const std::shared_ptr<SFTPDriver> sftp = driver();
        const QList<RemoteEntry> entries = blockingWait(sftp->list(files(QStringLiteral("hostile"))));
        QStringList names;
        for (const RemoteEntry &entry : entries)
            names << entry.name;
        QStringList expected;
        for (const QByteArray &name : raw)
            expected << FileNameCodec::decode(name);
        names.sort();
        expected.sort();
        QCOMPARE(names, expected);
        // A download of each row gets its own file's bytes, the twins and look-alikes too.
        PelkTest::TempTree local;
        for (const RemoteEntry &entry : entries) {
            if (entry.name.contains(QLatin1Char('\n')))
                continue; // no batch line can carry it: refused before any tool runs
            const QString target = local.path(QStringLiteral("copy"));
            blockingWait(sftp->download(entry.path, target));
            QCOMPARE(contents(target), FileNameCodec::encode(entry.name));
            QFile::remove(target);
        }
        blockingWait(sftp->disconnect());
        for (const QByteArray &name : raw)
            ::unlink(QByteArray(folder + name).constData()); // names QTemporaryDir cannot remove
    }

    void transfersCompleteFilesOnly()
    {
        PelkTest::TempTree local;
        const QByteArray blob = randomBytes(700 * 1024);
        const QString source = local.makeFile(QStringLiteral("blob.bin"), blob);
        const std::shared_ptr<SFTPDriver> sftp = driver();
        QDir().mkpath(files(QStringLiteral("up")));

        const QString remote = files(QStringLiteral("up/blob [1].bin"));
        write(remote, "older version");
        blockingWait(sftp->upload(source, remote));
        QCOMPARE(contents(remote), blob);
        QCOMPARE(everything(files(QStringLiteral("up"))), QStringList{QStringLiteral("blob [1].bin")});
        QCOMPARE(blockingWait(sftp->remoteSize(remote)), std::optional<qint64>(blob.size()));
        QCOMPARE(blockingWait(sftp->remoteSize(files(QStringLiteral("up/none")))), std::nullopt);

        const QString target = local.makeFile(QStringLiteral("back.bin"), "keep me");
        QCOMPARE(errorOf<SFTPError>(sftp->download(files(QStringLiteral("up/missing")), target))->kind(),
                 SFTPError::Kind::noSuchFile);
        QCOMPARE(contents(target), QByteArray("keep me"));
        QList<RemoteTransferProgress> reports;
        blockingWait(sftp->download(remote, target, [&reports](const RemoteTransferProgress &p) { reports << p; }));
        QCOMPARE(contents(target), blob);
        QCOMPARE(everything(local.root()), (QStringList{QStringLiteral("back.bin"), QStringLiteral("blob.bin")}));
        QVERIFY(!reports.isEmpty());
        QCOMPARE(reports.last(), (RemoteTransferProgress{remote, blob.size(), blob.size()}));
        blockingWait(sftp->disconnect());
    }

    // A transfer the user gives up leaves nothing, here or there.
    void cancelledTransfersLeaveNothing()
    {
        PelkTest::TempTree local;
        QDir().mkpath(files(QStringLiteral("cancel")));
        const QString remote = files(QStringLiteral("cancel/file.bin"));
        write(remote, randomBytes(256 * 1024));
        const auto slow = SFTPDriver::create(
            SFTPCredentials(QStringLiteral("127.0.0.1"), m_server->port(), m_server->user(), m_server->identityFile()),
            SFTPDriverConfig(), slowSftp(), m_server->sshPath());

        CancellationSource stopDownload;
        QCoro::Task<> downloading = slow->download(remote, local.path(QStringLiteral("file.bin")), {}, stopDownload.token());
        QTRY_VERIFY_WITH_TIMEOUT(everything(local.root()).size() == 1
                                     && QFileInfo(local.path(everything(local.root()).first())).size() > 0,
                                 30000);
        stopDownload.cancel();
        QVERIFY_THROWS_EXCEPTION(CancelledError, blockingWait(std::move(downloading)));
        QCOMPARE(everything(local.root()), QStringList());

        const QString source = local.makeFile(QStringLiteral("up.bin"), randomBytes(256 * 1024));
        CancellationSource stopUpload;
        QCoro::Task<> uploading = slow->upload(source, files(QStringLiteral("cancel/up.bin")), {}, stopUpload.token());
        QTRY_VERIFY_WITH_TIMEOUT(everything(files(QStringLiteral("cancel"))).size() == 2, 30000);
        stopUpload.cancel();
        QVERIFY_THROWS_EXCEPTION(CancelledError, blockingWait(std::move(uploading)));
        QCOMPARE(everything(files(QStringLiteral("cancel"))), QStringList{QStringLiteral("file.bin")});
        blockingWait(slow->disconnect());
    }

    // A name taken while a transfer runs is not replaced: the upload's rename is the server's
    // own, which refuses it, and the download's the local no-replace move. The partial goes.
    void aNameTakenMeanwhileIsNotReplaced()
    {
        PelkTest::TempTree local;
        QDir().mkpath(files(QStringLiteral("race")));
        const QString remote = files(QStringLiteral("race/taken.bin"));
        const QString source = local.makeFile(QStringLiteral("taken.bin"), "mine");
        const QString planting = m_server->makeSftpWrapper(
            QStringLiteral("planting-sftp"),
            "case \"$batch\" in *'rename -l'*) printf planted > '" + QFile::encodeName(remote) + "';; esac\n"
            "case \"$batch\" in get*) printf planted > '" + QFile::encodeName(local.path(QStringLiteral("got.bin"))) + "';; esac\n");
        const auto racing = SFTPDriver::create(
            SFTPCredentials(QStringLiteral("127.0.0.1"), m_server->port(), m_server->user(), m_server->identityFile()),
            SFTPDriverConfig(), planting, m_server->sshPath());

        QCOMPARE(errorOf<FileSystemError>(racing->upload(source, remote, {}, {}, false))->code(), EEXIST);
        QCOMPARE(contents(remote), QByteArray("planted"));
        QCOMPARE(everything(files(QStringLiteral("race"))), QStringList{QStringLiteral("taken.bin")});

        QCOMPARE(errorOf<FileSystemError>(racing->download(remote, local.path(QStringLiteral("got.bin")), {}, {}, false))->code(),
                 EEXIST);
        QCOMPARE(local.read(QStringLiteral("got.bin")), QByteArray("planted"));
        QCOMPARE(everything(local.root()), (QStringList{QStringLiteral("got.bin"), QStringLiteral("taken.bin")}));
        blockingWait(racing->disconnect());
    }

    // Killed mid-transfer, Pelk leaves no sftp (nor its ssh) running for it: an upload given up
    // that way never completes its rename either.
    void aKilledProcessLeavesNoTransferRunning_data() { addTransferDirections(); }
    void aKilledProcessLeavesNoTransferRunning()
    {
        QFETCH(QString, direction);
        PelkTest::TempTree local;
        QDir().mkpath(files(QStringLiteral("killed")));
        const QString remote = files(QStringLiteral("killed/") + direction + QStringLiteral(".bin"));
        const QString target = local.path(QStringLiteral("file.bin"));
        if (direction == QLatin1String("download"))
            write(remote, randomBytes(256 * 1024));
        else
            local.makeFile(QStringLiteral("file.bin"), randomBytes(256 * 1024));
        // The helper's own marker: a shared connection another test left is no transfer.
        const QString marker = QStringLiteral("ConnectionAttempts=3");
        SpawnedProcess helper;
        SpawnedProcess::Options options;
        options.output = SpawnedProcess::Stream::null;
        QVERIFY2(helper.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                              {QStringLiteral("--helper"), QStringLiteral("sftpTransferUntilKilled"), QString::number(m_server->port()),
                               m_server->user(), m_server->identityFile(), slowSftp(marker.toLatin1()), m_server->sshPath(), direction,
                               remote, target},
                              options),
                 qPrintable(helper.errorString()));
        // The transfer itself is under way once its partial has bytes; the batch that asks the
        // size first carries the marker too, but ends by itself.
        const QString partials = direction == QLatin1String("download") ? local.root() : files(QStringLiteral("killed"));
        QTRY_VERIFY_WITH_TIMEOUT(partialHasBytes(partials) && processMentions(marker), 30000);
        helper.kill();
        QVERIFY(helper.waitForExit(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!processMentions(marker), 5000);
        if (direction == QLatin1String("upload")) {
            QVERIFY(!QFileInfo::exists(remote));
            return;
        }
        // The next start keeps the killed download's partial while it can be continued (its
        // record is there, and less than a day old), and removes it, record and all, after.
        const QString notes = RemotePartials::folder();
        const QString records = Paths::dataFile(QStringLiteral("sftp-partials"));
        const QDateTime restart = QDateTime::currentDateTimeUtc().addSecs(2);
        RemotePartials::sweep(notes, records, restart);
        QVERIFY(partialHasBytes(local.root()));
        QVERIFY(RemotePartials::sweep(notes, records, restart.addSecs(RemotePartials::keptSeconds + 60)) >= 1);
        QCOMPARE(everything(local.root()), QStringList());
        QVERIFY(QDir(records).entryList({QStringLiteral("*.json")}).isEmpty());
    }

    void makesAndRemovesFilesAndFolders()
    {
        const std::shared_ptr<SFTPDriver> sftp = driver(false);
        const QString folder = files(QStringLiteral("made/new folder"));
        QDir().mkpath(files(QStringLiteral("made")));
        blockingWait(sftp->mkdir(folder));
        QVERIFY(QFileInfo(folder).isDir());
        blockingWait(sftp->remove(folder));
        QVERIFY(!QFileInfo::exists(folder));

        // "*" names one file: its neighbours stay.
        for (const QString &name : {QStringLiteral("*"), QStringLiteral("a"), QStringLiteral("b")})
            write(files(QStringLiteral("made/") + name), "x");
        blockingWait(sftp->remove(files(QStringLiteral("made/*"))));
        QCOMPARE(QDir(files(QStringLiteral("made"))).entryList(QDir::Files), QStringList({QStringLiteral("a"), QStringLiteral("b")}));

        QVERIFY(errorOf<SFTPError>(sftp->remove(files(QStringLiteral("made/none")))).has_value());
        write(files(QStringLiteral("made/full/x")), "x");
        QVERIFY(errorOf<SFTPError>(sftp->remove(files(QStringLiteral("made/full")))).has_value());
        QVERIFY(QFileInfo::exists(files(QStringLiteral("made/full/x"))));

        blockingWait(sftp->rename(files(QStringLiteral("made/a")), files(QStringLiteral("made/c"))));
        QVERIFY(QFileInfo::exists(files(QStringLiteral("made/c"))));
        QVERIFY(errorOf<FileSystemError>(sftp->rename(files(QStringLiteral("made/b")), files(QStringLiteral("made/c")))).has_value());
        QVERIFY(QFileInfo::exists(files(QStringLiteral("made/b"))));
    }

    // SFTP has no status for a name that is taken (the server answers "Failure"): a rename or a
    // new folder onto one fails with the sentence a local folder gives, never with the tool's
    // command line, and nothing is replaced.
    void aTakenNameIsSaidSo_data()
    {
        QTest::addColumn<bool>("renaming");
        QTest::addColumn<QString>("message");
        QTest::newRow("rename") << true << "“b” couldn’t be moved because an item with the same name already exists.";
        // As a local folder or a WebDAV one made onto a taken name says it.
        QTest::newRow("new folder") << false
                                    << "The file “b” couldn’t be saved in the folder “taken” because a file with the same name "
                                       "already exists.";
    }
    void aTakenNameIsSaidSo()
    {
        QFETCH(bool, renaming);
        QFETCH(QString, message);
        write(files(QStringLiteral("taken/a")), "a");
        write(files(QStringLiteral("taken/b")), "b");
        const std::shared_ptr<SFTPDriver> sftp = driver(false);
        const QString target = files(QStringLiteral("taken/b"));
        const std::optional<FileSystemError> taken =
            errorOf<FileSystemError>(renaming ? sftp->rename(files(QStringLiteral("taken/a")), target) : sftp->mkdir(target));
        QVERIFY(taken);
        QCOMPARE(taken->code(), EEXIST);
        QCOMPARE(taken->message(), message);
        QCOMPARE(contents(target), QByteArray("b"));
        QVERIFY(QFileInfo::exists(files(QStringLiteral("taken/a"))));
    }

    void theSharedConnectionIsReusedAndEnded()
    {
        QDir().mkpath(files(QStringLiteral("shared")));
        const std::shared_ptr<SFTPDriver> sftp = driver();
        const int before = m_server->acceptedLogins();
        for (int i = 0; i < 3; ++i)
            blockingWait(sftp->list(files(QStringLiteral("shared"))));
        blockingWait(sftp->mkdir(files(QStringLiteral("shared/x"))));
        QCOMPARE(m_server->acceptedLogins(), before + 1);

        const QString socket = sftp->controlSocketPath().value_or(QString());
        QVERIFY(QFileInfo::exists(socket));
        const QString hostSpec = sftp->credentials().hostSpec();
        const QStringList check{QStringLiteral("-o"), QStringLiteral("ControlPath=") + socket, QStringLiteral("-O"),
                                QStringLiteral("check"), hostSpec};
        QCOMPARE(PelkTest::runTool(m_server->sshPath(), check), 0);

        blockingWait(sftp->disconnect());
        QVERIFY(!QFileInfo::exists(socket));
        QVERIFY(PelkTest::runTool(m_server->sshPath(), check) != 0);
        QTRY_VERIFY_WITH_TIMEOUT(!processMentions(QStringLiteral("ControlPath=") + socket), 10000);
    }

    // A driver let go while its shared connection still signs in (its session ended, the
    // application quit) leaves no master behind and no operation that waited for it, also when nothing of the driver runs again on
    // this thread (after a quit, its operations never resume): the end waits for the start, or
    // the start ends the master it made for no one. The start is held up a second here, as a
    // loaded machine holds it; the main thread runs no event meanwhile.
    void aMasterStillSigningInEndsWithItsDriver()
    {
        QDir().mkpath(files(QStringLiteral("signing-in")));
        PelkTest::TempTree tools;
        const QString slowStart = tools.makeFile(
            QStringLiteral("ssh"), "#!/bin/sh\ncase \"$1\" in -fN) sleep 1;; esac\nexec '" + QFile::encodeName(m_server->sshPath()) + "' \"$@\"\n");
        QVERIFY(QFile::setPermissions(slowStart, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const SFTPCredentials credentials(QStringLiteral("127.0.0.1"), m_server->port(), m_server->user(),
                                          m_server->identityFile());
        std::shared_ptr<SFTPDriver> sftp = SFTPDriver::create(credentials, SFTPDriverConfig(), m_server->sftpPath(), slowStart);
        const QString socket = SFTPControlMaster::socketPath(credentials);
        const int logins = m_server->acceptedLogins();
        QCoro::Task<QList<RemoteEntry>> listing = sftp->list(files(QStringLiteral("signing-in")));
        QCoro::Task<> ending = sftp->disconnect();
        // As at a quit, the main thread waits for the end of the shared connection on the pool.
        const std::optional<QFuture<void>> teardown = SFTPControlMaster::tearDownUnderWay(socket);
        QVERIFY2(teardown, "the driver did not end its shared connection");
        WorkPool::waitFor(*teardown);
        // The master still starting is ended with its driver, so it never signs in; the end
        // leaves no ssh client running but those on their way out. A look through /proc misses
        // a process forked while it reads: none is seen twice in a row.
        QDeadlineTimer deadline(120000);
        QList<qint64> running = m_server->clientsRunning();
        for (int quiet = 0; quiet < 2 && !deadline.hasExpired(); running = m_server->clientsRunning()) {
            quiet = running.isEmpty() ? quiet + 1 : 0;
            QThread::msleep(10);
        }
        QStringList left;
        for (const qint64 pid : std::as_const(running))
            left << QString::fromLocal8Bit(contents(QStringLiteral("/proc/%1/cmdline").arg(pid)).replace('\0', ' '));
        blockingWait(std::move(ending));
        // The listing that waited for the connection ends with its session, without signing in
        // on its own once the master it waited for is gone.
        QVERIFY_THROWS_EXCEPTION(CancelledError, blockingWait(std::move(listing)));
        QCOMPARE(m_server->acceptedLogins(), logins);
        sftp.reset();
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("still running: ") + left.join(QStringLiteral("; "))));
        QVERIFY(!QFileInfo::exists(socket));
    }

    void openSSHFailuresAreClassified()
    {
        const SFTPCredentials good(QStringLiteral("127.0.0.1"), m_server->port(), m_server->user(),
                                   m_server->identityFile());
        const QString distrusting = m_server->makeDistrustingTools(QStringLiteral("distrusting"));
        const auto changedKey = SFTPDriver::create(good, {}, distrusting + QStringLiteral("/sftp"),
                                                   distrusting + QStringLiteral("/ssh"));
        QCOMPARE(errorOf<SFTPError>(changedKey->list(QStringLiteral("/"))), SFTPError::hostKeyMismatch());

        SFTPCredentials stranger = good;
        stranger.identityFile = m_server->makeStrangerKey();
        const auto refusedKey = SFTPDriver::create(stranger, {}, m_server->sftpPath(), m_server->sshPath());
        QCOMPARE(errorOf<SFTPError>(refusedKey->list(QStringLiteral("/"))), SFTPError::authenticationFailed());

        SFTPCredentials closed = good;
        closed.port = PelkTest::unusedPort();
        const auto nobody = SFTPDriver::create(closed, {}, m_server->sftpPath(), m_server->sshPath());
        QCOMPARE(errorOf<SFTPError>(nobody->list(QStringLiteral("/"))), SFTPError::connectionRefused());

        const std::shared_ptr<SFTPDriver> sftp = driver(false);
        QCOMPARE(errorOf<SFTPError>(sftp->list(files(QStringLiteral("no such folder"))))->kind(), SFTPError::Kind::noSuchFile);
        const std::optional<SFTPError> denied = errorOf<SFTPError>(sftp->mkdir(QStringLiteral("/sys/pelk-test")));
        QVERIFY(denied);
        QCOMPARE(denied->kind(), SFTPError::Kind::permissionDenied);
        // A sentence: the tool's line ("remote mkdir ...") is for the log.
        QCOMPARE(denied->message(), QStringLiteral("The server refused access."));
    }

    // The adapter delivers paths from "/", and the location driver lists and changes the
    // server through remote location URLs.
    void browsingThroughTheAdapterAndTheLocationDriver()
    {
        write(files(QStringLiteral("browse/a.txt")), "abc");
        QDir().mkpath(files(QStringLiteral("browse/dir")));
        const std::shared_ptr<SFTPDriver> sftp = driver();
        SFTPFilesystemAdapter adapter(sftp);
        QList<RemoteListing> listings = blockingWait(adapter.listRemote(files(QStringLiteral("browse"))));
        QCOMPARE(listings.size(), 2);
        for (const RemoteListing &listing : listings)
            QVERIFY(listing.path.startsWith(files(QStringLiteral("browse/"))));

        const QUuid id = QUuid::createUuid();
        SFTPFilesystemDriver location(id, sftp);
        const QUrl folder = location.locationURL(files(QStringLiteral("browse")));
        QCOMPARE(folder.scheme(), QStringLiteral("pelk-sftp"));
        QVERIFY(location.capabilities(folder).testFlag(DriverCapability::Upload));
        QVERIFY(!location.capabilities(folder).testFlag(DriverCapability::Watch));

        ListingStream stream = location.list(folder, ListingOptions{});
        std::optional<ListingEvent> event = blockingWait(stream.next());
        QVERIFY(event);
        QCOMPARE(event->kind, ListingEvent::Kind::complete);
        QCOMPARE(event->entries.size(), 2);
        for (const FileEntry &entry : std::as_const(event->entries))
            QCOMPARE(entry.url(), location.locationURL(files(QStringLiteral("browse/")) + entry.name()));

        const QUrl renamed = blockingWait(location.rename(location.locationURL(files(QStringLiteral("browse/a.txt"))),
                                                          QStringLiteral("b.txt")));
        QCOMPARE(renamed, location.locationURL(files(QStringLiteral("browse/b.txt"))));

        PelkTest::TempTree local;
        const QString copy = local.path(QStringLiteral("b.txt"));
        blockingWait(location.download(renamed, copy, {}, {}));
        QCOMPARE(contents(copy), QByteArray("abc"));
        // Nothing is replaced: a second download and an upload onto the same name are refused.
        QVERIFY_THROWS_EXCEPTION(FileSystemError, blockingWait(location.download(renamed, copy, {}, {})));
        QVERIFY_THROWS_EXCEPTION(FileSystemError, blockingWait(location.upload(copy, folder, {}, {})));
        blockingWait(location.upload(copy, location.locationURL(files(QStringLiteral("browse/dir"))), {}, {}));
        QCOMPARE(contents(files(QStringLiteral("browse/dir/b.txt"))), QByteArray("abc"));
        blockingWait(location.disconnect());
    }
};

PELK_TEST_CLASS(SFTPServerTest)
#include "SFTPServerTest.moc"
