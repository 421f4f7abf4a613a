#pragma once

#include "RemoteListingLimitError.h"
#include "RemoteProgressWindow.h"

#include "Platform/CancellationToken.h"
#include "Platform/PelkError.h"

#include <QByteArray>
#include <QDateTime>
#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <optional>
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
    bool downloadMakesFolders = false; // the download file's missing folders are made, once the answer is a 2xx
    std::function<void(qint64 done, qint64 total)> downloadProgress; // total 0 when unknown
    // The most bytes of a 2xx body (held in memory or handed to onBody) that the request takes:
    // past it the request is broken off and fails (HttpTransportError::Reason::bodyTooLarge),
    // so that no server can fill the memory. The body of any other status is held up to
    // errorBodyLimit. A body written to downloadFile is limited by downloadSize.
    static constexpr qint64 listingBodyLimit = qint64(64) << 20;
    static constexpr qint64 errorBodyLimit = qint64(64) << 10;
    // The most entries a listing gathers, over all its pages: a server that names entries
    // without end (or in pages without end) fails the listing (RemoteListingLimitError)
    // instead of filling the memory.
    static constexpr qsizetype listingEntryLimit = RemoteListingLimitError::entryLimit;
    qint64 bodyLimit = listingBodyLimit;
    // The size the server announced for the file a 2xx body is written to (downloadFile): its
    // listing's, a HEAD's, a PROPFIND's. The body may hold that and a margin
    // (RemoteDownloadLimit::forAnnounced); past it the request is broken off, fails with
    // RemoteDownloadError::pastAnnouncedSize and the file is removed. Without one the body may
    // hold what the file's disk has room for (RemoteDownloadLimit::roomOf), and fails past that
    // with RemoteDownloadError::pastFreeSpace: no server fills the disk, whatever it announces.
    // A body of no length of its own (one the server ends by closing the connection) that ends
    // short of the announced size fails with RemoteDownloadError::shortOfAnnouncedSize: it is
    // not the file, and its file is removed. A body that gives its length is held to that.
    std::optional<qint64> downloadSize;
    // When set, a 2xx body is handed over piece by piece as it arrives (on the calling thread)
    // and not kept: a parser that reads as the answer streams holds only what it made of it.
    // What it throws ends the request with that error.
    std::function<void(QByteArrayView piece)> onBody;
    // The stall window: the request fails when it moves less than minimumRate bytes a second
    // (sent and received together) over this long (RemoteProgressWindow), counted from its
    // start and again from the answer's head; a large body on a slow link never fails while it
    // progresses, and one that trickles a byte now and then does. A transfer that makes no
    // progress fails with RemoteStallError: a download to downloadFile whose answer has begun,
    // or a PUT whose body is not all sent; any other request with
    // HttpTransportError::Reason::timedOut.
    int inactivityLimitMs = 60000;
    qint64 minimumRate = RemoteProgressWindow::defaultMinimumRate;
    // The request also fails (HttpTransportError, Reason::timedOut) when its answer is not whole
    // this long after it was sent, however steadily it trickles: a peer that sends a byte now
    // and then holds no caller for good. Redirects followed count into it. 0: none, for bodies
    // moved to or from files, which take as long as they progress (their callers cancel them,
    // and the inactivity limit ends one that stops).
    static constexpr int answerDeadlineMs = 180000;
    int deadlineMs = answerDeadlineMs;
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
    QUrl url; // where the answer came from: the request's URL, or where the redirects followed led

    bool isSuccess() const { return status >= 200 && status <= 299; }
    // The value of the first header of that name (any letter case); nothing when absent.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// A request that got no HTTP answer: refused, unreachable, broken off, silent for longer than
// its inactivity limit or not answered whole by its deadline. Its sentence names no URL, header
// or credential.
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
        bodyTooLarge,    // the answer passed the request's limit
        codedAnswer,     // a successful answer in a coding that was not asked for
        other,
    };

    explicit HttpTransportError(Reason reason, qint64 limit = 0);
    static HttpTransportError fromReply(QNetworkReply::NetworkError code);

    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

// Same scheme, host (any letter case) and port (the scheme's own when none is written).
bool isSameOrigin(const QUrl &a, const QUrl &b);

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

} // namespace Pelk
