// The WebDAV client against a scripted HTTP peer: request URLs, methods, headers and bodies,
// the statuses that count as success, redirects, and what is refused before anything is sent.
#include "ScriptedHttpServer.h"
#include "TempTree.h"
#include "../RemoteTestSupport.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Platform/FileSystemError.h"
#include "Remotes/HttpExchange.h"
#include "Remotes/RemoteDownloadError.h"
#include "Remotes/RemotePartials.h"
#include "Remotes/WebDAV/WebDAVDriver.h"
#include "Remotes/WebDAV/WebDAVError.h"
#include "Remotes/WebDAV/WebDAVFilesystemAdapter.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <cerrno>

using namespace Pelk;
using namespace PelkTest;

namespace {

using Answer = ScriptedHttpServer::Answer;
using Request = ScriptedHttpServer::Request;

// Two responses: the folder /dav/ itself, then a file of 3 bytes whose name holds an encoded
// space. The driver's list() gives both entries; the adapter leaves the folder out and gives one
// row, "f g.txt".
const QByteArray kMultistatus = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">"
                                "<D:response><D:href>/dav/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/>"
                                "</D:resourcetype></D:prop></D:propstat></D:response>"
                                "<D:response><D:href>/dav/f%20g.txt</D:href><D:propstat><D:prop>"
                                "<D:getcontentlength>3</D:getcontentlength></D:prop></D:propstat></D:response>"
                                "</D:multistatus>";

// The same answer as it names the folder asked for (every listing names its folder).
QByteArray multistatusNaming(const QByteArray &folder)
{
    // Only the folder's own href changes. For "/dav/new/" the file is still named /dav/f%20g.txt,
    // which is enough for tests that count the driver's entries or look at the request alone.
    return QByteArray(kMultistatus).replace("<D:href>/dav/</D:href>", QByteArray("<D:href>" + folder + "</D:href>"));
}

// The account goes in beside the base URL, not inside it. With the defaults a request carries the
// Basic header for "ann:pw", which several tests compare against.
std::shared_ptr<WebDAVDriver> client(const QUrl &base, const QString &user = QStringLiteral("ann"),
                                     const QString &password = QStringLiteral("pw"), WebDAVDriver::Settings settings = {})
{
    return std::make_shared<WebDAVDriver>(WebDAVCredentials{base, user, password}, nullptr, settings);
}

QUrl base(const ScriptedHttpServer &server)
{
    // The base has no slash at its end, while the requests expected below go to "/dav/": adding
    // the slash is the driver's part.
    return QUrl(server.url().toString() + QStringLiteral("/dav"));
}

// Downloads "slow.bin" to `target`; *ended once it has ended, however.
QCoro::Task<> downloadUntilEnded(std::shared_ptr<WebDAVDriver> dav, QString target, WebDAVDriver::DownloadOptions options,
                                 bool *ended)
{
    // The driver, target and options are parameters by value, so they live in the coroutine's own
    // frame for as long as it runs. A cancelled or failed download throws, and the catch lets
    // `ended` be set in that case as well.
    try {
        QCoro::Task<> downloading = dav->download(QStringLiteral("slow.bin"), std::move(target), std::move(options));
        co_await std::move(downloading);
    } catch (...) {
    }
    *ended = true;
}

} // namespace

// The tests share one pattern: a peer answers from a lambda and keeps the requests it got, the
// client makes a call, and both the result and the recorded requests are compared. Lambdas that
// capture by reference let a test change the answer between calls, or fill in the peer's address
// once it is known. A slot with a matching _data slot runs once for each of its rows.
class WebDAVClientTest : public QObject
{
    Q_OBJECT

private slots:
    void requestURLs_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("collection");
        QTest::addColumn<QString>("url");
        // Sent as they are, "#" would begin a fragment and "?" a query, and the server would see a
        // shorter path. A literal "%" has to become "%25", or the two characters after it could be
        // read as an escape.
        QTest::newRow("space and number sign") << "/Photos 2024/a#1.jpg" << false << "B/Photos%202024/a%231.jpg";
        QTest::newRow("percent and question mark") << "a%b?c" << false << "B/a%25b%3Fc";
        QTest::newRow("path characters stay") << "a:b@c!$&'()*+,;=" << false << "B/a:b@c!$&'()*+,;=";
        // Letters outside ASCII go by their UTF-8 bytes: "ü" is C3 BC and "€" is E2 82 AC.
        QTest::newRow("unicode") << "ü €" << false << "B/%C3%BC%20%E2%82%AC";
        // Doubled slashes collapse, and the collection flag alone decides the slash at the end:
        // "a//b/" gives "a/b/" for a collection and "a/b" for a file.
        QTest::newRow("collection") << "a//b/" << true << "B/a/b/";
        QTest::newRow("file drops the slash") << "a//b/" << false << "B/a/b";
        QTest::newRow("empty") << "" << false << "B/";
        QTest::newRow("root as collection") << "/" << true << "B/";
    }

    void requestURLs()
    {
        QFETCH(QString, path);
        QFETCH(bool, collection);
        QFETCH(QString, url);
        const QString b = QStringLiteral("https://h.example:8443/dav");
        url.replace(0, 1, b); // the leading B stands for the base
        QCOMPARE(client(QUrl(b))->resolve(path, collection).toString(QUrl::FullyEncoded), url);
        // A base that already ends in a slash has to give the same URL, without a doubled slash
        // after "dav".
        QCOMPARE(client(QUrl(b + QLatin1Char('/')))->resolve(path, collection).toString(QUrl::FullyEncoded), url);
    }

    // The HTTP layer folds "." and ".." away, which would send a DELETE to another resource.
    void urlsThatCannotBeFormed()
    {
        const auto dav = client(QUrl(QStringLiteral("https://h.example/dav/")));
        // The three paths climb out at once, climb out after going down, and hold a single dot.
        // The error is the one for an address that cannot be formed, not one of the network.
        for (const QString &path : {QStringLiteral(".."), QStringLiteral("a/../.."), QStringLiteral("./a")}) {
            QCOMPARE(errorOf<WebDAVError>(dav->remove(path)), WebDAVError::invalidBaseURL());
            // Here the path is the target of the move, which travels in the Destination header
            // rather than in the request's URL; it has to pass the same check.
            QCOMPARE(errorOf<WebDAVError>(dav->move(QStringLiteral("a"), path)), WebDAVError::invalidBaseURL());
        }
        // A base that is not HTTP at all is refused the same way, so a file URL does not make the
        // client read local folders.
        QCOMPARE(errorOf<WebDAVError>(client(QUrl(QStringLiteral("file:///etc/")))->list(QString(), 1)), WebDAVError::invalidBaseURL());
    }

    void propfind()
    {
        ScriptedHttpServer server([](const Request &) { return Answer{207, {}, kMultistatus}; });
        const QList<WebDAVEntry> entries = blockingWait(client(base(server))->list(QString(), 1));
        // The folder's own entry counts here: the driver returns what the answer holds, and
        // leaving that entry out is the adapter's work.
        QCOMPARE(entries.size(), 2);
        QCOMPARE(server.requests.size(), 1);
        const Request &sent = server.requests[0];
        QCOMPARE(sent.method, QByteArray("PROPFIND"));
        QCOMPARE(sent.target, QByteArray("/dav/"));
        QCOMPARE(sent.headers.value("depth"), QByteArray("1"));
        QCOMPARE(sent.headers.value("content-type"), QByteArray("application/xml; charset=utf-8"));
        // The account goes out with the first request, without waiting for the server to ask for
        // it: this peer sends no challenge.
        QCOMPARE(sent.headers.value("authorization"), "Basic " + QByteArray("ann:pw").toBase64());
        QCOMPARE(sent.headers.value("user-agent"), QByteArray("Pelk-WebDAV/1.0"));
        QCOMPARE(sent.body, WebDAVDriver::propfindBody);
        // The comparison above uses the driver's own constant and would follow any change to it.
        // The size and the line count pin the text itself: 217 bytes on ten lines, with no line
        // break after the last.
        QCOMPARE(sent.body.size(), 217);
        QCOMPARE(sent.body.count('\n'), 9);
        QVERIFY(!sent.body.endsWith('\n'));
    }

    void listingStatuses()
    {
        // The lambda reads this by reference, so setting it below changes the next answer of the
        // same server.
        int status = 200;
        ScriptedHttpServer server([&status](const Request &) {
            return Answer{status, {}, status == 404 ? QByteArray("not here") : kMultistatus};
        });
        const auto dav = client(base(server));
        // Status 200 with a multistatus body is accepted like 207, and the depth given to list()
        // reaches the header as it is.
        QCOMPARE(blockingWait(dav->list(QStringLiteral("/"), 0)).size(), 2);
        QCOMPARE(server.requests[0].headers.value("depth"), QByteArray("0"));
        status = 404;
        // The body of the failing answer comes back inside the error as the server's own words.
        QCOMPARE(errorOf<WebDAVError>(dav->list(QStringLiteral("x"), 1)), WebDAVError::http(404, ServerWords(QStringLiteral("not here"), {})));
    }

    void operations()
    {
        // Neither answer has a body: 201 and 204 are success by their status alone.
        ScriptedHttpServer server([](const Request &request) { return Answer{request.method == "MKCOL" ? 201 : 204}; });
        const auto dav = client(base(server));
        // A new folder is addressed with a slash at the end, "a/b" as /dav/a/b/, while remove()
        // takes the slash off "a/b/" and asks for /dav/a/b. With a null path remove() addresses
        // the base folder itself.
        blockingWait(dav->mkdir(QStringLiteral("a/b")));
        blockingWait(dav->remove(QStringLiteral("a/b/")));
        blockingWait(dav->remove(QString()));
        blockingWait(dav->move(QStringLiteral("a"), QStringLiteral("b c")));
        // The last argument is whether to overwrite: false sends "Overwrite: F", while the move
        // above, which passes none, sends "T".
        blockingWait(dav->copy(QStringLiteral("a"), QStringLiteral("b"), false));
        const QList<Request> &sent = server.requests;
        QCOMPARE(sent.size(), 5);
        QCOMPARE(sent[0].method + ' ' + sent[0].target, QByteArray("MKCOL /dav/a/b/"));
        QCOMPARE(sent[1].method + ' ' + sent[1].target, QByteArray("DELETE /dav/a/b"));
        QCOMPARE(sent[2].method + ' ' + sent[2].target, QByteArray("DELETE /dav/"));
        QCOMPARE(sent[3].method + ' ' + sent[3].target, QByteArray("MOVE /dav/a"));
        // Destination is a full URL with the path encoded, not a bare path: the base followed by
        // "/b%20c".
        QCOMPARE(sent[3].headers.value("destination"), base(server).toEncoded() + "/b%20c");
        QCOMPARE(sent[3].headers.value("overwrite"), QByteArray("T"));
        QCOMPARE(sent[4].method + ' ' + sent[4].target, QByteArray("COPY /dav/a"));
        QCOMPARE(sent[4].headers.value("overwrite"), QByteArray("F"));
        for (const Request &request : sent)
            QCOMPARE(request.headers.value("authorization"), "Basic " + QByteArray("ann:pw").toBase64());
    }

    void failingStatusesCarryTheBody()
    {
        ScriptedHttpServer server([](const Request &) { return Answer{409, {}, "Conflict: no parent"}; });
        QCOMPARE(errorOf<WebDAVError>(client(base(server))->mkdir(QStringLiteral("a/b"))),
                 WebDAVError::http(409, ServerWords(QStringLiteral("Conflict: no parent"), {})));
        // The bytes FF FE are not valid UTF-8, so there are no words to show and the error holds
        // none.
        ScriptedHttpServer binary([](const Request &) { return Answer{500, {}, QByteArray("\xff\xfe", 2)}; });
        QCOMPARE(errorOf<WebDAVError>(client(base(binary))->remove(QStringLiteral("a"))), WebDAVError::http(500, std::nullopt));
        // Sentences, the server's own words quoted as text.
        QCOMPARE(WebDAVError::http(409, ServerWords(QStringLiteral("x\"y"), {})).message(),
                 QStringLiteral("The server refused the request as conflicting with what it holds (HTTP 409). It said: “x\"y”"));
        QCOMPARE(WebDAVError::http(500, std::nullopt).message(), QStringLiteral("The server could not handle the request (HTTP 500)."));
        QCOMPARE(WebDAVError::xmlParseFailed(QStringLiteral("the answer holds a text without end")).message(),
                 QStringLiteral("The server’s answer could not be read as a listing: the answer holds a text without end."));
        QCOMPARE(WebDAVError::invalidResponse().message(), QStringLiteral("The server’s answer was not an HTTP answer."));
    }

    // An account written into the base URL is not the connection's: it is never sent, nor
    // answered to a challenge, nor written into a Destination.
    void theBaseURLsAccountIsLeftOut()
    {
        // The challenge is the point of this answer: Qt's network layer may reply to a 401 with an
        // account found in the URL and send the request again. One recorded request for each call
        // shows that it did not.
        ScriptedHttpServer server([](const Request &) {
            return Answer{401, {{"WWW-Authenticate", "Basic realm=\"dav\""}}, "who?"};
        });
        QUrl withAccount = base(server);
        withAccount.setUserInfo(QStringLiteral("mallory:secret"));
        const auto dav = client(withAccount);
        QCOMPARE(errorOf<WebDAVError>(dav->list(QString(), 1)), WebDAVError::http(401, ServerWords(QStringLiteral("who?"), {})));
        QCOMPARE(server.requests.size(), 1); // no second try with the URL's account
        QCOMPARE(errorOf<WebDAVError>(dav->move(QStringLiteral("a"), QStringLiteral("b"))), WebDAVError::http(401, ServerWords(QStringLiteral("who?"), {})));
        QCOMPARE(server.requests.size(), 2);
        for (const Request &request : std::as_const(server.requests)) {
            QCOMPARE(request.headers.value("authorization"), "Basic " + QByteArray("ann:pw").toBase64());
            // Every header of both requests is searched, not just Authorization, as the account
            // could also slip into Destination.
            for (const QByteArray &value : request.headers)
                QVERIFY2(!value.contains("mallory") && !value.contains("secret"), value.constData());
        }
        // The second request is the move, and its Destination is the base as it was before the
        // account was written into it.
        QCOMPARE(server.requests[1].headers.value("destination"), base(server).toEncoded() + "/b");
    }

    void emptyCredentialsAreStillSent()
    {
        ScriptedHttpServer server([](const Request &) { return Answer{201}; });
        blockingWait(client(base(server), QString(), QString())->mkdir(QStringLiteral("x")));
        // "Og==" is the Base64 of a lone ":", which is what stays of "user:password" when both are
        // empty. The header is sent all the same.
        QCOMPARE(server.requests[0].headers.value("authorization"), QByteArray("Basic Og=="));
    }

    void transfers()
    {
        TempTree local;
        // A GET gives 404 for paths ending in "/missing" and the same bytes for others; every
        // other method, here PUT, is answered 201.
        ScriptedHttpServer server([](const Request &request) {
            if (request.method == "GET")
                return request.target.endsWith("/missing") ? Answer{404, {}, "gone"} : Answer{200, {}, "remote bytes"};
            return Answer{201};
        });
        const auto dav = client(base(server));
        local.makeFile(QStringLiteral("up.txt"), "local bytes");
        blockingWait(dav->upload(local.path(QStringLiteral("up.txt")), QStringLiteral("d/up.txt")));
        QCOMPARE(server.requests.last().method + ' ' + server.requests.last().target, QByteArray("PUT /dav/d/up.txt"));
        QCOMPARE(server.requests.last().body, QByteArray("local bytes"));
        // By default an upload replaces what is there, so it goes without a condition.
        QVERIFY(!server.requests.last().headers.contains("if-none-match"));
        WebDAVDriver::UploadOptions keep;
        keep.replaceExisting = false;
        blockingWait(dav->upload(local.path(QStringLiteral("up.txt")), QStringLiteral("d/up.txt"), keep));
        // "If-None-Match: *" asks the server to store the file only if nothing is at that path,
        // which leaves the check to the server instead of a question sent beforehand.
        QCOMPARE(server.requests.last().headers.value("if-none-match"), QByteArray("*"));

        // A missing source sends nothing.
        const qsizetype sentBefore = server.requests.size();
        QCOMPARE(errorOf<WebDAVError>(dav->upload(local.path(QStringLiteral("nope")), QStringLiteral("x"))),
                 WebDAVError::localFileMissing(QUrl::fromLocalFile(local.path(QStringLiteral("nope")))));
        QCOMPARE(server.requests.size(), sentBefore);

        // Downloads replace what is there, into folders made on the way; a failing status
        // leaves the destination as it was and carries no body.
        local.makeFile(QStringLiteral("old.txt"), "old");
        blockingWait(dav->download(QStringLiteral("f.txt"), local.path(QStringLiteral("old.txt"))));
        QCOMPARE(local.read(QStringLiteral("old.txt")), QByteArray("remote bytes"));
        blockingWait(dav->download(QStringLiteral("f.txt"), local.path(QStringLiteral("deep/er/f.txt"))));
        QCOMPARE(local.read(QStringLiteral("deep/er/f.txt")), QByteArray("remote bytes"));
        local.makeFile(QStringLiteral("keep.txt"), "keep");
        // The answer's body is "gone", yet the error holds no words: on this way the body was
        // meant for a file. Both the file there before and its contents have to survive.
        QCOMPARE(errorOf<WebDAVError>(dav->download(QStringLiteral("missing"), local.path(QStringLiteral("keep.txt")))),
                 WebDAVError::http(404, std::nullopt));
        QCOMPARE(local.read(QStringLiteral("keep.txt")), QByteArray("keep"));
        QCOMPARE(errorOf<WebDAVError>(dav->download(QStringLiteral("missing"), local.path(QStringLiteral("new/er/f.txt")))),
                 WebDAVError::http(404, std::nullopt));
        QVERIFY(!QFileInfo::exists(local.path(QStringLiteral("new")))); // folders only for a file that came
        WebDAVDriver::DownloadOptions noReplace;
        noReplace.replaceExisting = false;
        // The obstacle is on the local disk, so the error is a FileSystemError with EEXIST and not
        // one of the WebDAV kind.
        QCOMPARE(errorOf<FileSystemError>(dav->download(QStringLiteral("f.txt"), local.path(QStringLiteral("keep.txt")), noReplace))->code(),
                 EEXIST);
        QCOMPARE(local.read(QStringLiteral("keep.txt")), QByteArray("keep"));
        // The three are up.txt, old.txt and keep.txt. The folder "deep" is not counted, as only
        // files are asked for; hidden files are, so a temporary left by one of the downloads would
        // make it four.
        QCOMPARE(QDir(local.root()).entryList(QDir::Files | QDir::Hidden).size(), 3); // no temporary left
    }

    // Within the same origin a redirect is followed with the same request, whatever its status.
    void redirects_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("location");
        QTest::newRow("301, absolute path") << 301 << QByteArray("/dav/new/");
        // Relative to the folder asked for, /dav/old/, this leads to /dav/new/ like the other
        // rows.
        QTest::newRow("302, relative") << 302 << QByteArray("../new/");
        // The peer's port is not known when the rows are made, so the test puts the real origin in
        // place of @ORIGIN@.
        QTest::newRow("307, same origin in full") << 307 << QByteArray("@ORIGIN@/dav/new/");
        QTest::newRow("308") << 308 << QByteArray("/dav/new/");
    }
    void redirects()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, location);
        QByteArray origin;
        ScriptedHttpServer server([status, &location, &origin](const Request &request) {
            if (request.target == "/dav/old/")
                return Answer{status, {{"Location", QByteArray(location).replace("@ORIGIN@", origin)}}};
            // A listing names the folder it lists: the one the redirect led to.
            return Answer{207, {}, multistatusNaming(request.target)};
        });
        // The lambda holds a reference to `origin`, which has to be filled before the first
        // request is sent.
        origin = server.url().toEncoded();
        const auto dav = client(base(server));
        // list() addresses "old" as a collection, /dav/old/, which is the target the peer
        // redirects.
        QCOMPARE(blockingWait(dav->list(QStringLiteral("old"), 1)).size(), 2);
        QCOMPARE(server.requests.size(), 2);
        // Method, Depth and body are checked on the second request: a redirect that turned it into
        // a plain GET would lose what makes it a listing.
        const Request &followed = server.requests[1];
        QCOMPARE(followed.method + ' ' + followed.target, QByteArray("PROPFIND /dav/new/"));
        QCOMPARE(followed.headers.value("depth"), QByteArray("1"));
        QCOMPARE(followed.body, WebDAVDriver::propfindBody);
    }

    // A server that keeps redirecting is left after five.
    void endlessRedirectsEnd()
    {
        // The answer is the same for any target, so following it leads straight back to another
        // redirect.
        ScriptedHttpServer server([](const Request &) { return Answer{307, {{"Location", "/dav/again/"}}}; });
        const auto dav = client(base(server));
        const std::optional<HttpTransportError> refused = errorOf<HttpTransportError>(dav->list(QStringLiteral("loop"), 1));
        QVERIFY(refused);
        QCOMPARE(refused->reason(), HttpTransportError::Reason::redirectRefused);
        // The first request and the five redirects that were followed; the sixth redirect is
        // refused.
        QCOMPARE(server.requests.size(), 6);
    }

    // A redirect to another origin is not followed: the credentials never reach it.
    void redirectsElsewhereAreRefused()
    {
        // A second peer on another port is already another origin. It would answer with a good
        // listing, so a client that followed would succeed and be noticed.
        ScriptedHttpServer elsewhere([](const Request &) { return Answer{207, {}, kMultistatus}; });
        const QByteArray away = elsewhere.url().toEncoded() + "/dav/";
        ScriptedHttpServer server([away](const Request &) { return Answer{302, {{"Location", away}}}; });
        const auto dav = client(base(server));
        const std::optional<HttpTransportError> refused = errorOf<HttpTransportError>(dav->list(QStringLiteral("away"), 1));
        QVERIFY(refused);
        QCOMPARE(refused->reason(), HttpTransportError::Reason::redirectRefused);
        QCOMPARE(elsewhere.requests.size(), 0);
    }

    void passwordsInTheClear_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("carries");
        // The `carries` column holds the rule: a password may go over HTTPS, to a loopback host,
        // or where the connection's setting allows it, and otherwise not over plain HTTP.
        QTest::newRow("plain http elsewhere") << "http://dav.example/" << "pw" << false << false;
        QTest::newRow("allowed by the connection") << "http://dav.example/" << "pw" << true << true;
        QTest::newRow("no password") << "http://dav.example/" << "" << false << true;
        QTest::newRow("https") << "https://dav.example/" << "pw" << false << true;
        QTest::newRow("127.0.0.1") << "http://127.0.0.1:8080/" << "pw" << false << true;
        QTest::newRow("127.1.2.3") << "http://127.1.2.3/" << "pw" << false << true;
        QTest::newRow("::1") << "http://[::1]:8080/" << "pw" << false << true;
        // Host names are compared without regard to letter case. The comparison is of the whole
        // name, so "localhost.example" below gets no exception.
        QTest::newRow("localhost") << "http://LocalHost/" << "pw" << false << true;
        QTest::newRow("128.0.0.1") << "http://128.0.0.1/" << "pw" << false << false;
        QTest::newRow("localhost.example") << "http://localhost.example/" << "pw" << false << false;
    }

    void passwordsInTheClear()
    {
        QFETCH(QString, url);
        QFETCH(QString, password);
        QFETCH(bool, allowed);
        QFETCH(bool, carries);
        WebDAVDriver::Settings settings;
        settings.allowPlainHTTPPassword = allowed;
        const auto dav = client(QUrl(url), QStringLiteral("ann"), password, settings);
        // Rows that may carry the password end with this question and send nothing, as most of
        // their hosts have no server behind them.
        QCOMPARE(dav->mayCarryPassword(), carries);
        if (!carries) {
            const std::optional<WebDAVError> error = errorOf<WebDAVError>(dav->list(QString(), 1));
            QVERIFY(error);
            // The refusal has a kind of its own. Its message names the host, so that the user can
            // tell which connection is meant, but must not repeat the password.
            QCOMPARE(error->kind(), WebDAVError::Kind::insecureTransport);
            QVERIFY(error->message().contains(QUrl(url).host()));
            QVERIFY(!error->message().contains(password));
        }
    }

    // The adapter asks for the folder with depth 1 under the base URL and leaves out the
    // folder's own entry.
    void adapterListsThroughTheClient()
    {
        // The peer names whatever folder was asked for, as an answer that leaves out its own
        // folder would not be taken for a listing.
        ScriptedHttpServer server([](const Request &request) { return Answer{207, {}, multistatusNaming(request.target)}; });
        const auto dav = client(base(server));
        WebDAVFilesystemAdapter adapter(dav, WebDAVFilesystemAdapter::basePath(base(server)));
        const QList<RemoteListing> rows = blockingWait(adapter.listRemote(QString()));
        // The row's path is relative to the base: /dav/f%20g.txt on the server becomes "/f g.txt",
        // decoded and without "/dav".
        QCOMPARE(rows, (QList<RemoteListing>{{QStringLiteral("/f g.txt"), QStringLiteral("f g.txt"), 3, false, std::nullopt}}));
        QCOMPARE(server.requests[0].target, QByteArray("/dav/"));
        QCOMPARE(server.requests[0].headers.value("depth"), QByteArray("1"));
        // Only the target of this request is of interest: the space is encoded and the slash at
        // the end is not doubled.
        blockingWait(adapter.listRemote(QStringLiteral("/a b/")));
        QCOMPARE(server.requests[1].target, QByteArray("/dav/a%20b/"));
    }

    // What a folder's answer holds beyond its members: resources of another origin (however
    // their path reads) are no members of this server's folder, and a path the answer names
    // twice is one member.
    void answersNameOnlyThisServersMembersOnce_data()
    {
        QTest::addColumn<QList<QByteArray>>("hrefs");
        QTest::addColumn<QStringList>("names");
        // The path alone would fit this folder; only the origin in front of it tells that the
        // resource is not this server's.
        QTest::newRow("another host") << QList<QByteArray>{"http://evil.example/dav/x.txt", "/dav/a.txt"} << QStringList{"a.txt"};
        QTest::newRow("another port") << QList<QByteArray>{"http://127.0.0.1:1/dav/x.txt", "/dav/a.txt"} << QStringList{"a.txt"};
        // @HOST@ becomes the peer's own host and port, so the scheme is the one thing that
        // differs.
        QTest::newRow("another scheme") << QList<QByteArray>{"https://@HOST@/dav/x.txt", "/dav/a.txt"} << QStringList{"a.txt"};
        // With nothing but foreign resources left, the folder is listed as empty and not as
        // failed, since the answer does name the folder itself.
        QTest::newRow("the placeholder host") << QList<QByteArray>{"http://webdav.invalid/dav/x.txt"} << QStringList{};
        QTest::newRow("this origin in full") << QList<QByteArray>{"http://@HOST@/dav/x.txt", "/dav/a.txt"}
                                             << QStringList{"x.txt", "a.txt"};
        QTest::newRow("this origin, scheme in capitals") << QList<QByteArray>{"HTTP://@HOST@/dav/x.txt"} << QStringList{"x.txt"};
        QTest::newRow("one path twice") << QList<QByteArray>{"/dav/a.txt", "/dav/b.txt", "/dav/a.txt"}
                                        << QStringList{"a.txt", "b.txt"};
        // The three are plain, in full with "%2E" for the dot, and with a slash at the end. They
        // become one path before they are compared, and so give one row.
        QTest::newRow("one path written three ways")
            << QList<QByteArray>{"/dav/a.txt", "http://@HOST@/dav/a%2Etxt", "/dav/a.txt/"} << QStringList{"a.txt"};
    }
    void answersNameOnlyThisServersMembersOnce()
    {
        QFETCH(QList<QByteArray>, hrefs);
        QFETCH(QStringList, names);
        QByteArray host;
        ScriptedHttpServer server([&](const Request &) {
            QByteArray body = "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/dav/</D:href></D:response>";
            for (const QByteArray &href : std::as_const(hrefs))
                body += "<D:response><D:href>" + QByteArray(href).replace("@HOST@", host) + "</D:href></D:response>";
            return Answer{207, {}, body + "</D:multistatus>"};
        });
        // The peer's port is part of the authority and is known only now; the lambda reads `host`
        // by reference when the request comes.
        host = server.url().authority().toLatin1();
        const auto dav = client(base(server));
        WebDAVFilesystemAdapter adapter(dav, WebDAVFilesystemAdapter::basePath(base(server)));
        QStringList listed;
        for (const RemoteListing &row : blockingWait(adapter.listRemote(QStringLiteral("/"))))
            listed.append(row.name);
        // The order counts as well: a path named twice keeps its first place, so a, b, a gives a,
        // b.
        QCOMPARE(listed, names);
    }

    // A redirect within the origin names the folder whose members the answer holds: they are
    // listed with their own paths. One that leads out of the connection's base folder has no
    // path to list them under, and fails the listing.
    void aRedirectListsTheFolderItNames()
    {
        // Two redirects within the origin: /dav/same/ leads to /dav/dir/, still below the base,
        // and /dav/out/ leads to /other/, outside it. The peer would answer both with a
        // well-formed listing, so what differs is only where the folder lies.
        ScriptedHttpServer server([](const Request &request) {
            if (request.target == "/dav/same/")
                return Answer{301, {{"Location", "/dav/dir/"}}};
            if (request.target == "/dav/out/")
                return Answer{301, {{"Location", "/other/"}}};
            const QByteArray folder = request.target == "/other/" ? "/other/" : "/dav/dir/";
            return Answer{207, {}, "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>" + folder + "</D:href></D:response>"
                                   "<D:response><D:href>" + folder + "a.txt</D:href><D:propstat><D:prop><D:getcontentlength>5"
                                   "</D:getcontentlength></D:prop></D:propstat></D:response><D:response><D:href>" + folder
                                   + "sub/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop>"
                                     "</D:propstat></D:response></D:multistatus>"};
        });
        const auto dav = client(base(server));
        WebDAVFilesystemAdapter adapter(dav, WebDAVFilesystemAdapter::basePath(base(server)));
        // The rows read "/dir/a.txt" and not "/same/a.txt": opening one later then asks for a path
        // the server really named. The folder's href ends in a slash, but its row's path does not.
        QCOMPARE(blockingWait(adapter.listRemote(QStringLiteral("/same"))),
                 (QList<RemoteListing>{{QStringLiteral("/dir/a.txt"), QStringLiteral("a.txt"), 5, false, std::nullopt},
                                       {QStringLiteral("/dir/sub"), QStringLiteral("sub"), 0, true, std::nullopt}}));
        // Below the base /dav, no relative path leads to /other/a.txt, so rows made from this
        // answer would point to the wrong resources.
        const std::optional<HttpTransportError> refused = errorOf<HttpTransportError>(adapter.listRemote(QStringLiteral("/out/")));
        QVERIFY(refused);
        QCOMPARE(refused->reason(), HttpTransportError::Reason::redirectRefused);
    }

    // A server that repeats the credentials in an error (as written, in the Basic header's
    // Base64, percent-encoded, escaped in JSON, as character references, in other letter case,
    // split over lines, across the point where the text is cut short) shows them to no one: not
    // in the error, so not in a log that writes it.
    void echoedCredentialsAreRedacted_data()
    {
        // The slash and the space make this password look different in percent-encoding, in form
        // encoding and in JSON, so a search for the plain text would miss those.
        const QByteArray password = "S3cr/et pw";
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("as written") << QString::fromUtf8(password) << QByteArray("user ann, password " + password + " refused");
        QTest::newRow("the Basic header") << QString::fromUtf8(password) << QByteArray("Authorization: Basic " + QByteArray("ann:" + password).toBase64());
        QTest::newRow("user and password") << QString::fromUtf8(password) << QByteArray("credentials ann:" + password);
        QTest::newRow("percent-encoded") << QString::fromUtf8(password) << QByteArray("login?p=" + QUrl::toPercentEncoding(password));
        // Hexadecimal digits may be written in either case: "%2f" and "%2F" are both the slash.
        QTest::newRow("percent-encoded in lower case") << QString::fromUtf8(password) << QByteArray("login?p=S3cr%2fet%20pw");
        // Form encoding writes the space as "+", where percent-encoding has "%20".
        QTest::newRow("form-encoded") << QString::fromUtf8(password) << QByteArray("p=S3cr%2Fet+pw&u=ann");
        QTest::newRow("escaped in JSON") << QString::fromUtf8(password) << QByteArray("{\"password\":\"S3cr\\/et pw\"}");
        QTest::newRow("in an HTML page") << QString::fromUtf8(password) << QByteArray("<html><head><title>Denied</title></head><body><p>Wrong password "
                                                       + password + "</p></body></html>");
        // The 292 letters and the space put the password's ten characters at offsets 293 to 302,
        // across the point of the cut. If the text were cut before it is searched, the password's
        // first part would no longer match and would be shown.
        QTest::newRow("across the cut") << QString::fromUtf8(password) << QByteArray(QByteArray(292, 'x') + " " + password + " and more");
        // This one holds "<", "&" and ">", the characters that markup has to escape.
        const QString marked = QStringLiteral("Dav<P&ss>");
        QTest::newRow("XML-escaped") << marked << QByteArray("<error><p>Dav&lt;P&amp;ss&gt; is wrong</p></error>");
        QTest::newRow("HTML named references") << marked << QByteArray("<html><body><p>Dav&lt;P&amp;ss&gt;</p></body></html>");
        // Here each character is written by its number: 68 is "D", 97 is "a", 60 is "<" and 38 is
        // "&".
        QTest::newRow("decimal references") << marked << QByteArray("<p>&#68;&#97;&#118;&#60;&#80;&#38;&#115;&#115;&#62;</p>");
        QTest::newRow("hexadecimal references") << marked << QByteArray("<p>&#x44;av&#x3C;P&#x26;ss&#x3e;</p>");
        QTest::newRow("JSON \\u escapes") << marked << QByteArray("{\"p\":\"\\u0044\\u0061v\\u003cP\\u0026ss\\u003E\"}");
        QTest::newRow("upper case") << marked << QByteArray("PASSWORD DAV<P&SS> REFUSED");
        QTest::newRow("lower case") << marked << QByteArray("password dav<p&ss> refused");
        // The line break and the indentation fall inside the password, so white space the password
        // does not have must not hide it.
        QTest::newRow("split over lines") << marked << QByteArray("<p>Dav&lt;P\n    &amp;ss&gt;</p>");
        // "&amp;lt;" decodes to "&lt;" and only a second time to "<", so one round of decoding is
        // not enough.
        QTest::newRow("escaped twice") << marked << QByteArray("<p>Dav&amp;lt;P&amp;amp;ss&amp;gt;</p>");
        QTest::newRow("JSON escapes in an HTML page") << marked << QByteArray("<html><body><p>{&quot;p&quot;:&quot;Dav\\u003cP&amp;ss&gt;&quot;}</p></body></html>");
        // Two layers: escaped, then the whole answer repeated in upper case.
        QTest::newRow("\\u escapes in upper case") << marked << QByteArray("{\"P\":\"\\U0044\\U0061V\\U003CP\\U0026SS\\U003E\"}");
        QTest::newRow("named references in upper case") << marked << QByteArray("<ERROR><P>DAV&LT;P&AMP;SS&GT; IS WRONG</P></ERROR>");
        // "\N" is the line break's JSON escape after upper-casing, so here the split inside the
        // password is itself written as an escape.
        QTest::newRow("split JSON in upper case") << marked << QByteArray("{\"P\":\"DAV\\U003CP\\N  \\U0026SS>\"}");
        // As PHP's htmlentities() writes a page: every letter outside ASCII by its HTML name.
        const QString lettered = QStringLiteral("bad Dav<P&ss>\"wö rd'1~!");
        QTest::newRow("htmlentities() page")
            << lettered << QByteArray("<html><head><title>Forbidden</title></head><body><p>Login bad Dav&lt;P&amp;ss&gt;&quot;"
                                      "w&ouml; rd&#039;1~! refused</p></body></html>");
        QTest::newRow("names of letters and signs") << QStringLiteral("Ä€ßé£§°µ-pw")
                                                    << QByteArray("<p>&Auml;&euro;&szlig;&eacute;&pound;&sect;&deg;&micro;-pw</p>");
        // HTML reads some older names without the semicolon too: "&ltP" is "<P", and "&ouml"
        // before a space is "ö".
        QTest::newRow("legacy names without ;") << lettered << QByteArray("<p>bad Dav&ltP&amp;ss&gt&quot;w&ouml rd'1~!</p>");
        QTest::newRow("named references in upper case") << lettered << QByteArray("<P>BAD DAV&LT;P&AMP;SS&GT;&QUOT;W&OUML; RD'1~!</P>");
        // Without a semicolon a reference ends at the first character that is no digit, so
        // "&#98&#97" is "ba" and "&#246 rd" is "ö rd".
        QTest::newRow("decimal references without ;")
            << lettered << QByteArray("<p>&#98&#97&#100&#32&#68&#97&#118&#60&#80&#38&#115&#115&#62&#34&#119&#246 rd&#39;1~!</p>");
        // The same with hexadecimal digits: "&#x26ss" is "&ss", as "s" is not one of them. The "X"
        // may be a capital, as in "&#X21".
        QTest::newRow("hexadecimal references without ;")
            << lettered << QByteArray("<p>bad Dav&#x3c;P&#x26ss&#x3E&#x22w&#xF6 rd&#x27;1&#x7e&#X21</p>");
        // In another Unicode form, or upper-cased with "ß" as "SS".
        const QString sharp = QStringLiteral("Passé-Straße-9");
        // Decomposed, "é" is an "e" followed by a combining accent: it looks the same but has
        // other bytes and one more character.
        QTest::newRow("decomposed (NFD)") << sharp << QByteArray("login " + sharp.normalized(QString::NormalizationForm_D).toUtf8() + " refused");
        // Upper-casing turns "ß" into two letters, so the echoed text is longer than the password
        // and cannot be matched character by character.
        QTest::newRow("upper case, ß as SS") << sharp << QByteArray("LOGIN PASSÉ-STRASSE-9 REFUSED");
        // Signs have names as well: "&bsol;" is the backslash, "&lcub;" and "&rcub;" are the
        // braces.
        QTest::newRow("references named for signs") << QStringLiteral("a~b€c\\d{e}")
                                                    << QByteArray("<p>a&#126;b&euro;c&bsol;d&lcub;e&rcub;</p>");
    }
    void echoedCredentialsAreRedacted()
    {
        QFETCH(QString, secret);
        QFETCH(QByteArray, body);
        ScriptedHttpServer server([&](const Request &) { return Answer{403, {}, body}; });
        const auto dav = client(base(server), QStringLiteral("ann"), secret);
        const QString basic = QString::fromLatin1(QByteArray("ann:" + secret.toUtf8()).toBase64());
        // The same answer is met by a listing and by a plain operation, so both ways of building
        // an error have to mask it.
        for (const std::optional<WebDAVError> &error :
             {errorOf<WebDAVError>(dav->list(QString(), 1)), errorOf<WebDAVError>(dav->mkdir(QStringLiteral("d")))}) {
            QVERIFY(error);
            QCOMPARE(error->status(), 403);
            const QString shown = error->message();
            // Looking for the first four and the last five characters catches a password that is
            // masked only in part. The first eight characters of the Base64 stand for six bytes,
            // "ann:" and the first two bytes of the password.
            QVERIFY2(!shown.contains(secret.left(4), Qt::CaseInsensitive) && !shown.contains(secret.right(5), Qt::CaseInsensitive)
                         && !shown.contains(basic.left(8)),
                     qPrintable(shown));
            // A secret left in escaped form would pass the check above, as its characters would
            // not stand there plainly. So none of the notations the rows use for it may remain in
            // the message.
            QVERIFY2(!shown.contains(QStringLiteral("&#")) && !shown.contains(QStringLiteral("\\u00"), Qt::CaseInsensitive)
                         && !shown.contains(QStringLiteral("&lt"), Qt::CaseInsensitive)
                         && !shown.contains(QStringLiteral("&ouml"), Qt::CaseInsensitive),
                     qPrintable(shown));
            QVERIFY2(shown.contains(QStringLiteral("*****")), qPrintable(shown)); // the mask, perhaps cut short
        }
    }

    // An answer to PROPFIND that is no listing of the folder is an error that says so, never
    // an empty folder: a portal's page, a feed, a multistatus that does not name the folder or
    // is in another namespace. A multistatus in DAV: under any prefix, or none, is a listing.
    void anAnswerThatIsNoListingIsAnError_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error"); // empty: a listing of one member
        // The name put into the sentence is that of the root element as written, prefix included,
        // as the "m:multistatus" row shows.
        const QString page = QStringLiteral("The server’s answer is not a listing of this folder: it is a “%1” document, not a WebDAV multistatus.");
        const QString unnamed = QStringLiteral("The server’s answer is not a listing of this folder: it does not name the folder itself.");
        QTest::newRow("a portal's XHTML") << 207 << QByteArray("<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">"
                                                               "<head><title>Sign in</title></head><body><p>Welcome</p></body></html>")
                                          << page.arg(QStringLiteral("html"));
        QTest::newRow("an RSS feed") << 200 << QByteArray("<rss version=\"2.0\"><channel><title>News</title></channel></rss>")
                                     << page.arg(QStringLiteral("rss"));
        QTest::newRow("multistatus in no namespace")
            << 207 << QByteArray("<multistatus><response><href>/dav/</href></response></multistatus>")
            << page.arg(QStringLiteral("multistatus"));
        // The D:response inside is in the right namespace and names the folder, but the root
        // element's namespace decides.
        QTest::newRow("multistatus in another namespace")
            << 207 << QByteArray("<m:multistatus xmlns:m=\"urn:not-dav\" xmlns:D=\"DAV:\"><D:response><D:href>/dav/</D:href></D:response></m:multistatus>")
            << page.arg(QStringLiteral("m:multistatus"));
        QTest::newRow("an empty multistatus") << 207 << QByteArray("<D:multistatus xmlns:D=\"DAV:\"/>") << unnamed;
        // One member of the folder is there, but no response for /dav/ itself, so nothing shows
        // that the answer is about this folder.
        QTest::newRow("a multistatus of something else")
            << 207 << QByteArray("<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/dav/a.txt</D:href></D:response>"
                                 "<D:response><D:href>/elsewhere/</D:href></D:response></D:multistatus>")
            << unnamed;
        // The path is that of the folder but the origin is not, so this does not count as naming
        // it.
        QTest::newRow("the folder on another server")
            << 207 << QByteArray("<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>http://other.example/dav/</D:href></D:response>"
                                 "<D:response><D:href>/dav/a.txt</D:href></D:response></D:multistatus>")
            << unnamed;
        // The folder is named "/dav" here, without the slash at its end, and still counts as the
        // one asked for.
        QTest::newRow("DAV: as the default namespace")
            << 207 << QByteArray("<multistatus xmlns=\"DAV:\"><response><href>/dav</href></response>"
                                 "<response><href>/dav/a.txt</href></response></multistatus>")
            << QString();
        // "%64" is "d", so "/%64av/" is "/dav/"; the paths are compared decoded.
        QTest::newRow("the folder spelled with escapes")
            << 207 << QByteArray("<x:multistatus xmlns:x='DAV:'><x:response><x:href>/%64av/</x:href></x:response>"
                                 "<x:response><x:href>/dav/a.txt</x:href></x:response></x:multistatus>")
            << QString();
    }
    void anAnswerThatIsNoListingIsAnError()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        ScriptedHttpServer server([&](const Request &) { return Answer{status, {}, body}; });
        const auto dav = client(base(server));
        if (error.isEmpty()) {
            // A good answer is read through the adapter, which leaves out the folder's entry: of
            // the two responses only a.txt is left.
            WebDAVFilesystemAdapter adapter(dav, QStringLiteral("/dav"));
            const QList<RemoteListing> rows = blockingWait(adapter.listRemote(QStringLiteral("/")));
            QCOMPARE(rows.size(), qsizetype(1));
            QCOMPARE(rows.constFirst().name, QStringLiteral("a.txt"));
            return;
        }
        // The bad answers go to the driver directly, as the refusal has to come from there, before
        // any adapter turns entries into rows.
        const std::optional<WebDAVError> failure = errorOf<WebDAVError>(dav->list(QString(), 1));
        QVERIFY2(failure, "an answer that is no listing was taken for one");
        QCOMPARE(failure->kind(), WebDAVError::Kind::notAListing);
        QCOMPARE(failure->message(), error);
    }

    // A download's partial is noted before it is made, so that a run killed half-way leaves
    // nothing a later start does not remove.
    void aDownloadsPartialIsNotedForALaterStart()
    {
        ScriptedHttpServer server([](const Request &request) {
            if (request.method == "PROPFIND")
                return Answer{404};
            // The body has to be still on its way when the folder is looked at below, hence a
            // large answer that is given out slowly.
            Answer answer{200, {}, QByteArray(200000, 'z')};
            answer.dripMs = 20;
            return answer;
        });
        const auto dav = client(base(server));
        TempTree local;
        WebDAVDriver::DownloadOptions options;
        CancellationSource stop;
        options.token = stop.token();
        // The coroutine writes here through a pointer, so this frame must not end before the
        // download does.
        bool ended = false;
        QCoro::Task<> running = downloadUntilEnded(dav, local.path(QStringLiteral("slow.bin")), options, &ended);
        // However this test ends, the download ends before the server and folders go. A
        // QTRY_ wait would give up at once after an earlier failure: this one always waits.
        const auto ending = qScopeGuard([&stop, &ended] {
            stop.cancel();
            if (!QTest::qWaitFor([&ended] { return ended; }, 30000))
                QFAIL("the cancelled download did not end");
        });
        // The folder starts out empty, so the first file to appear is the partial. Hidden files
        // are included in the search, and the wait goes through the event loop, which the download
        // needs to get on.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(local.root()).entryList(QDir::Files | QDir::Hidden).size() == 1, 30000);
        const QString partial = local.path(QDir(local.root()).entryList(QDir::Files | QDir::Hidden).constFirst());
        // A file already under its final name, slow.bin, would fail here: until it is complete,
        // the download must not look like one.
        QVERIFY(partial.contains(QStringLiteral(".pelk-partial-")));
        // What a start after this run's death does: the partial goes. Swept once: the note is
        // written before the partial is made, and a second sweep finds nothing left to remove.
        const QString noRecords = local.path(QStringLiteral("no-records"));
        // The download has not been cancelled yet, so the partial is there because it is still
        // being written, as after a sudden end. The time handed over lies an hour ahead of the
        // clock, while the partial was made only moments ago.
        const int removed = RemotePartials::sweep(RemotePartials::folder(), noRecords, QDateTime::currentDateTimeUtc().addSecs(3600));
        QCOMPARE(removed, 1);
        QVERIFY(!QFileInfo::exists(partial));
    }
};

PELK_TEST_CLASS(WebDAVClientTest)

#include "WebDAVClientTest.moc"
