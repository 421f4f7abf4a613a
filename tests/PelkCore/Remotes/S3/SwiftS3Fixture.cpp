/*
 * Runs a Swift server as a child process for the S3 tests, sends it signed requests that bypass
 * the client, and watches the traffic of a network session. start() has to succeed first, because
 * it learns the port from which credentials(), createBucket() and putRawKey() build their
 * addresses. WatchingSession needs no server of its own: createRequest() fills the record and the
 * counters that count() and the tests read, and its hook is a place where tamperSignature() can be
 * applied.
 */
#include "SwiftS3Fixture.h"

#include "S3TestData.h"

#include "Platform/BlockingWait.h"
#include "Remotes/AWSSigV4.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkReply>
#include <QTcpSocket>
#include <csignal>

using namespace Pelk;

namespace PelkTest {

// Stopping in the destructor body ends the server before m_dir removes the folder holding its
// files and log.
SwiftS3Server::~SwiftS3Server()
{
    stop();
}

// Blocks until the script prints its first line. "ready 41234" splits into two words and sets
// m_port to 41234; other answers are returned as a failure with the log's end.
QString SwiftS3Server::start()
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");
    SpawnedProcess::Options options;
    // Errors go to a file so that they stay out of the line read below and can be quoted if
    // startup fails.
    options.errors = SpawnedProcess::Stream::file;
    options.errorFile = m_dir.filePath(QStringLiteral("server.log"));
    options.input = SpawnedProcess::Stream::pipe;
    // The secret goes over standard input, so it is not in the argument list; the newline ends it
    // as a line.
    options.inputData = secretKey.toUtf8() + '\n';
    options.parentDeathSignal = SIGTERM; // the server never outlives its test
    if (!m_process.start(QStringLiteral("/usr/bin/python3"),
                         {s3TestData(QStringLiteral("swift-s3api.py")), m_dir.filePath(QStringLiteral("swift")), domain}, options))
        return QStringLiteral("python3 did not start");
    // An empty line still splits into one empty word, so the size test catches it before words[1]
    // is touched.
    const QList<QByteArray> words = m_process.readLine(120000).trimmed().split(' ');
    if (words.size() != 2 || words[0] != "ready") {
        QFile log(m_dir.filePath(QStringLiteral("server.log")));
        log.open(QIODevice::ReadOnly);
        return QStringLiteral("Swift did not start: ") + QString::fromUtf8(log.readAll().right(2000));
    }
    m_port = words[1].toInt();
    return {};
}

// Does nothing once the process has ended, so the destructor may follow an explicit stop().
// Termination is asked for first, and kill() is used only if the process is still there after the
// first wait.
void SwiftS3Server::stop()
{
    if (!m_process.isRunning())
        return;
    m_process.terminate();
    if (!m_process.waitForExit(10000)) {
        m_process.kill();
        m_process.waitForExit(5000);
    }
}

S3Credentials SwiftS3Server::credentials(bool pathStyle) const
{
    const QString host = pathStyle ? QStringLiteral("127.0.0.1") : domain;
    return S3Credentials{QUrl(QStringLiteral("http://%1:%2").arg(host).arg(m_port)), accessKey, secretKey,
                         QStringLiteral("us-east-1"), std::nullopt, pathStyle};
}

// Blocks until the server answers. Any status but 200 ends the whole test program through qFatal,
// so callers have no result to check.
void SwiftS3Server::createBucket(const QString &name)
{
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(name));
    const AWSSigV4 signer(accessKey, secretKey, QStringLiteral("us-east-1"), QStringLiteral("s3"));
    // The hash of the empty body is both signed and sent as a header; the two must be the same
    // value.
    const QString hash = AWSSigV4::sha256Hex(QByteArrayView());
    const auto signedRequest = signer.sign(QStringLiteral("PUT"), url, {}, hash, QDateTime::currentDateTimeUtc());
    HttpRequest request;
    request.method = "PUT";
    request.url = url;
    // The date must be the one sign() used, not a fresh reading of the clock, as the signature
    // covers it.
    request.headers = {{"x-amz-date", signedRequest.amzDate.toLatin1()},
                       {"x-amz-content-sha256", hash.toLatin1()},
                       {"Authorization", signedRequest.authorizationHeader.toLatin1()}};
    QNetworkAccessManager session;
    const HttpResponse response = blockingWait(sendHttp(&session, request));
    if (response.status != 200)
        qFatal("creating bucket %s gave %d: %s", qPrintable(name), response.status, response.body.constData());
}

QByteArray SwiftS3Server::putRawKey(const QString &bucket, const QByteArray &key, const QByteArray &data)
{
    // The key goes into the request line byte for byte, so a blank in it has to be percent-encoded
    // by the caller. The QUrl made from it serves the signing only.
    const QByteArray path = "/" + bucket.toUtf8() + "/" + key;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(m_port) + QString::fromUtf8(path));
    const AWSSigV4 signer(accessKey, secretKey, QStringLiteral("us-east-1"), QStringLiteral("s3"));
    const QString hash = AWSSigV4::sha256Hex(data);
    const auto signedRequest = signer.sign(QStringLiteral("PUT"), url, {}, hash, QDateTime::currentDateTimeUtc());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
    if (!socket.waitForConnected(10000))
        return "no connection";
    // "Connection: close" has the server hang up after its answer, which is what ends the read
    // loop below.
    socket.write("PUT " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port) + "\r\nx-amz-date: "
                 + signedRequest.amzDate.toLatin1() + "\r\nx-amz-content-sha256: " + hash.toLatin1()
                 + "\r\nAuthorization: " + signedRequest.authorizationHeader.toLatin1() + "\r\nContent-Length: "
                 + QByteArray::number(data.size()) + "\r\nConnection: close\r\n\r\n" + data);
    QByteArray answer;
    const QDeadlineTimer deadline(20000);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        // Each wait is at most a second, so the loop looks at the overall deadline of 20 seconds
        // again even when nothing arrives.
        socket.waitForReadyRead(1000);
        answer += socket.readAll();
    }
    // Bytes that came in together with the hang-up are still buffered after the loop.
    answer += socket.readAll();
    return answer.startsWith("HTTP/1.1 200") ? QByteArray() : answer;
}

// The query is matched as a substring in its encoded form: "partNumber=1" also counts
// partNumber=10, and an empty queryPart counts every request of the method.
int WatchingSession::count(const QByteArray &method, const QString &queryPart) const
{
    int n = 0;
    for (const Sent &request : sent) {
        if (request.method == method && request.url.query(QUrl::FullyEncoded).contains(queryPart))
            ++n;
    }
    return n;
}

QNetworkReply *WatchingSession::createRequest(Operation operation, const QNetworkRequest &request, QIODevice *data)
{
    QNetworkRequest changed = request;
    // HEAD and GET are known by their operation; other requests are named by their custom verb
    // attribute, and one without it is recorded as "?".
    Sent what{operation == HeadOperation ? QByteArray("HEAD")
                                         : request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray(),
              request.url()};
    if (what.method.isEmpty())
        what.method = operation == GetOperation ? "GET" : "?";
    // Recorded before the hook runs, so the hook finds its own request in the list, and what it
    // changes does not show there.
    sent.append(what);
    if (hook)
        hook(changed, what);
    QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, changed, data);
    // A part upload is a PUT with partNumber in its query. finished() comes for failed and aborted
    // replies too, so the number in flight falls again, while the peak stays: three at once, then
    // one, leaves a peak of 3.
    if (what.method == "PUT" && what.url.query().contains(QLatin1String("partNumber="))) {
        ++partsInFlight;
        peakPartsInFlight = qMax(peakPartsInFlight, partsInFlight);
        connect(reply, &QNetworkReply::finished, this, [this] { --partsInFlight; });
    }
    return reply;
}

void tamperSignature(QNetworkRequest &request)
{
    QByteArray authorization = request.rawHeader("Authorization");
    if (authorization.isEmpty())
        return;
    char &last = authorization[authorization.size() - 1];
    // The header ends with the signature. A final 0 becomes 1 and any other digit becomes 0, so
    // "a7" turns into "a0" and the value always differs while its length stays.
    last = last == '0' ? '1' : '0';
    request.setRawHeader("Authorization", authorization);
}

} // namespace PelkTest
