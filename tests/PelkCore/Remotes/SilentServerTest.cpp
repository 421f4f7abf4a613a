// A server that takes connections and never says a word. SFTP gives it up after one connection
// interval, with a sentence, and never tries it a second time on its own; and a listing nobody
// waits for any more ends on the wire, every kind alike: a pane that drops a folder's listing
// stream (its tab closed, another folder shown) leaves no request, tool or connection waiting
// on the server.
#include "RemoteTestSupport.h"
#include "TestRegistry.h"

#include "Filesystem/FilesystemDriver.h"
#include "Platform/BlockingWait.h"
#include "Remotes/FTP/FTPDriver.h"
#include "Remotes/FTP/FTPFilesystemDriver.h"
#include "Remotes/RemoteAdapterDriver.h"
#include "Remotes/S3/S3Driver.h"
#include "Remotes/S3/S3FilesystemDriver.h"
#include "Remotes/SFTP/SFTPDriver.h"
#include "Remotes/SFTP/SFTPError.h"
#include "Remotes/SFTP/SFTPFilesystemDriver.h"
#include "Remotes/WebDAV/WebDAVDriver.h"
#include "Remotes/WebDAV/WebDAVFilesystemDriver.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <functional>
#include <memory>

using namespace Pelk;

namespace {

// Takes every connection and keeps it, silent; counts the ones the other side has closed.
class SilentPeer : public QObject
{
public:
    SilentPeer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++accepted;
                connect(socket, &QTcpSocket::disconnected, this, [this] { ++closed; });
            }
        });
    }

    int port() const { return m_server.serverPort(); }
    int accepted = 0;
    int closed = 0;

private:
    QTcpServer m_server;
};

// The location driver of a connection of `kind` to the peer, and what ends its session.
struct Location
{
    std::shared_ptr<FilesystemDriver> driver;
    std::function<void()> endSession;
};

Location locationOf(const QString &kind, int port)
{
    const QUuid id = QUuid::createUuid();
    const QUrl http(QStringLiteral("http://127.0.0.1:%1/dav/").arg(port));
    if (kind == QLatin1String("WebDAV")) {
        auto dav = std::make_shared<WebDAVDriver>(WebDAVCredentials{http, QStringLiteral("ann"), QStringLiteral("pw")}, nullptr);
        return {std::make_shared<WebDAVFilesystemDriver>(id, dav), {}};
    }
    if (kind == QLatin1String("S3")) {
        const S3Credentials credentials{http, "AK", "SK", "us-east-1", QStringLiteral("b"), true};
        return {std::make_shared<S3FilesystemDriver>(id, std::make_shared<S3Driver>(credentials, nullptr), QStringLiteral("b")),
                {}};
    }
    if (kind == QLatin1String("FTP")) {
        FTPCredentials credentials;
        credentials.host = QStringLiteral("127.0.0.1");
        credentials.port = port;
        credentials.user = QStringLiteral("ann");
        credentials.password = QStringLiteral("pw");
        return {std::make_shared<FTPFilesystemDriver>(id, FTPDriver::create(credentials)), {}};
    }
    // SFTP: its own connection, or one shared by the session, which ends with it.
    SFTPDriverConfig config;
    config.useControlMaster = kind.contains(QLatin1String("session"));
    const auto sftp = SFTPDriver::create(SFTPCredentials(QStringLiteral("127.0.0.1"), port, QStringLiteral("ann")), config);
    return {std::make_shared<SFTPFilesystemDriver>(id, sftp), [sftp] { blockingWait(sftp->disconnect()); }};
}

QCoro::Task<> listed(std::shared_ptr<SFTPDriver> sftp, CancellationToken token)
{
    QCoro::Task<QList<RemoteEntry>> listing = sftp->list(QStringLiteral("/"), std::move(token));
    co_await std::move(listing);
}

} // namespace

class SilentServerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // ssh's ConnectTimeout also ends the wait for the server's first words: the operation fails
    // after that one interval, and the master that failed is its answer, not a second attempt
    // of its own at the same server (here with a minute for the operation itself).
    void aServerThatNeverSpeaksIsGivenUpAfterOneInterval_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::newRow("a shared connection") << true;
        QTest::newRow("a connection of its own") << false;
    }
    void aServerThatNeverSpeaksIsGivenUpAfterOneInterval()
    {
        QFETCH(bool, shared);
        SilentPeer peer;
        SFTPDriverConfig config;
        config.connectTimeout = 3;
        config.useControlMaster = shared;
        const auto sftp =
            SFTPDriver::create(SFTPCredentials(QStringLiteral("127.0.0.1"), peer.port(), QStringLiteral("ann")), config);
        CancellationSource cancel;
        // Every operation's own limit is a minute: a second attempt would far outlast this.
        const PelkTest::BoundedRun run = PelkTest::runWithin(listed(sftp, cancel.token()), cancel, 40000);
        QVERIFY2(run.ended, "the listing went on");
        const std::optional<SFTPError> failed = run.error<SFTPError>();
        QVERIFY2(failed, qPrintable(messageOf(run.failure, QStringLiteral("it was listed"))));
        QCOMPARE(failed->message(), QStringLiteral("The server accepted the connection but never answered, so it was given up."));
        QCOMPARE(peer.accepted, 1);
        blockingWait(sftp->disconnect());
    }

    // Every kind's time limits are a minute and more: the connection closes long before.
    void aDroppedListingLeavesNoConnection_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"WebDAV", "S3", "FTP", "SFTP", "SFTP, its session ended"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void aDroppedListingLeavesNoConnection()
    {
        QFETCH(QString, kind);
        SilentPeer peer;
        const Location location = locationOf(kind, peer.port());
        const QUrl root = dynamic_cast<RemoteAdapterDriver &>(*location.driver).locationURL(QStringLiteral("/"));
        auto stream = std::make_unique<ListingStream>(location.driver->list(root, ListingOptions()));
        QTRY_VERIFY_WITH_TIMEOUT(peer.accepted == 1, 30000);
        stream.reset(); // as a pane lets go of it
        if (location.endSession)
            location.endSession();
        QTRY_VERIFY_WITH_TIMEOUT(peer.closed == 1, 30000);
        QCOMPARE(peer.accepted, 1);
    }
};

PELK_TEST_CLASS(SilentServerTest)
#include "SilentServerTest.moc"
