#pragma once

#include "Platform/CancellationToken.h"
#include "Platform/PelkError.h"

#include <QByteArray>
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
// so that bodies arrive byte for byte as stored), redirects not followed (a redirect would send
// the request's credentials elsewhere and break its signature; it arrives as its 3xx answer).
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
    enum class Reason { connectionRefused, hostNotFound, timedOut, connectionClosed, secureConnectionFailed, other };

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

} // namespace Pelk
