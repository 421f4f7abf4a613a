// The SMB driver, its adapter and its location driver against a real Samba server on
// loopback, mounted through GVfs in a private D-Bus session.
#include "SambaServer.h"
#include "TempTree.h"
#include "../RemoteTestSupport.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Platform/FileSystemError.h"
#include "Remotes/SMB/SMBDriver.h"
#include "Remotes/SMB/SMBError.h"
#include "Remotes/SMB/SMBFilesystemAdapter.h"
#include "Remotes/SMB/SMBFilesystemDriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>

using namespace Pelk;
using namespace PelkTest;
using PelkTest::SambaServer;

namespace {

QStringList names(const QList<RemoteEntry> &entries)
{
    QStringList result;
    for (const RemoteEntry &entry : entries)
        result.append(entry.path);
    result.sort();
    return result;
}

// GVfs on a loaded machine may take longer than the product's limits: the tests give the
// driver room, and wait for an unmount as long as its limit and a margin. The class runs as
// one ctest test (900 s): a share that stays mounted fails the test that let it go after one
// such wait, and the cleanup after it still ends within the limit.
const SMBDriverConfig roomy{90, 40};
constexpr int unmountWaitMs = 50000;

} // namespace

class SMBServerTest : public QObject
{
    Q_OBJECT

    SambaServer m_server;

    std::shared_ptr<SMBDriver> driver(const SMBCredentials &credentials) const
    {
        return SMBDriver::create(credentials, roomy, m_server.gioPath(), m_server.gioPath());
    }

    // A gio that runs `prelude` (a line of shell) first and then the real one with the same
    // arguments: a tool that fails or is slow at one step.
    QString gioAfter(PelkTest::TempTree &tools, const QByteArray &prelude) const
    {
        const QString gio = tools.makeFile(QStringLiteral("gio"), "#!/bin/sh\n" + prelude + "\nexec '"
                                                                      + QFile::encodeName(m_server.gioPath()) + "' \"$@\"\n");
        QFile::setPermissions(gio, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return gio;
    }

private slots:
    void initTestCase()
    {
        if (const QString why = SambaServer::unavailableHere(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString failure = m_server.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_server.makeFile(QStringLiteral("dir/a.txt"), "hello\n");
        m_server.makeFile(QStringLiteral("dir/.hidden"), "h");
        m_server.makeFile(QStringLiteral("Fotos ä/b c.txt"), "umlaut");
    }

    // Everything the fixture started has ended, and nothing stays mounted.
    void cleanupTestCase()
    {
        const QString left = m_server.stop();
        QVERIFY2(left.isEmpty(), qPrintable(left));
        QTRY_VERIFY_WITH_TIMEOUT(!processMentions(m_server.root()), unmountWaitMs);
    }

    void mountListTransferUnmount()
    {
        PelkTest::TempTree local;
        const std::shared_ptr<SMBDriver> smb = driver(m_server.credentials());
        const QString mountPoint = blockingWait(smb->mount());
        QVERIFY2(mountPoint.startsWith(m_server.runtimeFolder() + QStringLiteral("/gvfs/")), qPrintable(mountPoint));
        QVERIFY(smb->ownsMount());

        QCOMPARE(names(blockingWait(smb->list(QStringLiteral("/")))),
                 (QStringList{QStringLiteral("/Fotos ä"), QStringLiteral("/dir")}));
        const QList<RemoteEntry> dir = blockingWait(smb->list(QStringLiteral("dir/")));
        QCOMPARE(dir.size(), 1);
        QCOMPARE(dir[0].path, QStringLiteral("/dir/a.txt"));
        QCOMPARE(dir[0].size, 6);
        QVERIFY(dir[0].modifiedDate);
        QCOMPARE(names(blockingWait(smb->list(QStringLiteral("/Fotos ä")))), QStringList{QStringLiteral("/Fotos ä/b c.txt")});

        // Up and down again, byte for byte, through folders made on the way.
        const QByteArray payload = randomBytes(3 << 20);
        local.makeFile(QStringLiteral("up.bin"), payload);
        blockingWait(smb->mkdir(QStringLiteral("/new/sub")));
        blockingWait(smb->upload(local.path(QStringLiteral("up.bin")), QStringLiteral("/new/sub/ü p.bin")));
        QCOMPARE(contents(m_server.files() + QStringLiteral("/new/sub/ü p.bin")), payload);
        blockingWait(smb->download(QStringLiteral("/new/sub/ü p.bin"), local.path(QStringLiteral("down.bin"))));
        QCOMPARE(local.read(QStringLiteral("down.bin")), payload);
        blockingWait(smb->download(QStringLiteral("/dir/a.txt"), local.path(QStringLiteral("down.bin"))));
        QCOMPARE(local.read(QStringLiteral("down.bin")), QByteArray("hello\n"));

        // Nothing outside the share is reached; the tree goes as one item.
        QCOMPARE(errorOf<SMBError>(smb->remove(QStringLiteral("/.."))), SMBError::invalidPath(QStringLiteral("/..")));
        blockingWait(smb->remove(QStringLiteral("/new")));
        QVERIFY(!QFileInfo::exists(m_server.files() + QStringLiteral("/new")));
        QCOMPARE(errorOf<SMBError>(smb->remove(QStringLiteral("/new"))), SMBError::noSuchFile(mountPoint + QStringLiteral("/new")));
        QVERIFY(QFileInfo::exists(m_server.files() + QStringLiteral("/dir/a.txt")));

        blockingWait(smb->unmount());
        QCOMPARE(smb->mountPoint(), std::nullopt);
        // GVfs's mount list first: a lookup in the FUSE folder waits on the share's backend.
        QTRY_VERIFY_WITH_TIMEOUT(!m_server.shareMounted(), unmountWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(mountPoint), unmountWaitMs);
        QCOMPARE(errorOf<SMBError>(smb->list(QStringLiteral("/"))), SMBError::notMounted());
    }

    // A folder holding a name no SMB path can hold ("a\b", served by Samba as it is on the
    // disk when it mangles no names): the client refuses the folder's whole listing, through
    // gio and through the mount alike. The listing says so, for the folder the user opened, and
    // the share's other folders and the members reached by name still work.
    void aFolderWithANameNoPathCanHoldSaysWhy()
    {
        m_server.makeFile(QStringLiteral("odd/plain.txt"), "plain", SambaServer::namesShare);
        m_server.makeFile(QStringLiteral("odd/back\\slash.txt"), "b", SambaServer::namesShare);
        m_server.makeFile(QStringLiteral("even/a.txt"), "a", SambaServer::namesShare);
        PelkTest::TempTree local;
        const std::shared_ptr<SMBDriver> smb = driver(m_server.credentials(SambaServer::password, SambaServer::namesShare));
        blockingWait(smb->mount());
        const auto unmount = qScopeGuard([&] {
            blockingWait(smb->disconnect());
            QTRY_VERIFY_WITH_TIMEOUT(!m_server.shareMounted(), unmountWaitMs);
        });
        const std::optional<SMBError> refused = errorOf<SMBError>(smb->list(QStringLiteral("/odd")));
        QVERIFY(refused);
        QCOMPARE(*refused, SMBError::unlistableFolder(QStringLiteral("/odd")));
        QCOMPARE(refused->message(), QStringLiteral("The folder “/odd” can’t be listed: the server sent a name in it that no "
                                                    "SMB path can hold (one with “\\” or “/”), and the SMB client refuses the "
                                                    "whole folder for it. Renaming that item on the server makes the folder "
                                                    "readable."));
        QCOMPARE(names(blockingWait(smb->list(QStringLiteral("/")))), (QStringList{QStringLiteral("/even"), QStringLiteral("/odd")}));
        QCOMPARE(names(blockingWait(smb->list(QStringLiteral("/even")))), QStringList{QStringLiteral("/even/a.txt")});
        blockingWait(smb->download(QStringLiteral("/odd/plain.txt"), local.path(QStringLiteral("plain.txt"))));
        QCOMPARE(local.read(QStringLiteral("plain.txt")), QByteArray("plain"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("share");
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("kind");
        QTest::newRow("wrong password") << QStringLiteral("wrong") << SambaServer::share << m_server.user()
                                        << int(SMBError::Kind::authenticationFailed);
        QTest::newRow("unknown user") << SambaServer::password << SambaServer::share << QStringLiteral("nobody-here")
                                      << int(SMBError::Kind::authenticationFailed);
        QTest::newRow("unknown share") << SambaServer::password << QStringLiteral("nosuch") << m_server.user()
                                       << int(SMBError::Kind::shareNotFound);
    }

    void refusals()
    {
        QFETCH(QString, password);
        QFETCH(QString, share);
        QFETCH(QString, user);
        QFETCH(int, kind);
        const std::shared_ptr<SMBDriver> smb = driver(m_server.credentials(password, share, user));
        const std::optional<SMBError> error = errorOf<SMBError>(smb->mount());
        QVERIFY(error);
        QCOMPARE(int(error->kind()), kind);
        QVERIFY(!error->message().contains(password));
        QCOMPARE(smb->mountPoint(), std::nullopt);
    }

    // The location driver mounts on first use, lists without hidden names, replaces nothing
    // and removes folders only once they are empty; disconnecting unmounts.
    void locationDriver()
    {
        PelkTest::TempTree local;
        local.makeFile(QStringLiteral("a.txt"), "local");
        const QUuid id = QUuid::createUuid();
        const std::shared_ptr<SMBDriver> smb = driver(m_server.credentials());
        SMBFilesystemDriver location(id, smb);
        const QUrl dir = location.locationURL(QStringLiteral("/dir"));
        QCOMPARE(location.capabilities(dir), DriverCapability::MakeFolder | DriverCapability::Remove
                                                 | DriverCapability::Download | DriverCapability::Upload);

        ListingStream stream = location.list(dir, ListingOptions());
        const std::optional<ListingEvent> event = blockingWait(stream.next());
        QVERIFY(event);
        QVERIFY2(event->kind == ListingEvent::Kind::complete, qPrintable(event->errorMessage()));
        QCOMPARE(event->entries.size(), 1);
        QCOMPARE(event->entries[0].url(), location.locationURL(QStringLiteral("/dir/a.txt")));

        QCOMPARE(errorOf<FileSystemError>(location.upload(local.path(QStringLiteral("a.txt")), dir, {}, {}))->code(), EEXIST);
        QCOMPARE(contents(m_server.files() + QStringLiteral("/dir/a.txt")), QByteArray("hello\n"));
        QCOMPARE(errorOf<FileSystemError>(location.makeFolder(dir))->code(), EEXIST);
        QCOMPARE(errorOf<FileSystemError>(location.download(location.locationURL(QStringLiteral("/dir/a.txt")),
                                                            local.path(QStringLiteral("a.txt")), {}, {}))
                     ->code(),
                 EEXIST);
        QCOMPARE(local.read(QStringLiteral("a.txt")), QByteArray("local"));

        const QUrl made = location.locationURL(QStringLiteral("/made"));
        blockingWait(location.makeFolder(made));
        blockingWait(location.upload(local.path(QStringLiteral("a.txt")), made, {}, {}));
        QCOMPARE(contents(m_server.files() + QStringLiteral("/made/a.txt")), QByteArray("local"));
        QCOMPARE(errorOf<FileSystemError>(location.remove(made, true))->code(), ENOTEMPTY);
        blockingWait(location.remove(location.locationURL(QStringLiteral("/made/a.txt")), false));
        blockingWait(location.remove(made, true));
        QVERIFY(!QFileInfo::exists(m_server.files() + QStringLiteral("/made")));

        const QString mountPoint = *smb->mountPoint();
        blockingWait(location.disconnect());
        // GVfs's mount list first: a lookup in the FUSE folder waits on the share's backend.
        QTRY_VERIFY_WITH_TIMEOUT(!m_server.shareMounted(), unmountWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(mountPoint), unmountWaitMs);
    }

    // Where gio cannot list, the driver reads the mount, within the listing's limit: a server
    // that stops answering ends the listing with a timeout, never with a wait without end.
    void aStalledMountEndsAtTheListingsLimit()
    {
        PelkTest::TempTree tools;
        const QString gio = gioAfter(tools, "if [ \"$1\" = list ]; then echo 'gio: no list' >&2; exit 1; fi");
        m_server.makeFile(QStringLiteral("stall/a.txt"), "a");
        // The share mounted and listed with room, timed: the stalled listing's limit is well past
        // what a healthy listing takes on this machine now, however loaded, and short of the SMB
        // client's own: GVfs gives up on a server that stopped answering after about 20 s (as
        // measured, whatever the load), and the folder then fails to open with an input/output
        // error before a longer limit could end the listing.
        const std::shared_ptr<SMBDriver> owner = driver(m_server.credentials());
        QElapsedTimer healthy;
        healthy.start();
        blockingWait(owner->mount());
        QCOMPARE(names(blockingWait(owner->list(QStringLiteral("/dir")))), QStringList{QStringLiteral("/dir/a.txt")});
        const double limit = std::clamp(4 * double(healthy.elapsed()) / 1000, 10.0, 15.0);
        const std::shared_ptr<SMBDriver> smb = SMBDriver::create(m_server.credentials(), SMBDriverConfig{limit, 30}, gio, gio);
        blockingWait(smb->mount());
        QCOMPARE(names(blockingWait(smb->list(QStringLiteral("/dir")))), QStringList{QStringLiteral("/dir/a.txt")});

        m_server.pause();
        // Should the listing wait on, the server goes on well after the limit: the test then
        // fails instead of hanging.
        QTimer::singleShot(int(limit * 1000) * 2 + 30000, [this] { m_server.resume(); });
        const std::optional<SMBError> stalled = errorOf<SMBError>(smb->list(QStringLiteral("/stall")));
        m_server.resume();
        QVERIFY2(stalled == SMBError::timeout(),
                 stalled ? qPrintable(QStringLiteral("the listing ended with: ") + stalled->message()) : "the listing completed");
        QCOMPARE(names(blockingWait(smb->list(QStringLiteral("/stall")))), QStringList{QStringLiteral("/stall/a.txt")});
        blockingWait(smb->unmount());
        blockingWait(owner->unmount());
    }

    // A session that ends while its share still mounts leaves nothing mounted: the mount under
    // way ends cancelled and is undone. A mount asked afterwards mounts again.
    void aMountUnderWayEndsWithItsSession()
    {
        PelkTest::TempTree tools;
        const QString slowMount = gioAfter(tools, "if [ \"$1\" = mount ] && [ \"$2\" != -u ]; then sleep 1; fi");
        const std::shared_ptr<SMBDriver> smb = SMBDriver::create(m_server.credentials(), roomy, slowMount, slowMount);
        QCoro::Task<QString> mounting = smb->mount();
        blockingWait(smb->disconnect());
        QVERIFY_THROWS_EXCEPTION(CancelledError, blockingWait(std::move(mounting)));
        QVERIFY(!smb->mountPoint());
        QTRY_VERIFY_WITH_TIMEOUT(!m_server.shareMounted(), unmountWaitMs);

        const QString mountPoint = blockingWait(smb->mount());
        QVERIFY(QFileInfo(mountPoint).isDir());
        blockingWait(smb->unmount());
        QTRY_VERIFY_WITH_TIMEOUT(!m_server.shareMounted(), unmountWaitMs);
    }

    // The same while the call still waits for an unmount of the location (a driver of the share
    // released just before): the session's end is the call's end, not only the run's.
    void aMountWaitingForAnUnmountEndsWithItsSession()
    {
        PelkTest::TempTree tools;
        const QString slowUnmount = gioAfter(tools, "if [ \"$1\" = mount ] && [ \"$2\" = -u ]; then sleep 2; fi");
        const std::shared_ptr<SMBDriver> before = SMBDriver::create(m_server.credentials(), roomy, m_server.gioPath(), slowUnmount);
        blockingWait(before->mount());
        QCoro::Task<> unmounting = before->unmount();

        const std::shared_ptr<SMBDriver> smb = driver(m_server.credentials());
        QCoro::Task<QString> mounting = smb->mount();
        blockingWait(smb->disconnect());
        QVERIFY_THROWS_EXCEPTION(CancelledError, blockingWait(std::move(mounting)));
        QVERIFY(!smb->mountPoint());
        blockingWait(std::move(unmounting));
        QTRY_VERIFY_WITH_TIMEOUT(!m_server.shareMounted(), unmountWaitMs);
    }

    // The last reference going unmounts the share, on a worker.
    void releaseUnmounts()
    {
        std::shared_ptr<SMBDriver> smb = driver(m_server.credentials());
        const QString mountPoint = blockingWait(smb->mount());
        QVERIFY(QFileInfo(mountPoint).isDir());
        smb.reset();
        // GVfs's mount list first: a lookup in the FUSE folder waits on the share's backend.
        QTRY_VERIFY_WITH_TIMEOUT(!m_server.shareMounted(), unmountWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(mountPoint), unmountWaitMs);
    }
};

PELK_TEST_CLASS(SMBServerTest)

#include "SMBServerTest.moc"
