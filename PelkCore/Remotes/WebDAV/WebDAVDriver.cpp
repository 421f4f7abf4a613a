#include "WebDAVDriver.h"

#include "WebDAVError.h"
#include "WebDAVMultistatusParser.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/Logging.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Remotes/RemotePartials.h"
#include "Remotes/RemotePath.h"
#include "Remotes/RemoteText.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace Pelk {

const QByteArray WebDAVDriver::propfindBody = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<D:propfind xmlns:D=\"DAV:\">\n"
    "  <D:prop>\n"
    "    <D:resourcetype/>\n"
    "    <D:getcontentlength/>\n"
    "    <D:getlastmodified/>\n"
    "    <D:getcontenttype/>\n"
    "    <D:getetag/>\n"
    "  </D:prop>\n"
    "</D:propfind>");

namespace {

// Puts the downloaded temporary file in its place; it never stays behind.
void placeDownload(const QString &temporary, const QString &target, bool replace)
{
    try {
        if (!replace)
            FileOps::renameNoReplace(temporary, target);
        else if (std::rename(FileNameCodec::encode(temporary).constData(), FileNameCodec::encode(target).constData()) != 0)
            throw FileSystemError::fromErrno(target, FileSystemError::Operation::Move);
    } catch (const FileSystemError &error) {
        ::unlink(FileNameCodec::encode(temporary).constData());
        // Errors name the destination the caller asked for, never the temporary sibling.
        throw FileSystemError(error.code(), target, error.code() == EEXIST ? FileSystemError::Operation::Create
                                                                          : error.operation());
    }
}

// A URL's path as its bytes (escapes read), without trailing slashes: how two spellings of one
// folder's href compare equal.
QByteArray pathBytes(const QUrl &url)
{
    QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    return bytes.isEmpty() ? QByteArrayLiteral("/") : bytes;
}

bool namesFolder(const QList<WebDAVEntry> &entries, const QUrl &folder)
{
    const QByteArray path = pathBytes(folder);
    return std::any_of(entries.cbegin(), entries.cend(), [&](const WebDAVEntry &entry) {
        return isSameOrigin(entry.href, folder) && pathBytes(entry.href) == path;
    });
}

// A PROPFIND of the five properties the listing reads, to the depth given ("0": the resource itself).
HttpRequest propfind(const QUrl &url, const QByteArray &depth)
{
    HttpRequest request;
    request.method = "PROPFIND";
    request.url = url;
    request.headers = {{QByteArrayLiteral("Depth"), depth},
                       {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/xml; charset=utf-8")}};
    request.body = WebDAVDriver::propfindBody;
    return request;
}

} // namespace

WebDAVDriver::WebDAVDriver(WebDAVCredentials credentials, QNetworkAccessManager *urlSession, Settings settings)
    : m_credentials(std::move(credentials))
    , m_session(urlSession)
    , m_settings(settings)
{
    // Credentials in the URL would be offered to the server by the HTTP layer on its own.
    m_credentials.baseURL.setUserInfo(QString());
    if (!m_session) {
        m_ownSession = std::make_unique<QNetworkAccessManager>();
        m_session = m_ownSession.get();
    }
}

WebDAVDriver::~WebDAVDriver() = default;

QUrl WebDAVDriver::resolve(const QString &path, bool isCollection) const
{
    const QUrl &baseURL = m_credentials.baseURL;
    if (baseURL.scheme() != QLatin1String("http") && baseURL.scheme() != QLatin1String("https"))
        throw WebDAVError::invalidBaseURL();
    QString base = baseURL.toString(QUrl::FullyEncoded);
    if (!base.endsWith(QLatin1Char('/'))) {
        const QUrl slashed(base + QLatin1Char('/'), QUrl::StrictMode);
        if (slashed.isValid())
            base = slashed.toString(QUrl::FullyEncoded);
    }
    QStringList encoded;
    for (const QString &segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // The HTTP layer folds these away: the request would reach another resource.
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            throw WebDAVError::invalidBaseURL();
        // A name that is not UTF-8 (FileNameCodec's form) goes as its own bytes.
        encoded.append(QString::fromLatin1(FileNameCodec::encode(segment).toPercentEncoding("!$&'()*+,;=:@")));
    }
    QString text = base + encoded.join(QLatin1Char('/'));
    if (isCollection && !encoded.isEmpty() && !text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw WebDAVError::invalidBaseURL();
    return url;
}

bool WebDAVDriver::mayCarryPassword() const
{
    const QUrl &url = m_credentials.baseURL;
    return m_credentials.password.isEmpty() || url.scheme() != QLatin1String("http") || isLoopbackHost(url.host())
        || m_settings.allowPlainHTTPPassword;
}

QByteArray WebDAVDriver::authorization() const
{
    return "Basic " + (m_credentials.username + QLatin1Char(':') + m_credentials.password).toUtf8().toBase64();
}

QStringList WebDAVDriver::secrets() const
{
    if (m_credentials.password.isEmpty())
        return {};
    const QByteArray basic = authorization();
    return {m_credentials.password, QString::fromLatin1(basic.mid(basic.indexOf(' ') + 1)),
            m_credentials.username + QLatin1Char(':') + m_credentials.password};
}

WebDAVError WebDAVDriver::failureOf(const HttpResponse &response, bool keepBody) const
{
    if (response.status <= 0)
        return WebDAVError::invalidResponse();
    return WebDAVError::http(response.status, keepBody ? ServerWords::summary(response.body, secrets()) : std::nullopt);
}

void WebDAVDriver::requireSuccess(const HttpResponse &response, bool keepBody) const
{
    if (response.status <= 0 || !response.isSuccess())
        throw failureOf(response, keepBody);
}

QCoro::Task<HttpResponse> WebDAVDriver::send(HttpRequest request)
{
    if (!mayCarryPassword())
        throw WebDAVError::insecureTransport(m_credentials.baseURL.host());
    request.headers.prepend({QByteArrayLiteral("Authorization"), authorization()});
    bool hasAgent = false;
    for (const auto &[name, value] : std::as_const(request.headers))
        hasAgent = hasAgent || name.compare("user-agent", Qt::CaseInsensitive) == 0;
    if (!hasAgent)
        request.headers.append({QByteArrayLiteral("User-Agent"), userAgent});
    request.inactivityLimitMs = m_settings.inactivityLimitMs;
    request.minimumRate = m_settings.minimumRate;
    // The request's own deadline stands where its caller set one; the usual one is the settings'.
    if (request.deadlineMs == HttpRequest::answerDeadlineMs)
        request.deadlineMs = m_settings.answerDeadlineMs;
    request.followSameOriginRedirects = true;
    QCoro::Task<HttpResponse> sending = sendHttp(m_session, std::move(request));
    HttpResponse response = co_await std::move(sending);
    co_return response;
}

QCoro::Task<QList<WebDAVEntry>> WebDAVDriver::list(QString path, int depth)
{
    QCoro::Task<WebDAVFolderListing> listing = listFolder(std::move(path), depth);
    WebDAVFolderListing folder = co_await std::move(listing);
    co_return std::move(folder.entries);
}

QCoro::Task<WebDAVFolderListing> WebDAVDriver::listFolder(QString path, int depth, CancellationToken token)
{
    HttpRequest request = propfind(resolve(path, true), QByteArray::number(depth));
    request.cancelWhen = {std::move(token)};
    // Read as it arrives: the answer never stands in memory whole.
    WebDAVMultistatusParser::Reader reader(secrets());
    request.onBody = [&reader](QByteArrayView piece) { reader.feed(piece); };
    QCoro::Task<HttpResponse> sending = send(std::move(request));
    const HttpResponse response = co_await std::move(sending);
    if (response.status != 207 && response.status != 200)
        throw failureOf(response);
    QList<WebDAVEntry> entries = reader.finish(response.url);
    // A listing names the folder itself: a multistatus without it (empty, or about something
    // else) says nothing of this folder, least of all that it is empty.
    if (!namesFolder(entries, response.url))
        throw WebDAVError::notAListing();
    co_return WebDAVFolderListing{response.url, std::move(entries)};
}

QCoro::Task<> WebDAVDriver::download(QString path, QString local, DownloadOptions options)
{
    const QUrl url = resolve(path, false);
    const QString target = RemotePath::absoluteLocal(local);
    if (!options.replaceExisting && RemotePath::localExists(target))
        throw FileSystemError(EEXIST, target, FileSystemError::Operation::Create);

    QCoro::Task<std::optional<qint64>> sizing = listedSize(path);
    const std::optional<qint64> listed = co_await std::move(sizing);
    const QString temporary = FileOps::temporarySiblingPath(target);
    // Noted before the request makes it: a later start removes it should this run be killed.
    RemotePartials::note(temporary);
    const auto forgetTemporary = qScopeGuard([temporary] { RemotePartials::forget(temporary); });
    HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.downloadFile = temporary;
    request.downloadMakesFolders = true; // only once the answer is the file
    request.downloadProgress = options.progress;
    request.cancelWhen = {options.token};
    // What the listing says the file holds, and a margin; without a size, what the disk has
    // room for: never what a server sends without end.
    request.downloadSize = listed;
    // A transfer takes as long as it progresses; one that stops is ended by the inactivity limit.
    request.deadlineMs = 0;
    HttpResponse response;
    try {
        QCoro::Task<HttpResponse> sending = send(std::move(request));
        response = co_await std::move(sending); // a failure leaves no temporary file behind
    } catch (const FileSystemError &error) {
        throw FileSystemError(error.code(), target, error.operation());
    }
    requireSuccess(response, false);
    const bool replace = options.replaceExisting;
    QFuture<void> placing = WorkPool::run(WorkPool::io(), [temporary, target, replace] {
        placeDownload(temporary, target, replace);
    });
    co_await WorkPool::joining(placing);
}

QCoro::Task<std::optional<qint64>> WebDAVDriver::listedSize(QString path)
{
    HttpRequest request = propfind(resolve(path, false), QByteArrayLiteral("0"));
    WebDAVMultistatusParser::Reader reader(secrets());
    request.onBody = [&reader](QByteArrayView piece) { reader.feed(piece); };
    QCoro::Task<HttpResponse> sending = send(std::move(request));
    const HttpResponse response = co_await std::move(sending);
    if (response.status != 207 && response.status != 200) {
        if (response.status != 404)
            qCWarning(lcRemotes) << "A WebDAV server gave no size for a download; the room on the disk bounds it";
        co_return std::nullopt;
    }
    const QList<WebDAVEntry> entries = reader.finish(response.url);
    const QByteArray asked = pathBytes(response.url);
    for (const WebDAVEntry &entry : entries) {
        // A file listed without a size is downloaded whole (the room on the disk bounds it).
        if (isSameOrigin(entry.href, response.url) && pathBytes(entry.href) == asked)
            co_return entry.size;
    }
    // An answer that names another resource lists nothing of this one: nothing may come of it.
    co_return std::optional<qint64>(0);
}

QCoro::Task<> WebDAVDriver::upload(QString local, QString path, UploadOptions options)
{
    const QFileInfo source(local);
    if (!source.exists() && !source.isSymLink())
        throw WebDAVError::localFileMissing(FileNameCodec::fileUrl(source.absoluteFilePath()));
    if (source.isDir())
        throw FileSystemError(EISDIR, source.absoluteFilePath(), FileSystemError::Operation::Read);
    HttpRequest request;
    request.method = "PUT";
    request.url = resolve(path, false);
    request.bodyFile = source.absoluteFilePath();
    request.cancelWhen = {options.token};
    request.deadlineMs = 0; // a transfer takes as long as it progresses
    if (!options.replaceExisting)
        request.headers.append({QByteArrayLiteral("If-None-Match"), QByteArrayLiteral("*")});
    const qint64 size = source.size();
    QCoro::Task<HttpResponse> sending = send(std::move(request));
    const HttpResponse response = co_await std::move(sending);
    requireSuccess(response, true);
    if (options.progress)
        options.progress(size, size);
}

QCoro::Task<bool> WebDAVDriver::exists(QString path)
{
    HttpRequest request = propfind(resolve(path, false), QByteArrayLiteral("0"));
    QCoro::Task<HttpResponse> sending = send(std::move(request));
    const HttpResponse response = co_await std::move(sending);
    if (response.status == 404)
        co_return false;
    if (response.status != 207 && response.status != 200)
        throw failureOf(response);
    co_return true;
}

QCoro::Task<> WebDAVDriver::mkdir(QString path)
{
    HttpRequest request;
    request.method = "MKCOL";
    request.url = resolve(path, true);
    QCoro::Task<HttpResponse> sending = send(std::move(request));
    const HttpResponse response = co_await std::move(sending);
    requireSuccess(response, true);
}

QCoro::Task<> WebDAVDriver::remove(QString path)
{
    HttpRequest request;
    request.method = "DELETE";
    request.url = resolve(path, false);
    QCoro::Task<HttpResponse> sending = send(std::move(request));
    const HttpResponse response = co_await std::move(sending);
    requireSuccess(response, true);
}

QCoro::Task<> WebDAVDriver::move(QString from, QString to, bool overwrite)
{
    QCoro::Task<> rewriting = rewrite("MOVE", std::move(from), std::move(to), overwrite);
    co_await std::move(rewriting);
}

QCoro::Task<> WebDAVDriver::copy(QString from, QString to, bool overwrite)
{
    QCoro::Task<> rewriting = rewrite("COPY", std::move(from), std::move(to), overwrite);
    co_await std::move(rewriting);
}

QCoro::Task<> WebDAVDriver::rewrite(QByteArray verb, QString from, QString to, bool overwrite)
{
    const QUrl source = resolve(from, false);
    const QUrl destination = resolve(to, false);
    HttpRequest request;
    request.method = verb;
    request.url = source;
    request.headers = {{QByteArrayLiteral("Destination"), destination.toEncoded()},
                       {QByteArrayLiteral("Overwrite"), overwrite ? QByteArrayLiteral("T") : QByteArrayLiteral("F")}};
    QCoro::Task<HttpResponse> sending = send(std::move(request));
    const HttpResponse response = co_await std::move(sending);
    requireSuccess(response, true);
}

} // namespace Pelk
