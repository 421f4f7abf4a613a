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

// Sorts the paths, since the order in which a server lists members is not fixed and the callers
// compare whole lists.
QStringList paths(const QList<WebDAVEntry> &entries)
{
    QStringList result;
    for (const WebDAVEntry &entry : entries)
        result.append(entry.href.path());
    result.sort();
    return result;
}

} // namespace

// One apache serves all the tests, so what a test leaves on the server is seen by those after it.
// Each test therefore keeps to names of its own: everyOperation makes one folder per row and only
// reads "dir", locationDriver works under "place", and the scripted answers get a script each.
// Nothing more may be put into "dir", whose listing is compared entry for entry.
class WebDAVServerTest : public QObject
{
    Q_OBJECT

    ApacheDav m_server;
    // Made in initTestCase, because it needs the authority of a started server. The drivers get a
    // bare pointer to it, so it has to outlive them; the tests ensure that by holding their
    // drivers in local variables.
    std::unique_ptr<PelkTest::TrustingSession> m_session;

    // Gives a new driver for each call, over the shared session, which stays owned by the class.
    // It may be called only after initTestCase, as the session is null before. The password can be
    // replaced to test a refused login.
    std::shared_ptr<WebDAVDriver> client(const QUrl &base, const QString &password = ApacheDav::password) const
    {
        return std::make_shared<WebDAVDriver>(m_server.credentials(base, password), m_session.get());
    }

private slots:
    // The server reports a failed start as text and success as an empty string. QVERIFY2 leaves
    // the function on failure, so no session is built from an authority that is not there, and Qt
    // Test then runs none of the tests.
    void initTestCase()
    {
        const QString failure = m_server.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_session = std::make_unique<PelkTest::TrustingSession>(m_server.authority());
        // Six bytes with the line end, which is the size everyOperation expects for this file.
        m_server.makeFile(QStringLiteral("dir/a.txt"), "hello\n");
    }

    void cleanupTestCase() { m_server.stop(); }

    // The rows differ in the transport alone: the same sequence of operations has to give the same
    // statuses and bytes over both.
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
        // A folder for each row, so that what a failed "http" row leaves behind cannot make the
        // first mkdir of the "https" row fail with 405. The space and the ü also force every path
        // below it to be percent-encoded on the wire.
        const QString folder = secure ? QStringLiteral("https ü") : QStringLiteral("http ü");
        const QUrl base = secure ? m_server.httpsURL() : m_server.httpURL();
        const auto dav = client(base);

        // Depth 1: the folder itself and its members, with their properties.
        const QList<WebDAVEntry> dir = blockingWait(dav->list(QStringLiteral("/dir"), 1));
        // The folder comes back with a trailing slash although it was asked for without one; the
        // check in the loop below relies on that slash to tell it from the file.
        QCOMPARE(paths(dir), (QStringList{QStringLiteral("/dir/"), QStringLiteral("/dir/a.txt")}));
        for (const WebDAVEntry &entry : dir) {
            QCOMPARE(entry.isCollection, entry.href.path() == QLatin1String("/dir/"));
            QVERIFY(entry.modified);
            QVERIFY(entry.etag);
        }
        // The entries may come in either order, so the file is picked by its kind. Indexes 0 and 1
        // exist because the comparison above has already required exactly two paths.
        const WebDAVEntry file = dir[0].isCollection ? dir[1] : dir[0];
        QCOMPARE(file.size, 6);
        QCOMPARE(file.contentType, QStringLiteral("text/plain"));
        // An empty path means the base URL itself, and depth 0 leaves its members out, hence one
        // entry however much the root holds.
        QCOMPARE(blockingWait(dav->list(QString(), 0)).size(), 1);
        QCOMPARE(errorOf<WebDAVError>(dav->list(QStringLiteral("missing"), 1))->status(), 404);

        // MKCOL: a missing parent is a conflict, an existing collection is refused.
        QCOMPARE(errorOf<WebDAVError>(dav->mkdir(folder + QStringLiteral("/sub dir")))->status(), 409);
        blockingWait(dav->mkdir(folder));
        // The very call that was answered with 409 above; it succeeds now because its parent
        // exists.
        blockingWait(dav->mkdir(folder + QStringLiteral("/sub dir")));
        QCOMPARE(errorOf<WebDAVError>(dav->mkdir(folder))->status(), 405);
        QVERIFY(QFileInfo(m_server.files() + QLatin1Char('/') + folder + QStringLiteral("/sub dir")).isDir());

        // PUT and GET, byte for byte, under awkward names.
        const QByteArray payload = randomBytes(3 << 20);
        local.makeFile(QStringLiteral("up.bin"), payload);
        // Put into a URL unencoded, "#" would start a fragment and cut the name to "a", and "%"
        // would start an escape. Comparing with the file on the server's disk shows that the name
        // arrived as written, not merely that upload and download mangle it alike.
        const QString name = folder + QStringLiteral("/sub dir/a#1 100%.bin");
        blockingWait(dav->upload(local.path(QStringLiteral("up.bin")), name));
        QCOMPARE(contents(m_server.files() + QLatin1Char('/') + name), payload);
        qint64 seen = 0;
        WebDAVDriver::DownloadOptions options;
        // Keeps the last count reported, so the comparison after the download requires the final
        // report to equal the full size. The lambda refers to a local variable, which is sound
        // because blockingWait returns only once the download is over.
        options.progress = [&seen](qint64 done, qint64) { seen = done; };
        blockingWait(dav->download(name, local.path(QStringLiteral("down.bin")), options));
        QCOMPARE(local.read(QStringLiteral("down.bin")), payload);
        QCOMPARE(seen, payload.size());
        WebDAVDriver::UploadOptions keep;
        // The upload above has already created this name. With replacing switched off, the same
        // file sent again has to fail with 412, Precondition Failed.
        keep.replaceExisting = false;
        QCOMPARE(errorOf<WebDAVError>(dav->upload(local.path(QStringLiteral("up.bin")), name, keep))->status(), 412);

        // MOVE and COPY; without overwriting, an existing destination is refused.
        const QString moved = folder + QStringLiteral("/moved.bin");
        blockingWait(dav->move(name, moved));
        // Looks at the disk for the old name, as a move that merely copied would pass every later
        // check except the count of nothing left behind here.
        QVERIFY(!QFileInfo::exists(m_server.files() + QLatin1Char('/') + name));
        blockingWait(dav->copy(moved, folder + QStringLiteral("/copy.bin")));
        QCOMPARE(errorOf<WebDAVError>(dav->copy(moved, folder + QStringLiteral("/copy.bin"), false))->status(), 412);
        QCOMPARE(contents(m_server.files() + QLatin1Char('/') + folder + QStringLiteral("/copy.bin")), payload);

        const QList<WebDAVEntry> listed = blockingWait(dav->list(folder, 1));
        // The folder itself, the now empty "sub dir", moved.bin and copy.bin.
        QCOMPARE(listed.size(), 4);

        // DELETE takes a collection with its members.
        blockingWait(dav->remove(folder));
        QVERIFY(!QFileInfo::exists(m_server.files() + QLatin1Char('/') + folder));
        // The second removal finds nothing, so a missing target is reported as 404 and not passed
        // over as already done.
        QCOMPARE(errorOf<WebDAVError>(dav->remove(folder))->status(), 404);
    }

    void wrongPassword()
    {
        // The same request as one that succeeds in everyOperation, apart from the password, so the
        // 401 can only come from the login.
        const std::optional<WebDAVError> error = errorOf<WebDAVError>(client(m_server.httpURL(), QStringLiteral("wrong"))->list(QString(), 1));
        QVERIFY(error);
        QCOMPARE(error->status(), 401);
    }

    // Without the test authority the server's certificate is not trusted, and nothing makes
    // the client go on regardless.
    void certificatesAreChecked()
    {
        // A stock manager in place of the trusting session. It is declared before the driver that
        // holds a pointer to it, and so is destroyed after it.
        QNetworkAccessManager plain;
        WebDAVDriver dav(m_server.credentials(m_server.httpsURL()), &plain);
        const std::optional<HttpTransportError> error = errorOf<HttpTransportError>(dav.list(QString(), 1));
        QVERIFY(error);
        // The failure has to be a transport error with this reason, not a WebDAVError: the
        // handshake fails before there is any HTTP status to report.
        QCOMPARE(error->reason(), HttpTransportError::Reason::secureConnectionFailed);
    }

    // Goes through the adapter that turns the client into a file system location, where conflicts
    // appear as errno codes instead of HTTP statuses. The steps build on each other: the rename
    // frees the name a.txt, and the folder made later is filled, emptied and removed in that
    // order.
    void locationDriver()
    {
        PelkTest::TempTree local;
        // The local and the remote a.txt differ in content, so each check after a refused transfer
        // can tell which of them survived.
        local.makeFile(QStringLiteral("a.txt"), "local");
        m_server.makeFile(QStringLiteral("place/a.txt"), "remote");
        m_server.makeFile(QStringLiteral("place/.hidden"), "h");
        m_server.makeFile(QStringLiteral("place/b.txt"), "b");
        // The base is the subfolder, so location paths are counted from there: "/a.txt" is
        // place/a.txt on the server's disk.
        WebDAVFilesystemDriver location(QUuid::createUuid(), client(m_server.httpsURL(QStringLiteral("/place/"))));
        const QUrl root = location.locationURL(QStringLiteral("/"));

        ListingStream stream = location.list(root, ListingOptions());
        const std::optional<ListingEvent> event = blockingWait(stream.next());
        QVERIFY(event);
        // The first event must already be the complete one; the names are taken from it alone. The
        // listing has neither the folder itself, which the client does return, nor ".hidden",
        // which the default options leave out.
        QCOMPARE(event->kind, ListingEvent::Kind::complete);
        QStringList names;
        for (const FileEntry &entry : event->entries)
            names.append(entry.name());
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));

        // An upload names the destination folder, and the file keeps its own name. Here that gives
        // /a.txt, which exists, and empty options do not allow replacing it.
        QCOMPARE(errorOf<FileSystemError>(location.upload(local.path(QStringLiteral("a.txt")), root, {}, {}))->code(), EEXIST);
        QCOMPARE(contents(m_server.files() + QStringLiteral("/place/a.txt")), QByteArray("remote"));
        // A download, unlike an upload, names the target file itself. The local a.txt is in the
        // way.
        QCOMPARE(errorOf<FileSystemError>(location.download(location.locationURL(QStringLiteral("/a.txt")),
                                                            local.path(QStringLiteral("a.txt")), {}, {}))->code(),
                 EEXIST);
        QCOMPARE(errorOf<FileSystemError>(location.rename(location.locationURL(QStringLiteral("/a.txt")), QStringLiteral("b.txt")))->code(),
                 EEXIST);
        QCOMPARE(contents(m_server.files() + QStringLiteral("/place/b.txt")), QByteArray("b"));
        // The result is the URL of the renamed entry. It has to equal what locationURL makes of
        // the plain path, so that a caller can go on with either, even with a space in the name.
        const QUrl renamed = blockingWait(location.rename(location.locationURL(QStringLiteral("/a.txt")), QStringLiteral("c d.txt")));
        QCOMPARE(renamed, location.locationURL(QStringLiteral("/c d.txt")));
        QCOMPARE(contents(m_server.files() + QStringLiteral("/place/c d.txt")), QByteArray("remote"));

        const QUrl made = location.locationURL(QStringLiteral("/made"));
        blockingWait(location.makeFolder(made));
        // The conflict that the client reports as status 405 comes out of the adapter as EEXIST.
        QCOMPARE(errorOf<FileSystemError>(location.makeFolder(made))->code(), EEXIST);
        blockingWait(location.upload(local.path(QStringLiteral("a.txt")), made, {}, {}));
        QCOMPARE(contents(m_server.files() + QStringLiteral("/place/made/a.txt")), QByteArray("local"));
        blockingWait(location.download(location.locationURL(QStringLiteral("/made/a.txt")), local.path(QStringLiteral("got.txt")), {}, {}));
        QCOMPARE(local.read(QStringLiteral("got.txt")), QByteArray("local"));
        // The flag is true for the folders removed here and false for the file. A folder with a
        // member is refused, whereas the client's own remove deletes the members too, so the file
        // has to go first.
        QCOMPARE(errorOf<FileSystemError>(location.remove(made, true))->code(), ENOTEMPTY);
        blockingWait(location.remove(location.locationURL(QStringLiteral("/made/a.txt")), false));
        blockingWait(location.remove(made, true));
        QVERIFY(!QFileInfo::exists(m_server.files() + QStringLiteral("/place/made")));
        // The exception leaves the call itself, not an awaited result, which is why neither
        // errorOf nor blockingWait is used.
        QVERIFY_THROWS_EXCEPTION(UnsupportedOperationError, location.remove(root, true)); // refused before any request
    }

    // What apache answers for a program in place of a folder, well-formed but no listing of
    // it, is an error that says so, never an empty folder.
    void anAnswerThatIsNoListingIsAnError_data()
    {
        QTest::addColumn<QByteArray>("answer"); // status line, type, body
        QTest::addColumn<QString>("error");
        // The placeholder takes the name of the document's root element, which is "html" for the
        // first row and "rss" for the second.
        const QString page = QStringLiteral("The server’s answer is not a listing of this folder: it is a “%1” document, not a WebDAV multistatus.");
        QTest::newRow("a portal's XHTML page")
            << QByteArray("207 Multi-Status\nContent-Type: application/xhtml+xml\n\n<?xml version=\"1.0\"?><html "
                          "xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Portal</title></head><body><p>Sign in first</p></body></html>")
            << page.arg(QStringLiteral("html"));
        QTest::newRow("an RSS feed") << QByteArray("200 OK\nContent-Type: application/rss+xml\n\n<?xml version=\"1.0\"?><rss "
                                                   "version=\"2.0\"><channel><title>News</title></channel></rss>")
                                     << page.arg(QStringLiteral("rss"));
        // The right root element but not one entry in it, hence a message of its own. Taken at
        // face value, it would look like an empty folder.
        QTest::newRow("an empty multistatus")
            << QByteArray("207 Multi-Status\nContent-Type: application/xml\n\n<D:multistatus xmlns:D=\"DAV:\"/>")
            << QStringLiteral("The server’s answer is not a listing of this folder: it does not name the folder itself.");
        // The element is the server's word: the password it repeats is masked before it is quoted.
        QTest::newRow("a document named after the password")
            << QByteArray("207 Multi-Status\nContent-Type: application/xml\n\n<") + ApacheDav::password.toUtf8() + "/>"
            << page.arg(QStringLiteral("********"));
    }
    void anAnswerThatIsNoListingIsAnError()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        // Splits at the first line end: "207 Multi-Status" goes into the script's Status header,
        // and the rest already holds the other header, the blank line and the body.
        const QByteArray status = answer.left(answer.indexOf('\n'));
        const QByteArray rest = answer.mid(answer.indexOf('\n') + 1);
        // The row's tag becomes the script's name without spaces or apostrophes: "a portal's XHTML
        // page" gives "a-portals-XHTML-page". The script reads the request body to its end before
        // answering, and the quoted 'EOF' stops the shell from expanding anything in the answer.
        const QUrl url = m_server.addAnswer(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char('\'')),
                                            "#!/bin/sh\ncat >/dev/null\ncat <<'EOF'\nStatus: " + status + "\n" + rest + "\nEOF\n");
        const std::optional<WebDAVError> failure = errorOf<WebDAVError>(client(url)->list(QString(), 1));
        QVERIFY2(failure, "an answer that is no listing was taken for one");
        QCOMPARE(failure->message(), error);
        // The same through the listing a pane shows.
        WebDAVFilesystemDriver location(QUuid::createUuid(), client(url));
        ListingStream stream = location.list(location.locationURL(QStringLiteral("/")), ListingOptions());
        const std::optional<ListingEvent> event = blockingWait(stream.next());
        // A failed event is required, since a complete one without entries would be shown as an
        // empty folder.
        QVERIFY(event && event->kind == ListingEvent::Kind::failed);
    }

    // A server that repeats the password it was sent in its error page, in any form a page or
    // a script writes it in, shows it to no one.
    void anEchoedPasswordIsCutOut_data()
    {
        // The tag is also the value: it picks an entry of the script's table of spellings, so a
        // new row needs an entry there too.
        QTest::addColumn<QString>("form");
        for (const char *form : {"plain", "xml", "decimal", "hex", "json", "upper", "split"})
            QTest::newRow(form) << QString::fromLatin1(form);
    }
    void anEchoedPasswordIsCutOut()
    {
        QFETCH(QString, form);
        static const QByteArray echo =
            "#!/usr/bin/python3\nimport base64, html, os, sys\nsys.stdin.buffer.read()\n"
            "auth = os.environ.get('HTTP_AUTHORIZATION', '').split(' ', 1)[-1]\n"
            "user, _, password = base64.b64decode(auth).decode().partition(':')\n"
            "form = os.environ.get('PATH_INFO', '').strip('/')\n"
            "shown = {'plain': password, 'xml': html.escape(password), 'upper': html.escape(password.upper()),\n"
            "  'decimal': ''.join('&#%d;' % ord(c) for c in password), 'hex': ''.join('&#x%X;' % ord(c) for c in password),\n"
            "  'json': ''.join('\\\\u%04x' % ord(c) for c in password),\n"
            "  'split': html.escape(password)[:4] + '\\n      ' + html.escape(password)[4:]}[form]\n"
            "print('Status: 403 Forbidden\\nContent-Type: text/html; charset=utf-8\\n')\n"
            "print('<html><head><title>Denied</title></head><body><p>The password ' + shown + ' is not the one for '\n"
            "      + html.escape(user) + '.</p></body></html>')\n";
        const QUrl base = m_server.addAnswer(QStringLiteral("echo"), echo);
        // The form travels as a path segment: the script receives "/xml/" as PATH_INFO and strips
        // it to "xml".
        const QUrl url(base.toString() + form + QLatin1Char('/'));
        // Not made by client(), because this test needs a password with "<", "&" and ">", all of
        // which HTML escaping rewrites.
        const auto dav = std::make_shared<WebDAVDriver>(WebDAVCredentials{url, QStringLiteral("ann"), QStringLiteral("Dav<P&ss>")},
                                                        m_session.get());
        const std::optional<WebDAVError> error = errorOf<WebDAVError>(dav->list(QString(), 1));
        QVERIFY(error);
        QCOMPARE(error->status(), 403);
        const QString shown = error->message();
        QVERIFY2(shown.contains(QStringLiteral("is not the one for ann")), qPrintable(shown)); // the page did come
        // Fragments of the password and of its spellings, so that a partly masked one is caught as
        // well. Case is ignored because of the "upper" form, where "P&ss" becomes "P&SS".
        for (const QString &piece : {QStringLiteral("P&ss"), QStringLiteral("&lt;P"), QStringLiteral("&#"), QStringLiteral("\\u00"),
                                     QStringLiteral("Dav<"), QStringLiteral("dav&lt;")})
            QVERIFY2(!shown.contains(piece, Qt::CaseInsensitive), qPrintable(shown));
        // The mask has to stand in the message, which shows that the password was replaced and not
        // that its sentence was dropped.
        QVERIFY2(shown.contains(QStringLiteral("********")), qPrintable(shown));
    }
};

PELK_TEST_CLASS(WebDAVServerTest)

#include "WebDAVServerTest.moc"
