/*
 * Runs the S3 driver and its adapters against a local HTTP server whose answers each test scripts.
 * The script is a function from request to answer, and the server keeps the requests it got, so a
 * test can check both what the caller is told and what was sent. The driver's calls are
 * asynchronous: blockingWait runs one to its end and throws its error, which errorOf turns into a
 * value to compare. Limits are set low, a few bytes or some hundred milliseconds, so that large
 * files and long waits are not needed. Each test makes its own server and driver.
 */
#include "ScriptedHttpServer.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Remotes/HttpExchange.h"
#include "Remotes/RemoteDownloadError.h"
#include "Remotes/S3/S3Driver.h"
#include "Remotes/S3/S3Error.h"
#include "Remotes/S3/S3FilesystemAdapter.h"

#include <QDir>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

using Answer = ScriptedHttpServer::Answer;
using Request = ScriptedHttpServer::Request;

// The last credential field selects path style, so the bucket travels in the path and the server's
// local address needs no subdomain for it. The secret is a text that would stand out in a header.
std::shared_ptr<S3Driver> driverFor(const ScriptedHttpServer &server, S3Driver::Settings settings = S3Driver::Settings())
{
    const S3Credentials credentials{server.url(), "AK", "very-secret", "us-east-1", std::nullopt, true};
    return std::make_shared<S3Driver>(credentials, nullptr, settings);
}

// A multipart peer: initiate, parts and abort answer as S3 does; `complete` answers completion.
ScriptedHttpServer::Script multipartPeer(std::function<Answer(const Request &)> part, Answer complete, int abortStatus = 204)
{
    // The order of the checks matters. Starting an upload and completing it are both POST
    // requests, and only the first ends in "?uploads=", so it is tested before the POST that
    // catches the rest. The arguments are captured by value because the script runs long after
    // this function has returned.
    return [part, complete, abortStatus](const Request &request) {
        if (request.method == "POST" && request.target.endsWith("?uploads="))
            return Answer{200, {}, "<InitiateMultipartUploadResult><UploadId>tx-1</UploadId></InitiateMultipartUploadResult>"};
        if (request.method == "PUT" && request.target.contains("partNumber="))
            return part(request);
        if (request.method == "POST")
            return complete;
        if (request.method == "DELETE")
            return Answer{abortStatus};
        // A GET ends here too, so a test that resumes an upload has to answer the part listing
        // itself.
        return Answer{400};
    };
}

Answer partWithETag(const Request &request)
{
    // 11 is the length of "partNumber=", and one character is taken after it: partNumber=2 gives
    // the ETag "e2", quotes included. Parts from 10 on would share the ETag of their first digit.
    return Answer{200, {{"ETag", "\"e" + request.target.mid(request.target.indexOf("partNumber=") + 11, 1) + "\""}}};
}

// Matches any part of the target, so the text must be specific: "uploadId=" finds completion and
// abort but not the start of an upload, whose target has "uploads=".
int countOf(const ScriptedHttpServer &server, const QByteArray &method, const QByteArray &targetPart)
{
    return int(std::count_if(server.requests.begin(), server.requests.end(), [&](const Request &request) {
        return request.method == method && request.target.contains(targetPart);
    }));
}

// No value means that nothing was thrown. An exception of another type is not caught and fails the
// test, so a test cannot pass on the wrong kind of error.
template<typename Error, typename F>
std::optional<Error> errorOf(F &&run)
{
    try {
        run();
    } catch (const Error &error) {
        return error;
    }
    return std::nullopt;
}

using Reports = QList<std::pair<qint64, qint64>>;

// With these sizes the ten bytes "0123456789" go up as three parts, "0123", "4567" and "89", at
// most two at a time.
S3Driver::Settings multipartSettings()
{
    S3Driver::Settings settings;
    settings.multipartThreshold = 4;
    settings.partSize = 4;
    settings.maxConcurrentParts = 2;
    return settings;
}

} // namespace

// What the client does when the server misbehaves, is silent or slow, or the caller cancels.
class S3HttpFaultsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void silenceIsATimeout()
    {
        // The server takes the request and never answers. Without a limit of the driver's own the
        // wait would not end.
        ScriptedHttpServer server([](const Request &) { return Answer{.silent = true}; });
        S3Driver::Settings settings;
        settings.inactivityLimitMs = 300;
        const auto error = errorOf<HttpTransportError>([&] { blockingWait(driverFor(server, settings)->listBuckets()); });
        QVERIFY(error);
        QCOMPARE(error->reason(), HttpTransportError::Reason::timedOut);
    }

    // The limit is on inactivity: a body that keeps coming takes as long as it takes.
    void steadyTrickleIsNotATimeout()
    {
        const QByteArray body(4000, 'x');
        // The body comes in 20 pieces 150 ms apart, about 3000 ms in all. Each gap is a tenth of
        // the limit, so only a limit on the whole transfer would end it.
        ScriptedHttpServer server([&](const Request &) { return Answer{200, {}, body, false, 150}; });
        S3Driver::Settings settings;
        settings.inactivityLimitMs = 1500; // the whole body takes twice that
        QCOMPARE(blockingWait(driverFor(server, settings)->getObject("b", "k")), body);
    }

    void everyRequestIsSignedAndAsksForTheBytesAsStored()
    {
        ScriptedHttpServer server([](const Request &) { return Answer{200, {}, "<ListAllMyBucketsResult/>"}; });
        blockingWait(driverFor(server)->listBuckets());
        const Request &sent = server.requests.first();
        // The request has no body, and its hash is still sent: that of zero bytes.
        QCOMPARE(sent.headers.value("x-amz-content-sha256"), AWSSigV4::sha256Hex(QByteArrayView()).toLatin1());
        QVERIFY(sent.headers.value("authorization").startsWith("AWS4-HMAC-SHA256 Credential=AK/"));
        QVERIFY(!sent.headers.value("authorization").contains("very-secret"));
        // A compressed answer would differ from the stored object in its bytes and length, so the
        // request asks for no encoding.
        QCOMPARE(sent.headers.value("accept-encoding"), QByteArray("identity"));
    }

    void errorStatuses()
    {
        // The key at the end of the path picks the answer, and other targets, such as the delete
        // of "k", get a 500.
        ScriptedHttpServer server([](const Request &request) {
            if (request.target.endsWith("/forbidden"))
                return Answer{403, {}, "<Error><Code>AccessDenied</Code><Message>Access Denied</Message></Error>"};
            if (request.target.endsWith("/missing"))
                return Answer{404};
            if (request.target.endsWith("/quotes"))
                return Answer{200, {{"ETag", "\"\""}}, {}, false, 0, -1, true};
            return Answer{500};
        });
        const auto driver = driverFor(server);
        // A status without a body gives an error without server words, rather than one with
        // made-up text.
        QCOMPARE(errorOf<S3Error>([&] { blockingWait(driver->deleteObject("b", "k")); }), S3Error::http(500, ServerWords()));
        QCOMPARE(errorOf<S3Error>([&] { blockingWait(driver->headObject("b", "forbidden")); }),
                 S3Error::http(403, ServerWords())); // a HEAD answer has no body to summarise
        // For a HEAD request 404 is an answer, not a failure: the object does not exist, and the
        // caller gets no value.
        QCOMPARE(blockingWait(driver->headObject("b", "missing")), std::nullopt);
        const std::optional<S3Object> quoted = blockingWait(driver->headObject("b", "quotes"));
        QVERIFY(quoted);
        QCOMPARE(quoted->size, 0);
        // An ETag made of nothing but quotes counts as none.
        QCOMPARE(quoted->etag, std::nullopt);
    }

    void putWithoutETagGivesEmptyText()
    {
        ScriptedHttpServer server([](const Request &) { return Answer{200}; });
        // A missing ETag is tolerated here because the object is stored by then. For a part of a
        // multipart upload it is an error, since completion has to name each part's ETag.
        QCOMPARE(blockingWait(driverFor(server)->putObject("b", "k", "data", std::nullopt)), QString());
        QCOMPARE(server.requests.first().body, QByteArray("data"));
        QCOMPARE(server.requests.first().headers.value("x-amz-content-sha256"), AWSSigV4::sha256Hex("data").toLatin1());
    }

    // A redirect would carry the request's signature to another host: it is reported instead.
    void redirectIsNotFollowed()
    {
        // The second server would answer with success, so following the redirect would show twice:
        // no error would be thrown and a request would be recorded here.
        ScriptedHttpServer elsewhere([](const Request &) { return Answer{200}; });
        ScriptedHttpServer server([&](const Request &) {
            return Answer{301, {{"Location", elsewhere.url().toEncoded() + "/b/k"}},
                          "<Error><Code>PermanentRedirect</Code><Message>Use the other endpoint.</Message></Error>"};
        });
        const auto error = errorOf<S3Error>([&] { blockingWait(driverFor(server)->getObject("b", "k")); });
        QCOMPARE(error, S3Error::http(301, ServerWords(QStringLiteral("PermanentRedirect: Use the other endpoint."), {})));
        QVERIFY(elsewhere.requests.isEmpty());
    }

    // An answer that is not a whole listing fails the listing: read as far as it goes it
    // would show a folder that holds less than it does (or nothing) as if complete.
    void brokenListingsFail_data()
    {
        // IsTruncated comes before the entries and says false, so a document cut after it still
        // claims to be the last page. Only a check of the whole document can tell that entries are
        // missing.
        const QByteArray listing = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Name>b</Name>"
                                   "<Prefix>docs/</Prefix><IsTruncated>false</IsTruncated>"
                                   "<Contents><Key>docs/a.txt</Key><Size>1</Size></Contents>"
                                   "<Contents><Key>docs/b.txt</Key><Size>2</Size></Contents></ListBucketResult>";
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("why");
        QTest::newRow("cut mid-document") << listing.left(listing.indexOf("<Contents><Key>docs/b")) << "well-formed";
        // The text ends in "docs/b", which could pass for a complete key of another object.
        QTest::newRow("cut inside a key") << listing.left(listing.indexOf("b.txt</Key>") + 1) << "well-formed";
        // The length is needed because of the NUL: 6 bytes before it, itself, and 4 after it make
        // 11. XML allows no NUL, neither raw nor as a reference.
        QTest::newRow("NUL in a key") << QByteArray(listing).replace("docs/a.txt", QByteArray("docs/a\0.txt", 11)) << "well-formed";
        QTest::newRow("NUL as a reference") << QByteArray(listing).replace("docs/a.txt", "docs/a&#0;.txt") << "well-formed";
        QTest::newRow("HTML error page") << QByteArray("<!DOCTYPE html><html><head><title>Service Unavailable</title></head>"
                                                       "<body><p>Try again later.</p></body></html>")
                                         << "well-formed";
        // This page is read to its end without an error, so what gives it away is the root
        // element. The same goes for the error document in the next row.
        QTest::newRow("well-formed page of another kind")
            << QByteArray("<html><body><p>Maintenance</p></body></html>") << "not a ListBucketResult";
        QTest::newRow("error document with 200") << QByteArray("<Error><Code>InternalError</Code></Error>") << "not a ListBucketResult";
        QTest::newRow("empty body") << QByteArray() << "well-formed";
    }
    void brokenListingsFail()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, why);
        // The status is 200 in each row, so the failure can come from the body alone.
        ScriptedHttpServer server([&](const Request &) { return Answer{200, {}, body}; });
        const auto error = errorOf<S3Error>([&] { blockingWait(driverFor(server)->list("b", "docs/", "/")); });
        QVERIFY(error);
        QCOMPARE(error->kind(), S3Error::Kind::malformedResponse);
        // The text tells a damaged document from one of another kind.
        QVERIFY2(error->text().contains(why), qPrintable(error->text()));
    }

    // Keys and common prefixes the server lists outside the folder asked for are no members
    // of it: shown, they would name (and Delete would remove) other objects.
    void rowsOutsideTheFolderAreLeftOut_data()
    {
        // The two kinds of adapter are tested with the same listing. One is bound to bucket b and
        // shows its rows from "/", the other takes the bucket from the first segment of the path
        // and shows them under "/b/".
        QTest::addColumn<bool>("namesItsBucket");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("rowsUnder");
        QTest::newRow("a bucket's connection") << false << "/docs" << "/";
        QTest::newRow("an account's connection") << true << "/b/docs/" << "/b/";
    }
    void rowsOutsideTheFolderAreLeftOut()
    {
        QFETCH(bool, namesItsBucket);
        QFETCH(QString, path);
        QFETCH(QString, rowsUnder);
        ScriptedHttpServer server([](const Request &) {
            // Of the eight entries two are shown. "docs/" is the folder's own marker and is
            // dropped without being counted. The other five are outside: "secret.txt",
            // "docsfake.txt", "docs", "other/" and "docsx/". Three of them begin with the letters
            // of the folder's name, so the comparison has to include its slash.
            return Answer{200, {}, "<ListBucketResult><Contents><Key>docs/</Key><Size>0</Size></Contents>"
                                   "<Contents><Key>docs/a.txt</Key><Size>1</Size></Contents>"
                                   "<Contents><Key>secret.txt</Key><Size>2</Size></Contents>"
                                   "<Contents><Key>docsfake.txt</Key><Size>3</Size></Contents>"
                                   "<Contents><Key>docs</Key><Size>4</Size></Contents>"
                                   "<CommonPrefixes><Prefix>docs/sub/</Prefix></CommonPrefixes>"
                                   "<CommonPrefixes><Prefix>other/</Prefix></CommonPrefixes>"
                                   "<CommonPrefixes><Prefix>docsx/</Prefix></CommonPrefixes></ListBucketResult>"};
        });
        const auto driver = driverFor(server);
        std::unique_ptr<RemoteFilesystemAdapter> adapter;
        if (namesItsBucket)
            adapter = std::make_unique<DiscoveredS3Adapter>(driver);
        else
            adapter = std::make_unique<S3FilesystemAdapter>(driver, QStringLiteral("b"));
        // Must stand before the call that logs. The test also fails if the warning does not come,
        // so the count of 5 is checked as well.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("S3 listing of \"b/docs/\" left out 5 entries outside the folder")));
        const QList<RemoteListing> rows = blockingWait(adapter->listRemote(path));
        QCOMPARE(rows, (QList<RemoteListing>{{rowsUnder + "docs/a.txt", "a.txt", 1, false, std::nullopt},
                                             {rowsUnder + "docs/sub/", "sub", 0, true, std::nullopt}}));
        // The path "/docs" has no closing slash, and the prefix sent has one, encoded as %2F.
        QVERIFY(server.requests.first().target.contains("prefix=docs%2F&"));
    }

    // A listing that says it goes on, but not where from or from where it already was, fails
    // with a sentence that says which, not after asking for the same page for good.
    void listingThatGoesOnNowhere_data()
    {
        QTest::addColumn<QByteArray>("next");
        QTest::addColumn<QString>("message");
        QTest::newRow("no token") << QByteArray()
                                  << "The S3 server’s answer could not be used: the server said the folder’s listing goes on but "
                                     "not where from.";
        QTest::newRow("the same token again")
            << QByteArray("<NextContinuationToken>t-1</NextContinuationToken>")
            << "The S3 server’s answer could not be used: the server gave the same place to go on from twice, so the folder’s "
               "listing would never end.";
    }
    void listingThatGoesOnNowhere()
    {
        QFETCH(QByteArray, next);
        QFETCH(QString, message);
        // The first request has no token and is told to go on at t-1. The second asks with t-1 and
        // gets either no token or t-1 once more, and both must end the listing there, after
        // exactly two requests. IsTruncated stays true throughout, so it cannot be what stops the
        // loop.
        ScriptedHttpServer server([&next](const Request &request) {
            // The first page names its continuation "t-1"; the later ones name it again, if at all.
            const QByteArray token = request.target.contains("continuation-token=") ? next
                                                                                     : "<NextContinuationToken>t-1</NextContinuationToken>";
            return Answer{200, {}, "<ListBucketResult><IsTruncated>true</IsTruncated>" + token
                                       + "<Contents><Key>a</Key></Contents></ListBucketResult>"};
        });
        const std::optional<S3Error> error = errorOf<S3Error>([&] { blockingWait(driverFor(server)->list("b", "", "/")); });
        QVERIFY(error);
        QCOMPARE(error->message(), message);
        QCOMPARE(server.requests.size(), 2);
        QVERIFY(server.requests.last().target.contains("continuation-token=t-1"));
    }

    void bodyCutShortLeavesTheOldFile()
    {
        // The body is 100 bytes long and breaks off after 40, so the status and headers look like
        // success and the failure shows only during the transfer.
        ScriptedHttpServer server([](const Request &) { return Answer{200, {}, QByteArray(100, 'n'), false, 0, 40}; });
        TempTree tree;
        tree.makeFile("keep.bin", "old");
        const auto error = errorOf<HttpTransportError>([&] {
            blockingWait(driverFor(server)->downloadObject("b", "k", tree.path("keep.bin")));
        });
        QVERIFY(error);
        QCOMPARE(tree.read("keep.bin"), QByteArray("old"));
        // Hidden files are listed too, so a partial download left under a hidden name would be
        // found.
        QCOMPARE(QDir(tree.root()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.bin"});
    }

    // The folders on the way to a download are made once the answer is the object, not for a
    // key that is not there.
    void aMissingObjectMakesNoFolders()
    {
        ScriptedHttpServer server([](const Request &) {
            return Answer{404, {}, "<Error><Code>NoSuchKey</Code><Message>gone</Message></Error>"};
        });
        TempTree tree;
        // Neither "new" nor "new/er" exists beforehand, so making either too early would show in
        // the listing of the root.
        QVERIFY(errorOf<S3Error>([&] { blockingWait(driverFor(server)->downloadObject("b", "k", tree.path("new/er/k"))); }));
        QCOMPARE(QDir(tree.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    void completionWithAnErrorInsideIsAFailureAndTheFirstErrorWins()
    {
        // S3 can report a failed completion inside a 200 answer, so the status alone does not
        // prove that the object exists. The abort that follows is answered with 500, and its
        // failure must not replace the first error, which tells the caller the cause.
        const Answer complete{200, {}, "<Error><Code>InternalError</Code><Message>We encountered an internal error.</Message></Error>"};
        ScriptedHttpServer server(multipartPeer(partWithETag, complete, 500));
        TempTree tree;
        const QString local = tree.makeFile("f.bin", "0123456789");
        const auto error = errorOf<S3Error>([&] {
            blockingWait(driverFor(server, multipartSettings())->uploadFile("b", "k", local, std::nullopt, {}, std::nullopt));
        });
        QCOMPARE(error, S3Error::http(200, ServerWords(QStringLiteral("InternalError: We encountered an internal error."), {})));
        QCOMPARE(countOf(server, "DELETE", "uploadId=tx-1"), 1);
        // The abort is the last request and the completion the one before it. Its parts are in
        // ascending order, although two are uploaded at a time and may finish in either order.
        const Request &completion = server.requests[server.requests.size() - 2];
        QCOMPARE(completion.body, QByteArray("<CompleteMultipartUpload><Part><PartNumber>1</PartNumber><ETag>\"e1\"</ETag></Part>"
                                             "<Part><PartNumber>2</PartNumber><ETag>\"e2\"</ETag></Part>"
                                             "<Part><PartNumber>3</PartNumber><ETag>\"e3\"</ETag></Part></CompleteMultipartUpload>"));
        QCOMPARE(completion.headers.value("content-type"), QByteArray("application/xml"));
    }

    void partWithoutETagAbortsTheUpload()
    {
        // The parts are accepted but have no ETag. Completion cannot name them without one, so the
        // upload is aborted and no completion is sent, as the count of POST requests with an
        // uploadId shows.
        ScriptedHttpServer server(multipartPeer([](const Request &) { return Answer{200}; }, Answer{200}));
        TempTree tree;
        const QString local = tree.makeFile("f.bin", "0123456789");
        const auto error = errorOf<S3Error>([&] {
            blockingWait(driverFor(server, multipartSettings())->uploadFile("b", "k", local, std::nullopt, {}, std::nullopt));
        });
        QCOMPARE(error, S3Error::malformedResponse("UploadPart returned no ETag"));
        QCOMPARE(countOf(server, "DELETE", "uploadId=tx-1"), 1);
        QCOMPARE(countOf(server, "POST", "uploadId="), 0);
    }

    void failedInitiateSendsNoAbort()
    {
        // The server refuses the first request, so there is no upload id that an abort could name.
        // The single recorded request also shows that no part was sent.
        ScriptedHttpServer server([](const Request &) { return Answer{403}; });
        TempTree tree;
        const QString local = tree.makeFile("f.bin", "0123456789");
        const auto error = errorOf<S3Error>([&] {
            blockingWait(driverFor(server, multipartSettings())->uploadFile("b", "k", local, std::nullopt, {}, std::nullopt));
        });
        QCOMPARE(error, S3Error::http(403, ServerWords()));
        QCOMPARE(server.requests.size(), 1);
    }

    // A resumed upload reads every page of its part listing and sends only what is missing: a
    // listed part counts only where its ETag is the MD5 of this file's bytes there (a part of
    // the file as it was before it changed is sent again).
    void resumeReadsEveryPageOfParts_data()
    {
        QTest::addColumn<QByteArray>("firstPartHolds");
        QTest::addColumn<int>("sent");
        QTest::addColumn<Reports>("progress");
        // Parts 1 and 3 are on the server, 4 and 2 bytes, so progress starts at 6 of 10 and
        // sending part 2 completes it.
        QTest::newRow("the same file") << QByteArray("0123") << 1 << Reports{{6, 10}, {10, 10}};
        // Part 1 no longer matches, so only the 2 bytes of part 3 count at the start. Parts 1 and
        // 2 are sent, 4 bytes each, which gives the same reports whichever finishes first.
        QTest::newRow("a changed file") << QByteArray("abcd") << 2 << Reports{{2, 10}, {6, 10}, {10, 10}};
    }
    void resumeReadsEveryPageOfParts()
    {
        QFETCH(QByteArray, firstPartHolds);
        QFETCH(int, sent);
        QFETCH(Reports, progress);
        const auto md5 = [](const QByteArray &bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex(); };
        const ScriptedHttpServer::Script peer = multipartPeer(partWithETag, Answer{200, {}, "<R><ETag>\"all-3\"</ETag></R>"});
        // The first page lists part 1 and points on to the second, which lists part 3. A client
        // that stopped after one page would send part 3 again. Part 2 is in neither page.
        const QByteArray first = "<ListPartsResult><IsTruncated>true</IsTruncated><NextPartNumberMarker>1</NextPartNumberMarker>"
                                 "<Part><PartNumber>1</PartNumber><ETag>\"" + md5(firstPartHolds) + "\"</ETag><Size>4</Size></Part>"
                                 "</ListPartsResult>";
        const QByteArray second = "<ListPartsResult><IsTruncated>false</IsTruncated><Part><PartNumber>3</PartNumber><ETag>\""
                                  + md5("89") + "\"</ETag><Size>2</Size></Part></ListPartsResult>";
        ScriptedHttpServer paged([&](const Request &request) {
            // The part listing is the only GET. The marker in the target tells the second page
            // from the first, and all other requests go to the usual peer.
            if (request.method == "GET")
                return Answer{200, {}, request.target.contains("part-number-marker") ? second : first};
            return peer(request);
        });
        TempTree tree;
        const QString local = tree.makeFile("f.bin", "0123456789");
        Reports reported;
        // The upload id in place of the last std::nullopt is what makes this a resumed upload.
        const QString etag = blockingWait(driverFor(paged, multipartSettings())->uploadFile(
            "b", "k", local, std::nullopt, [&](qint64 done, qint64 total) { reported.append({done, total}); },
            QStringLiteral("tx-1")));
        QCOMPARE(etag, QStringLiteral("all-3"));
        QCOMPARE(countOf(paged, "GET", "part-number-marker=1"), 1);
        QCOMPARE(countOf(paged, "PUT", "partNumber="), sent);
        // The ampersand ends the number, so this cannot match a part such as 20.
        QCOMPARE(countOf(paged, "PUT", "partNumber=2&"), 1);
        QCOMPARE(reported, progress);
    }

    void cancelledUploadIsAborted()
    {
        ScriptedHttpServer server(multipartPeer(partWithETag, Answer{200, {}, "<R><ETag>x</ETag></R>"}));
        TempTree tree;
        // 40 bytes make ten parts, so plenty is left to send when the first has arrived.
        const QString local = tree.makeFile("f.bin", QByteArray(40, 'c'));
        CancellationSource source;
        S3Driver::Settings settings = multipartSettings();
        // With one part at a time none is under way when the first is reported, which makes the
        // count of PUT requests below exact.
        settings.maxConcurrentParts = 1;
        const auto error = errorOf<CancelledError>([&] {
            blockingWait(driverFor(server, settings)->uploadFile(
                "b", "k", local, std::nullopt,
                [&](qint64 sent, qint64) {
                    // A report of 0 bytes must not cancel, or the upload could end before its
                    // first part.
                    if (sent > 0)
                        source.cancel();
                },
                std::nullopt, source.token()));
        });
        QVERIFY(error);
        QCOMPARE(countOf(server, "PUT", "partNumber="), 1); // no part is sent once cancelled
        // The abort has to go out although the token is already cancelled, or the parts sent would
        // stay on the server.
        QCOMPARE(countOf(server, "DELETE", "uploadId=tx-1"), 1);
        QCOMPARE(countOf(server, "POST", "uploadId="), 0);
    }

    // A file: endpoint would have the HTTP layer read and write local files.
    void onlyHTTPIsSent()
    {
        TempTree tree;
        // In path style the bucket and key become "b/k" under the endpoint, which is a real file
        // here. A request let through would therefore return its content instead of failing for
        // want of a file.
        tree.makeFile("b/k", "local secret");
        const S3Credentials credentials{QUrl::fromLocalFile(tree.root()), "AK", "SK", "us-east-1", std::nullopt, true};
        S3Driver driver(credentials, nullptr);
        QCOMPARE(errorOf<S3Error>([&] { blockingWait(driver.getObject("b", "k")); }), S3Error::invalidURL());
        QVERIFY(errorOf<S3Error>([&] { blockingWait(driver.putObject("b", "new", "x", std::nullopt)); }));
        QVERIFY(!tree.exists("b/new"));
        const S3Credentials ftp{QUrl("ftp://127.0.0.1:1/"), "AK", "SK", "us-east-1", std::nullopt, true};
        S3Driver overFTP(ftp, nullptr);
        // An ftp: endpoint fails with a different error from the file: one, as an answer that is
        // not HTTP.
        QCOMPARE(errorOf<S3Error>([&] { blockingWait(overFTP.listBuckets()); }),
                 S3Error::malformedResponse("Non-HTTP response"));
    }

    // Page after page, each well within its own deadline, the listing as a whole still ends
    // by its own.
    void aListingOfManySlowPagesEndsInTime()
    {
        int pages = 0;
        ScriptedHttpServer server([&pages](const Request &) {
            ++pages;
            // Each page names a new token, so the check for a repeated one does not end the
            // listing before its deadline.
            Answer answer{200, {}, "<ListBucketResult><IsTruncated>true</IsTruncated><NextContinuationToken>t"
                                       + QByteArray::number(pages) + "</NextContinuationToken><Contents><Key>k"
                                       + QByteArray::number(pages) + "</Key><Size>1</Size></Contents></ListBucketResult>"};
            answer.trickleMs = 15; // 20 pieces: about 300 ms a page
            return answer;
        });
        S3Driver::Settings settings;
        // At about 300 ms a page, some five pages fit.
        settings.listingDeadlineMs = 1500;
        const auto error = errorOf<S3Error>([&] { blockingWait(driverFor(server, settings)->list("b", "", "/")); });
        QVERIFY2(error, "the listing went on");
        // The message gives whole seconds, so 1500 ms shows as 1.
        QCOMPARE(*error, S3Error::malformedResponse("ListObjectsV2 did not end within 1 seconds"));
        // Shows that time ended the listing and not the limit on the number of pages.
        QVERIFY(pages < settings.maxListPages);
    }

    // A server that repeats the request's Authorization header in its error, as it is or in
    // another form, shows neither the access key id nor the signature.
    void anEchoedAuthorizationIsCutOut_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("as sent") << "plain";
        QTest::newRow("XML-escaped") << "xml";
        QTest::newRow("upper case") << "upper";
        QTest::newRow("split over lines") << "split";
        QTest::newRow("signature alone") << "signature";
    }
    void anEchoedAuthorizationIsCutOut()
    {
        QFETCH(QString, form);
        ScriptedHttpServer server([&](const Request &request) {
            QByteArray echoed = request.headers.value("authorization");
            // The comma, equals sign and slash become numeric references, so the header's fields
            // cannot be found by their usual separators.
            if (form == QLatin1String("xml"))
                echoed = echoed.replace(",", "&#44;").replace("=", "&#x3D;").replace("/", "&#47;");
            else if (form == QLatin1String("upper"))
                echoed = echoed.toUpper();
            else if (form == QLatin1String("split"))
                echoed = echoed.left(40) + "\n    " + echoed.mid(40);
            else if (form == QLatin1String("signature"))
                echoed = "the signature you sent was " + echoed.mid(echoed.lastIndexOf('=') + 1);
            return Answer{403, {}, "<Error><Code>SignatureDoesNotMatch</Code><Message>We got: " + echoed + "</Message></Error>"};
        });
        const auto error = errorOf<S3Error>([&] { blockingWait(driverFor(server)->deleteObject("b", "k")); });
        QVERIFY(error);
        QCOMPARE(error->status(), 403);
        const QString shown = error->message();
        // The signature is taken from the request as the server received it, not from the echoed
        // form, so the checks below are the same for each row.
        const QByteArray sent = server.requests.constFirst().headers.value("authorization");
        const QString signature = QString::fromLatin1(sent.mid(sent.lastIndexOf('=') + 1));
        // 64 hex digits are the 32 bytes of an HMAC-SHA256. The check also makes sure that the
        // searches below do not look for an empty text.
        QCOMPARE(signature.size(), 64);
        // Both ends are searched for, so a cut that leaves a piece of the signature at its start
        // or end is noticed. Case is ignored because of the upper-case row.
        QVERIFY2(!shown.contains(signature.left(12), Qt::CaseInsensitive), qPrintable(shown));
        QVERIFY2(!shown.contains(signature.right(12), Qt::CaseInsensitive), qPrintable(shown));
        // The key id is followed by a slash in the credential, or by an ampersand where the slash
        // was escaped.
        QVERIFY2(!shown.contains(QStringLiteral("AK/")) && !shown.contains(QStringLiteral("AK&")), qPrintable(shown));
        // The server's error code must remain, since it tells the user why access was refused.
        QVERIFY2(shown.contains(QStringLiteral("SignatureDoesNotMatch")), qPrintable(shown));
    }

    void keysAreRefusedBeforeAnythingIsSent()
    {
        // The server would answer anything with success, so an error can only come from the
        // client.
        ScriptedHttpServer server([](const Request &) { return Answer{200}; });
        const auto driver = driverFor(server);
        QCOMPARE(errorOf<S3Error>([&] { blockingWait(driver->getObject("b", "")); }),
                 S3Error::invalidArgument("key must not be empty"));
        // The delete matters most here: with "../" folded away, the request would reach an object
        // outside the bucket that was named.
        QVERIFY(errorOf<S3Error>([&] { blockingWait(driver->deleteObject("b", "../other/k")); }));
        QVERIFY(server.requests.isEmpty());
    }
};

PELK_TEST_CLASS(S3HttpFaultsTest)
#include "S3HttpFaultsTest.moc"
