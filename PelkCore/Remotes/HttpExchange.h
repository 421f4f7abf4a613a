#pragma once

#include "Platform/CancellationToken.h"
#include "Platform/PelkError.h"

#include <QByteArray>
#include <QDateTime>
#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <functional>
#include <utility>

class QNetworkAccessManager;

namespace Pelk {

// One HTTP request of a remote driver, as sent: the URL exactly as given (the driver encodes it),
// the headers exactly as given (nothing is signed or added here but Accept-Encoding: identity,
// so that bodies arrive byte for byte as stored), redirects not followed unless asked for (a
// redirect would send the request's credentials elsewhere and break a signature; it arrives as
// its 3xx answer).
struct HttpRequest
{
    QByteArray method;
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;      // sent unless bodyFile is set; empty: no body (POST and PUT send Content-Length: 0)
    QString bodyFile;     // streamed from this file when set
    QString downloadFile; // when set, a 2xx body is written to this new file (created exclusively)
    std::function<void(qint64 done, qint64 total)> downloadProgress; // total 0 when unknown
    // The request fails when nothing moves (no byte sent or received) for this long; a large
    // body on a slow link never fails while it progresses.
    int inactivityLimitMs = 60000;
    QList<CancellationToken> cancelWhen; // any of them firing aborts the request (CancelledError)
    // Follows redirects that stay on the same origin (scheme, host and port), with the same
    // method, headers and body, at most five in a row. A redirect anywhere else is not
    // followed and fails the request (HttpTransportError::Reason::redirectRefused), so that
    // credentials in the headers never reach another server.
    bool followSameOriginRedirects = false;
};

struct HttpResponse
{
    int status = 0;
    QByteArray body; // empty when written to the download file
    QList<QNetworkReply::RawHeaderPair> headers;

    // The value of the first header of that name (any letter case); nothing when absent.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// A request that got no HTTP answer: refused, unreachable, broken off, or silent for longer than
// its inactivity limit. Its sentence names no URL, header or credential.
class HttpTransportError : public PelkError
{
public:
    enum class Reason {
        connectionRefused,
        hostNotFound,
        timedOut,
        connectionClosed,
        secureConnectionFailed,
        redirectRefused, // to another origin, or too many in a row
        other,
    };

    explicit HttpTransportError(Reason reason);
    static HttpTransportError fromReply(QNetworkReply::NetworkError code);

    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

// Sends the request through the session (a QNetworkAccessManager of the calling thread) and
// resumes the caller when the answer is complete. Only http and https URLs are sent. Any status is an answer; the caller checks it.
// Throws HttpTransportError, CancelledError, or FileSystemError when the download file cannot be
// written (the file is then removed, as it is after any failure).
QCoro::Task<HttpResponse> sendHttp(QNetworkAccessManager *session, HttpRequest request);

// The streamed form of sendHttp, for answers read as they arrive (server-sent events) or cut
// off at a limit: `onHead` gets the status and headers once, then `onBody` each piece of the
// body in order; either returning false stops the exchange there (the rest is not read, and
// that is no failure). Redirects are never followed: a 3xx is an answer like any other. The
// download fields are not used. Returns the head; throws as sendHttp does.
using HttpHeadHandler = std::function<bool(const HttpResponse &head)>;
using HttpBodyHandler = std::function<bool(const QByteArray &piece)>;
QCoro::Task<HttpResponse> sendHttpStreamed(QNetworkAccessManager *session, HttpRequest request, HttpHeadHandler onHead,
                                           HttpBodyHandler onBody);

// An HTTP date ("Wed, 21 Oct 2015 07:28:00 GMT"); nothing for any other form.
std::optional<QDateTime> parseHTTPDate(const QString &text);

} // namespace Pelk
