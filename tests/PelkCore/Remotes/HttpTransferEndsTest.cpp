// How the HTTP drivers' downloads and uploads end, S3 and WebDAV alike (they share one HTTP
// exchange), against a scripted peer for what no real server does on demand: a file is kept
// only whole, whatever the server announced and however it ends the body; a transfer ends
// when it stops moving, never for being slow, and says which way it stopped.
#include "ScriptedHttpServer.h"
#include "TempTree.h"
#include "RemoteTestSupport.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Platform/CancellationToken.h"
#include "Remotes/RemoteDownloadError.h"
#include "Remotes/RemoteStallError.h"
#include "Remotes/S3/S3Driver.h"
#include "Remotes/WebDAV/WebDAVDriver.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <array>

#include <zlib.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

using Answer = ScriptedHttpServer::Answer;
using Request = ScriptedHttpServer::Request;

// How long a transfer may go without a byte here, and how far apart a slow one's bytes come:
// far enough inside it to hold on a loaded machine.
constexpr int kStallMs = 1500;
constexpr int kDripMs = 50;

// What the size question answers for the file: a HEAD's length (S3), a PROPFIND's (WebDAV).
Answer announcing(const QByteArray &kind, qint64 size)
{
    if (kind == "S3") {
        Answer head{200, {{"Content-Length", QByteArray::number(size)}, {"ETag", "\"e\""}}};
        head.noContentLength = true; // the one above is the object's
        return head;
    }
    return Answer{207, {}, "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/dav/file.bin</D:href><D:propstat><D:prop>"
                           "<D:getcontentlength>" + QByteArray::number(size)
                           + "</D:getcontentlength></D:prop></D:propstat></D:response></D:multistatus>"};
}

// A download of "file.bin" through the kind's driver, its stall window kStallMs, and the least it
// must move a second over it `minimumRate`.
QCoro::Task<> download(QByteArray kind, QUrl server, QString target, CancellationToken token = {},
                       qint64 minimumRate = RemoteProgressWindow::defaultMinimumRate)
{
    if (kind == "S3") {
        S3Driver::Settings settings;
        settings.inactivityLimitMs = kStallMs;
        settings.minimumRate = minimumRate;
        const S3Credentials credentials{server, "AK", "very-secret", "us-east-1", std::nullopt, true};
        const auto s3 = std::make_shared<S3Driver>(credentials, nullptr, settings);
        // Named first: GCC 12 destroys a temporary inside co_await twice.
        S3Driver::DownloadOptions options;
        options.token = token;
        QCoro::Task<> downloading = s3->downloadObject(QStringLiteral("b"), QStringLiteral("file.bin"), target, options);
        co_await std::move(downloading);
        co_return;
    }
    WebDAVDriver::Settings settings;
    settings.inactivityLimitMs = kStallMs;
    settings.minimumRate = minimumRate;
    const QUrl base(server.toString() + QStringLiteral("/dav"));
    const auto dav = std::make_shared<WebDAVDriver>(WebDAVCredentials{base, QStringLiteral("ann"), QStringLiteral("pw")},
                                                    nullptr, settings);
    WebDAVDriver::DownloadOptions options;
    options.token = token;
    QCoro::Task<> downloading = dav->download(QStringLiteral("file.bin"), target, options);
    co_await std::move(downloading);
}


QStringList everything(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The bytes in gzip's own format, as a server that compresses what it sends makes them.
QByteArray gzipped(const QByteArray &data)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const bool ended = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    return ended ? out : QByteArray();
}

} // namespace

class HttpTransferEndsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // What the body brings against what the server announced for the file: a body that gives
    // no length of its own and is closed early is no file, however Qt takes the close; one that
    // goes past the announced size is stopped; a whole one is the file.
    void aFileIsKeptOnlyWhole_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("error"); // empty: the file arrives whole
        const QList<std::array<QString, 3>> cases{
            {QStringLiteral("closed early without a length"), QStringLiteral("closed early"),
             QStringLiteral("The server sent only 500 bytes of the 1 MB it announced for the file, so the download failed.")},
            {QStringLiteral("closed early with its length"), QStringLiteral("cut"),
             QStringLiteral("The server closed the connection unexpectedly.")},
            {QStringLiteral("more than announced"), QStringLiteral("endless"),
             QStringLiteral("The server sent more than the 1 MB it announced for the file, so the download was stopped.")},
            {QStringLiteral("whole without a length"), QStringLiteral("whole"), QString()},
        };
        for (const QByteArray &kind : {QByteArray("S3"), QByteArray("WebDAV")}) {
            for (const auto &[name, shape, error] : cases)
                QTest::newRow(qPrintable(QString::fromLatin1(kind) + QStringLiteral(", ") + name)) << kind << shape << error;
        }
    }
    void aFileIsKeptOnlyWhole()
    {
        QFETCH(QByteArray, kind);
        QFETCH(QString, shape);
        QFETCH(QString, error);
        const QByteArray file = randomBytes(1000000);
        ScriptedHttpServer server([&](const Request &request) {
            if (request.method == "HEAD" || request.method == "PROPFIND")
                return announcing(kind, file.size());
            Answer answer{200, {}, file};
            answer.noContentLength = shape != QLatin1String("cut");
            // Without a length of its own, the body ends where the server closes the connection.
            if (shape == QLatin1String("closed early") || shape == QLatin1String("cut"))
                answer.cutAfter = 500;
            if (shape == QLatin1String("whole"))
                answer.cutAfter = file.size();
            if (shape == QLatin1String("endless"))
                answer.endless = QByteArray(64 * 1024, 'x');
            return answer;
        });
        TempTree local;
        const QString target = local.path(QStringLiteral("file.bin"));
        if (error.isEmpty()) {
            blockingWait(download(kind, server.url(), target));
            QCOMPARE(contents(target), file);
            return;
        }
        // Held to its bound, the download writes the announced size and a mebibyte at most; one
        // let run (its bound broken) is stopped at twice that, and fails at once.
        CancellationSource cancel;
        const BoundedRun run = finishWithin(startRun(download(kind, server.url(), target, cancel.token())), cancel, 60000,
                                            [&local, &file] { return bytesIn(local.root()) > 2 * (file.size() + (1 << 20)); });
        QVERIFY2(run.ended, "the download went on past its bound");
        QVERIFY2(run.failure, "the download was reported complete");
        QCOMPARE(messageOf(run.failure, QString()), error);
        QCOMPARE(everything(local.root()), QStringList());
    }

    // A download that keeps moving takes as long as it takes, far past the time the transfer may
    // go without a byte; one whose server stops sending ends after that time, and says so.
    void aDownloadEndsWhenItStopsNotWhenItIsSlow_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<bool>("stops");
        for (const QByteArray &kind : {QByteArray("S3"), QByteArray("WebDAV")}) {
            QTest::newRow(QByteArray(kind + ", slow").constData()) << kind << false;
            QTest::newRow(QByteArray(kind + ", stopped").constData()) << kind << true;
        }
    }
    void aDownloadEndsWhenItStopsNotWhenItIsSlow()
    {
        QFETCH(QByteArray, kind);
        QFETCH(bool, stops);
        // Slow: one byte every kDripMs for three times the stall interval. Stopped: a twentieth
        // of the file, then nothing for three times the stall interval.
        const QByteArray file = randomBytes(3 * kStallMs / kDripMs);
        ScriptedHttpServer server([&](const Request &request) {
            if (request.method == "HEAD" || request.method == "PROPFIND")
                return announcing(kind, file.size());
            Answer answer{200, {}, file};
            if (stops)
                answer.trickleMs = 3 * kStallMs;
            else
                answer.dripMs = kDripMs;
            return answer;
        });
        TempTree local;
        const QString target = local.path(QStringLiteral("file.bin"));
        if (!stops) {
            blockingWait(download(kind, server.url(), target));
            QCOMPARE(contents(target), file);
            return;
        }
        CancellationSource cancel;
        const BoundedRun run = runWithin(download(kind, server.url(), target, cancel.token()), cancel, 20 * kStallMs);
        QVERIFY2(run.ended, "the stopped download went on");
        const std::optional<RemoteStallError> stalled = run.error<RemoteStallError>();
        QVERIFY2(stalled, qPrintable(messageOf(run.failure, QStringLiteral("it ended whole"))));
        QCOMPARE(stalled->message(), QStringLiteral("The server stopped sending the file, so the download was stopped."));
        QCOMPARE(everything(local.root()), QStringList());
    }

    // A download that trickles moves bytes all the time, yet makes no progress: fewer than the
    // minimum rate allows over the stall window. It ends after that window with the sentence of
    // a stopped one, as FTP's curl ends it, and nothing of it stays. Here the window is
    // shortened to kStallMs and the rate raised to keep the proportion of a byte every 50 s
    // against a byte a second over 60 s: a byte every sixth of the window, where the window asks
    // for 90.
    void aTrickleIsNoProgress_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::newRow("S3") << QByteArray("S3");
        QTest::newRow("WebDAV") << QByteArray("WebDAV");
    }
    void aTrickleIsNoProgress()
    {
        QFETCH(QByteArray, kind);
        constexpr qint64 minimumRate = 90 * 1000 / kStallMs;
        const QByteArray file = randomBytes(1000);
        ScriptedHttpServer server([&](const Request &request) {
            if (request.method == "HEAD" || request.method == "PROPFIND")
                return announcing(kind, file.size());
            Answer answer{200, {}, file};
            answer.dripMs = kStallMs / 6;
            return answer;
        });
        TempTree local;
        CancellationSource cancel;
        // A thousand drops would take 250 s: the test gives up long before that.
        const BoundedRun run = runWithin(download(kind, server.url(), local.path(QStringLiteral("file.bin")), cancel.token(),
                                                  minimumRate),
                                         cancel, 20 * kStallMs);
        QVERIFY2(run.ended, "the trickling download went on");
        const std::optional<RemoteStallError> stalled = run.error<RemoteStallError>();
        QVERIFY2(stalled, qPrintable(messageOf(run.failure, QStringLiteral("it ended whole"))));
        QCOMPARE(stalled->message(), QStringLiteral("The server stopped sending the file, so the download was stopped."));
        QCOMPARE(everything(local.root()), QStringList());
    }

    // Every request asks for the bytes as stored (Accept-Encoding: identity), and Qt decodes
    // nothing it did not ask for itself: a body sent compressed anyway is not the file, whole or
    // cut, with its length or without, and is refused with a sentence before any of it is kept.
    void aBodyInACodingNotAskedForIsRefused_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QString>("shape");
        for (const QByteArray &kind : {QByteArray("S3"), QByteArray("WebDAV")}) {
            for (const QString &shape : {QStringLiteral("cut without a length"), QStringLiteral("cut with its length"),
                                         QStringLiteral("whole with its length")})
                QTest::newRow(qPrintable(QString::fromLatin1(kind) + QStringLiteral(", ") + shape)) << kind << shape;
        }
    }
    void aBodyInACodingNotAskedForIsRefused()
    {
        QFETCH(QByteArray, kind);
        QFETCH(QString, shape);
        const QByteArray file = randomBytes(200000);
        const QByteArray coded = gzipped(file);
        QVERIFY(!coded.isEmpty());
        QByteArray askedFor = "none";
        ScriptedHttpServer server([&](const Request &request) {
            if (request.method == "HEAD" || request.method == "PROPFIND")
                return announcing(kind, file.size());
            askedFor = request.headers.value("accept-encoding");
            Answer answer{200, {{"Content-Encoding", "gzip"}}, coded};
            answer.noContentLength = shape == QLatin1String("cut without a length");
            if (shape != QLatin1String("whole with its length"))
                answer.cutAfter = coded.size() / 2;
            return answer;
        });
        TempTree local;
        CancellationSource cancel;
        const BoundedRun run = runWithin(download(kind, server.url(), local.path(QStringLiteral("file.bin")), cancel.token()),
                                         cancel, 60000);
        QVERIFY2(run.ended, "the download went on");
        QCOMPARE(askedFor, QByteArray("identity"));
        const std::optional<RemoteDownloadError> refused = run.error<RemoteDownloadError>();
        QVERIFY2(refused, qPrintable(messageOf(run.failure, QStringLiteral("it was placed as complete"))));
        QCOMPARE(refused->message(),
                 QStringLiteral("The server sent the file compressed, which was not asked for, so the download failed."));
        QCOMPARE(everything(local.root()), QStringList());
    }

    // An upload whose server stops taking the body (it reads no more of it) ends after the
    // stall interval, and says which way the transfer stopped.
    void anUploadTheServerStopsTakingEnds()
    {
        QTcpServer deaf;
        QVERIFY(deaf.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> held; // accepted, never read
        connect(&deaf, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *socket = deaf.nextPendingConnection()) {
                socket->setReadBufferSize(1);
                held.append(socket);
            }
        });
        TempTree local;
        // Far more than the loopback's socket buffers hold.
        const QString source = local.makeFile(QStringLiteral("big.bin"), QByteArray(64 << 20, 'u'));
        WebDAVDriver::Settings settings;
        settings.inactivityLimitMs = kStallMs;
        const QUrl base(QStringLiteral("http://127.0.0.1:%1/dav").arg(deaf.serverPort()));
        const auto dav = std::make_shared<WebDAVDriver>(WebDAVCredentials{base, QStringLiteral("ann"), QStringLiteral("pw")},
                                                        nullptr, settings);
        WebDAVDriver::UploadOptions options;
        options.replaceExisting = true;
        CancellationSource cancel;
        options.token = cancel.token();
        const BoundedRun run = runWithin(dav->upload(source, QStringLiteral("big.bin"), options), cancel, 20 * kStallMs);
        QVERIFY2(run.ended, "the stopped upload went on");
        const std::optional<RemoteStallError> stalled = run.error<RemoteStallError>();
        QVERIFY2(stalled, qPrintable(messageOf(run.failure, QStringLiteral("it ended whole"))));
        QCOMPARE(stalled->message(), QStringLiteral("The server stopped taking the file, so the upload was stopped."));
    }
};

PELK_TEST_CLASS(HttpTransferEndsTest)
#include "HttpTransferEndsTest.moc"
