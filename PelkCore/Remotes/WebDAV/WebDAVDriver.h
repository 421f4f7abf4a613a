#pragma once

#include "Remotes/LoopbackHost.h"

#include "WebDAVTypes.h"

#include "Platform/CancellationToken.h"
#include "Remotes/HttpExchange.h"
#include "Remotes/RemoteFiles.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace Pelk {

// What a WebDAV connection allows beyond the safe defaults, and its time limits.
struct WebDAVSettings
{
    bool allowPlainHTTPPassword = false;
    // per request: the stall window; a download or an upload (which takes as long as it
    // progresses) that moves less than minimumRate bytes a second over it is ended
    // (RemoteStallError), and so is any other request (see HttpRequest)
    int inactivityLimitMs = 60000;
    qint64 minimumRate = RemoteProgressWindow::defaultMinimumRate;
    // per request but downloads and uploads: how long its answer may take in all
    int answerDeadlineMs = HttpRequest::answerDeadlineMs;
};

// The client of one WebDAV server below one base URL (RFC 4918 over HTTP or HTTPS, Basic
// authentication): PROPFIND listings, GET downloads into a file, PUT uploads from a file,
// MKCOL, DELETE, MOVE and COPY. Every request carries the Basic credentials (also when both are
// empty) and the user agent "Pelk-WebDAV/1.0", through the one HTTP exchange (sendHttp).
//
// What keeps the credentials safe: redirects are followed only within the same origin (the
// credentials never reach another server); certificate errors are never ignored; a password
// is not sent over plain http to a host other than this machine (127.0.0.0/8, ::1, localhost)
// unless the connection allows it (Settings::allowPlainHTTPPassword, off by default): the
// request is refused with WebDAVError::insecureTransport before anything is sent; a user and
// password written into the base URL itself are dropped (only the credentials travel). A path
// with "." or ".." segments, which the HTTP layer would fold onto another resource, is refused
// (WebDAVError::invalidBaseURL) before anything is sent. A listing is read as it arrives and
// broken off past HttpRequest::listingBodyLimit; an error's body is what it says in short, with
// the password and the Basic credentials cut out wherever the server repeats them.
//
// Like every HTTP driver it belongs to the thread that made it (its HTTP session lives there)
// and runs its operations as coroutines on that thread; it keeps no state that changes and
// must outlive the operations it runs (adapters hold it by shared pointer).
class WebDAVDriver
{
public:
    using Settings = WebDAVSettings;
    // replaceExisting false: a download refuses an existing local file (EEXIST); an upload asks
    // the server to refuse an existing resource (If-None-Match: *, answered with 412). An
    // upload's progress is reported once it is complete.
    using DownloadOptions = RemoteTransferOptions;
    using UploadOptions = RemoteTransferOptions;

    // The PROPFIND request body: the five properties the listing reads.
    static const QByteArray propfindBody;
    static inline const QByteArray userAgent = QByteArrayLiteral("Pelk-WebDAV/1.0");

    // urlSession: the HTTP session of the calling thread, not owned; null: the driver makes its own.
    WebDAVDriver(WebDAVCredentials credentials, QNetworkAccessManager *urlSession, Settings settings = {});
    ~WebDAVDriver();
    WebDAVDriver(const WebDAVDriver &) = delete;
    WebDAVDriver &operator=(const WebDAVDriver &) = delete;

    const QUrl &baseURL() const { return m_credentials.baseURL; }
    const Settings &settings() const { return m_settings; }

    // The answer's entries in document order, the folder itself among them (depth 1: and its
    // direct members). Accepts 207 and 200. Downloads make the local folders on the way once
    // the answer is the file.
    QCoro::Task<QList<WebDAVEntry>> list(QString path, int depth);
    // The same with the URL that answered: where a redirect within the origin led, else the
    // folder's own. Relative hrefs are placed on that URL's origin. `token` ends it
    // (CancelledError).
    QCoro::Task<WebDAVFolderListing> listFolder(QString path, int depth, CancellationToken token = {});
    // The file's listed size is asked first (PROPFIND, depth 0): the download may write that and
    // a margin (RemoteDownloadLimit::forAnnounced), and a body of no length of its own must
    // bring all of it; it takes as long as it progresses. Its partial is noted (RemotePartials)
    // so that a killed run's is removed at the next start.
    QCoro::Task<> download(QString path, QString local, DownloadOptions options = {});
    QCoro::Task<> upload(QString local, QString path, UploadOptions options = {});
    QCoro::Task<> mkdir(QString path);
    // Whether the server has a resource at the path (a PROPFIND of depth 0 on it as a file):
    // 207 or 200 yes, 404 no, anything else its error.
    QCoro::Task<bool> exists(QString path);
    // DELETE (a collection goes with everything in it). The empty path is the base URL itself.
    QCoro::Task<> remove(QString path);
    // MOVE or COPY with the destination's absolute URL; Overwrite: T, or F when `overwrite` is
    // false (the server then answers 412 for an existing destination).
    QCoro::Task<> move(QString from, QString to, bool overwrite = true);
    QCoro::Task<> copy(QString from, QString to, bool overwrite = true);

    // The request URL of a path: the base URL with one trailing "/", then the path's non-empty
    // segments, each percent-encoded for a URL path, joined by "/"; a collection ends in "/".
    // Throws WebDAVError::invalidBaseURL.
    QUrl resolve(const QString &path, bool isCollection) const;

    // Whether the base URL may carry this driver's password: https, a host of this machine, a
    // password that is empty, or plain HTTP allowed by the settings.
    bool mayCarryPassword() const;
    // The Authorization header's value: "Basic " and the Base64 of "user:password".
    QByteArray authorization() const;

private:
    QCoro::Task<HttpResponse> send(HttpRequest request);
    // The size the server lists for the file at `path`: none when it does not say (the answer
    // is no listing of it, or it names no size); a missing file is none too (the download then
    // gets the server's own answer).
    QCoro::Task<std::optional<qint64>> listedSize(QString path);
    QCoro::Task<> rewrite(QByteArray verb, QString from, QString to, bool overwrite);
    void requireSuccess(const HttpResponse &response, bool keepBody) const;
    class WebDAVError failureOf(const HttpResponse &response, bool keepBody = true) const;
    // What a server must never have repeated in an error text: the password and the Basic
    // credentials (none when the password is empty).
    QStringList secrets() const;

    WebDAVCredentials m_credentials;
    QNetworkAccessManager *m_session;
    std::unique_ptr<QNetworkAccessManager> m_ownSession;
    Settings m_settings;
};

} // namespace Pelk
