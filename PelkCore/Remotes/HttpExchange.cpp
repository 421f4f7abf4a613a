/*
 * Sends HTTP requests as coroutines, either collecting the answer or handing it to handlers as it
 * arrives. sendHttp loops over redirects and runs sendOnce for each hop, which starts the reply,
 * lets an HttpCall watch it, drains the rest and then completes or removes the download file.
 * sendHttpStreamed makes a single exchange in which BodyFeed reads the reply and the HttpCall
 * keeps time and polls for cancellation. A failure of the transport is thrown, while an HTTP error
 * status comes back as an ordinary response.
 */
#include "HttpExchange.h"

#include "HttpCall.h"
#include "HttpDownloadSink.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileSystemError.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/PostTo.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QNetworkAccessManager>
#include <QLocale>
#include <QDeadlineTimer>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace Pelk {

namespace {

constexpr qint64 readBufferBytes = HttpCall::readBufferBytes;
constexpr int pollIntervalMs = HttpCall::pollIntervalMs;

// The coroutine may be resumed from inside the reply's own finished signal, so the reply is left
// to the event loop to delete. Deleting it directly would destroy an object that is still
// emitting.
struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const
    {
        if (reply) {
            reply->abort();
            reply->deleteLater();
        }
    }
};

bool isSuccess(int status)
{
    return HttpResponse{status, {}, {}}.isSuccess();
}

QNetworkReply *start(QNetworkAccessManager *session, const QNetworkRequest &netRequest, const HttpRequest &request,
                     QFile *upload)
{
    if (request.method == "HEAD")
        return session->head(netRequest);
    // A body file takes precedence over the bytes in body. An empty POST or PUT still goes through
    // the overload that carries a body.
    if (upload)
        return session->sendCustomRequest(netRequest, request.method, upload);
    if (!request.body.isEmpty() || request.method == "POST" || request.method == "PUT")
        return session->sendCustomRequest(netRequest, request.method, request.body);
    return session->sendCustomRequest(netRequest, request.method);
}

std::unique_ptr<QFile> openUpload(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    const int fd = ::open(FileNameCodec::encode(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::Open);
    auto file = std::make_unique<QFile>();
    // Once this succeeds the QFile owns the descriptor and closes it. On failure it is still this
    // function's to close.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileSystemError(EIO, path, FileSystemError::Operation::Open);
    }
    return file;
}

QNetworkRequest makeNetworkRequest(const HttpRequest &request)
{
    QNetworkRequest netRequest(request.url);
    // Redirects are followed here, by hand (see sendHttp): Qt's own following turns a PROPFIND
    // into a GET on 301 and 302.
    netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    netRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    bool acceptEncoding = false;
    for (const auto &[name, value] : request.headers) {
        netRequest.setRawHeader(name, value);
        acceptEncoding = acceptEncoding || name.compare("accept-encoding", Qt::CaseInsensitive) == 0;
    }
    // Left unset, Qt would add an Accept-Encoding of its own and decompress the answer behind the
    // caller's back, and the byte counts would no longer match Content-Length. HttpCall relies on
    // this default when it refuses a coding nobody asked for.
    if (!acceptEncoding)
        netRequest.setRawHeader("Accept-Encoding", "identity");
    return netRequest;
}

} // namespace

std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const
{
    // The first header of that name wins. An empty value is still returned, so it can be told from
    // a missing header.
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

HttpTransportError::HttpTransportError(Reason reason, qint64 limit)
    : m_reason(reason)
{
    switch (reason) {
    case Reason::bodyTooLarge:
        // The limit is used for this reason alone. 8388608 bytes read as "8 MiB", in English
        // whatever the user's locale.
        m_message = QStringLiteral("The server's answer passed the limit of %1 and was not read further.")
                        .arg(QLocale(QLocale::English).formattedDataSize(limit, 0));
        break;
    case Reason::connectionRefused:
        m_message = QStringLiteral("The server refused the connection.");
        break;
    case Reason::hostNotFound:
        m_message = QStringLiteral("The server could not be found.");
        break;
    case Reason::timedOut:
        m_message = QStringLiteral("The server stopped responding.");
        break;
    case Reason::connectionClosed:
        m_message = QStringLiteral("The server closed the connection unexpectedly.");
        break;
    case Reason::secureConnectionFailed:
        m_message = QStringLiteral("A secure connection to the server could not be made.");
        break;
    case Reason::redirectRefused:
        m_message = QStringLiteral("The server sent the request to another address, which was not followed.");
        break;
    case Reason::codedAnswer:
        m_message = QStringLiteral("The server sent its answer compressed, which was not asked for, so it was not used.");
        break;
    case Reason::other:
        m_message = QStringLiteral("The network connection failed.");
        break;
    }
}

HttpTransportError HttpTransportError::fromReply(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
        return HttpTransportError(Reason::connectionRefused);
    case QNetworkReply::HostNotFoundError:
        return HttpTransportError(Reason::hostNotFound);
    case QNetworkReply::TimeoutError:
        return HttpTransportError(Reason::timedOut);
    case QNetworkReply::RemoteHostClosedError:
        return HttpTransportError(Reason::connectionClosed);
    case QNetworkReply::SslHandshakeFailedError:
        return HttpTransportError(Reason::secureConnectionFailed);
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
        return HttpTransportError(Reason::redirectRefused);
    default:
        return HttpTransportError(Reason::other);
    }
}

namespace {

// After the reply has finished, what it still holds goes to the file as the disk takes it.
QCoro::Task<> drainToFile(HttpCall &call)
{
    // The second test finds out whether pump stopped at a full write queue. If so, a pause of 10
    // ms lets the disk catch up without spinning. The call's timers still run meanwhile, so a
    // cancellation or the deadline ends the loop too.
    while (call.hasMoreForTheFile()) {
        call.pump();
        if (call.hasMoreForTheFile()) {
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(pollIntervalMs / 10);
            co_await qCoro(&pause, &QTimer::timeout);
        }
    }
}

// Ends a download: the file is completed on success, removed on failure (a write failure is
// then the error reported, as it is what broke the transfer off).
QCoro::Task<> settleDownload(HttpDownloadSink &sink, bool success, std::exception_ptr &failure)
{
    // An error status without a failure skips this part: the file is discarded, failure stays null
    // and the caller gets the response. An error from finish is only stored in the handler,
    // because a co_await is not allowed there and the discard must be awaited.
    if (success && !failure) {
        try {
            QFuture<void> finished = sink.finish();
            co_await WorkPool::joining(finished);
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    QFuture<void> discarded = sink.discard();
    co_await WorkPool::joining(discarded);
    try {
        sink.rethrowFailure();
    } catch (...) {
        failure = std::current_exception();
    }
}

// The reply holds no more than readBufferBytes before it is read: every body is taken as it
// arrives. Qt hands the request to the thread that reads the socket in a queued call of its own,
// and a limit set before that is lost there; a queued call made now runs right after it, so the
// limit reaches that thread before it can read any answer.
void limitReadBuffer(QNetworkReply *reply)
{
    reply->setReadBufferSize(readBufferBytes);
    postTo(reply, [reply] { reply->setReadBufferSize(readBufferBytes); });
}

// One exchange, its answer whatever its status.
QCoro::Task<HttpResponse> sendOnce(QNetworkAccessManager *session, const HttpRequest &request)
{
    const QNetworkRequest netRequest = makeNetworkRequest(request);
    std::unique_ptr<QFile> upload = openUpload(request.bodyFile);
    std::unique_ptr<HttpDownloadSink> sink;
    if (!request.downloadFile.isEmpty())
        sink = std::make_unique<HttpDownloadSink>(request.downloadFile, request.downloadMakesFolders,
                                                  !request.downloadSize.has_value());
    // The order of these locals matters. The upload file is declared before the reply, so it is
    // still there when the deleter aborts the reply, and the call comes after the reply, so its
    // connections and timers end first.
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(start(session, netRequest, request, upload.get()));
    limitReadBuffer(reply.get());

    HttpCall call(request, reply.get(), sink.get());
    QNetworkReply *replyPointer = reply.get();
    if (!replyPointer->isFinished())
        co_await replyPointer;
    QCoro::Task<> draining = drainToFile(call);
    co_await std::move(draining);
    // For a download, drainToFile has already emptied the reply, and pump put an error answer's
    // body in memory on the way.
    if (!sink)
        call.drainToMemory();
    call.stop();

    // Asked after the drain, because the checks for a short body compare what was really taken
    // from the reply.
    std::exception_ptr failure = call.failure();
    HttpResponse response;
    if (!failure)
        response = call.response();
    if (sink) {
        QCoro::Task<> settling = settleDownload(*sink, isSuccess(response.status), failure);
        co_await std::move(settling);
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return response;
}

bool isSameMethodRedirect(int status)
{
    // 303 is left out because it asks for a GET of the other address. sendHttp returns it as the
    // answer.
    return status == 301 || status == 302 || status == 307 || status == 308;
}

int portOf(const QUrl &url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

} // namespace

bool isSameOrigin(const QUrl &a, const QUrl &b)
{
    // The scheme counts as well, so a redirect from http to https on the same host is another
    // origin.
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

QCoro::Task<HttpResponse> sendHttp(QNetworkAccessManager *session, HttpRequest request)
{
    // The counter starts at 0 and the redirect met at 5 is refused, so at most six requests are
    // sent.
    constexpr int maxRedirects = 5;
    // Fixed once for the whole chain. With 30000 ms in all and 12000 used by the first hop, the
    // second gets at most 18000.
    const QDeadlineTimer deadline = request.deadlineMs > 0 ? QDeadlineTimer(request.deadlineMs, Qt::PreciseTimer)
                                                           : QDeadlineTimer(QDeadlineTimer::Forever);
    for (int redirects = 0;; ++redirects) {
        // The session also serves file: and data: URLs, reading and writing local files.
        if (request.url.scheme() != QLatin1String("http") && request.url.scheme() != QLatin1String("https"))
            throw HttpTransportError(HttpTransportError::Reason::other);
        if (!deadline.isForever()) {
            // What is left of the deadline is this hop's.
            const qint64 left = deadline.remainingTime();
            // Zero must not be passed on: HttpCall starts its deadline timer only for a value
            // above 0, so the hop would run without one.
            if (left <= 0)
                throw HttpTransportError(HttpTransportError::Reason::timedOut);
            request.deadlineMs = int(left);
        }
        QCoro::Task<HttpResponse> sending = sendOnce(session, request);
        HttpResponse response = co_await std::move(sending);
        const std::optional<QByteArray> location = response.header("location");
        // A redirect that is not to be followed, or that names no location, is returned to the
        // caller as it is.
        if (!request.followSameOriginRedirects || !isSameMethodRedirect(response.status) || !location)
            co_return response;
        const QUrl next = request.url.resolved(QUrl::fromEncoded(*location, QUrl::StrictMode));
        // The next hop carries the same headers, any credentials among them, and the same body, so
        // leaving the origin would hand them to another server.
        if (!next.isValid() || !isSameOrigin(request.url, next) || redirects == maxRedirects)
            throw HttpTransportError(HttpTransportError::Reason::redirectRefused);
        // The method stays as it was, and sendOnce opens the body file anew, so an upload starts
        // again from its first byte.
        request.url = next;
    }
}

namespace {

// Hands a streamed answer to its handlers as it arrives. A stop asked by a handler aborts the
// reply from the event loop, never inside the handler's own signal.
class BodyFeed
{
public:
    BodyFeed(QNetworkReply *reply, HttpHeadHandler onHead, HttpBodyHandler onBody)
        : m_reply(reply)
        , m_onHead(std::move(onHead))
        , m_onBody(std::move(onBody))
    {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_guard, [this] { deliverHead(); });
        QObject::connect(reply, &QIODevice::readyRead, &m_guard, [this] { deliverBody(); });
    }

    bool stopped() const { return m_stopped; }
    const HttpResponse &head() const { return m_head; }

    // What is still in the reply once it has finished.
    void drain() { deliverBody(); }

private:
    // Gives the head to its handler once and tells whether the body may follow. deliverBody calls
    // it too, so the head comes before the first piece whichever signal arrives first. Without a
    // status yet it returns false and a later signal tries again.
    bool deliverHead()
    {
        if (m_headDelivered)
            return !m_stopped;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return false;
        m_headDelivered = true;
        m_head.status = status.toInt();
        m_head.headers = m_reply->rawHeaderPairs();
        m_head.url = m_reply->request().url();
        if (m_onHead && !m_onHead(m_head))
            stop();
        return !m_stopped;
    }

    void deliverBody()
    {
        if (m_stopped || !deliverHead())
            return;
        // onBody can stop the feed from within the loop, so the flag is tested before each read.
        // The rest then stays in the reply.
        while (!m_stopped && m_reply->bytesAvailable() > 0) {
            const QByteArray piece = m_reply->read(readBufferBytes);
            if (m_onBody && !m_onBody(piece))
                stop();
        }
    }

    void stop()
    {
        // Set before the abort, so that sendHttpStreamed, resumed by the finish it causes, takes
        // the end for the handler's wish and not for a failure.
        m_stopped = true;
        QObject::disconnect(m_reply, nullptr, &m_guard, nullptr);
        postTo(&m_guard, [reply = m_reply] { reply->abort(); });
    }

    QNetworkReply *m_reply;
    HttpHeadHandler m_onHead;
    HttpBodyHandler m_onBody;
    QObject m_guard;
    HttpResponse m_head;
    bool m_headDelivered = false;
    bool m_stopped = false;
};

} // namespace

QCoro::Task<HttpResponse> sendHttpStreamed(QNetworkAccessManager *session, HttpRequest request, HttpHeadHandler onHead,
                                           HttpBodyHandler onBody)
{
    if (request.url.scheme() != QLatin1String("http") && request.url.scheme() != QLatin1String("https"))
        throw HttpTransportError(HttpTransportError::Reason::other);
    request.downloadFile.clear();
    const QNetworkRequest netRequest = makeNetworkRequest(request);
    std::unique_ptr<QFile> upload = openUpload(request.bodyFile);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(start(session, netRequest, request, upload.get()));
    limitReadBuffer(reply.get());
    // No sink is given and callerReads is true, so pump leaves the body alone and the body limit,
    // the coding check and the length check do not apply here.
    HttpCall call(request, reply.get(), nullptr, true);
    BodyFeed feed(reply.get(), std::move(onHead), std::move(onBody));
    QNetworkReply *replyPointer = reply.get();
    if (!replyPointer->isFinished())
        co_await replyPointer;
    call.stop();
    // A stop by a handler returns the head as a normal result. The flag is tested again after the
    // drain, because a handler may stop during those last pieces.
    if (!feed.stopped()) {
        feed.drain();
        if (std::exception_ptr failure = call.failure(); failure && !feed.stopped())
            std::rethrow_exception(failure);
    }
    co_return feed.head();
}

} // namespace Pelk
