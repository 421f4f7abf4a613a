#pragma once

#include "Remotes/AWSSigV4.h"
#include "Remotes/HttpExchange.h"
#include "Remotes/RemoteFiles.h"
#include "Remotes/ServerWords.h"
#include "S3MultipartXML.h"
#include "S3Types.h"
#include "S3XMLParser.h"

#include "Platform/CancellationToken.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace Pelk {

// The client of one S3-compatible object store: buckets and delimited object listings, object
// metadata, fetching into memory or a file, storing from memory or a file (multipart with resume
// at or above the threshold), deleting and presigned URLs. Every request is signed with
// Signature Version 4 and carries x-amz-content-sha256.
//
// A driver belongs to the thread that made it (its HTTP session lives there) and runs its
// operations as coroutines on that thread: one at a time between suspension points, several
// requests in flight while they wait for the network. It holds no connection state and must
// outlive the operations it runs (adapters hold it by shared pointer).
//
// Keys are encoded by the signer's rule and sent exactly as signed: every byte outside
// A-Z a-z 0-9 - . _ ~ is escaped in the path (so "+", "(", ")", "*", "!" and "'" too), and query
// values likewise ("+" as %2B, never a space). A key whose "." or ".." segments the HTTP layer
// would fold away is refused before anything is sent.
class S3Driver
{
public:
    struct Settings
    {
        qint64 multipartThreshold = 104857600; // 100 MiB
        qint64 partSize = 16777216;            // 16 MiB
        int maxConcurrentParts = 4;
        // per request: the stall window; a transfer (a download or an upload, which takes as
        // long as it progresses) that moves less than minimumRate bytes a second over it is
        // ended (RemoteStallError), and so is any other request (see HttpRequest)
        int inactivityLimitMs = 60000;
        qint64 minimumRate = RemoteProgressWindow::defaultMinimumRate;
        // per request but those of transfers: how long its answer may take in all
        int answerDeadlineMs = HttpRequest::answerDeadlineMs;
        int listPageSize = 0;          // max-keys of each listing page; 0: the server's own
        int maxListPages = 1000;       // a listing that goes on longer fails instead
        // how long a listing may take in all, over all its pages (each page also within
        // answerDeadlineMs)
        int listingDeadlineMs = 600000;
    };

    using UploadProgress = std::function<void(qint64 sent, qint64 total)>;

    using DownloadOptions = RemoteTransferOptions;

    // urlSession: the HTTP session of the calling thread, not owned; null: the driver makes its own.
    S3Driver(S3Credentials credentials, QNetworkAccessManager *urlSession, qint64 multipartThreshold, qint64 partSize,
             int maxConcurrentParts);
    S3Driver(S3Credentials credentials, QNetworkAccessManager *urlSession);
    S3Driver(S3Credentials credentials, QNetworkAccessManager *urlSession, Settings settings);
    ~S3Driver();
    S3Driver(const S3Driver &) = delete;
    S3Driver &operator=(const S3Driver &) = delete;

    qint64 multipartThreshold() const { return m_settings.multipartThreshold; }
    qint64 partSize() const { return m_settings.partSize; }
    int maxConcurrentParts() const { return m_settings.maxConcurrentParts; }

    // Each listing ends when `token` fires (CancelledError): one nobody waits for any more.
    QCoro::Task<QStringList> listBuckets(CancellationToken token = {});
    // Every page of the listing, followed by its continuation token.
    QCoro::Task<QList<S3Object>> list(QString bucket, QString prefix, QString delimiter, CancellationToken token = {});
    // One page; an empty token asks for the first. `deadlineMs`: how long it may take at most
    // (never longer than the settings' answerDeadlineMs).
    QCoro::Task<S3XMLParser::ObjectPage> listPage(QString bucket, QString prefix, QString delimiter,
                                                  QString continuationToken,
                                                  int deadlineMs = HttpRequest::answerDeadlineMs,
                                                  CancellationToken token = {});
    // Nothing when the object does not exist (404).
    QCoro::Task<std::optional<S3Object>> headObject(QString bucket, QString key);
    QCoro::Task<QByteArray> getObject(QString bucket, QString key);
    // The body goes to a temporary sibling of `to`, renamed over it once complete: an existing
    // file is replaced in one step and kept when the download fails. The object's size is looked
    // at first (HEAD): the download may write that and a margin, or without one what the disk
    // has room for (RemoteDownloadLimit); a body of no length of its own must bring all of the
    // size announced. It takes as long as it progresses (see Settings::inactivityLimitMs).
    QCoro::Task<> downloadObject(QString bucket, QString key, QString to);
    QCoro::Task<> downloadObject(QString bucket, QString key, QString to, DownloadOptions options);
    QCoro::Task<QString> putObject(QString bucket, QString key, QByteArray data, std::optional<QString> contentType);
    // One streamed PUT below the threshold, else the multipart path (resuming existingUploadId
    // when given; a listed part is kept only where it holds this file's bytes). Progress is
    // (bytes sent, total). Unless `replace`, the store is asked not to replace an existing
    // object (If-None-Match: * on the PUT or the completion, which it refuses with 412); a store
    // that does not take the condition (501) is asked whether the key is taken right before
    // instead (412 as well when it is).
    QCoro::Task<QString> uploadFile(QString bucket, QString key, QString local, std::optional<QString> contentType,
                                    UploadProgress progress, std::optional<QString> existingUploadId,
                                    CancellationToken token = {}, bool replace = true);
    QCoro::Task<> deleteObject(QString bucket, QString key);
    QUrl presignedURL(const QString &bucket, const QString &key, const QString &method, double expires) const;

    // The multipart requests, also usable on their own (an upload interrupted before its end is
    // resumed by passing its ID to uploadFile).
    QCoro::Task<QString> createMultipartUpload(QString bucket, QString key, std::optional<QString> contentType);
    // Every part the server lists (all pages), with its size.
    QCoro::Task<QMap<int, S3MultipartXML::ListedPart>> listParts(QString bucket, QString key, QString uploadId);
    QCoro::Task<QString> uploadPart(QString bucket, QString key, QString uploadId, int partNumber, QByteArray data,
                                    QList<CancellationToken> cancelWhen = {});
    QCoro::Task<QString> completeMultipartUpload(QString bucket, QString key, QString uploadId,
                                                 QMap<int, QString> parts, bool replace = true);
    QCoro::Task<> abortMultipartUpload(QString bucket, QString key, QString uploadId);

    // Addressing: the URL of a bucket (no key) or an object, with query items (raw name and
    // value) after the endpoint's own. Throws S3Error.
    using QueryItems = QList<std::pair<QString, QString>>;
    QUrl urlComponents(const QString &bucket, const std::optional<QString> &key, const QueryItems &query = {}) const;
    QUrl objectURL(const QString &bucket, const QString &key, const QueryItems &query = {}) const;

    // The parts of an upload of `total` bytes: count, offsets and planned lengths.
    struct PartPlan
    {
        qint64 total = 0;
        qint64 partSize = 1;
        int count() const { return int((total + partSize - 1) / partSize); }
        qint64 offset(int part) const { return (part - 1) * partSize; }
        qint64 length(int part) const { return part < count() ? partSize : total - (part - 1) * partSize; }
    };

private:
    // The multipart path: its requests go through the driver's own sending and settings.
    friend class S3MultipartUpload;

    // The size a HEAD of the object announces; none when it is missing or gives none.
    QCoro::Task<std::optional<qint64>> announcedSize(QString bucket, QString key);
    QCoro::Task<std::optional<HttpResponse>> headResponse(QString bucket, QString key);
    QUrl endpointURL(const QueryItems &query) const;
    QUrl finish(QUrl url, const QString &encodedPath, const QueryItems &query) const;

    QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, AWSSigV4::Headers headers, QByteArray body,
                                   QString payloadHash, HttpRequest extra);
    // transferStep: the request belongs to a transfer and has no deadline (see Settings).
    QCoro::Task<HttpResponse> sendForHTTPResponse(QByteArray method, QUrl url, AWSSigV4::Headers headers,
                                                  QByteArray body = {}, bool transferStep = false);
    QCoro::Task<HttpResponse> sendUnsigned(QByteArray method, QUrl url, AWSSigV4::Headers headers, QByteArray body,
                                           QList<CancellationToken> cancelWhen = {});
    QCoro::Task<HttpResponse> sendFromFile(QByteArray method, QUrl url, AWSSigV4::Headers headers, QString file,
                                           CancellationToken token);
    // The answer when it is a success; otherwise its S3Error, with the secrets cut out of the
    // server's words.
    static HttpResponse checkResponse(HttpResponse response, const QStringList &secrets);
    // A server's words with the secrets and any request signature or credential scope cut out.
    static ServerWords scrubbed(const QString &text, const QStringList &secrets);
    // Sends a write that must not replace the object at `key`: with If-None-Match: * where the
    // store takes it, else after asking whether the key is taken (412 when it is). `send` makes
    // the request with the headers given.
    QCoro::Task<HttpResponse> writeWithoutReplacing(QString bucket, QString key, AWSSigV4::Headers headers,
                                                    std::function<QCoro::Task<HttpResponse>(AWSSigV4::Headers)> send);
    // The answer's ETag without its quotes; empty when it has none.
    static QString etagOf(const HttpResponse &response);

    S3Credentials m_credentials;
    QNetworkAccessManager *m_session;
    std::unique_ptr<QNetworkAccessManager> m_ownSession;
    AWSSigV4 m_signer;
    Settings m_settings;
    bool m_takesConditionalWrites = true; // false once the store answered If-None-Match with 501
};

// Helpers of the driver that touch the disk; they run on I/O threads.
namespace S3Files {
// Up to `length` bytes of the file from `offset` (fewer only at its end).
QByteArray readChunk(const QString &path, qint64 offset, qint64 length);
qint64 fileSize(const QString &path);
} // namespace S3Files

} // namespace Pelk
