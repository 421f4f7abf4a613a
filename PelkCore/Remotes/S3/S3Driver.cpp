/*
 * Turns bucket and key operations into signed HTTP requests against one object store and turns the
 * answers into values or exceptions. An operation first builds its URL through objectURL,
 * urlComponents or endpointURL, which all end in finish; then send, directly or through one of its
 * thin wrappers, signs exactly that URL, passes the request to the HTTP layer and lets
 * checkResponse throw for a status outside 2xx. Listings loop over listPage, downloads go through
 * a temporary file, and uploads choose by size between one streamed PUT and S3MultipartUpload.
 * Operations in flight share the settings, the session and the flag that remembers whether the
 * store takes conditional writes.
 */
#include "S3Driver.h"

#include "S3Error.h"
#include "S3MultipartUpload.h"

#include "Remotes/RemoteListingLimitError.h"
#include "Remotes/RemotePartials.h"
#include "Remotes/RemotePath.h"
#include "Remotes/RemoteText.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/UniqueFd.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QDeadlineTimer>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk {

namespace {

// Computed once and shared by the requests that carry no body, since the signature needs a payload
// hash even then.
const QString emptyPayloadHash = AWSSigV4::sha256Hex(QByteArrayView());

// A path of the endpoint, re-encoded by the signer's rule so that it is sent as it is signed.
QString reencodedPath(const QUrl &url)
{
    // Decoding first keeps an escape already in the endpoint from being escaped twice: "%20"
    // becomes a space and then "%20" again, not "%2520".
    return AWSSigV4::uriEncodeBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()), false);
}

AWSSigV4::Headers contentTypeHeader(const std::optional<QString> &contentType)
{
    // With no type given the header is neither signed nor sent, and the store picks its own
    // default.
    if (!contentType)
        return {};
    return {{QStringLiteral("content-type"), *contentType}};
}

} // namespace

QString S3Driver::etagOf(const HttpResponse &response)
{
    // A missing header gives an empty string here, not an error; headObject turns that into "no
    // ETag".
    return RemoteText::withoutQuotes(QString::fromLatin1(response.header("ETag").value_or(QByteArray())));
}

namespace {

} // namespace

// Only the first three settings are given; the time limits, rate and listing limits keep the
// defaults written in Settings.
S3Driver::S3Driver(S3Credentials credentials, QNetworkAccessManager *urlSession, qint64 multipartThreshold,
                   qint64 partSize, int maxConcurrentParts)
    : S3Driver(std::move(credentials), urlSession, Settings{multipartThreshold, partSize, maxConcurrentParts})
{
}

S3Driver::S3Driver(S3Credentials credentials, QNetworkAccessManager *urlSession)
    : S3Driver(std::move(credentials), urlSession, Settings())
{
}

// The signer is built from m_credentials, not from the parameter, which has been moved from by
// then. This relies on m_credentials being declared before m_signer in the class, because members
// are initialised in declaration order.
S3Driver::S3Driver(S3Credentials credentials, QNetworkAccessManager *urlSession, Settings settings)
    : m_credentials(std::move(credentials))
    , m_session(urlSession)
    , m_signer(m_credentials.accessKey, m_credentials.secretKey, m_credentials.region, QStringLiteral("s3"))
    , m_settings(settings)
{
    // From here on m_session is the one pointer requests use, whether the session is borrowed or
    // owned; m_ownSession only decides who deletes it.
    if (!m_session) {
        m_ownSession = std::make_unique<QNetworkAccessManager>();
        m_session = m_ownSession.get();
    }
    // Settings no caller means: a part of nothing, or no part in flight, would never end.
    m_settings.partSize = qMax<qint64>(1, m_settings.partSize);
    m_settings.maxConcurrentParts = qMax(1, m_settings.maxConcurrentParts);
    // list() compares the page number with this limit before it fetches, so a limit of 0 would
    // fail each listing before its first request.
    m_settings.maxListPages = qMax(1, m_settings.maxListPages);
}

// Defined here because the header only forward-declares QNetworkAccessManager, and deleting it
// through the unique_ptr needs the complete type.
S3Driver::~S3Driver() = default;

// ---- Addressing ---------------------------------------------------------------------------

QUrl S3Driver::finish(QUrl url, const QString &encodedPath, const QueryItems &query) const
{
    // The query is rebuilt as a list of items that are all encoded by the signer's rule: first
    // those already in the endpoint, then the caller's. Signature and request must agree byte for
    // byte, so the endpoint's own spelling is not kept.
    QStringList items;
    const QString own = url.query(QUrl::FullyEncoded);
    if (!own.isEmpty()) {
        for (const QString &item : own.split(QLatin1Char('&'))) {
            // Only the first "=" separates name from value: "a=b=c" gives the value "b=c", sent as
            // "b%3Dc". An item without one, such as "flag", is sent as "flag=", the form the
            // signature uses for an empty value.
            const qsizetype equals = item.indexOf(QLatin1Char('='));
            const QByteArray name = QByteArray::fromPercentEncoding(item.left(equals < 0 ? item.size() : equals).toLatin1());
            const QByteArray value = equals < 0 ? QByteArray() : QByteArray::fromPercentEncoding(item.mid(equals + 1).toLatin1());
            items.append(AWSSigV4::uriEncodeBytes(name, true) + QLatin1Char('=') + AWSSigV4::uriEncodeBytes(value, true));
        }
    }
    // These names and values come in raw, so they are encoded once without being decoded first; a
    // "%" in a prefix is a literal percent sign and becomes "%25".
    for (const auto &[name, value] : query)
        items.append(AWSSigV4::uriEncode(name, true) + QLatin1Char('=') + AWSSigV4::uriEncode(value, true));

    // User info or a fragment in the configured endpoint is not part of an S3 address; the request
    // identifies itself by its signature alone.
    url.setUserInfo(QString());
    url.setFragment(QString());
    // The path is already encoded. setPath's default mode would take it as plain text and escape
    // the percent signs again, turning "%2B" into "%252B".
    url.setPath(encodedPath, QUrl::TolerantMode);
    // A null string removes the query altogether, while an empty one would leave a bare "?" at the
    // end of the URL.
    url.setQuery(items.isEmpty() ? QString() : items.join(QLatin1Char('&')), QUrl::TolerantMode);
    // The HTTP layer writes an explicit port into the Host header while the signature leaves
    // the scheme's own port out; without it the two agree.
    if ((url.scheme() == QLatin1String("https") && url.port() == 443) || (url.scheme() == QLatin1String("http") && url.port() == 80))
        url.setPort(-1);
    // Checked after all parts are set, so a path, query or host that QUrl could not take is caught
    // here as well.
    if (!url.isValid() || url.host().isEmpty())
        throw S3Error::invalidURL();
    // The HTTP layer folds "." and ".." segments away; the request would reach another key.
    constexpr auto sent = QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded;
    // The URL is encoded with and without folding, and a difference means the key would change on
    // the way: "/b/a/../c" would be sent as "/b/c". Dots inside a longer segment, as in "a..b",
    // make no difference and pass.
    if (url.toEncoded(sent) != url.toEncoded(sent | QUrl::NormalizePathSegments))
        throw S3Error::invalidArgument(QStringLiteral("path segments \".\" and \"..\" cannot be addressed"));
    return url;
}

QUrl S3Driver::endpointURL(const QueryItems &query) const
{
    const QUrl &endpoint = m_credentials.endpoint;
    // An empty QUrl must be refused before its path and query are read as if an endpoint had been
    // configured.
    if (!endpoint.isValid() || endpoint.isEmpty())
        throw S3Error::invalidURL();
    return finish(endpoint, reencodedPath(endpoint), query);
}

QUrl S3Driver::urlComponents(const QString &bucket, const std::optional<QString> &key, const QueryItems &query) const
{
    QUrl url = m_credentials.endpoint;
    if (!url.isValid() || url.isEmpty())
        throw S3Error::invalidURL();
    QString path;
    if (!m_credentials.usePathStyle) {
        // An empty host is left empty so that finish refuses it; prefixing it would make "b." look
        // like a real host.
        if (!url.host().isEmpty())
            url.setHost(bucket + QLatin1Char('.') + url.host());
        path = key ? QLatin1Char('/') + AWSSigV4::uriEncode(*key, false) : reencodedPath(url);
    } else {
        // The endpoint's path is kept as a prefix, with its outer slashes trimmed so that none is
        // doubled: "/store/" with bucket "b" and key "a b.txt" gives "/store/b/a%20b.txt".
        const QString base = RemotePath::trimmedSlashes(reencodedPath(url));
        path = base.isEmpty() ? QStringLiteral("/") : QLatin1Char('/') + base + QLatin1Char('/');
        path += AWSSigV4::uriEncode(bucket, false);
        // Without a key the path ends at the bucket name with no slash after it, which is the
        // address a listing uses.
        if (key)
            path += QLatin1Char('/') + AWSSigV4::uriEncode(*key, false);
    }
    return finish(url, path, query);
}

QUrl S3Driver::objectURL(const QString &bucket, const QString &key, const QueryItems &query) const
{
    // Without a key the URL would address the bucket itself, so a request meant for one object
    // would be made of the whole bucket.
    if (key.isEmpty())
        throw S3Error::invalidArgument(QStringLiteral("key must not be empty"));
    // A key is UTF-8 text: a name's stray bytes would be sent as another key.
    if (FileNameCodec::hasEscapedBytes(key))
        throw S3Error::invalidArgument(QStringLiteral("a key must be UTF-8 text"));
    return urlComponents(bucket, key, query);
}

// ---- Sending ------------------------------------------------------------------------------

QCoro::Task<HttpResponse> S3Driver::send(QByteArray method, QUrl url, AWSSigV4::Headers headers, QByteArray body,
                                         QString payloadHash, HttpRequest extra)
{
    // Only HTTP goes out: the HTTP layer would read and write local files for a file: endpoint.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        throw S3Error::malformedResponse(QStringLiteral("Non-HTTP response"));
    // One reading of the clock serves the whole request: the signature is made for it, and the
    // x-amz-date header sent below comes from the signed result. The store compares the two.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The method is part of what is signed, so the same upper-case text goes to the signer and
    // into the request.
    const QString methodText = QString::fromLatin1(method).toUpper();
    const AWSSigV4::SignedRequest signedRequest = m_signer.sign(methodText, url, headers, payloadHash, now);

    // `extra` brings what differs by call: deadline, cancellation, body file, download target or
    // body callback. Method, URL, body, inactivity limit and minimum rate are set here, so values
    // for them in `extra` have no effect.
    HttpRequest request = std::move(extra);
    request.method = methodText.toLatin1();
    request.url = url;
    request.body = std::move(body);
    request.inactivityLimitMs = m_settings.inactivityLimitMs;
    request.minimumRate = m_settings.minimumRate;
    // The request's own deadline stands where its caller set one; the usual one is the settings'.
    if (request.deadlineMs == HttpRequest::answerDeadlineMs)
        request.deadlineMs = m_settings.answerDeadlineMs;
    // The three headers the signer determines are appended below with its values. A caller's copy
    // is dropped, since sending a header twice would no longer match the signature.
    static const QStringList signerOwned{QStringLiteral("x-amz-date"), QStringLiteral("x-amz-content-sha256"),
                                         QStringLiteral("authorization")};
    for (const auto &[name, value] : std::as_const(headers)) {
        if (!signerOwned.contains(name.toLower()))
            request.headers.append({name.toUtf8(), value.toUtf8()});
    }
    request.headers.append({QByteArrayLiteral("x-amz-date"), signedRequest.amzDate.toLatin1()});
    request.headers.append({QByteArrayLiteral("x-amz-content-sha256"), payloadHash.toLatin1()});
    request.headers.append({QByteArrayLiteral("Authorization"), signedRequest.authorizationHeader.toUtf8()});
    QCoro::Task<HttpResponse> sending = sendHttp(m_session, std::move(request));
    HttpResponse response = co_await std::move(sending);
    // What the server may repeat of the request and must not reach an error text: the whole
    // Authorization header, its signature, the access key id (and the secret, never sent).
    const QStringList secrets{signedRequest.authorizationHeader, signedRequest.signature, m_credentials.accessKey,
                              m_credentials.secretKey};
    // Each request made through send passes this check, so its callers see only 2xx answers and
    // need no status test of their own.
    co_return checkResponse(std::move(response), secrets);
}

QCoro::Task<HttpResponse> S3Driver::sendForHTTPResponse(QByteArray method, QUrl url, AWSSigV4::Headers headers,
                                                        QByteArray body, bool transferStep)
{
    // The body is in memory, so its real hash is signed and the store can detect a changed body.
    // An empty body takes the hash computed at start.
    const QString hash = body.isEmpty() ? emptyPayloadHash : AWSSigV4::sha256Hex(body);
    HttpRequest extra;
    if (transferStep)
        extra.deadlineMs = 0;
    QCoro::Task<HttpResponse> sending = send(std::move(method), std::move(url), std::move(headers), std::move(body),
                                             hash, std::move(extra));
    co_return co_await std::move(sending);
}

QCoro::Task<HttpResponse> S3Driver::sendUnsigned(QByteArray method, QUrl url, AWSSigV4::Headers headers,
                                                 QByteArray body, QList<CancellationToken> cancelWhen)
{
    HttpRequest extra;
    extra.cancelWhen = std::move(cancelWhen);
    extra.deadlineMs = 0; // a part of a transfer
    // The signature covers the method, URL and headers but states that the payload is not hashed,
    // which spares a pass over each part's data before it is sent.
    const QString hash = AWSSigV4::unsignedPayload;
    QCoro::Task<HttpResponse> sending = send(std::move(method), std::move(url), std::move(headers), std::move(body),
                                             hash, std::move(extra));
    co_return co_await std::move(sending);
}

QCoro::Task<HttpResponse> S3Driver::sendFromFile(QByteArray method, QUrl url, AWSSigV4::Headers headers, QString file,
                                                 CancellationToken token)
{
    HttpRequest extra;
    // The HTTP layer reads the body from this path, so the file is not loaded into memory and the
    // body argument stays empty.
    extra.bodyFile = std::move(file);
    extra.cancelWhen = {token};
    extra.deadlineMs = 0; // a transfer takes as long as it progresses
    // Signing the content's real hash would mean reading the whole file once before the upload
    // could begin.
    const QString hash = AWSSigV4::unsignedPayload;
    QByteArray noBody;
    QCoro::Task<HttpResponse> sending = send(std::move(method), std::move(url), std::move(headers), std::move(noBody),
                                             hash, std::move(extra));
    co_return co_await std::move(sending);
}

HttpResponse S3Driver::checkResponse(HttpResponse response, const QStringList &secrets)
{
    // Redirects count as failures too: a signature is made for one host and path and would not
    // hold at another.
    if (response.status >= 200 && response.status <= 299)
        return response;
    // An error answer may have no body, as is the rule for HEAD; the error then carries the status
    // alone. Otherwise the server's text is scrubbed before it enters the exception.
    throw S3Error::http(response.status,
                        response.body.isEmpty() ? ServerWords() : scrubbed(S3XMLParser::parseError(response.body), secrets));
}

ServerWords S3Driver::scrubbed(const QString &text, const QStringList &secrets)
{
    // Any signature or credential scope, also one of a request this call did not send.
    static const QRegularExpression scope(QStringLiteral("(Signature|Credential)\\s*=\\s*[^,\\s<\"&]+"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString result = text;
    // The name is kept as the server wrote it and the value is masked up to the next comma, space,
    // "<", quote or "&": "Signature = abc, x" becomes "Signature=********, x". The exact secrets
    // of this request are handed to ServerWords afterwards.
    result.replace(scope, QStringLiteral("\\1=********"));
    return ServerWords(result, secrets);
}

// ---- Operations ---------------------------------------------------------------------------

QCoro::Task<QStringList> S3Driver::listBuckets(CancellationToken token)
{
    const QUrl url = endpointURL({});
    HttpRequest extra;
    extra.cancelWhen = {token};
    QCoro::Task<HttpResponse> sending = send("GET", url, {}, {}, emptyPayloadHash, std::move(extra));
    const HttpResponse response = co_await std::move(sending);
    co_return S3XMLParser::parseBuckets(response.body);
}

QCoro::Task<S3XMLParser::ObjectPage> S3Driver::listPage(QString bucket, QString prefix, QString delimiter,
                                                        QString continuationToken, int deadlineMs, CancellationToken token)
{
    // list-type=2 selects ListObjectsV2, the form that pages by continuation token. The other
    // parameters are added only when they have a value, so an absent prefix or delimiter means a
    // full or flat listing.
    QueryItems query{{QStringLiteral("list-type"), QStringLiteral("2")}};
    if (!prefix.isEmpty())
        query.append({QStringLiteral("prefix"), prefix});
    if (!delimiter.isEmpty())
        query.append({QStringLiteral("delimiter"), delimiter});
    if (m_settings.listPageSize > 0)
        query.append({QStringLiteral("max-keys"), QString::number(m_settings.listPageSize)});
    if (!continuationToken.isEmpty())
        query.append({QStringLiteral("continuation-token"), continuationToken});
    const QUrl url = urlComponents(bucket, std::nullopt, query);
    // Read as it arrives: the page never stands in memory whole, and one that does not end is
    // broken off at the listing limit.
    S3XMLParser::ObjectPageReader reader;
    HttpRequest extra;
    // The callback holds the reader by reference. That is valid because the reader lives in this
    // coroutine's frame and the request is awaited before the frame ends.
    extra.onBody = [&reader](QByteArrayView piece) { reader.feed(piece); };
    // The shorter of the two limits counts: with 250 ms of the listing left, the page gets 250 ms.
    // The result is at least 1 because a deadline of 0 means none at all.
    extra.deadlineMs = std::max(1, std::min(deadlineMs, m_settings.answerDeadlineMs));
    extra.cancelWhen = {token};
    QCoro::Task<HttpResponse> sending = send("GET", url, {}, {}, emptyPayloadHash, std::move(extra));
    // The answer itself is not used; its body has already gone to the reader piece by piece.
    co_await std::move(sending);
    co_return reader.finish();
}

// A folder is never shown incomplete as if whole: every page is fetched, and a listing that does
// not end, lists more than a listing may hold, or says it goes on without saying where, fails.
QCoro::Task<QList<S3Object>> S3Driver::list(QString bucket, QString prefix, QString delimiter, CancellationToken token)
{
    QList<S3Object> objects;
    // Empty for the first page, then the token of the page before. Pages are therefore fetched
    // strictly one after another.
    QString continuation;
    // However steadily the pages come, the listing as a whole ends in time.
    const QDeadlineTimer overall(m_settings.listingDeadlineMs, Qt::PreciseTimer);
    const auto late = [this] {
        return S3Error::malformedResponse(QStringLiteral("ListObjectsV2 did not end within %1 seconds")
                                              .arg(m_settings.listingDeadlineMs / 1000));
    };
    for (int page = 0;; ++page) {
        // Tested before the fetch, so with a limit of 1000 the pages 0 to 999 are read and only a
        // need for one more fails.
        if (page >= m_settings.maxListPages)
            throw S3Error::malformedResponse(
                QStringLiteral("ListObjectsV2 did not end within %1 pages").arg(m_settings.maxListPages));
        if (overall.hasExpired())
            throw late();
        S3XMLParser::ObjectPage result;
        try {
            // What is left of the whole listing's time becomes the limit of this page, cut to the
            // range of int that listPage takes.
            const int left = int(std::min<qint64>(overall.remainingTime(), INT_MAX));
            QCoro::Task<S3XMLParser::ObjectPage> fetching = listPage(bucket, prefix, delimiter, continuation, left, token);
            result = co_await std::move(fetching);
        } catch (const HttpTransportError &error) {
            // A page's time-out is reported as the listing's only when the overall time is really
            // used up; otherwise that one page was too slow and its own error passes through.
            if (error.reason() == HttpTransportError::Reason::timedOut && overall.hasExpired())
                throw late();
            throw;
        }
        objects += result.objects;
        // Counted after the page is added, so exactly the limit is accepted and one entry more
        // fails. The entries gathered so far are then discarded with the exception.
        if (objects.size() > HttpRequest::listingEntryLimit)
            throw RemoteListingLimitError();
        if (!result.isTruncated)
            break;
        if (result.nextContinuationToken.isEmpty())
            throw S3Error::malformedResponse(QStringLiteral("the server said the folder’s listing goes on but not where from"));
        // On the first page this cannot match, since `continuation` is empty and an empty token
        // was refused just above. It catches a token repeated at once; a longer cycle runs into
        // the page or time limit.
        if (result.nextContinuationToken == continuation)
            throw S3Error::malformedResponse(
                QStringLiteral("the server gave the same place to go on from twice, so the folder’s listing would never end"));
        continuation = result.nextContinuationToken;
    }
    co_return objects;
}

// The object's HEAD answer; none for an object that is not there.
QCoro::Task<std::optional<HttpResponse>> S3Driver::headResponse(QString bucket, QString key)
{
    const QUrl url = objectURL(bucket, key);
    try {
        QCoro::Task<HttpResponse> sending = sendForHTTPResponse("HEAD", url, {});
        co_return co_await std::move(sending);
    } catch (const S3Error &error) {
        // Only a 404 means "not there". A 403 or a server error says nothing about the object, and
        // taking it for absence would let writeWithoutReplacing overwrite an existing one.
        if (error.kind() == S3Error::Kind::http && error.status() == 404)
            co_return std::nullopt;
        throw;
    }
}

QCoro::Task<std::optional<S3Object>> S3Driver::headObject(QString bucket, QString key)
{
    QCoro::Task<std::optional<HttpResponse>> asking = headResponse(bucket, key);
    const std::optional<HttpResponse> response = co_await std::move(asking);
    if (!response)
        co_return std::nullopt;
    S3Object object;
    object.key = key;
    // A missing or unreadable length becomes 0 here. Where the difference between unknown and
    // empty matters, announcedSize is used instead.
    object.size = RemoteText::decimal(QString::fromLatin1(response->header("Content-Length").value_or("0")).trimmed()).value_or(0);
    const QString etag = etagOf(*response);
    object.etag = etag.isEmpty() ? std::nullopt : std::optional<QString>(etag);
    if (const std::optional<QByteArray> modified = response->header("Last-Modified"))
        object.lastModified = RemoteText::httpDate(QString::fromLatin1(*modified));
    co_return object;
}

QCoro::Task<std::optional<qint64>> S3Driver::announcedSize(QString bucket, QString key)
{
    QCoro::Task<std::optional<HttpResponse>> asking = headResponse(bucket, key);
    const std::optional<HttpResponse> response = co_await std::move(asking);
    if (!response)
        co_return std::nullopt;
    const std::optional<QByteArray> length = response->header("Content-Length");
    // An unknown length stays "none" instead of 0, because downloadObject uses the number as a
    // bound and 0 would announce an empty object.
    co_return length ? RemoteText::decimal(QString::fromLatin1(*length).trimmed()) : std::nullopt;
}

QCoro::Task<QByteArray> S3Driver::getObject(QString bucket, QString key)
{
    const QUrl url = objectURL(bucket, key);
    // The caller asked for the whole object in memory, whatever its size.
    HttpRequest extra;
    // Lifts the HTTP layer's limit on bodies kept in memory, which would otherwise apply to this
    // request.
    extra.bodyLimit = std::numeric_limits<qint64>::max();
    extra.deadlineMs = 0;
    QCoro::Task<HttpResponse> sending = send("GET", url, {}, {}, emptyPayloadHash, std::move(extra));
    HttpResponse response = co_await std::move(sending);
    co_return std::move(response.body);
}

QCoro::Task<> S3Driver::downloadObject(QString bucket, QString key, QString to)
{
    DownloadOptions options;
    QCoro::Task<> downloading = downloadObject(std::move(bucket), std::move(key), std::move(to), std::move(options));
    co_await std::move(downloading);
}

QCoro::Task<> S3Driver::downloadObject(QString bucket, QString key, QString to, DownloadOptions options)
{
    const QUrl url = objectURL(bucket, key);
    // An early refusal that spares the transfer. The file may still appear while the download
    // runs, so the rename at the end checks again.
    if (!options.replaceExisting && RemotePath::localExists(to))
        throw FileSystemError(EEXIST, to, FileSystemError::Operation::Create);
    // The object's size bounds what its download may write: a server that sends more (or
    // without end) fails the download instead of filling the disk.
    QCoro::Task<std::optional<qint64>> looking = announcedSize(bucket, key);
    const std::optional<qint64> size = co_await std::move(looking);
    // A sibling is in the same folder and so on the same file system, which lets the final rename
    // replace the destination in one step.
    const QString temporary = FileOps::temporarySiblingPath(to);
    // Noted before the request writes it: a later start removes it should this run be killed.
    RemotePartials::note(temporary);
    // Runs on success and on failure alike; by then the temporary file has been renamed or
    // removed.
    const auto forgetTemporary = qScopeGuard([temporary] { RemotePartials::forget(temporary); });
    HttpRequest extra;
    extra.downloadFile = temporary;
    extra.downloadMakesFolders = true; // only once the answer is the object
    extra.downloadProgress = options.progress;
    // An object the look did not find is asked for anyway, for the server's own answer; without
    // a size the room on the disk bounds it.
    extra.downloadSize = size;
    extra.cancelWhen = {options.token};
    // A transfer takes as long as it progresses; one that stops is ended by the inactivity limit.
    extra.deadlineMs = 0;
    const bool replace = options.replaceExisting;
    QByteArray noBody;
    // Errors name the destination the caller asked for, never the temporary sibling.
    try {
        QCoro::Task<HttpResponse> sending = send("GET", url, {}, std::move(noBody), emptyPayloadHash, std::move(extra));
        co_await std::move(sending); // a failure leaves no temporary file behind
        // The rename may block on a slow disk, so it runs on an I/O thread. The lambda captures
        // its values by copy and does not touch the driver.
        QFuture<void> placing = WorkPool::run(WorkPool::io(), [temporary, to, replace] {
            try {
                if (!replace) {
                    // Fails with EEXIST when something took the name during the download, where a
                    // plain rename would silently replace it.
                    FileOps::renameNoReplace(temporary, to);
                } else if (::rename(FileNameCodec::encode(temporary).constData(), FileNameCodec::encode(to).constData()) != 0) {
                    throw FileSystemError::fromErrno(to, FileSystemError::Operation::Move);
                }
            } catch (...) {
                ::unlink(FileNameCodec::encode(temporary).constData());
                // The temporary file is removed first, so a failed rename leaves nothing behind,
                // and the error then travels through the future to the awaiting coroutine.
                throw;
            }
        });
        co_await WorkPool::joining(placing);
    } catch (const FileSystemError &error) {
        // An existing destination is reported as a failed Create, the same error as the early
        // check gives, whichever of the two found it.
        const auto operation = error.code() == EEXIST ? FileSystemError::Operation::Create : error.operation();
        throw FileSystemError(error.code(), to, operation);
    }
}

QCoro::Task<QString> S3Driver::putObject(QString bucket, QString key, QByteArray data, std::optional<QString> contentType)
{
    const QUrl url = objectURL(bucket, key);
    // This counts as an ordinary request, not a transfer step: the payload is hashed and the usual
    // answer deadline applies. Large data belongs in uploadFile.
    QCoro::Task<HttpResponse> sending = sendForHTTPResponse("PUT", url, contentTypeHeader(contentType), std::move(data));
    const HttpResponse response = co_await std::move(sending);
    co_return etagOf(response);
}

QCoro::Task<QString> S3Driver::uploadFile(QString bucket, QString key, QString local, std::optional<QString> contentType,
                                          UploadProgress progress, std::optional<QString> existingUploadId,
                                          CancellationToken token, bool replace)
{
    const QUrl url = objectURL(bucket, key);
    // Looking at the file touches the disk, so it is done on an I/O thread while this coroutine
    // waits.
    QFuture<qint64> sizing = WorkPool::run(WorkPool::io(), [local] { return S3Files::fileSize(local); });
    const qint64 size = co_await WorkPool::joining(sizing);
    // An empty file is one request whatever the threshold: a multipart upload needs a part.
    if (size >= m_settings.multipartThreshold && size > 0) {
        // Reached from the threshold upward: by default 104857600 bytes go in parts and 104857599
        // in one PUT. The resume ID is used on this path only.
        QCoro::Task<QString> uploading = S3MultipartUpload::uploadFile(this, bucket, key, local, contentType, size,
                                                                       progress, existingUploadId, token, replace);
        co_return co_await std::move(uploading);
    }
    const AWSSigV4::Headers headers = contentTypeHeader(contentType);
    HttpResponse response;
    if (replace) {
        QCoro::Task<HttpResponse> sending = sendFromFile("PUT", url, headers, local, token);
        response = co_await std::move(sending);
    } else {
        QCoro::Task<HttpResponse> sending = writeWithoutReplacing(
            bucket, key, headers, [this, url, local, token](AWSSigV4::Headers withCondition) {
                // May be called twice, first with the condition and again without it after a 501.
                // Sending again works because the body is read from the file each time.
                return sendFromFile("PUT", url, std::move(withCondition), local, token);
            });
        response = co_await std::move(sending);
    }
    // A single PUT reports progress once, after the store has accepted it; an empty file reports
    // (0, 0).
    if (progress)
        progress(size, size);
    co_return etagOf(response);
}

QCoro::Task<HttpResponse> S3Driver::writeWithoutReplacing(QString bucket, QString key, AWSSigV4::Headers headers,
                                                          std::function<QCoro::Task<HttpResponse>(AWSSigV4::Headers)> send)
{
    if (m_takesConditionalWrites) {
        // A copy, because the unconditional attempt further down needs the headers without the
        // condition.
        AWSSigV4::Headers conditional = headers;
        conditional.append({QStringLiteral("if-none-match"), QStringLiteral("*")});
        try {
            QCoro::Task<HttpResponse> sending = send(conditional);
            co_return co_await std::move(sending);
        } catch (const S3Error &error) {
            // Only 501 leads to the fallback. A 412 means the condition worked and the key is
            // taken, so it goes to the caller like other errors.
            if (error.kind() != S3Error::Kind::http || error.status() != 501)
                throw;
        }
        // Remembered for the driver's lifetime and for all its buckets, so later writes skip the
        // request that would be refused. No lock is needed, since the driver's coroutines run on
        // one thread.
        m_takesConditionalWrites = false;
    }
    QCoro::Task<std::optional<S3Object>> looking = headObject(bucket, key);
    const std::optional<S3Object> existing = co_await std::move(looking);
    // Made to look like the store's own refusal, so callers test for status 412 in both cases.
    if (existing)
        throw S3Error::http(412, ServerWords(QStringLiteral("PreconditionFailed: the key is taken"), {}));
    QCoro::Task<HttpResponse> sending = send(std::move(headers));
    co_return co_await std::move(sending);
}

QCoro::Task<> S3Driver::deleteObject(QString bucket, QString key)
{
    const QUrl url = objectURL(bucket, key);
    QCoro::Task<HttpResponse> sending = sendForHTTPResponse("DELETE", url, {});
    // Success does not prove that there was an object: S3 answers the DELETE of a missing key with
    // success as well.
    co_await std::move(sending);
}

QUrl S3Driver::presignedURL(const QString &bucket, const QString &key, const QString &method, double expires) const
{
    const QUrl url = objectURL(bucket, key);
    // Nothing is sent. The signature is put into the URL itself and counts from the current time,
    // so whoever holds the URL can use it until it expires.
    const std::optional<QUrl> presigned = m_signer.presignedURL(method, url, expires, QDateTime::currentDateTimeUtc());
    if (!presigned)
        throw S3Error::invalidURL();
    return *presigned;
}

// ---- Helpers ------------------------------------------------------------------------------

QCoro::Task<QString> S3Driver::createMultipartUpload(QString bucket, QString key, std::optional<QString> contentType)
{
    // This and the four methods below are not coroutines themselves; they hand on the task
    // S3MultipartUpload makes, which sends through this driver and so needs it alive until it
    // ends.
    return S3MultipartUpload::create(this, std::move(bucket), std::move(key), std::move(contentType));
}

QCoro::Task<QMap<int, S3MultipartXML::ListedPart>> S3Driver::listParts(QString bucket, QString key, QString uploadId)
{
    return S3MultipartUpload::listParts(this, std::move(bucket), std::move(key), std::move(uploadId));
}

QCoro::Task<QString> S3Driver::uploadPart(QString bucket, QString key, QString uploadId, int partNumber,
                                          QByteArray data, QList<CancellationToken> cancelWhen)
{
    return S3MultipartUpload::uploadPart(this, std::move(bucket), std::move(key), std::move(uploadId), partNumber,
                                         std::move(data), std::move(cancelWhen));
}

QCoro::Task<QString> S3Driver::completeMultipartUpload(QString bucket, QString key, QString uploadId,
                                                       QMap<int, QString> parts, bool replace)
{
    // The parts map goes from part number to ETag. A QMap iterates in ascending key order, the
    // order in which S3 requires the parts of a completion.
    return S3MultipartUpload::completeUpload(this, std::move(bucket), std::move(key), std::move(uploadId),
                                             std::move(parts), replace);
}

QCoro::Task<> S3Driver::abortMultipartUpload(QString bucket, QString key, QString uploadId)
{
    return S3MultipartUpload::abort(this, std::move(bucket), std::move(key), std::move(uploadId));
}

QByteArray S3Files::readChunk(const QString &path, qint64 offset, qint64 length)
{
    UniqueFd fd(::open(FileNameCodec::encode(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.isValid())
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::Open);
    // Left uninitialised because the reads overwrite it, and what they do not fill is cut off at
    // the end.
    QByteArray data(length, Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        // pread takes an absolute position and may return less than asked, hence the loop. For a
        // 10-byte file with offset 8 and length 4, the first call gives 2 bytes, the next gives 0,
        // and the result is 2 bytes long.
        const ssize_t got = ::pread(fd.get(), data.data() + done, size_t(length - done), off_t(offset + done));
        // A signal interrupted the call before it read anything; the same range is asked for
        // again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw FileSystemError::fromErrno(path, FileSystemError::Operation::Read);
        // End of file is not an error here: the caller gets a shorter or even empty array and must
        // check its size if it needs the full length.
        if (got == 0)
            break;
        done += got;
    }
    data.truncate(done);
    return data;
}

qint64 S3Files::fileSize(const QString &path)
{
    struct stat info {};
    if (::stat(FileNameCodec::encode(path).constData(), &info) != 0)
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::Stat);
    // stat follows symbolic links, so a link to a regular file is accepted, while a folder, pipe
    // or device has no byte size an upload could announce and is refused.
    if (!S_ISREG(info.st_mode))
        throw S3Error::invalidArgument(QStringLiteral("could not determine size of ") + path);
    return qint64(info.st_size);
}

} // namespace Pelk
