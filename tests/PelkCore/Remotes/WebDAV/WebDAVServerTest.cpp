// The WebDAV client, its adapter and its location driver against a real apache2 with
// mod_dav_fs on loopback, over HTTP and over HTTPS with a test certificate authority.
#include "ApacheDav.h"
#include "TempTree.h"
#include "../RemoteTestSupport.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Platform/FileSystemError.h"
#include "Remotes/HttpExchange.h"
#include "Remotes/WebDAV/WebDAVDriver.h"
#include "Remotes/WebDAV/WebDAVError.h"
#include "Remotes/WebDAV/WebDAVFilesystemDriver.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#include <cerrno>

using namespace Pelk;
using namespace PelkTest;
using PelkTest::ApacheDav;

namespace {

QStringList paths(const QList<WebDAVEntry> &entries)
{
    QStringList result;
    for (const WebDAVEntry &entry : entries)
        result.append(entry.href.path());
    result.sort();
    return result;
}

} // namespace

class WebDAVServerTest : public QObject
{
    Q_OBJECT

    ApacheDav m_server;
    std::unique_ptr<PelkTest::TrustingSession> m_session;

    std::shared_ptr<WebDAVDriver> client(const QUrl &base, const QString &password = ApacheDav::password) const
    {
        return std::make_shared<WebDAVDriver>(m_server.credentials(base, password), m_session.get());
    }

private slots:
    void initTestCase()
    {
        const QString failure = m_server.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_session = std::make_unique<PelkTest::TrustingSession>(m_server.authority());
        m_server.makeFile(QStringLiteral("dir/a.txt"), "hello\n");
    }

    void cleanupTestCase() { m_server.stop(); }

    void everyOperation_data()
    {
        QTest::addColumn<bool>("secure");
        QTest::newRow("http") << false;
        QTest::newRow("https") << true;
    }

    void everyOperation()
    {
        QFETCH(bool, secure);
        PelkTest::TempTree local;
        const QString folder = secure ? QStringLiteral("https ü") : QStringLiteral("http ü");
        const QUrl base = secure ? m_server.httpsURL() : m_server.httpURL();
        const auto dav = client(base);

        // Depth 1: the folder itself and its members, with their properties.
        const QList<WebDAVEntry> dir = blockingWait(dav->list(QStringLiteral("/dir"), 1));
        QCOMPARE(paths(dir), (QStringList{QStringLiteral("/dir/"), QStringLiteral("/dir/a.txt")}));
        for (const WebDAVEntry &entry : dir) {
            QCOMPARE(entry.isCollection, entry.href.path() == QLatin1String("/dir/"));
            QVERIFY(entry.modified);
            QVERIFY(entry.etag);
        }
        const WebDAVEntry file = dir[0].isCollection ? dir[1] : dir[0];
        QCOMPARE(file.size, 6);
        QCOMPARE(file.contentType, QStringLiteral("text/plain"));
        QCOMPARE(blockingWait(dav->list(QString(), 0)).size(), 1);
        QCOMPARE(errorOf<WebDAVError>(dav->list(QStringLiteral("missing"), 1))->status(), 404);

        // MKCOL: a missing parent is a conflict, an existing collection is refused.
        QCOMPARE(errorOf<WebDAVError>(dav->mkdir(folder + QStringLiteral("/sub dir")))->status(), 409);
        blockingWait(dav->mkdir(folder));
        blockingWait(dav->mkdir(folder + QStringLiteral("/sub dir")));
        QCOMPARE(errorOf<WebDAVError>(dav->mkdir(folder))->status(), 405);
        QVERIFY(QFileInfo(m_server.files() + QLatin1Char('/') + folder + QStringLiteral("/sub dir")).isDir());

        // PUT and GET, byte for byte, under awkward names.
        const QByteArray payload = randomBytes(3 << 20);
        local.makeFile(QStringLiteral("up.bin"), payload);
        const QString name = folder + QStringLiteral("/sub dir/a#1 100%.bin");
        blockingWait(dav->upload(local.path(QStringLiteral("up.bin")), name));
        QCOMPARE(contents(m_server.files() + QLatin1Char('/') + name), payload);
        qint64 seen = 0;
        WebDAVDriver::DownloadOptions options;
        options.progress = [&seen](qint64 done, qint64) { seen = done; };
        blockingWait(dav->download(name, local.path(QStringLiteral("down.bin")), options));
        QCOMPARE(local.read(QStringLiteral("down.bin")), payload);
        QCOMPARE(seen, payload.size());
        WebDAVDriver::UploadOptions keep;
        keep.replaceExisting = false;
        QCOMPARE(errorOf<WebDAVError>(dav->upload(local.path(QStringLiteral("up.bin")), name, keep))->status(), 412);

        // MOVE and COPY; without overwriting, an existing destination is refused.
        const QString moved = folder + QStringLiteral("/moved.bin");
        blockingWait(dav->move(name, moved));
        QVERIFY(!QFileInfo::exists(m_server.files() + QLatin1Char('/') + name));
        blockingWait(dav->copy(moved, folder + QStringLiteral("/copy.bin")));
        QCOMPARE(errorOf<WebDAVError>(dav->copy(moved, folder + QStringLiteral("/copy.bin"), false))->status(), 412);
        QCOMPARE(contents(m_server.files() + QLatin1Char('/') + folder + QStringLiteral("/copy.bin")), payload);

        const QList<WebDAVEntry> listed = blockingWait(dav->list(folder, 1));
        QCOMPARE(listed.size(), 4);

        // DELETE takes a collection with its members.
        blockingWait(dav->remove(folder));
        QVERIFY(!QFileInfo::exists(m_server.files() + QLatin1Char('/') + folder));
        QCOMPARE(errorOf<WebDAVError>(dav->remove(folder))->status(), 404);
    }

    void wrongPassword()
    {
        const std::optional<WebDAVError> error = errorOf<WebDAVError>(client(m_server.httpURL(), QStringLiteral("wrong"))->list(QString(), 1));
        QVERIFY(error);
        QCOMPARE(error->status(), 401);
    }

    // Without the test authority the server's certificate is not trusted, and nothing makes
    // the client go on regardless.
    void certificatesAreChecked()
    {
        QNetworkAccessManager plain;
        WebDAVDriver dav(m_server.credentials(m_server.httpsURL()), &plain);
        const std::optional<HttpTransportError> error = errorOf<HttpTransportError>(dav.list(QString(), 1));
        QVERIFY(error);
        QCOMPARE(error->reason(), HttpTransportError::Reason::secureConnectionFailed);
    }

    void locationDriver()
    {
        PelkTest::TempTree local;
        local.makeFile(QStringLiteral("a.txt"), "local");
        m_server.makeFile(QStringLiteral("place/a.txt"), "remote");
        m_server.makeFile(QStringLiteral("place/.hidden"), "h");
        m_server.makeFile(QStringLiteral("place/b.txt"), "b");
        WebDAVFilesystemDriver location(QUuid::createUuid(), client(m_server.httpsURL(QStringLiteral("/place/"))));
        const QUrl root = location.locationURL(QStringLiteral("/"));

        ListingStream stream = location.list(root, ListingOptions());
        const std::optional<ListingEvent> event = blockingWait(stream.next());
        QVERIFY(event);
        QCOMPARE(event->kind, ListingEvent::Kind::complete);
        QStringList names;
        for (const FileEntry &entry : event->entries)
            names.append(entry.name());
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));

        QCOMPARE(errorOf<FileSystemError>(location.upload(local.path(QStringLiteral("a.txt")), root, {}, {}))->code(), EEXIST);
        QCOMPARE(contents(m_server.files() + QStringLiteral("/place/a.txt")), QByteArray("remote"));
        QCOMPARE(errorOf<FileSystemError>(location.download(location.locationURL(QStringLiteral("/a.txt")),
                                                            local.path(QStringLiteral("a.txt")), {}, {}))->code(),
                 EEXIST);
        QCOMPARE(errorOf<FileSystemError>(location.rename(location.locationURL(QStringLiteral("/a.txt")), QStringLiteral("b.txt")))->code(),
                 EEXIST);
        QCOMPARE(contents(m_server.files() + QStringLiteral("/place/b.txt")), QByteArray("b"));
        const QUrl renamed = blockingWait(location.rename(location.locationURL(QStringLiteral("/a.txt")), QStringLiteral("c d.txt")));
        QCOMPARE(renamed, location.locationURL(QStringLiteral("/c d.txt")));
        QCOMPARE(contents(m_server.files() + QStringLiteral("/place/c d.txt")), QByteArray("remote"));

        const QUrl made = location.locationURL(QStringLiteral("/made"));
        blockingWait(location.makeFolder(made));
        QCOMPARE(errorOf<FileSystemError>(location.makeFolder(made))->code(), EEXIST);
        blockingWait(location.upload(local.path(QStringLiteral("a.txt")), made, {}, {}));
        QCOMPARE(contents(m_server.files() + QStringLiteral("/place/made/a.txt")), QByteArray("local"));
        blockingWait(location.download(location.locationURL(QStringLiteral("/made/a.txt")), local.path(QStringLiteral("got.txt")), {}, {}));
        QCOMPARE(local.read(QStringLiteral("got.txt")), QByteArray("local"));
        QCOMPARE(errorOf<FileSystemError>(location.remove(made, true))->code(), ENOTEMPTY);
        blockingWait(location.remove(location.locationURL(QStringLiteral("/made/a.txt")), false));
        blockingWait(location.remove(made, true));
        QVERIFY(!QFileInfo::exists(m_server.files() + QStringLiteral("/place/made")));
        QVERIFY_THROWS_EXCEPTION(UnsupportedOperationError, location.remove(root, true)); // refused before any request
    }
};

PELK_TEST_CLASS(WebDAVServerTest)

#include "WebDAVServerTest.moc"
