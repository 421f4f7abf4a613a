/*
 * Lists a Drive folder and downloads a file, each with one bearer-token request. Both calls start
 * with requireUsable, which is what makes their later reads of m_tokens valid, then build the URL
 * through endpoint and check the status before using the result. A listing is held in memory under
 * a cap and parsed into entries, while a download goes to a temporary sibling that a pool job
 * renames over the destination. Stale tokens are reported by isAuthorized but not renewed here,
 * and neither call consults it.
 */
#include "GoogleDriveDriver.h"

#include "Platform/DeleteLater.h"

#include "CloudHttp.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Remotes/RemotePartials.h"
#include "Remotes/RemoteText.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cstdio>
#include <memory>

namespace Pelk {

namespace {

const QString folderMimeType = QStringLiteral("application/vnd.google-apps.folder");

// Status outside 2xx: 401 is "not signed in", anything else the status and the body's start
// (without the token, should the server repeat it).
void checkStatus(const HttpResponse &response, const QStringList &secrets)
{
    if (response.status >= 200 && response.status <= 299)
        return;
    if (response.status == 401)
        throw CloudDriveError::unauthorized(GoogleDriveDriver::displayName);
    throw CloudDriveError::underlying(QStringLiteral("HTTP ") + QString::number(response.status) + QStringLiteral(": ")
                                      + CloudHttp::bodyStart(response.body, secrets));
}

// Reads a size sent as a JSON string of digits: "2048" gives 2048. A JSON number, a missing value
// or text with other characters gives none, and so does "9223372036854775808", which is one past
// the qint64 range.
std::optional<qint64> sizeOf(const QJsonValue &value)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (!value.isString() || !digits.match(value.toString()).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 size = value.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(size) : std::nullopt;
}

// An internet date-time with fractional seconds; none for any other form.
std::optional<QDateTime> timeOf(const QJsonValue &value)
{
    // The fraction is required: "2024-05-01T12:00:00.000+02:00" passes and ends up as 10:00 UTC,
    // while the same time without ".000" gives none.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d+(Z|[+-]\\d{2}:\\d{2})$"));
    if (!value.isString() || !form.match(value.toString()).hasMatch())
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    // The pattern checks just the shape, so a month of 13 gets this far and is dropped here.
    return time.isValid() ? std::optional<QDateTime>(time.toUTC()) : std::nullopt;
}

} // namespace

GoogleDriveDriver::GoogleDriveDriver() : m_apiBase(QStringLiteral("https://www.googleapis.com")) {}

GoogleDriveDriver::GoogleDriveDriver(std::optional<OAuthTokens> tokens, QUrl apiBase, QNetworkAccessManager *network)
    : m_tokens(std::move(tokens)), m_apiBase(std::move(apiBase)), m_network(network)
{
}

QCoro::Task<bool> GoogleDriveDriver::isAuthorized() const
{
    // Judged from the held tokens alone, without a request, so a token the server has revoked
    // still counts until it goes stale.
    co_return m_tokens && !m_tokens->accessToken.isEmpty() && !m_tokens->isStale();
}

QString GoogleDriveDriver::parentsQuery(const QString &folderID)
{
    QString escaped = folderID;
    // Backslashes go first. In the other order the backslash put before a quote would itself be
    // doubled, and the quote would end the string early: a'b must become a\'b, not a\\'b.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + escaped + QStringLiteral("' in parents and trashed = false");
}

QUrl GoogleDriveDriver::endpoint(const QString &pathTail) const
{
    QUrl url = m_apiBase;
    // Taken in encoded form because the tail appended below is encoded too. Trailing slashes are
    // dropped since each tail starts with one, so a base path of "/x/" gives "/x/drive/v3/files".
    QString path = m_apiBase.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // TolerantMode keeps the existing percent sequences, so a "%2F" inside an identifier stays one
    // and does not become a path separator or "%252F".
    url.setPath(path + pathTail, QUrl::TolerantMode);
    return url;
}

void GoogleDriveDriver::requireUsable() const
{
    // Callers dereference m_tokens right after this returns, so it has to run before they build
    // their headers.
    if (!m_tokens)
        throw CloudDriveError::notConfigured(displayName);
    if (!m_apiBase.isValid() || !CloudHttp::carriesTokensSafely(m_apiBase))
        throw CloudDriveError::underlying(QStringLiteral("Google Drive's address must be an HTTPS URL."));
}

QCoro::Task<QList<CloudDriveEntry>> GoogleDriveDriver::list(QString path) const
{
    requireUsable();
    // "root" is the alias the Drive API accepts for the top folder's identifier.
    const QString folder = (path.isEmpty() || path == QLatin1String("/")) ? QStringLiteral("root") : path;
    HttpRequest request;
    request.method = "GET";
    request.url = endpoint(QStringLiteral("/drive/v3/files"));
    // The query is already percent-encoded ASCII, so it is set as it stands. The fields value
    // limits the answer to what parseFilesList reads, and a single page is requested, with no
    // token for a following one.
    request.url.setQuery(QString::fromLatin1(CloudHttp::formEncode({
                             {QStringLiteral("q"), parentsQuery(folder)},
                             {QStringLiteral("fields"), QStringLiteral("files(id,name,mimeType,size,modifiedTime)")},
                             {QStringLiteral("pageSize"), QStringLiteral("200")},
                         })),
                         QUrl::StrictMode);
    request.headers = {{"Authorization", "Bearer " + m_tokens->accessToken.toUtf8()}};
    QCoro::Task<CloudHttp::CappedResponse> sending = CloudHttp::fetch(m_network, std::move(request), CloudHttp::filesListCap);
    const CloudHttp::CappedResponse answer = co_await std::move(sending);
    // Has to come before the status check: when the cap was passed no answer was kept, so the
    // response holds no status to judge.
    if (answer.tooLarge)
        throw CloudDriveError::underlying(QStringLiteral("Drive response was larger than 8 MiB."));
    checkStatus(answer.response, secrets());
    co_return parseFilesList(answer.response.body, secrets());
}

QStringList GoogleDriveDriver::secrets() const
{
    // Passed to checkStatus and parseFilesList, the two places where text from the server can
    // enter an error message.
    return m_tokens ? QStringList{m_tokens->accessToken} : QStringList();
}

QList<CloudDriveEntry> GoogleDriveDriver::parseFilesList(const QByteArray &body, const QStringList &secrets)
{
    const QJsonDocument document = CloudHttp::parse(body);
    if (!document.isObject())
        throw CloudDriveError::underlying(QStringLiteral("Drive response wasn't a JSON object."));
    const QJsonObject object = document.object();
    // An error object can arrive under a 2xx status, so it is looked for here too. One without a
    // text message falls through to the check for the files array.
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (error.isObject() && error.toObject().value(QStringLiteral("message")).isString())
        throw CloudDriveError::underlying(
            RemoteText::redacted(error.toObject().value(QStringLiteral("message")).toString(), secrets));
    const QJsonValue files = object.value(QStringLiteral("files"));
    const QString missingFiles = QStringLiteral("Drive response missing `files` array.");
    // An empty array is a valid empty folder; an absent or differently typed value is a failure,
    // so the two are not confused.
    if (!files.isArray())
        throw CloudDriveError::underlying(missingFiles);
    QList<CloudDriveEntry> entries;
    entries.reserve(files.toArray().size());
    for (const QJsonValue &element : files.toArray()) {
        // One element that is not an object fails the whole listing, so a caller gets no partial
        // list.
        if (!element.isObject())
            throw CloudDriveError::underlying(missingFiles);
        const QJsonObject file = element.toObject();
        // A missing id or name becomes an empty string and does not fail the listing. Size and
        // time are optional, and an unreadable one is left unset.
        entries.append({file.value(QStringLiteral("id")).toString(), file.value(QStringLiteral("name")).toString(),
                        file.value(QStringLiteral("mimeType")).toString() == folderMimeType,
                        sizeOf(file.value(QStringLiteral("size"))), timeOf(file.value(QStringLiteral("modifiedTime")))});
    }
    return entries;
}

QCoro::Task<qint64> GoogleDriveDriver::download(QString remotePath, QString to) const
{
    requireUsable();
    // One path segment whatever the id holds, so it can name no other endpoint.
    if (remotePath.isEmpty() || remotePath == QLatin1String(".") || remotePath == QLatin1String(".."))
        throw CloudDriveError::underlying(QStringLiteral("Drive file identifier isn't valid."));
    // Being a sibling keeps it in the destination's directory, which lets the final rename replace
    // the destination in one step without copying.
    const QString temporary = FileOps::temporarySiblingPath(to);
    // Noted before the request makes it: a later start removes it should this run be killed.
    RemotePartials::note(temporary);
    // Runs on every way out of this coroutine, by which time the file has been renamed, removed or
    // never made. The path is captured by value, so the guard depends on no other local.
    const auto forgetTemporary = qScopeGuard([temporary] { RemotePartials::forget(temporary); });
    HttpRequest request;
    request.method = "GET";
    // An identifier "a/b" becomes "a%2Fb" and stays one segment. Dots are not encoded, which is
    // why "." and ".." are refused by name above.
    request.url = endpoint(QStringLiteral("/drive/v3/files/") + QString::fromLatin1(QUrl::toPercentEncoding(remotePath)));
    request.url.setQuery(QStringLiteral("alt=media"), QUrl::StrictMode);
    request.headers = {{"Authorization", "Bearer " + m_tokens->accessToken.toUtf8()}};
    request.downloadFile = temporary;
    // This is why the request goes straight to sendHttp: CloudHttp::fetch would switch redirects
    // off and set a body limit.
    request.followSameOriginRedirects = true;
    request.deadlineMs = 0; // a transfer takes as long as it progresses

    LaterOwned<QNetworkAccessManager> own; // the request ends inside one of its events
    QNetworkAccessManager *network = m_network;
    if (!network) {
        own.reset(new QNetworkAccessManager);
        network = own.get();
    }
    try {
        QCoro::Task<HttpResponse> sending = sendHttp(network, std::move(request));
        const HttpResponse response = co_await std::move(sending); // a failure leaves no temporary file
        // A failing status is an ordinary return from sendHttp, not an exception, so the temporary
        // file is removed here before checkStatus throws.
        if (response.status < 200 || response.status > 299)
            ::unlink(FileNameCodec::encode(temporary).constData());
        checkStatus(response, secrets());
        // Blocking file calls run on the I/O pool, off the calling thread. Both paths are copied
        // into the job.
        QFuture<qint64> placing = WorkPool::run(WorkPool::io(), [temporary, to] {
            // Read before the rename, after which the temporary path no longer exists.
            const qint64 size = QFileInfo(temporary).size();
            if (::rename(FileNameCodec::encode(temporary).constData(), FileNameCodec::encode(to).constData()) != 0) {
                // Built before the unlink, which could overwrite errno.
                const FileSystemError error = FileSystemError::fromErrno(to, FileSystemError::Operation::Move);
                ::unlink(FileNameCodec::encode(temporary).constData());
                throw error;
            }
            return size;
        });
        // An error thrown in the job comes out at this await, inside the try, so the handler below
        // sees it.
        co_return co_await WorkPool::joining(placing);
    } catch (const FileSystemError &error) {
        // Errors name the destination the caller asked for, never the temporary sibling.
        throw FileSystemError(error.code(), to, error.code() == EEXIST ? FileSystemError::Operation::Create : error.operation());
    }
}

QCoro::Task<qint64> GoogleDriveDriver::upload(QString, QString) const
{
    // The co_return below makes this function a coroutine, so the exception is stored in the task
    // and reaches whoever awaits it instead of being thrown at the call.
    throw CloudDriveError::unsupported(QStringLiteral("upload to Google Drive"));
    co_return 0;
}

} // namespace Pelk
