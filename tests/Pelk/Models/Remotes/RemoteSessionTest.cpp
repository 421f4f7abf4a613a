#include "TestRegistry.h"
#include "WindowModelStores.h"
#include "../Connections/SecretService.h"
#include "../../Views/FileList/FileListViewFixture.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Connections/ConnectionStore.h"
#include "Models/Remotes/RemoteSession.h"
#include "Platform/BlockingWait.h"
#include "Platform/JsonFile.h"
#include "Platform/KeychainStore.h"
#include "Platform/KeyringLocks.h"
#include "Platform/LocationURL.h"
#include "Remotes/FTP/FTPFilesystemDriver.h"
#include "Remotes/RemoteAdapterDriver.h"
#include "Remotes/S3/S3Driver.h"
#include "Remotes/S3/S3FilesystemDriver.h"
#include "Remotes/SFTP/SFTPFilesystemDriver.h"
#include "Remotes/SMB/SMBFilesystemDriver.h"
#include "Remotes/WebDAV/WebDAVDriver.h"
#include "Remotes/WebDAV/WebDAVFilesystemDriver.h"
#include "Platform/FileNameCodec.h"
#include "Transfers/TransferQueue.h"
#include "Views/ContextMenu/FileContextMenu.h"
#include "Views/FileList/FileListStates.h"
#include "Models/Git/GitStatusCache.h"
#include "Views/Git/RepoHeaderStrip.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPromise>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace Pelk;

namespace {

struct Store
{
    PelkTest::TempTree tree;
    QString service = QStringLiteral("dev.pelk.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    AWSProfileDiscovery aws{tree.path(QStringLiteral("credentials")), tree.path(QStringLiteral("config"))};
    SSHConfigDiscovery ssh{tree.path(QStringLiteral("ssh_config")), QStringLiteral("/nonexistent/ssh")};
    // The desktop keyring's lock check, as the application hands it to its store.
    ConnectionStore store{tree.path(QStringLiteral("store")), service, &aws, &ssh, RemoteAccess{nullptr, &KeyringLocks::lockedItemExists}};
};

Connection connection(ConnectionKind kind)
{
    Connection c;
    c.id = QUuid::createUuid();
    c.name = QStringLiteral("Box");
    c.kind = kind;
    return c;
}

template<typename Driver>
std::shared_ptr<Driver> driverOf(const RemoteSession &session)
{
    return std::dynamic_pointer_cast<Driver>(session.driver());
}

// A driver that only counts how often it was told to end its connection.
class CountingDriver : public FilesystemDriver
{
public:
    explicit CountingDriver(std::shared_ptr<int> ended) : m_ended(std::move(ended)) {}
    DriverCapabilities capabilities(const QUrl &) const override { return {}; }
    ListingStream list(const QUrl &, const ListingOptions &) override { return ListingStream::create().first; }
    QCoro::Task<> disconnect() override
    {
        ++*m_ended;
        co_return;
    }

private:
    std::shared_ptr<int> m_ended;
};

// A server whose listings answer when the test lets them: one folder at a time.
class GatedAdapter : public RemoteFilesystemAdapter
{
public:
    QCoro::Task<QList<RemoteListing>> listRemote(QString at, CancellationToken = {}) override
    {
        auto gate = std::make_shared<QPromise<void>>();
        gate->start();
        m_gates.insert(at, gate);
        QFuture<void> opened = gate->future();
        co_await WorkPool::joining(opened);
        m_answered.insert(at);
        co_return QList<RemoteListing>{{at + QStringLiteral("/in ") + at.mid(1), QStringLiteral("in ") + at.mid(1), 1, false, std::nullopt}};
    }
    bool waiting(const QString &at) const { return m_gates.contains(at); }
    void open(const QString &at) { m_gates.take(at)->finish(); }
    bool answered(const QString &at) const { return m_answered.contains(at); }

private:
    QSet<QString> m_answered;
    QHash<QString, std::shared_ptr<QPromise<void>>> m_gates;
};

// A server with one folder holding a file beside a file of its own.
class FolderAdapter : public RemoteFilesystemAdapter
{
public:
    QCoro::Task<QList<RemoteListing>> listRemote(QString at, CancellationToken = {}) override
    {
        if (at.endsWith(QLatin1String(".txt")))
            throw PelkError(QStringLiteral("Not a folder."));
        if (at.endsWith(QLatin1String("/src")))
            co_return QList<RemoteListing>{{at + QStringLiteral("/inner.txt"), QStringLiteral("inner.txt"), 1, false, std::nullopt}};
        co_return QList<RemoteListing>{{at + QStringLiteral("/src"), QStringLiteral("src"), 0, true, std::nullopt},
                                       {at + QStringLiteral("/a.txt"), QStringLiteral("a.txt"), 1, false, std::nullopt}};
    }
};

// A server that answers every listing at once with the same three files.
class ThreeFilesAdapter : public RemoteFilesystemAdapter
{
public:
    QCoro::Task<QList<RemoteListing>> listRemote(QString at, CancellationToken = {}) override
    {
        QList<RemoteListing> files;
        for (const char *name : {"a.bin", "b.bin", "c.bin"})
            files.push_back({at + QLatin1Char('/') + QLatin1String(name), QLatin1String(name), 3'000'000, false, std::nullopt});
        co_return files;
    }
};

QString listingFailure(const QUrl &url)
{
    const std::shared_ptr<FilesystemDriver> driver = FilesystemDrivers::shared().driverFor(url);
    if (!driver)
        return QStringLiteral("no driver");
    ListingStream stream = driver->list(url, {});
    while (std::optional<ListingEvent> event = blockingWait(stream.next())) {
        if (event->kind == ListingEvent::Kind::failed)
            return event->errorMessage();
    }
    return QStringLiteral("listed");
}

} // namespace

class RemoteSessionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        m_keychain = PelkTest::SecretService::start(&why);
    }

    void missingFieldsAreNamedByKind_data()
    {
        QTest::addColumn<Connection>("connection");
        QTest::addColumn<QString>("message");
        const QString missing = QStringLiteral("Connection is missing required field(s): ");
        Connection sftp = connection(ConnectionKind::sftp);
        sftp.sftpHost = QStringLiteral("h");
        QTest::newRow("SFTP without user") << sftp << missing + "SFTP host/user";
        Connection ftp = connection(ConnectionKind::ftp);
        ftp.ftpUser = QStringLiteral("u");
        QTest::newRow("FTP without host") << ftp << missing + "FTP host/user";
        Connection s3 = connection(ConnectionKind::s3);
        s3.s3Endpoint = QStringLiteral("https://bad host");
        s3.s3Region = QStringLiteral("r");
        s3.s3AccessKey = QStringLiteral("a");
        QTest::newRow("S3 endpoint that is no URL") << s3 << missing + "S3 endpoint/region/accessKey";
        s3.s3Endpoint = QStringLiteral("https://s3.example");
        s3.s3Region.reset();
        QTest::newRow("S3 without region") << s3 << missing + "S3 endpoint/region/accessKey";
        Connection webdav = connection(ConnectionKind::webdav);
        webdav.webdavBaseURL = QStringLiteral("https://dav.example/");
        QTest::newRow("WebDAV without user") << webdav << missing + "WebDAV baseURL/username";
        Connection smb = connection(ConnectionKind::smb);
        smb.smbHost = QStringLiteral("nas");
        smb.smbUser = QStringLiteral("u");
        QTest::newRow("SMB without share") << smb << missing + "SMB host/share/user";
        // A stored port is never cut to 32 bits (4294969643 would reach port 2347).
        for (const qint64 port : {qint64(4294969643), qint64(3000000000), qint64(65536), qint64(0), qint64(-22)}) {
            const QString text = QStringLiteral("The port %1 is not a port: a port is a number from 1 to 65535.").arg(port);
            Connection badSFTP = connection(ConnectionKind::sftp);
            badSFTP.sftpHost = QStringLiteral("h");
            badSFTP.sftpUser = QStringLiteral("u");
            badSFTP.sftpPort = port;
            QTest::addRow("SFTP port %lld", port) << badSFTP << text;
            Connection badFTP = connection(ConnectionKind::ftp);
            badFTP.ftpHost = QStringLiteral("h");
            badFTP.ftpUser = QStringLiteral("u");
            badFTP.ftpPort = port;
            QTest::addRow("FTP port %lld", port) << badFTP << text;
        }
        QTest::newRow("Google Drive") << connection(ConnectionKind::googleDrive)
                                      << "Google Drive isn't fully wired yet — Pelk ships the protocol surface but no "
                                         "OAuth client. Coming soon.";
    }
    void missingFieldsAreNamedByKind()
    {
        QFETCH(Connection, connection);
        QFETCH(QString, message);
        Store store;
        try {
            blockingWait(RemoteSession::make(connection, &store.store));
            QFAIL("a session was made");
        } catch (const RemoteSessionError &error) {
            QCOMPARE(error.message(), message);
        }
    }

    void eachKindGetsItsDriverWithItsDefaults()
    {
        Store store;
        Connection sftp = connection(ConnectionKind::sftp);
        sftp.sftpHost = QString(); // empty counts as present
        sftp.sftpUser = QStringLiteral("ada");
        sftp.sftpIdentityPath = QStringLiteral("/keys/id_ed25519");
        const auto sftpSession = blockingWait(RemoteSession::make(sftp, &store.store));
        const auto sftpDriver = driverOf<SFTPFilesystemDriver>(*sftpSession)->driver();
        QCOMPARE(sftpDriver->credentials(), SFTPCredentials(QString(), 22, QStringLiteral("ada"), QStringLiteral("/keys/id_ed25519")));
        QCOMPARE(sftpDriver->sftpPath(), QStringLiteral("/usr/bin/sftp"));
        QCOMPARE(sftpDriver->sshPath(), QStringLiteral("/usr/bin/ssh"));
        QCOMPARE(sftpDriver->config(), SFTPDriverConfig::defaultConfig());

        Connection s3 = connection(ConnectionKind::s3);
        s3.s3Endpoint = QStringLiteral("https://s3.example");
        s3.s3Region = QStringLiteral("r");
        s3.s3AccessKey = QStringLiteral("a");
        s3.s3Bucket = QString();
        const auto s3Session = blockingWait(RemoteSession::make(s3, &store.store));
        const auto s3Driver = driverOf<S3FilesystemDriver>(*s3Session);
        QCOMPARE(s3Driver->client()->partSize(), 16777216);
        QCOMPARE(s3Driver->client()->multipartThreshold(), 104857600);
        QCOMPARE(s3Driver->client()->maxConcurrentParts(), 4);
        QVERIFY(!s3Driver->target(s3Session->url(QStringLiteral("/")))); // the root lists the buckets
        QVERIFY(s3Driver->target(s3Session->url(QStringLiteral("/photos/2024"))));

        Connection webdav = connection(ConnectionKind::webdav);
        webdav.webdavBaseURL = QStringLiteral("http://dav.example/files/");
        webdav.webdavUsername = QStringLiteral("ada");
        QVERIFY(!driverOf<WebDAVFilesystemDriver>(*blockingWait(RemoteSession::make(webdav, &store.store)))
                     ->client()->settings().allowPlainHTTPPassword);
        webdav.webdavAllowInsecureHTTP = true;
        QVERIFY(driverOf<WebDAVFilesystemDriver>(*blockingWait(RemoteSession::make(webdav, &store.store)))
                    ->client()->settings().allowPlainHTTPPassword);

        Connection smb = connection(ConnectionKind::smb);
        smb.smbHost = QStringLiteral("nas");
        smb.smbShare = QStringLiteral("media");
        smb.smbUser = QStringLiteral("ada");
        const auto smbDriver = driverOf<SMBFilesystemDriver>(*blockingWait(RemoteSession::make(smb, &store.store)))->driver();
        QCOMPARE(smbDriver->credentials(), SMBCredentials(QStringLiteral("nas"), QStringLiteral("media"), QStringLiteral("ada"),
                                                          QString(), std::nullopt));
        QCOMPARE(smbDriver->mountToolPath(), QStringLiteral("/usr/bin/gio"));
    }

    // A tab at the root of a connection is named after the connection, not "/"; below the
    // root, and once the session is gone, by the folder as always.
    void aTabAtAConnectionsRootIsNamedAfterIt()
    {
        Store store;
        Connection dav = connection(ConnectionKind::webdav);
        dav.name = QStringLiteral("Team files");
        dav.webdavBaseURL = QStringLiteral("https://dav.example/files/");
        dav.webdavUsername = QStringLiteral("ada");
        auto session = blockingWait(RemoteSession::make(dav, &store.store));
        TabState tab(session->url(QStringLiteral("/")));
        QCOMPARE(tab.title(), QStringLiteral("Team files"));
        tab.navigate(session->url(QStringLiteral("/Sub Folder")));
        QCOMPARE(tab.title(), QStringLiteral("Sub Folder"));
        tab.goBack();
        const auto failed = RemoteSession::failed(connection(ConnectionKind::ftp), QStringLiteral("no"));
        QCOMPARE(TabState(failed->url(QStringLiteral("/"))).title(), QStringLiteral("Box"));
        session.reset();
        QCOMPARE(tab.title(), QStringLiteral("/"));
    }

    void theSecretComesFromTheKeychain()
    {
        if (!m_keychain)
            QSKIP("no Secret Service here");
        Store store;
        Connection ftp = connection(ConnectionKind::ftp);
        ftp.ftpHost = QStringLiteral("ftp.example");
        ftp.ftpUser = QStringLiteral("ada");
        blockingWait(store.store.keychain().set(QStringLiteral("pä ss"), JsonFile::uuidText(ftp.id)));
        const auto driver = driverOf<FTPFilesystemDriver>(*blockingWait(RemoteSession::make(ftp, &store.store)))->driver();
        QCOMPARE(driver->credentials(), (FTPCredentials{QStringLiteral("ftp.example"), 21, QStringLiteral("ada"),
                                                        QStringLiteral("pä ss"), false}));
        // No item: an empty password, not a failure.
        ftp.id = QUuid::createUuid();
        QCOMPARE(driverOf<FTPFilesystemDriver>(*blockingWait(RemoteSession::make(ftp, &store.store)))->driver()->credentials().password,
                 QString());
    }

    void pathsAndURLsRoundTrip_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("normalised");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("empty") << "" << "/" << "/";
        QTest::newRow("root") << "/" << "/" << "/";
        QTest::newRow("double slash") << "//" << "/" << "/";
        QTest::newRow("relative, doubled, trailing") << "a//b/" << "/a/b" << "/a/b";
        QTest::newRow("space") << "/my docs/a b.txt" << "/my docs/a b.txt" << "/my%20docs/a%20b.txt";
        QTest::newRow("non-ASCII") << "/Übersicht/日本" << "/Übersicht/日本" << "/%C3%9Cbersicht/%E6%97%A5%E6%9C%AC";
        QTest::newRow("percent and hash") << "/100% #1?" << "/100% #1?" << "/100%25%20%231%3F";
        // A name that is not UTF-8 keeps its bytes, as a local one does, apart from its UTF-8 twin.
        QTest::newRow("Latin-1") << FileNameCodec::decode("/caf\xe9") << FileNameCodec::decode("/caf\xe9") << "/caf%E9";
        QTest::newRow("UTF-8 twin") << "/café" << "/café" << "/caf%C3%A9";
    }
    void pathsAndURLsRoundTrip()
    {
        QFETCH(QString, path);
        QFETCH(QString, normalised);
        QFETCH(QString, encoded);
        const Connection c = connection(ConnectionKind::sftp);
        const RemoteSession session(c);
        const QUrl url = session.url(path);
        QCOMPARE(LocationURL::text(url), QStringLiteral("pelk-sftp://") + JsonFile::uuidText(c.id) + encoded);
        QCOMPARE(session.path(url), std::optional<QString>(normalised));
    }

    void otherURLsAreNotTheSessions()
    {
        const Connection c = connection(ConnectionKind::webdav);
        const RemoteSession session(c);
        QCOMPARE(session.scheme(), QStringLiteral("pelk-webdav"));
        const RemoteSession other(connection(ConnectionKind::webdav));
        QCOMPARE(session.path(other.url(QStringLiteral("/a"))), std::nullopt);
        QCOMPARE(session.path(LocationURL::make(QStringLiteral("pelk-sftp"), c.id, QStringLiteral("/a"))), std::nullopt);
        QCOMPARE(session.path(QUrl::fromLocalFile(QStringLiteral("/a"))), std::nullopt);
        QCOMPARE(session.path(QUrl(QStringLiteral("pelk-webdav:///a"))), std::nullopt);
    }

    void anEndedSessionEndsItsDriversConnection()
    {
        auto ended = std::make_shared<int>(0);
        const Connection c = connection(ConnectionKind::smb);
        QUrl root;
        {
            auto session = std::make_shared<RemoteSession>(c, std::make_shared<CountingDriver>(ended));
            root = session->url(QStringLiteral("/"));
            QVERIFY(FilesystemDrivers::shared().driverFor(root));
            QCOMPARE(*ended, 0);
        }
        QTRY_COMPARE(*ended, 1);
        QVERIFY(!FilesystemDrivers::shared().driverFor(root)); // its URLs are no one's now
    }

    void aConnectionThatCannotBeOpenedGetsATabThatSaysWhy()
    {
        Store store;
        AppState app(PelkTest::windowStores());
        const Connection dropbox = connection(ConnectionKind::dropbox);
        blockingWait(app.openRemote(dropbox, &store.store));
        TabState *tab = app.activePane()->activeTab();
        QCOMPARE(LocationURL::text(tab->url()), QStringLiteral("pelk-error://") + JsonFile::uuidText(dropbox.id) + QLatin1Char('/'));
        QCOMPARE(listingFailure(tab->url()), RemoteSessionError::scaffolded(QStringLiteral("Dropbox")).message());
        QVERIFY(app.remoteContexts().isEmpty());

        // A session that can be made opens at the root of its kind (FTP: the login folder), in
        // the pane that was active when asked.
        Connection ftp = connection(ConnectionKind::ftp);
        ftp.ftpHost = QStringLiteral("127.0.0.1");
        ftp.ftpUser = QStringLiteral("ada");
        PaneState *asked = app.activePane();
        QCoro::Task<> opening = app.openRemote(ftp, &store.store);
        blockingWait(std::move(opening));
        QCOMPARE(asked->activeTab()->url(), asked->activeTab()->remoteSession()->url(QStringLiteral("/")));
        QCOMPARE(asked->activeTab()->url().scheme(), QStringLiteral("pelk-ftp"));
        QVERIFY(app.remoteContexts().contains(ftp.id));
    }

    // The window shows at once that a connection is being made: a tab named after it, its list
    // loading, stands while the session is made and asked where it starts (here never: the
    // server takes the connection and says nothing). Closed meanwhile, the tab gives the
    // connection up.
    void aTabStandsForAConnectionBeingMade()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        int accepted = 0;
        int closed = 0;
        connect(&silent, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *socket = silent.nextPendingConnection()) {
                ++accepted;
                connect(socket, &QTcpSocket::disconnected, this, [&closed] { ++closed; });
            }
        });
        Store store;
        AppState app(PelkTest::windowStores());
        Connection sftp = connection(ConnectionKind::sftp);
        sftp.sftpHost = QStringLiteral("127.0.0.1");
        sftp.sftpPort = silent.serverPort();
        sftp.sftpUser = QStringLiteral("ann");
        PaneState *pane = app.activePane();
        const qsizetype before = pane->tabs().size();
        QCoro::Task<> opening = app.openRemote(sftp, &store.store);
        QCOMPARE(pane->tabs().size(), before + 1);
        TabState *tab = pane->activeTab();
        QCOMPARE(tab->url().scheme(), RemoteSession::errorScheme());
        QCOMPARE(tab->title(), sftp.name);
        QTRY_COMPARE_WITH_TIMEOUT(accepted, 1, 30000); // ssh is connecting
        pane->closeTab(tab->id());
        blockingWait(std::move(opening));
        QTRY_COMPARE_WITH_TIMEOUT(closed, 1, 30000);
        QCOMPARE(pane->tabs().size(), before);
    }

    // A listing that answers after the tab moved on is not shown: the rows are always the
    // folder the tab is at.
    void aListingThatArrivesAfterTheTabMovedIsDropped()
    {
        PelkTest::FileListFixture f;
        const Connection c = connection(ConnectionKind::sftp);
        auto adapter = std::make_shared<GatedAdapter>();
        auto session = std::make_shared<RemoteSession>(
            c, std::make_shared<RemoteAdapterDriver>(RemoteSession::scheme(c.kind), c.id, adapter));
        TabState *tab = f.pane()->newRemoteTab(session, QStringLiteral("/slow"));
        f.view = std::make_unique<FileListView>(f.pane(), f.app.get());
        QTRY_VERIFY(adapter->waiting(QStringLiteral("/slow")));
        tab->navigate(session->url(QStringLiteral("/fast")));
        QTRY_VERIFY(adapter->waiting(QStringLiteral("/fast")));
        adapter->open(QStringLiteral("/fast"));
        QVERIFY(f.waitLoaded(tab->url()));
        adapter->open(QStringLiteral("/slow"));
        QTRY_VERIFY(adapter->answered(QStringLiteral("/slow")));
        for (int turn = 0; turn < 20; ++turn) // the late answer goes through the stream to the list
            QCoreApplication::processEvents();
        QCOMPARE(PelkTest::shownNames(*f.model()), QStringList{"in fast"});
    }

    // Remote rows are not dragged out as files; a press and a pull over the rows then neither
    // starts a drag nor sweeps the rows it passes into the selection.
    void pullingARemoteRowLeavesTheSelectionAlone()
    {
        PelkTest::FileListFixture f;
        const Connection c = connection(ConnectionKind::smb);
        auto session = std::make_shared<RemoteSession>(
            c, std::make_shared<RemoteAdapterDriver>(RemoteSession::scheme(c.kind), c.id, std::make_shared<ThreeFilesAdapter>()));
        TabState *tab = f.pane()->newRemoteTab(session, QStringLiteral("/share"));
        f.view = std::make_unique<FileListView>(f.pane(), f.app.get());
        f.view->resize(900, 600);
        f.view->show();
        QVERIFY(f.waitLoaded(tab->url()));
        QCOMPARE(PelkTest::shownNames(*f.model()), (QStringList{"a.bin", "b.bin", "c.bin"}));
        QWidget *rows = f.list()->viewport();
        const QPoint from = f.rowCenter(0);
        const QPoint to = f.rowCenter(2) + QPoint(200, 0);
        QTest::mousePress(rows, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 10; ++step) {
            const QPoint at = from + (to - from) * step / 10;
            QMouseEvent move(QEvent::MouseMove, at, rows->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(rows, &move);
        }
        QTest::mouseRelease(rows, Qt::LeftButton, {}, to);
        QCOMPARE(f.controller()->selection(), (QSet<QUrl>{session->url(QStringLiteral("/share/a.bin"))}));
    }

    // By keyboard and clipboard, a remote tab's rows work as local ones do: Open Selection
    // enters a folder (a file stays), and a Paste of remote rows into a local folder says in
    // one sentence why the queue cannot take them, instead of nothing.
    void remoteRowsByKeyboardAndClipboard()
    {
        PelkTest::FileListFixture f;
        f.tree.makeDir(QStringLiteral("local"));
        const Connection c = connection(ConnectionKind::sftp);
        auto session = std::make_shared<RemoteSession>(
            c, std::make_shared<RemoteAdapterDriver>(RemoteSession::scheme(c.kind), c.id, std::make_shared<FolderAdapter>()));
        TabState *tab = f.pane()->newRemoteTab(session, QStringLiteral("/home/ada"));
        f.view = std::make_unique<FileListView>(f.pane(), f.app.get());
        QVERIFY(f.waitLoaded(tab->url()));
        f.app->setSelectedURLs({session->url(QStringLiteral("/home/ada/a.txt"))});
        QVERIFY(!blockingWait(f.app->openSelection(&SheetState::shared())));
        QCOMPARE(tab->url(), session->url(QStringLiteral("/home/ada")));
        f.app->setSelectedURLs({session->url(QStringLiteral("/home/ada/src"))});
        QVERIFY(blockingWait(f.app->openSelection(&SheetState::shared())));
        QCOMPARE(tab->url(), session->url(QStringLiteral("/home/ada/src")));
        QVERIFY(f.waitLoaded(tab->url()));
        QCOMPARE(PelkTest::shownNames(*f.model()), QStringList{"inner.txt"});

        const qsizetype queued = blockingWait(TransferQueue::shared().jobs()).size();
        FileContextMenu::copy({session->url(QStringLiteral("/home/ada/src/inner.txt"))});
        QCOMPARE(FileContextMenu::paste(f.url(QStringLiteral("local"))), std::optional(FileContextMenu::remoteItemsMessage()));
        // Local rows still go to the queue; into the remote folder nothing goes, and it says so.
        QCOMPARE(FileContextMenu::paste(session->url(QStringLiteral("/home/ada"))),
                 std::optional(FileContextMenu::remoteFolderMessage()));
        QCOMPARE(blockingWait(TransferQueue::shared().jobs()).size(), queued);
        QGuiApplication::clipboard()->clear();
    }

    // A remote tab has no repository: the one of the local folder shown before it goes.
    void aRemoteTabShowsNoRepositoryOfTheFolderBefore()
    {
        PelkTest::FileListFixture f;
        f.tree.makeFile(QStringLiteral("repo/README"), "readme");
        QCOMPARE(PelkTest::runTool(QStringLiteral("/usr/bin/git"), {QStringLiteral("init"), QStringLiteral("-q"), f.tree.path(QStringLiteral("repo"))}), 0);
        QVERIFY(f.open(QStringLiteral("repo")));
        QTRY_VERIFY(f.view->repositoryStrip()->isVisibleTo(f.view.get()));
        const Connection c = connection(ConnectionKind::ftp);
        auto adapter = std::make_shared<GatedAdapter>();
        auto session = std::make_shared<RemoteSession>(
            c, std::make_shared<RemoteAdapterDriver>(RemoteSession::scheme(c.kind), c.id, adapter));
        f.pane()->newRemoteTab(session, QStringLiteral("/box"));
        QTRY_VERIFY(adapter->waiting(QStringLiteral("/box")));
        adapter->open(QStringLiteral("/box"));
        QVERIFY(f.waitLoaded(session->url(QStringLiteral("/box"))));
        QTRY_VERIFY(!f.view->repositoryStrip()->isVisibleTo(f.view.get()));
        QVERIFY(!f.controller()->gitCache()->repo());
    }

    // Last: the keyring stays locked for the rest of this process. A secret that cannot be
    // read stops the connection with the keyring's sentence; only no item at all is no password.
    void aLockedKeyringStopsTheConnectionBeforeAnyLogin()
    {
        if (!m_keychain)
            QSKIP("no Secret Service here");
        Store store;
        Connection ftp = connection(ConnectionKind::ftp);
        ftp.ftpHost = QStringLiteral("ftp.example");
        ftp.ftpUser = QStringLiteral("ada");
        blockingWait(store.store.keychain().set(QStringLiteral("hunter2"), JsonFile::uuidText(ftp.id)));
        Connection webdav = connection(ConnectionKind::webdav);
        webdav.webdavBaseURL = QStringLiteral("https://dav.example/");
        webdav.webdavUsername = QStringLiteral("ada");
        blockingWait(store.store.keychain().set(QStringLiteral("hunter3"), JsonFile::uuidText(webdav.id)));
        QVERIFY(PelkTest::SecretService::lockDefaultCollection());
        for (const Connection &saved : {ftp, webdav}) {
            try {
                blockingWait(RemoteSession::make(saved, &store.store));
                QFAIL("a session was made with a secret that could not be read");
            } catch (const KeychainError &error) {
                QCOMPARE(error.kind(), KeychainError::Kind::locked);
                QCOMPARE(error.message(), QStringLiteral("The keyring is locked."));
            }
        }
        Connection anonymous = ftp;
        anonymous.id = QUuid::createUuid();
        QCOMPARE(driverOf<FTPFilesystemDriver>(*blockingWait(RemoteSession::make(anonymous, &store.store)))
                     ->driver()->credentials().password,
                 QString());
    }

private:
    bool m_keychain = false;
};

PELK_TEST_CLASS(RemoteSessionTest)
#include "RemoteSessionTest.moc"
#include "Platform/PoolAwaiter.h"
