#include "HttpExchange.h"

#include "HttpDownloadSink.h"
#include "RemoteDownloadError.h"
#include "RemoteDownloadLimit.h"
#include "RemoteStallError.h"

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
#include <QElapsedTimer>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace Pelk {

namespace {

constexpr qint64 readBufferBytes = 1 << 20;
constexpr qint64 maxPendingWriteBytes = 8 << 20;
constexpr int pollIntervalMs = 100;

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

// Errors of the connection itself (Qt numbers them below 100), as opposed to an HTTP status
// that Qt also reports as an error: an answer that broke off is no answer.
bool isBrokenOff(QNetworkReply::NetworkError code)
{
    return code != QNetworkReply::NoError && int(code) < 100;
}

QNetworkReply *start(QNetworkAccessManager *session, const QNetworkRequest &netRequest, const HttpRequest &request,
                     QFile *upload)
{
    if (request.method == "HEAD")
        return session->head(netRequest);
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
    if (!acceptEncoding)
        netRequest.setRawHeader("Accept-Encoding", "identity");
    return netRequest;
}

} // namespace

std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const
{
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

// One request in flight: the watch of its progress over the stall window, the poll of its
// cancellation tokens, and the pump that moves a download body to its file.
class HttpCall
{
public:
    // callerReads: the caller takes the body from the reply itself (a streamed exchange); the
    // call then only keeps time, polls for cancellation and limits what the reply holds.
    HttpCall(const HttpRequest &request, QNetworkReply *reply, HttpDownloadSink *sink, bool callerReads = false)
        : m_request(request)
        , m_reply(reply)
        , m_sink(sink)
        , m_callerReads(callerReads)
        , m_progress(request.inactivityLimitMs, request.minimumRate)
    {
        m_clock.start();
        m_progress.restart(0, 0);
        m_pace.setInterval(m_progress.notePaceMs());
        m_deadline.setSingleShot(true);
        m_deadline.setTimerType(Qt::PreciseTimer);
        m_poll.setInterval(pollIntervalMs);
        m_uploading = request.method == "PUT" && (!request.body.isEmpty() || !request.bodyFile.isEmpty());
        QObject::connect(&m_pace, &QTimer::timeout, &m_guard, [this] { notePace(); });
        QObject::connect(&m_deadline, &QTimer::timeout, &m_guard, [this] {
            m_timedOut = true;
            abortLater();
        });
        QObject::connect(&m_poll, &QTimer::timeout, &m_guard, [this] { poll(); });
        QObject::connect(reply, &QNetworkReply::uploadProgress, &m_guard, [this](qint64 sent, qint64 total) {
            m_bodySent = total >= 0 && sent >= total;
            m_sent = std::max(m_sent, sent);
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, &m_guard, [this](qint64 received, qint64) {
            m_received = std::max(m_received, received);
        });
        // The answer's head is progress of its own: the window begins again with it.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_guard, [this] {
            m_progress.restart(moved(), m_clock.elapsed());
            refuseUnaskedCoding();
        });
        // Without the read limit the thread that reads the socket reads as fast as the peer
        // sends, whatever is taken here: it is set right after Qt starts the request (see
        // limitReadBuffer), and again once the answer has begun.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_guard, [this] {
            m_reply->setReadBufferSize(readBufferBytes);
        });
        QObject::connect(reply, &QIODevice::readyRead, &m_guard, [this] { pump(); });
        m_pace.start();
        if (request.deadlineMs > 0)
            m_deadline.start(request.deadlineMs);
        m_poll.start();
    }

    // Whether the reply still holds body bytes that belong in the download file.
    bool hasMoreForTheFile() const
    {
        return m_sink && m_reply->bytesAvailable() > 0 && !m_sink->failed() && !m_cancelled && !m_timedOut && !m_refused;
    }

    // Moves what has arrived to its place: a 2xx download body to the file (while the disk keeps
    // up), a streamed body to its consumer, any other body to memory, each within its limit.
    void pump()
    {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (m_callerReads || !status.isValid() || m_refused)
            return;
        if (!isSuccess(status.toInt())) {
            keep(HttpRequest::errorBodyLimit);
            return;
        }
        if (!m_sink) {
            if (m_request.onBody)
                stream();
            else
                keep(m_request.bodyLimit);
            return;
        }
        while (m_reply->bytesAvailable() > 0 && m_sink->pendingBytes() < maxPendingWriteBytes) {
            QByteArray chunk = m_reply->read(readBufferBytes);
            m_written += chunk.size();
            if (m_request.downloadSize && m_written > RemoteDownloadLimit::forAnnounced(*m_request.downloadSize)) {
                m_pastAnnounced = true;
                refuse(*m_request.downloadSize);
                return;
            }
            m_taken += chunk.size();
            m_sink->write(std::move(chunk));
            if (m_request.downloadProgress) {
                const qint64 total = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
                m_request.downloadProgress(m_written, qMax<qint64>(0, total));
            }
        }
        if (m_sink->failed())
            abortLater();
    }

    // The rest of the body, now that the reply has finished.
    void drainToMemory()
    {
        pump();
    }

    void stop()
    {
        m_pace.stop();
        m_deadline.stop();
        m_poll.stop();
        QObject::disconnect(m_reply, nullptr, &m_guard, nullptr);
    }

    // Why the request got no usable answer; null when it did.
    std::exception_ptr failure() const
    {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (m_cancelled)
            return std::make_exception_ptr(CancelledError());
        if (m_consumerFailure)
            return m_consumerFailure;
        if (m_unaskedCoding && m_sink)
            return std::make_exception_ptr(RemoteDownloadError::codedBody());
        if (m_unaskedCoding)
            return std::make_exception_ptr(HttpTransportError(HttpTransportError::Reason::codedAnswer));
        if (m_pastAnnounced)
            return std::make_exception_ptr(RemoteDownloadError::pastAnnouncedSize(m_tooLarge));
        if (m_tooLarge)
            return std::make_exception_ptr(HttpTransportError(HttpTransportError::Reason::bodyTooLarge, m_tooLarge));
        if (m_timedOut && m_stalled)
            return std::make_exception_ptr(*m_stalled);
        if (m_timedOut)
            return std::make_exception_ptr(HttpTransportError(HttpTransportError::Reason::timedOut));
        if (!status.isValid() || isBrokenOff(m_reply->error()))
            return std::make_exception_ptr(HttpTransportError::fromReply(m_reply->error()));
        if (isSuccess(status.toInt()) && endedShort(status.toInt()))
            return std::make_exception_ptr(HttpTransportError(HttpTransportError::Reason::connectionClosed));
        if (isSuccess(status.toInt()) && endedShortOfAnnounced())
            return std::make_exception_ptr(RemoteDownloadError::shortOfAnnouncedSize(*m_request.downloadSize, m_written));
        return {};
    }

    HttpResponse response()
    {
        HttpResponse response;
        response.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        response.headers = m_reply->rawHeaderPairs();
        response.body = std::move(m_memoryBody);
        response.url = m_request.url;
        return response;
    }

private:
    bool isCoded() const
    {
        const QByteArray coding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
        return !(coding.isEmpty() || coding == "identity");
    }

    // A successful answer in a coding nobody asked for is refused as its head arrives, before
    // any of it is kept: every request asks for the bytes as stored (Accept-Encoding: identity)
    // unless its caller named a coding itself, and Qt decodes nothing it did not ask for
    // itself, so such a body is not the file or the document, however whole it is.
    void refuseUnaskedCoding()
    {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (m_callerReads || m_refused || !status.isValid() || !isSuccess(status.toInt()) || !isCoded())
            return;
        for (const auto &[name, value] : m_request.headers) {
            if (name.compare("accept-encoding", Qt::CaseInsensitive) == 0 && value.trimmed().toLower() != "identity")
                return;
        }
        m_unaskedCoding = true;
        m_refused = true;
        abortLater();
    }

    // Whether the body ended before the length its answer gave: a connection closed mid-body is
    // not always reported by Qt, and a short file must never take the place of a whole one. The
    // length is of the bytes as they came, a coded body's too (Qt decodes none here), and a
    // HEAD answer has no body.
    bool endedShort(int status) const
    {
        bool known = false;
        const qint64 length = m_reply->rawHeader("Content-Length").trimmed().toLongLong(&known);
        if (!known || m_callerReads || m_request.method == "HEAD")
            return false;
        if (status == 204 || status == 205)
            return false;
        const qint64 received = m_sink ? m_written : m_request.onBody ? m_streamed : qint64(m_memoryBody.size());
        return received < length;
    }

    // Whether a download body that gave no length of its own (ended by the server closing the
    // connection, which Qt takes for its end) stopped short of the size announced for the file.
    bool endedShortOfAnnounced() const
    {
        if (!m_sink || !m_request.downloadSize || m_reply->hasRawHeader("Content-Length"))
            return false;
        return m_written < *m_request.downloadSize;
    }

    // Everything moved so far, either way: bytes sent, bytes received and bytes taken from the
    // reply (a body waiting for the disk still moves while the reply's buffer empties).
    qint64 moved() const { return m_sent + m_received + m_taken; }

    // Too little moved over the stall window: a transfer that makes no progress ends.
    void notePace()
    {
        if (!m_progress.stalled(moved(), m_clock.elapsed()))
            return;
        m_pace.stop();
        m_stalled = stallOf();
        m_timedOut = true;
        abortLater();
    }

    // What a transfer that stopped moving was doing: sending its body, or receiving a file.
    std::optional<RemoteStallError> stallOf() const
    {
        if (m_uploading && !m_bodySent)
            return RemoteStallError::upload();
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (m_sink && status.isValid() && isSuccess(status.toInt()))
            return RemoteStallError::download();
        return std::nullopt;
    }

    // The body in memory, refused past `limit`.
    void keep(qint64 limit)
    {
        while (m_reply->bytesAvailable() > 0) {
            // One byte past the limit is enough to tell that it was passed.
            const qint64 room = limit - m_memoryBody.size();
            const QByteArray piece = m_reply->read(room < readBufferBytes ? room + 1 : readBufferBytes);
            m_memoryBody += piece;
            m_taken += piece.size();
            if (m_memoryBody.size() > limit) {
                refuse(limit);
                return;
            }
        }
    }

    // The body to its consumer, refused past the limit or when the consumer gives up.
    void stream()
    {
        while (m_reply->bytesAvailable() > 0) {
            const QByteArray piece = m_reply->read(readBufferBytes);
            m_streamed += piece.size();
            m_taken += piece.size();
            if (m_streamed > m_request.bodyLimit) {
                refuse(m_request.bodyLimit);
                return;
            }
            try {
                m_request.onBody(piece);
            } catch (...) {
                m_consumerFailure = std::current_exception();
                m_refused = true;
                abortLater();
                return;
            }
        }
    }

    void refuse(qint64 limit)
    {
        m_tooLarge = limit;
        m_refused = true;
        m_memoryBody.clear();
        abortLater();
    }

    // The reply is ended from the event loop, never from inside one of its own signals or this
    // call's timers: its `finished` resumes the request's coroutine at once, which ends this
    // call (and with it the object whose signal Qt is still delivering).
    void abortLater()
    {
        postTo(m_reply, [reply = m_reply] { reply->abort(); });
    }

    void poll()
    {
        for (const CancellationToken &token : std::as_const(m_request.cancelWhen)) {
            if (token.isCancelled()) {
                m_cancelled = true;
                abortLater();
                return;
            }
        }
        pump();
    }

    const HttpRequest &m_request;
    QNetworkReply *m_reply;
    HttpDownloadSink *m_sink;
    bool m_callerReads;
    QObject m_guard; // every connection ends with it
    RemoteProgressWindow m_progress;
    QElapsedTimer m_clock;
    QTimer m_pace; // notes what moved, for m_progress
    qint64 m_sent = 0;     // of the request's body, as Qt reports it
    qint64 m_received = 0; // of the answer, as Qt reports it
    qint64 m_taken = 0;    // of the answer, taken from the reply here
    QTimer m_deadline; // the whole answer's
    QTimer m_poll;
    bool m_timedOut = false;
    std::optional<RemoteStallError> m_stalled; // a transfer that stopped moving
    bool m_uploading = false; // a PUT of a body
    bool m_bodySent = false;
    bool m_cancelled = false;
    QByteArray m_memoryBody;
    qint64 m_written = 0;
    qint64 m_streamed = 0;
    qint64 m_tooLarge = 0; // the limit the body passed
    bool m_pastAnnounced = false; // a download body, past the size announced for it
    bool m_refused = false;
    bool m_unaskedCoding = false; // a successful answer in a coding nobody asked for
    std::exception_ptr m_consumerFailure;
};

// After the reply has finished, what it still holds goes to the file as the disk takes it.
QCoro::Task<> drainToFile(HttpCall &call)
{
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
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(start(session, netRequest, request, upload.get()));
    limitReadBuffer(reply.get());

    HttpCall call(request, reply.get(), sink.get());
    QNetworkReply *replyPointer = reply.get();
    if (!replyPointer->isFinished())
        co_await replyPointer;
    QCoro::Task<> draining = drainToFile(call);
    co_await std::move(draining);
    if (!sink)
        call.drainToMemory();
    call.stop();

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
    return status == 301 || status == 302 || status == 307 || status == 308;
}

int portOf(const QUrl &url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

} // namespace

bool isSameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

QCoro::Task<HttpResponse> sendHttp(QNetworkAccessManager *session, HttpRequest request)
{
    constexpr int maxRedirects = 5;
    const QDeadlineTimer deadline = request.deadlineMs > 0 ? QDeadlineTimer(request.deadlineMs, Qt::PreciseTimer)
                                                           : QDeadlineTimer(QDeadlineTimer::Forever);
    for (int redirects = 0;; ++redirects) {
        // The session also serves file: and data: URLs, reading and writing local files.
        if (request.url.scheme() != QLatin1String("http") && request.url.scheme() != QLatin1String("https"))
            throw HttpTransportError(HttpTransportError::Reason::other);
        if (!deadline.isForever()) {
            // What is left of the deadline is this hop's.
            const qint64 left = deadline.remainingTime();
            if (left <= 0)
                throw HttpTransportError(HttpTransportError::Reason::timedOut);
            request.deadlineMs = int(left);
        }
        QCoro::Task<HttpResponse> sending = sendOnce(session, request);
        HttpResponse response = co_await std::move(sending);
        const std::optional<QByteArray> location = response.header("location");
        if (!request.followSameOriginRedirects || !isSameMethodRedirect(response.status) || !location)
            co_return response;
        const QUrl next = request.url.resolved(QUrl::fromEncoded(*location, QUrl::StrictMode));
        if (!next.isValid() || !isSameOrigin(request.url, next) || redirects == maxRedirects)
            throw HttpTransportError(HttpTransportError::Reason::redirectRefused);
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
        while (!m_stopped && m_reply->bytesAvailable() > 0) {
            const QByteArray piece = m_reply->read(readBufferBytes);
            if (m_onBody && !m_onBody(piece))
                stop();
        }
    }

    void stop()
    {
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
    HttpCall call(request, reply.get(), nullptr, true);
    BodyFeed feed(reply.get(), std::move(onHead), std::move(onBody));
    QNetworkReply *replyPointer = reply.get();
    if (!replyPointer->isFinished())
        co_await replyPointer;
    call.stop();
    if (!feed.stopped()) {
        feed.drain();
        if (std::exception_ptr failure = call.failure(); failure && !feed.stopped())
            std::rethrow_exception(failure);
    }
    co_return feed.head();
}

} // namespace Pelk
