// The SFTP driver, its adapter and its location driver against a real OpenSSH server on
// loopback.
#include "SSHServer.h"
#include "TempTree.h"
#include "../RemoteTestSupport.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Platform/FileSystemError.h"
#include "Remotes/SFTP/SFTPDriver.h"
#include "Remotes/SFTP/SFTPError.h"
#include "Remotes/SFTP/SFTPFilesystemAdapter.h"
#include "Remotes/SFTP/SFTPFilesystemDriver.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;
using PelkTest::SSHServer;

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

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<SSHServer>();
        QString why;
        if (!m_server->start(&why))
            QSKIP(qPrintable(QStringLiteral("no OpenSSH server: ") + why));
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
        // A name in Latin-1 is shown as sftp escapes it, and never empties the listing.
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
        QVERIFY(listed.contains(QStringLiteral("lat\\351")));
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
        QVERIFY(!QFileInfo::exists(remote + SFTPDriver::partialSuffix));
        QCOMPARE(blockingWait(sftp->remoteSize(remote)), std::optional<qint64>(blob.size()));
        QCOMPARE(blockingWait(sftp->remoteSize(files(QStringLiteral("up/none")))), std::nullopt);

        // An interrupted upload's partial is continued.
        write(remote + SFTPDriver::partialSuffix, blob.left(1000));
        QFile::remove(remote);
        blockingWait(sftp->upload(source, remote));
        QCOMPARE(contents(remote), blob);

        const QString target = local.makeFile(QStringLiteral("back.bin"), "keep me");
        QCOMPARE(errorOf<SFTPError>(sftp->download(files(QStringLiteral("up/missing")), target))->kind(),
                 SFTPError::Kind::noSuchFile);
        QCOMPARE(contents(target), QByteArray("keep me"));
        blockingWait(sftp->download(remote, target));
        QCOMPARE(contents(target), blob);

        // An interrupted download's partial is continued.
        write(target + SFTPDriver::partialSuffix, blob.left(5000));
        QFile::remove(target);
        blockingWait(sftp->download(remote, target));
        QCOMPARE(contents(target), blob);
        QVERIFY(!QFileInfo::exists(target + SFTPDriver::partialSuffix));
        blockingWait(sftp->disconnect());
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
        QVERIFY(errorOf<SFTPError>(sftp->rename(files(QStringLiteral("made/b")), files(QStringLiteral("made/c")))).has_value());
        QVERIFY(QFileInfo::exists(files(QStringLiteral("made/b"))));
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
        QCOMPARE(denied->message(), QStringLiteral("Permission denied: remote mkdir \"/sys/pelk-test\": Permission denied"));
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
