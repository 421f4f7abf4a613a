/*
 * Watches one reply in flight and moves its body to a file, a consumer or memory. Signals and
 * timers drive it: readyRead and the poll both end in pump, which picks the destination from the
 * status and the request. A passed limit, a stall or a cancellation sets a flag first and then
 * posts an abort, which makes the reply finish. The owner then drains what is left, calls stop,
 * and asks failure before response, since failure turns the flags into the error to report.
 */
#include "HttpCall.h"

#include "HttpDownloadSink.h"
#include "RemoteDownloadError.h"
#include "RemoteDownloadLimit.h"

#include "Platform/CancellationToken.h"
#include "Platform/PostTo.h"

namespace Pelk {

namespace {

constexpr qint64 readBufferBytes = HttpCall::readBufferBytes;
// Tested before each read, so with pieces of up to 1 MiB just under 9 MiB can be waiting for the
// disk. Beyond that the bytes stay in the reply, whose own read limit then holds the sender back.
constexpr qint64 maxPendingWriteBytes = 8 << 20;
constexpr int pollIntervalMs = HttpCall::pollIntervalMs;

bool isSuccess(int status)
{
    return HttpResponse{status, {}, {}}.isSuccess();
}

// Errors of the connection itself (Qt numbers them below 100), as opposed to an HTTP status
// that Qt also reports as an error: an answer that broke off is no answer.
bool isBrokenOff(QNetworkReply::NetworkError code)
{
    // A 404 arrives as ContentNotFoundError, 203, and so stays an answer, while
    // RemoteHostClosedError, 2, does not.
    return code != QNetworkReply::NoError && int(code) < 100;
}

} // namespace

// Keeps a reference to the request, not a copy, so the caller's request must outlive the call.
HttpCall::HttpCall(const HttpRequest &request, QNetworkReply *reply, HttpDownloadSink *sink, bool callerReads)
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

bool HttpCall::hasMoreForTheFile() const
{
    return m_sink && m_reply->bytesAvailable() > 0 && !m_sink->failed() && !m_cancelled && !m_timedOut && !m_refused;
}

// Runs from readyRead, the poll and the drains. The poll matters after the loop has stopped at a
// full write queue: with the reply's buffer full no new readyRead need come, so a later tick picks
// up the rest. Before a status is known, or after a refusal, nothing is read.
void HttpCall::pump()
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (m_callerReads || !status.isValid() || m_refused)
        return;
    // An error answer's body goes to memory even for a download, so an error page does not land in
    // the file.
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
        // The chunk is counted before it is checked, so the one that passes the limit is not
        // handed to the sink.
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

void HttpCall::drainToMemory()
{
    pump();
}

void HttpCall::stop()
{
    m_pace.stop();
    m_deadline.stop();
    m_poll.stop();
    QObject::disconnect(m_reply, nullptr, &m_guard, nullptr);
}

// An abort made by this call leaves the reply with OperationCanceledError, numbered below 100, so
// the flags are tested before the reply's own error, or a cancellation would read as a broken
// connection. The announced size comes before m_tooLarge because refuse sets that for both. The
// result is returned, not thrown, so that sendOnce can remove a partial file first.
std::exception_ptr HttpCall::failure() const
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

// Moves the kept body out, so it can be taken once. A body that went to a file or a consumer is
// not in it.
HttpResponse HttpCall::response()
{
    HttpResponse response;
    response.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.headers = m_reply->rawHeaderPairs();
    response.body = std::move(m_memoryBody);
    response.url = m_request.url;
    return response;
}

bool HttpCall::isCoded() const
{
    const QByteArray coding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
    return !(coding.isEmpty() || coding == "identity");
}

void HttpCall::refuseUnaskedCoding()
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (m_callerReads || m_refused || !status.isValid() || !isSuccess(status.toInt()) || !isCoded())
        return;
    // A caller that named a coding itself, such as gzip, gets the coded body as it came. Any value
    // other than identity counts as asking.
    for (const auto &[name, value] : m_request.headers) {
        if (name.compare("accept-encoding", Qt::CaseInsensitive) == 0 && value.trimmed().toLower() != "identity")
            return;
    }
    m_unaskedCoding = true;
    m_refused = true;
    abortLater();
}

bool HttpCall::endedShort(int status) const
{
    bool known = false;
    const qint64 length = m_reply->rawHeader("Content-Length").trimmed().toLongLong(&known);
    if (!known || m_callerReads || m_request.method == "HEAD")
        return false;
    if (status == 204 || status == 205)
        return false;
    // With a Content-Length of 1000 and 600 bytes written, 600 < 1000 and failure reports
    // connectionClosed. The count is taken from whichever destination pump used.
    const qint64 received = m_sink ? m_written : m_request.onBody ? m_streamed : qint64(m_memoryBody.size());
    return received < length;
}

bool HttpCall::endedShortOfAnnounced() const
{
    // When the answer gave a Content-Length, endedShort has already judged by it. Without one,
    // 4200 bytes of an announced 5000 count as short.
    if (!m_sink || !m_request.downloadSize || m_reply->hasRawHeader("Content-Length"))
        return false;
    return m_written < *m_request.downloadSize;
}

void HttpCall::notePace()
{
    if (!m_progress.stalled(moved(), m_clock.elapsed()))
        return;
    m_pace.stop();
    // Read before the abort, while the state still shows what the transfer was doing. It stays
    // empty for other requests, and failure then reports a plain timeout.
    m_stalled = stallOf();
    m_timedOut = true;
    abortLater();
}

std::optional<RemoteStallError> HttpCall::stallOf() const
{
    if (m_uploading && !m_bodySent)
        return RemoteStallError::upload();
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (m_sink && status.isValid() && isSuccess(status.toInt()))
        return RemoteStallError::download();
    return std::nullopt;
}

void HttpCall::keep(qint64 limit)
{
    while (m_reply->bytesAvailable() > 0) {
        // One byte past the limit is enough to tell that it was passed.
        const qint64 room = limit - m_memoryBody.size();
        // With a limit of 100 and 60 bytes kept, room is 40 and at most 41 are read: if all 41
        // come, the size is 101 and the body is refused. Room does not go negative, because
        // passing the limit returns from the loop.
        const QByteArray piece = m_reply->read(room < readBufferBytes ? room + 1 : readBufferBytes);
        m_memoryBody += piece;
        m_taken += piece.size();
        if (m_memoryBody.size() > limit) {
            refuse(limit);
            return;
        }
    }
}

void HttpCall::stream()
{
    while (m_reply->bytesAvailable() > 0) {
        const QByteArray piece = m_reply->read(readBufferBytes);
        m_streamed += piece.size();
        m_taken += piece.size();
        // Counted before it is handed on, so the consumer does not get the piece that passes the
        // limit, though it has had the earlier ones.
        if (m_streamed > m_request.bodyLimit) {
            refuse(m_request.bodyLimit);
            return;
        }
        // An exception must not leave a slot and travel through Qt's event loop, so it is kept
        // here and failure hands it to the awaiting caller.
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

void HttpCall::refuse(qint64 limit)
{
    m_tooLarge = limit;
    m_refused = true;
    m_memoryBody.clear();
    abortLater();
}

void HttpCall::abortLater()
{
    // Captures the reply and not this call, which may have ended by the time the posted function
    // runs.
    postTo(m_reply, [reply = m_reply] { reply->abort(); });
}

void HttpCall::poll()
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

} // namespace Pelk
