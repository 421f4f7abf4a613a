/*
 * Runs the Google Drive driver against a scripted local HTTP server and checks both ends: the
 * exact request that arrives, and the entries, error sentence or file that come back. driverFor
 * points a driver with fresh tokens at the server, blockingWait runs the driver's coroutine to its
 * end, and failureOf turns a failed listing into its message. Other tests cover what must not
 * happen: a bearer token sent to another address, a target file damaged by a failed download, a
 * large body held in memory. The Dropbox and OneDrive drivers are held to one fixed refusal.
 */
#include "ProcessMemoryProbe.h"
#include "ScriptedHttpServer.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Platform/FileSystemError.h"
#include "Remotes/Cloud/CloudHttp.h"
#include "Remotes/Cloud/GoogleDriveDriver.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

using namespace Pelk;
using namespace PelkTest;

namespace {

using Answer = ScriptedHttpServer::Answer;
using Request = ScriptedHttpServer::Request;

// The access token holds "+", "/" and "=" on purpose: they must reach the Authorization header
// unescaped, and error texts must hide the token even where JSON writes "/" as "\/". An hour of
// life keeps it clear of the margin before expiry.
OAuthTokens freshTokens()
{
    return {QStringLiteral("ya29.token+/="), QStringLiteral("refresh"), QDateTime::currentDateTimeUtc().addSecs(3600)};
}

// The path is resolved against the server's address, so "/base/" gives a driver whose requests all
// start with /base/, and an empty path leaves the address as it is.
GoogleDriveDriver driverFor(const ScriptedHttpServer &server, const QString &basePath = {})
{
    return GoogleDriveDriver(freshTokens(), server.url().resolved(QUrl(basePath)));
}

Answer answer(int status, const QByteArray &body)
{
    Answer scripted;
    scripted.status = status;
    scripted.body = body;
    return scripted;
}

// Takes the task by value because blockingWait consumes it. A listing that succeeds returns a text
// no error uses, so a comparison with an expected message fails visibly. Exceptions other than
// PelkError pass through.
QString failureOf(QCoro::Task<QList<CloudDriveEntry>> task)
{
    try {
        blockingWait(std::move(task));
    } catch (const PelkError &error) {
        return error.message();
    }
    return QStringLiteral("(no failure)");
}

} // namespace

class CloudDriveDriverTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listingAsksForTheFolderWithItsQueryItems_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("q");
        // Decoded, this is 'root' in parents and trashed = false. A lone slash and an empty path
        // both mean the root folder.
        QTest::newRow("slash") << "/" << QByteArray("%27root%27%20in%20parents%20and%20trashed%20%3D%20false");
        QTest::newRow("empty") << "" << QByteArray("%27root%27%20in%20parents%20and%20trashed%20%3D%20false");
        // Only a path that is exactly "/" is special: here the leading slash stays part of the id
        // and is sent as %2F.
        QTest::newRow("an id as it is") << "/1AbC-x_Y" << QByteArray("%27%2F1AbC-x_Y%27%20in%20parents%20and%20trashed%20%3D%20false");
        // A quote cannot close the string early, nor a backslash eat the closing quote.
        QTest::newRow("quote") << "x' or name contains 'a"
                               << QByteArray("%27x%5C%27%20or%20name%20contains%20%5C%27a%27%20in%20parents%20and%20trashed%20%3D%20false");
        QTest::newRow("backslash") << "x\\" << QByteArray("%27x%5C%5C%27%20in%20parents%20and%20trashed%20%3D%20false");
    }
    void listingAsksForTheFolderWithItsQueryItems()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, q);
        ScriptedHttpServer server([](const Request &) { return answer(200, "{\"files\":[]}"); });
        // The base path ends in a slash, so this also shows that joining it to the API path gives
        // /base/drive and not a double slash.
        QCOMPARE(blockingWait(driverFor(server, QStringLiteral("/base/")).list(path)), QList<CloudDriveEntry>());
        // A listing is one request. The check also guards the access to element 0 below.
        QCOMPARE(server.requests.size(), 1);
        const Request sent = server.requests.at(0);
        QCOMPARE(sent.method, QByteArray("GET"));
        // Compared as raw bytes, so the order of the items and the escaping of commas and
        // parentheses count too, not just their decoded values.
        QCOMPARE(sent.target, "/base/drive/v3/files?q=" + q + "&fields=files%28id%2Cname%2CmimeType%2Csize%2CmodifiedTime%29&pageSize=200");
        QCOMPARE(sent.headers.value("authorization"), QByteArray("Bearer ya29.token+/="));
    }

    void filesBecomeEntriesInOrder()
    {
        // The entries vary one thing at a time around the fields a listing needs. A further page
        // token is present and must not disturb the result.
        const QByteArray body = "{\"nextPageToken\":\"ignored\",\"files\":["
"{\"id\":\"F1\",\"name\":\"Photos\",\"mimeType\":\"application/vnd.google-apps.folder\",\"modifiedTime\":\"2024-05-01T12:34:56.789Z\"},"
"{\"id\":\"D1\",\"name\":\"a.txt\",\"mimeType\":\"text/plain\",\"size\":\"1024\",\"modifiedTime\":\"2024-05-01T12:34:56Z\"},"
"{\"id\":\"D2\",\"name\":\"b\",\"size\":2048},"
"{\"id\":\"D3\",\"name\":\"c\",\"size\":\"+12\",\"mimeType\":\"application/vnd.google-apps.folderx\"},"
"{\"id\":\"D4\",\"name\":\"d\",\"size\":\"99999999999999999999\"},"
"{\"id\":\"D5\",\"name\":\"e\",\"size\":\" 12\"},"
"{\"name\":7}]}";
        const QList<CloudDriveEntry> entries = GoogleDriveDriver::parseFilesList(body);
        const QDateTime modified(QDate(2024, 5, 1), QTime(12, 34, 56, 789), Qt::UTC);
        // Sizes count only as strings of digits with an optional sign: "+12" gives 12, while " 12"
        // with its space gives none, and neither does a value of twenty nines, which is beyond 64
        // bits. The type must match the folder type entirely, so "folderx" is a file. An entry
        // without usable fields is kept with empty ones, so no row is dropped.
        const QList<CloudDriveEntry> expected{
            {QStringLiteral("F1"), QStringLiteral("Photos"), true, std::nullopt, modified},
            {QStringLiteral("D1"), QStringLiteral("a.txt"), false, 1024, std::nullopt}, // no fraction: no time
            {QStringLiteral("D2"), QStringLiteral("b"), false, std::nullopt, std::nullopt}, // a number: no size
            {QStringLiteral("D3"), QStringLiteral("c"), false, 12, std::nullopt},
            {QStringLiteral("D4"), QStringLiteral("d"), false, std::nullopt, std::nullopt},
            {QStringLiteral("D5"), QStringLiteral("e"), false, std::nullopt, std::nullopt},
            {QString(), QString(), false, std::nullopt, std::nullopt},
        };
        QCOMPARE(entries, expected);
    }

    void failedListingsSayWhy_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // 310 characters, of which the message keeps the first 200: "forbidden " and 190 of the
        // z's.
        const QByteArray longBody = "forbidden " + QByteArray(300, 'z');
        QTest::newRow("401") << 401 << QByteArray("{}") << CloudDriveError::unauthorized(QStringLiteral("Google Drive")).message();
        QTest::newRow("403") << 403 << longBody << QStringLiteral("HTTP 403: ") + QString::fromLatin1(longBody.left(200));
        // A body that is not valid UTF-8 is left out, and the status alone remains.
        QTest::newRow("403 not utf-8") << 403 << QByteArray("\xff\xfe") << QStringLiteral("HTTP 403: ");
        // Success by status is not enough: an "error" object in the body makes the listing fail
        // with the message it holds.
        QTest::newRow("error in a 200") << 200 << QByteArray("{\"error\":{\"code\":400,\"message\":\"Invalid Value\"}}")
                                        << QStringLiteral("Invalid Value");
        // The bearer token a server repeats is shown to no one.
        QTest::newRow("403 echoing the token") << 403 << QByteArray("Bearer ya29.token+/= is not valid here")
                                               << QStringLiteral("HTTP 403: Bearer ******** is not valid here");
        // In the JSON text the token's slash is written "\/", so the token appears in its plain
        // form only once the string is decoded. The message shown is the decoded one and must be
        // masked as well.
        QTest::newRow("error in a 200 echoing the token")
            << 200 << QByteArray("{\"error\":{\"message\":\"Bad token ya29.token+\\/=\"}}") << QStringLiteral("Bad token ********");
        QTest::newRow("array") << 200 << QByteArray("[]") << QStringLiteral("Drive response wasn't a JSON object.");
        QTest::newRow("no files") << 200 << QByteArray("{\"kind\":\"drive#fileList\"}")
                                  << QStringLiteral("Drive response missing `files` array.");
        // One element of the wrong type fails the whole listing, as if there were no array, rather
        // than being skipped.
        QTest::newRow("a file that is no object") << 200 << QByteArray("{\"files\":[{},\"x\"]}")
                                                  << QStringLiteral("Drive response missing `files` array.");
        QTest::newRow("not json") << 200 << QByteArray("<html>") << JsonReadError().message();
        // Spaces are legal between JSON tokens, so these 9 MiB would parse as an empty listing;
        // only the size limit can refuse them.
        QTest::newRow("beyond 8 MiB") << 200 << QByteArray("{\"files\":[") + QByteArray(9 * 1024 * 1024, ' ') + "]}"
                                      << QStringLiteral("Drive response was larger than 8 MiB.");
    }
    void failedListingsSayWhy()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        ScriptedHttpServer server([status, body](const Request &) { return answer(status, body); });
        QCOMPARE(failureOf(driverFor(server).list(QStringLiteral("/"))), message);
    }

    void tokensGoOnlyWhereTheyAreSafe()
    {
        // A driver made without arguments points at the real API but has no tokens, so listing
        // ends in the "not configured" error.
        QCOMPARE(GoogleDriveDriver().apiBase(), QUrl(QStringLiteral("https://www.googleapis.com")));
        QCOMPARE(failureOf(GoogleDriveDriver().list(QStringLiteral("/"))),
                 CloudDriveError::notConfigured(QStringLiteral("Google Drive")).message());
        // Plain http to another host is refused because of the address, although the tokens are
        // fresh. The scripted servers in the other tests also speak plain http, but on this
        // machine.
        const GoogleDriveDriver plain(freshTokens(), QUrl(QStringLiteral("http://drive.example.com")));
        QCOMPARE(failureOf(plain.list(QStringLiteral("/"))), QStringLiteral("Google Drive's address must be an HTTPS URL."));

        // A redirect elsewhere is never followed with the bearer.
        ScriptedHttpServer elsewhere([](const Request &) { return answer(200, "{\"files\":[]}"); });
        // The first server captures the second by reference for its port, so "elsewhere" has to be
        // declared first and destroyed last. It would answer with a valid listing, so following
        // the redirect would look like success.
        ScriptedHttpServer server([&elsewhere](const Request &) {
            Answer moved = answer(302, {});
            moved.headers = {{"Location", QUrl(QStringLiteral("http://localhost:%1/drive/v3/files").arg(elsewhere.port())).toEncoded()}};
            return moved;
        });
        // A listing reports the redirect as an ordinary failed status, while the download below
        // ends in a transport error.
        QVERIFY(failureOf(driverFor(server).list(QStringLiteral("/"))).startsWith(QStringLiteral("HTTP 302: ")));
        TempTree tree;
        QVERIFY_THROWS_EXCEPTION(HttpTransportError, blockingWait(driverFor(server).download(QStringLiteral("id"), tree.path(QStringLiteral("f")))));
        // The errors alone would not prove that nothing was sent; the empty request log of the
        // second server does.
        QCOMPARE(elsewhere.requests.size(), 0);
    }

    void isAuthorizedWantsAFreshToken()
    {
        QVERIFY(!blockingWait(GoogleDriveDriver().isAuthorized()));
        const QUrl base(QStringLiteral("https://www.googleapis.com"));
        QVERIFY(blockingWait(GoogleDriveDriver(freshTokens(), base).isAuthorized()));
        // The token has not expired, but 50 s left is inside the sixty seconds before expiry in
        // which OAuthTokens::isStale already answers true.
        OAuthTokens soon = freshTokens();
        soon.expiresAt = QDateTime::currentDateTimeUtc().addSecs(50);
        QVERIFY(!blockingWait(GoogleDriveDriver(soon, base).isAuthorized()));
        // An empty access token does not count as authorized, even with an hour left.
        OAuthTokens empty = freshTokens();
        empty.accessToken.clear();
        QVERIFY(!blockingWait(GoogleDriveDriver(empty, base).isAuthorized()));
    }

    // The id is one path segment; the body streams to disk and replaces the target on success.
    void downloadsReplaceTheTargetOnlyOnSuccess()
    {
        TempTree tree;
        const QString target = tree.makeFile(QStringLiteral("report.pdf"), "old contents");
        // The answer is chosen by a word in the request target, so the id passed to download
        // selects the case; an id with none of the words gets the new contents.
        ScriptedHttpServer server([](const Request &request) {
            if (request.target.contains("missing"))
                return answer(404, "{\"error\":{\"message\":\"File not found\"}}");
            if (request.target.contains("empty"))
                return answer(200, {});
            if (request.target.contains("cut")) {
                Answer cut = answer(200, QByteArray(4096, 'n'));
                cut.cutAfter = 100; // the connection drops mid-body
                return cut;
            }
            return answer(200, "new contents");
        });
        const GoogleDriveDriver driver = driverFor(server);
        try {
            blockingWait(driver.download(QStringLiteral("missing"), target));
            QFAIL("a 404 was written");
        } catch (const CloudDriveError &error) {
            // For a failed status the message quotes the body as it came; the sentence inside its
            // JSON is not picked out, unlike for an error in a 200.
            QCOMPARE(error.message(), QStringLiteral("HTTP 404: {\"error\":{\"message\":\"File not found\"}}"));
        }
        QCOMPARE(readFile(target), QByteArray("old contents"));
        QVERIFY_THROWS_EXCEPTION(HttpTransportError, blockingWait(driver.download(QStringLiteral("cut"), target)));
        // The cut answer had already delivered bytes when it broke off, so this shows that a
        // partial body never reaches the target.
        QCOMPARE(readFile(target), QByteArray("old contents"));

        // The result is the number of bytes received: "new contents" has 12.
        QCOMPARE(blockingWait(driver.download(QStringLiteral("a/b?c#d%e"), target)), qint64(12));
        // Unescaped, the slash would add a path segment, "?" would start the query and "#" would
        // end the target. The "%" becomes %25, and the "e" after it is simply the id's last
        // letter.
        QCOMPARE(server.requests.last().target, QByteArray("/drive/v3/files/a%2Fb%3Fc%23d%25e?alt=media"));
        QCOMPARE(readFile(target), QByteArray("new contents"));
        // An empty body is a success like any other: the target is replaced by an empty file
        // rather than kept.
        QCOMPARE(blockingWait(driver.download(QStringLiteral("empty"), target)), qint64(0));
        QCOMPARE(QFileInfo(target).size(), 0);
        // Hidden entries are listed too, so a partial file left beside the target by the failed
        // downloads would show up here.
        QCOMPARE(QDir(tree.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("report.pdf")});

        // Escaping does not change dots, and ".." as a path segment would climb to the parent
        // address, so this id has to be refused outright.
        QVERIFY_THROWS_EXCEPTION(CloudDriveError, blockingWait(driver.download(QStringLiteral(".."), target)));
        QCOMPARE(failureOfUpload(driver), QStringLiteral("Cloud drive doesn't support upload to Google Drive yet."));
    }

    void aFiftyMegabyteDownloadKeepsMemoryFlat()
    {
        TempTree tree;
        const QString source = tree.path(QStringLiteral("served.bin"));
        {
            // Written in blocks of 1 MiB, and the inner scope closes the file, which flushes it
            // before the server reads it.
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray block(1024 * 1024, 'x');
            for (int i = 0; i < 50; ++i)
                file.write(block);
        }
        // The server runs in this same process, so its memory counts as well. It is given the path
        // of the file and not 50 MiB of bytes.
        ScriptedHttpServer server([source](const Request &) {
            Answer streamed;
            streamed.bodyFile = source;
            return streamed;
        });
        // Only growth over this starting value is judged, since the test process has a size of its
        // own. The peak is sampled every 2 ms during the transfer, because a buffer freed at the
        // end would no longer show afterwards.
        const qint64 before = residentBytes();
        qint64 peak = before;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&peak] { peak = qMax(peak, residentBytes()); });
        sampler.start(2);
        const QString target = tree.path(QStringLiteral("fetched.bin"));
        QCOMPARE(blockingWait(driverFor(server).download(QStringLiteral("big"), target)), qint64(50) * 1024 * 1024);
        sampler.stop();
        QCOMPARE(QFileInfo(target).size(), qint64(50) * 1024 * 1024);
#if !defined(__SANITIZE_ADDRESS__) // its shadow and quarantine would count as ours
        // 16 MiB leaves room for ordinary buffers but is far below the 50 MiB that holding the
        // whole body would take.
        QVERIFY2(peak - before < 16 * 1024 * 1024, qPrintable(QStringLiteral("grew by %1 bytes").arg(peak - before)));
#endif
    }

    void placeholdersAreNotConfigured()
    {
        const DropboxDriver dropbox;
        const OneDriveDriver oneDrive;
        // Pointers to the common base let one loop put both drivers through the same calls.
        const std::pair<const CloudDriveDriver *, QString> drivers[] = {{&dropbox, QStringLiteral("Dropbox")},
                                                                        {&oneDrive, QStringLiteral("OneDrive")}};
        for (const auto &[driver, name] : drivers) {
            const QString expected = name + QStringLiteral(" isn't fully wired yet — Pelk ships the protocol surface but no OAuth client. Coming soon.");
            QVERIFY(!blockingWait(driver->isAuthorized()));
            QCOMPARE(failureOf(driver->list(QStringLiteral("/"))), expected);
            // Round 0 downloads and round 1 uploads. The local paths do not exist, so a driver
            // that touched the disk before refusing would end in some other error than the one
            // compared.
            for (int operation = 0; operation < 2; ++operation) {
                try {
                    blockingWait(operation == 0 ? driver->download(QStringLiteral("a"), QStringLiteral("/nonexistent/b"))
                                                : driver->upload(QStringLiteral("/nonexistent/a"), QStringLiteral("b")));
                    QFAIL("a placeholder did something");
                } catch (const CloudDriveError &error) {
                    QCOMPARE(error, CloudDriveError::notConfigured(name));
                }
            }
        }
        // Labels are spelled differently from the names in the messages: "oneDrive" here,
        // "OneDrive" there.
        QCOMPARE(dropbox.label(), QStringLiteral("dropbox"));
        QCOMPARE(oneDrive.label(), QStringLiteral("oneDrive"));
        QCOMPARE(GoogleDriveDriver().label(), QStringLiteral("googleDrive"));
    }

private:
    // Kept out of the slots so that Qt Test does not run it as a test. The source file does not
    // exist, so the expected sentence also shows that the refusal comes before any attempt to read
    // it. An upload that raised nothing would give an empty string and fail the comparison.
    static QString failureOfUpload(const GoogleDriveDriver &driver)
    {
        try {
            blockingWait(driver.upload(QStringLiteral("/nonexistent"), QStringLiteral("x")));
        } catch (const CloudDriveError &error) {
            return error.message();
        }
        return {};
    }
};

PELK_TEST_CLASS(CloudDriveDriverTest)
#include "CloudDriveDriverTest.moc"
