// What a server's answer may cost: the HTTP kinds read listings as they stream and stop at the
// limits, so a peer that answers without end ends with a clear error, never with the memory
// filled. Each listing runs in a process of its own, which measures its own peak.
#include "ScriptedHttpServer.h"
#include "BoundedHelperRun.h"
#include "RemoteTestSupport.h"
#include "TestRegistry.h"

#include "Filesystem/FilesystemDriver.h"
#include "Platform/BlockingWait.h"
#include "Platform/PelkError.h"
#include "Remotes/Cloud/OAuthSession.h"
#include "Remotes/S3/S3Driver.h"
#include "Remotes/WebDAV/WebDAVDriver.h"
#include "Remotes/WebDAV/WebDAVFilesystemDriver.h"

#include <QTest>

#include <cstdio>

using namespace Pelk;
using namespace PelkTest;

namespace {

using Answer = ScriptedHttpServer::Answer;
using Request = ScriptedHttpServer::Request;

qsizetype listThroughS3(const QUrl &endpoint)
{
    S3Credentials credentials{endpoint, QStringLiteral("AK"), QStringLiteral("SK"), QStringLiteral("us-east-1"),
                              QStringLiteral("b"), true};
    S3Driver driver(credentials, nullptr);
    return blockingWait(driver.list(QStringLiteral("b"), QString(), QStringLiteral("/"))).size();
}

// As a pane lists: the location driver's stream, to the complete event.
qsizetype listThroughWebDAV(const QUrl &base)
{
    auto client = std::make_shared<WebDAVDriver>(WebDAVCredentials{base, QStringLiteral("ann"), QStringLiteral("pw")}, nullptr);
    WebDAVFilesystemDriver driver(QUuid::createUuid(), client);
    ListingOptions options;
    options.showHidden = true;
    ListingStream stream = driver.list(driver.locationURL(QStringLiteral("/")), options);
    qsizetype count = 0;
    while (const std::optional<ListingEvent> event = blockingWait(stream.next())) {
        if (event->kind == ListingEvent::Kind::failed)
            std::rethrow_exception(event->error);
        if (event->kind == ListingEvent::Kind::complete)
            count = event->entries.size();
    }
    return count;
}

// A Multi-Status answer as apache's mod_dav writes it, for `count` files.
QByteArray apacheFolder(int count)
{
    QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\" xmlns:ns0=\"DAV:\">\n"
                      "<D:response xmlns:lp1=\"DAV:\" xmlns:lp2=\"http://apache.org/dav/props/\">\n<D:href>/dav/</D:href>\n"
                      "<D:propstat>\n<D:prop>\n<lp1:resourcetype><D:collection/></lp1:resourcetype>\n</D:prop>\n"
                      "<D:status>HTTP/1.1 200 OK</D:status>\n</D:propstat>\n</D:response>\n";
    for (int i = 0; i < count; ++i) {
        body += "<D:response xmlns:lp1=\"DAV:\" xmlns:lp2=\"http://apache.org/dav/props/\">\n<D:href>/dav/file-"
                + QByteArray::number(i).rightJustified(6, '0')
                + ".txt</D:href>\n<D:propstat>\n<D:prop>\n<lp1:resourcetype/>\n<lp1:getcontentlength>6</lp1:getcontentlength>\n"
                  "<lp1:getlastmodified>Sat, 13 Dec 2025 16:07:00 GMT</lp1:getlastmodified>\n"
                  "<lp1:getetag>\"6-5f5c3a7e9a1c0\"</lp1:getetag>\n<D:getcontenttype>text/plain</D:getcontenttype>\n"
                  "</D:prop>\n<D:status>HTTP/1.1 200 OK</D:status>\n</D:propstat>\n"
                  "<D:propstat>\n<D:prop>\n<ns0:displayname/>\n</D:prop>\n<D:status>HTTP/1.1 404 Not Found</D:status>\n"
                  "</D:propstat>\n</D:response>\n";
    }
    return body + "</D:multistatus>\n";
}

} // namespace

// Lists the kind's (ARGS: "s3" or "webdav") answer at the URL and prints how many entries it
// gave, the error's sentence, and how far its memory grew.
PELK_TEST_HELPER(listHTTPAnswer)
{
    const QUrl url(arguments.value(1));
    QString error;
    qsizetype entries = 0;
    const qint64 grew = peakGrowth([&] {
        try {
            entries = arguments.value(0) == QLatin1String("s3") ? listThroughS3(url) : listThroughWebDAV(url);
        } catch (const PelkError &failure) {
            error = failure.message();
        }
    });
    std::printf("entries %lld\ngrew %lld\nerror %s\n", qint64(entries), grew, qPrintable(error));
    return 0;
}


class RemoteAnswerLimitsTest : public QObject
{
    Q_OBJECT

    // What a listing may cost above idle, whatever the server sends.
    static constexpr qint64 bound = qint64(100) << 20;

    // The listing of a connection of that kind at that address, in a helper of its own.
    static HelperListing listHTTPAnswer(const QString &kind, const QString &url)
    {
        return runBoundedHelper(QStringLiteral("listHTTPAnswer"), {kind, url}, bound);
    }

private Q_SLOTS:
    // A peer that never ends its answer: the listing fails with a sentence that says why, and
    // the process never holds more than a bounded part of what was sent.
    void endlessAnswersEndClearly_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<QString>("says");
        QTest::newRow("S3 page of entries") << "s3" << 200 << QByteArray("<ListBucketResult>")
                                            << QByteArray("<Contents><Key>k</Key><Size>1</Size></Contents>")
                                            << "more than 10000 entries";
        QTest::newRow("S3 page of padding") << "s3" << 200 << QByteArray("<ListBucketResult>")
                                            << QByteArray("<Owner><ID>0123456789abcdef</ID></Owner>") << "limit of 64 MiB";
        QTest::newRow("PROPFIND of responses") << "webdav" << 207 << QByteArray("<D:multistatus xmlns:D=\"DAV:\">")
                                               << QByteArray("<D:response><D:href>/dav/x</D:href></D:response>")
                                               << "has more than 250,000 entries, more than a listing can hold";
        QTest::newRow("one href without end") << "webdav" << 207
                                              << QByteArray("<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/dav/")
                                              << QByteArray("abcdefghij") << "text without end";
        QTest::newRow("an error page without end") << "webdav" << 500 << QByteArray("<html><body>")
                                                   << QByteArray("<p>error</p>") << "limit of 64 KiB";
        QTest::newRow("an S3 error without end") << "s3" << 503 << QByteArray("<Error>") << QByteArray("<Code>SlowDown</Code>")
                                                 << "limit of 64 KiB";
    }
    void endlessAnswersEndClearly()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, piece);
        QFETCH(QString, says);
        ScriptedHttpServer server([&](const Request &) {
            Answer answer{status, {}, start};
            answer.endless = piece;
            return answer;
        });
        const HelperListing outcome = listHTTPAnswer(kind, server.url().toString() + QStringLiteral("/dav/"));
        QVERIFY2(outcome.error.contains(says), qPrintable(outcome.error));
        QVERIFY(outcome.grew >= 0);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) // a sanitizer's shadow (and quarantine) would count as ours
        QVERIFY2(outcome.grew < bound, qPrintable(QString::number(outcome.grew >> 20) + QStringLiteral(" MiB")));
#endif
    }

    // A listing whose pages say there is more, every time: it ends once it holds as many
    // entries as a listing may, still within the bound.
    void pagesWithoutEndEndClearly()
    {
        QByteArray entries;
        for (int i = 0; i < 1000; ++i)
            entries += "<Contents><Key>k" + QByteArray::number(i) + "</Key><Size>1</Size><ETag>\"0123456789abcdef0123456789abcdef\"</ETag>"
                       "<LastModified>2025-01-01T00:00:00.000Z</LastModified></Contents>";
        int pages = 0;
        ScriptedHttpServer server([&](const Request &) {
            ++pages;
            return Answer{200, {}, "<ListBucketResult><IsTruncated>true</IsTruncated><NextContinuationToken>t" + QByteArray::number(pages)
                                       + "</NextContinuationToken>" + entries + "</ListBucketResult>"};
        });
        const HelperListing outcome = listHTTPAnswer(QStringLiteral("s3"), server.url().toString());
        QVERIFY2(outcome.error.contains(QStringLiteral("has more than 250,000 entries, more than a listing can hold")),
                 qPrintable(outcome.error));
        QCOMPARE(pages, 251);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) // a sanitizer's shadow (and quarantine) would count as ours
        QVERIFY2(outcome.grew < bound, qPrintable(QString::number(outcome.grew >> 20) + QStringLiteral(" MiB")));
#endif
    }

    // A peer that is never silent for long (a byte every tenth of a second) yet never done
    // holds no request for good: each ends at its deadline, here shortened from minutes (60
    // seconds for a token) to one second, with the sentence of a server that stopped
    // responding, and is not tried again.
    void tricklingAnswersEndAtTheirDeadline_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("S3 listing") << "s3";
        QTest::newRow("WebDAV listing") << "webdav";
        QTest::newRow("OAuth code exchange") << "exchange";
        QTest::newRow("OAuth refresh") << "refresh";
    }
    void tricklingAnswersEndAtTheirDeadline()
    {
        QFETCH(QString, request);
        constexpr int deadline = 1000;
        QByteArray body;
        if (request == QLatin1String("s3"))
            body = "<ListBucketResult><Contents><Key>a</Key><Size>1</Size></Contents></ListBucketResult>";
        else if (request == QLatin1String("webdav"))
            body = "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/dav/a</D:href></D:response></D:multistatus>";
        else
            body = "{\"access_token\":\"AT\",\"expires_in\":3600}";
        body += QByteArray(600, ' '); // a minute of drops in all
        ScriptedHttpServer server([&](const Request &) {
            Answer answer{request == QLatin1String("webdav") ? 207 : 200, {}, body};
            answer.dripMs = 100;
            return answer;
        });
        std::optional<HttpTransportError> error;
        if (request == QLatin1String("s3")) {
            S3Driver::Settings settings;
            settings.answerDeadlineMs = deadline;
            S3Driver driver(S3Credentials{server.url(), "AK", "SK", "us-east-1", std::nullopt, true}, nullptr, settings);
            error = errorOf<HttpTransportError>(driver.list(QStringLiteral("b"), QString(), QStringLiteral("/")));
        } else if (request == QLatin1String("webdav")) {
            WebDAVDriver::Settings settings;
            settings.answerDeadlineMs = deadline;
            WebDAVDriver driver(WebDAVCredentials{QUrl(server.url().toString() + QStringLiteral("/dav/")), "ann", "pw"}, nullptr, settings);
            error = errorOf<HttpTransportError>(driver.list(QString(), 1));
        } else {
            OAuthSession session(QStringLiteral("client"), QUrl(QStringLiteral("https://accounts.example.com/auth")), server.url(),
                                 QStringLiteral("dev.pelk:/oauth"), {});
            QCOMPARE(session.tokenRequestDeadlineMs(), 60000);
            session.setTokenRequestDeadlineMs(deadline);
            error = request == QLatin1String("exchange")
                ? errorOf<HttpTransportError>(session.exchange(QStringLiteral("code"), QStringLiteral("verifier")))
                : errorOf<HttpTransportError>(session.refresh(QStringLiteral("refresh")));
        }
        QVERIFY(error);
        QCOMPARE(error->reason(), HttpTransportError::Reason::timedOut);
        QCOMPARE(error->message(), QStringLiteral("The server stopped responding."));
        QCOMPARE(server.requests.size(), 1);
    }

    // A large folder costs about what its answer weighs, not several times that.
    void aLargeFolderCostsAboutItsAnswer()
    {
        const QByteArray folder = apacheFolder(60000);
        ScriptedHttpServer server([&](const Request &) { return Answer{207, {}, folder}; });
        const HelperListing outcome = listHTTPAnswer(QStringLiteral("webdav"), server.url().toString() + QStringLiteral("/dav/"));
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.entries, 60000);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) // a sanitizer's shadow (and quarantine) would count as ours
        QVERIFY2(outcome.grew < 2 * folder.size(),
                 qPrintable(QStringLiteral("%1 MiB for an answer of %2 MiB").arg(outcome.grew >> 20).arg(folder.size() >> 20)));
#endif
    }
};

PELK_TEST_CLASS(RemoteAnswerLimitsTest)
#include "RemoteAnswerLimitsTest.moc"
