/*
 * Sends one local file to an S3 store as a multipart upload: an upload is created or resumed, its
 * parts are sent side by side, and a last request joins them into the object. uploadFile keeps
 * that order, while uploadParts holds a limited number of runPart tasks in flight and gathers
 * their outcomes from one stream. A failure while parts are sent or joined aborts the upload, a
 * resumed one included. The driver is passed as a bare pointer and must outlive each of these
 * tasks.
 */
#include "S3MultipartUpload.h"

#include "S3Error.h"

#include "Platform/Logging.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>

namespace Pelk {

namespace {

// Listed parts are trusted only where they hold what this file holds there: the planned size
// and, as their ETag, the MD5 of that chunk of the file. A part of another file, of this file
// before it changed, or of another part size is sent again rather than completed into the
// object. Runs on an I/O thread; reads each candidate chunk once.
QMap<int, QString> matchingParts(const QString &local, const S3MultipartUpload::PartPlan &plan,
                                 const QMap<int, S3MultipartXML::ListedPart> &listed)
{
    QMap<int, QString> parts;
    for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
        const int number = it.key();
        // The number is checked before the plan is asked about it: with three planned parts, a
        // listed part 4 is dropped here. Comparing sizes first also spares reading a chunk that
        // cannot match.
        if (number < 1 || number > plan.count() || it.value().size != plan.length(number))
            continue;
        const QByteArray chunk = S3Files::readChunk(local, plan.offset(number), plan.length(number));
        const QByteArray md5 = QCryptographicHash::hash(chunk, QCryptographicHash::Md5).toHex();
        // The comparison is with bare hex digits, so an ETag that is quoted or is not an MD5 does
        // not match, and that part is sent again. A match keeps the ETag as it was listed, for use
        // in the completion.
        if (chunk.size() == plan.length(number) && it.value().etag.compare(QLatin1String(md5), Qt::CaseInsensitive) == 0)
            parts.insert(number, it.value().etag);
    }
    return parts;
}

} // namespace

QCoro::Task<QString> S3MultipartUpload::create(S3Driver *driver, QString bucket, QString key,
                                               std::optional<QString> contentType)
{
    const QUrl url = driver->objectURL(bucket, key, {{QStringLiteral("uploads"), QString()}});
    AWSSigV4::Headers headers;
    // The object's content type belongs to this request. The one sent on completion describes only
    // the XML body.
    if (contentType)
        headers.append({QStringLiteral("content-type"), *contentType});
    QCoro::Task<HttpResponse> sending = driver->sendForHTTPResponse("POST", url, headers);
    const HttpResponse response = co_await std::move(sending);
    const std::optional<QString> uploadId = S3MultipartXML::parseInitiateMultipartUpload(response.body);
    // Without the ID no part could be sent and nothing could be aborted, so an answer lacking it
    // ends the upload here.
    if (!uploadId)
        throw S3Error::malformedResponse(QStringLiteral("InitiateMultipartUpload missing UploadId"));
    co_return *uploadId;
}

QCoro::Task<S3MultipartXML::PartPage> S3MultipartUpload::listPartsPage(S3Driver *driver, QString bucket, QString key,
                                                                        QString uploadId, QString marker)
{
    S3Driver::QueryItems query{{QStringLiteral("uploadId"), uploadId}};
    // An empty marker asks for the first page.
    if (!marker.isEmpty())
        query.append({QStringLiteral("part-number-marker"), marker});
    const QUrl url = driver->objectURL(bucket, key, query);
    QCoro::Task<HttpResponse> sending = driver->sendForHTTPResponse("GET", url, {});
    const HttpResponse response = co_await std::move(sending);
    co_return S3MultipartXML::parseListParts(response.body);
}

QCoro::Task<QMap<int, S3MultipartXML::ListedPart>> S3MultipartUpload::listParts(S3Driver *driver, QString bucket,
                                                                                  QString key, QString uploadId)
{
    QMap<int, S3MultipartXML::ListedPart> parts;
    QString marker;
    for (int page = 0;; ++page) {
        // Checked before each fetch: with a limit of 3, pages 0, 1 and 2 are read, and the error
        // comes only if the third says that more follow.
        if (page >= driver->m_settings.maxListPages)
            throw S3Error::malformedResponse(
                QStringLiteral("ListParts did not end within %1 pages").arg(driver->m_settings.maxListPages));
        QCoro::Task<S3MultipartXML::PartPage> fetching = listPartsPage(driver, bucket, key, uploadId, marker);
        const S3MultipartXML::PartPage result = co_await std::move(fetching);
        // A part number listed again on a later page replaces the earlier entry.
        parts.insert(result.parts);
        if (!result.isTruncated)
            break;
        if (result.nextPartNumberMarker.isEmpty())
            throw S3Error::malformedResponse(QStringLiteral("the server said the list of the upload’s parts goes on but not where from"));
        // This catches only a marker equal to the one just sent. A longer cycle of markers is
        // ended by the page limit above.
        if (result.nextPartNumberMarker == marker)
            throw S3Error::malformedResponse(QStringLiteral(
                "the server gave the same place to go on from twice, so the list of the upload’s parts would never end"));
        marker = result.nextPartNumberMarker;
    }
    co_return parts;
}

QCoro::Task<QString> S3MultipartUpload::uploadPart(S3Driver *driver, QString bucket, QString key, QString uploadId,
                                                   int partNumber, QByteArray data, QList<CancellationToken> cancelWhen)
{
    const QUrl url = driver->objectURL(bucket, key, {{QStringLiteral("partNumber"), QString::number(partNumber)},
                                             {QStringLiteral("uploadId"), uploadId}});
    QCoro::Task<HttpResponse> sending = driver->sendUnsigned("PUT", url, {}, std::move(data), std::move(cancelWhen));
    const HttpResponse response = co_await std::move(sending);
    const QString etag = S3Driver::etagOf(response);
    // The completion names each part by its number and ETag, so a part without one could not be
    // joined.
    if (etag.isEmpty())
        throw S3Error::malformedResponse(QStringLiteral("UploadPart returned no ETag"));
    co_return etag;
}

QCoro::Task<QString> S3MultipartUpload::completeUpload(S3Driver *driver, QString bucket, QString key, QString uploadId,
                                                       QMap<int, QString> parts, bool replace)
{
    const QUrl url = driver->objectURL(bucket, key, {{QStringLiteral("uploadId"), uploadId}});
    // The map yields the parts by ascending number, however they finished; S3 requires that order
    // in the completion.
    const QByteArray body = S3MultipartXML::buildCompleteMultipartUpload(parts).toUtf8();
    const AWSSigV4::Headers headers{{QStringLiteral("content-type"), QStringLiteral("application/xml")}};
    HttpResponse response;
    // A store may take minutes to join a large object's parts, keeping the answer alive with
    // white space: the completion is a step of the transfer, without a deadline.
    if (replace) {
        QCoro::Task<HttpResponse> sending = driver->sendForHTTPResponse("POST", url, headers, body, true);
        response = co_await std::move(sending);
    } else {
        // The object comes into being here: the condition belongs to this request.
        QCoro::Task<HttpResponse> sending = driver->writeWithoutReplacing(
            bucket, key, headers, [driver, url, body](AWSSigV4::Headers withCondition) {
                // The captured URL and body are only read, and the headers come in with each call,
                // so running this again would send the same request.
                return driver->sendForHTTPResponse("POST", url, std::move(withCondition), body, true);
            });
        response = co_await std::move(sending);
    }
    // The body decides, not the status. An ETag means the object exists, an error code becomes an
    // http error with status 200 and both keys masked, and an answer with neither is malformed.
    if (const std::optional<QString> etag = S3MultipartXML::parseCompleteMultipartUpload(response.body))
        co_return *etag;
    // The server may report a failure inside a successful answer.
    if (const std::optional<QString> error = S3MultipartXML::parseErrorCode(response.body))
        throw S3Error::http(200,
                            S3Driver::scrubbed(*error, {driver->m_credentials.accessKey, driver->m_credentials.secretKey}));
    throw S3Error::malformedResponse(QStringLiteral("CompleteMultipartUpload missing ETag"));
}

// A failed request throws like the others; uploadFile catches it so that it cannot hide the first
// error.
QCoro::Task<> S3MultipartUpload::abort(S3Driver *driver, QString bucket, QString key, QString uploadId)
{
    const QUrl url = driver->objectURL(bucket, key, {{QStringLiteral("uploadId"), uploadId}});
    QCoro::Task<HttpResponse> sending = driver->sendForHTTPResponse("DELETE", url, {});
    co_await std::move(sending);
}

QCoro::Task<QString> S3MultipartUpload::uploadFile(S3Driver *driver, QString bucket, QString key, QString local,
                                                   std::optional<QString> contentType, qint64 totalBytes,
                                                   UploadProgress progress, std::optional<QString> existingUploadId,
                                                   CancellationToken token, bool replace)
{
    // Checking stored parts, reading chunks and counting progress all use this one plan, so a part
    // number means the same bytes everywhere.
    const PartPlan plan{totalBytes, driver->m_settings.partSize};
    QString uploadId;
    QMap<int, QString> parts;
    // A failure here ends the upload without an abort: there is nothing of ours to remove yet,
    // and a resumed upload keeps its parts for another attempt.
    if (existingUploadId) {
        // The content type is not used on this branch, as it was settled when the upload was
        // created.
        uploadId = *existingUploadId;
        QCoro::Task<QMap<int, S3MultipartXML::ListedPart>> listing = listParts(driver, bucket, key, uploadId);
        const QMap<int, S3MultipartXML::ListedPart> listed = co_await std::move(listing);
        // The check reads and hashes file chunks, so it runs on the I/O pool, with copies of all
        // it needs.
        QFuture<QMap<int, QString>> checking = WorkPool::run(WorkPool::io(), [local, plan, listed] {
            return matchingParts(local, plan, listed);
        });
        parts = co_await WorkPool::joining(checking);
    } else {
        QCoro::Task<QString> creating = create(driver, bucket, key, contentType);
        uploadId = co_await std::move(creating);
    }

    // C++ does not allow co_await inside a catch handler. The error is therefore stored, and the
    // abort is awaited after the handler has ended.
    std::exception_ptr failure;
    try {
        QCoro::Task<QMap<int, QString>> uploading =
            uploadParts(driver, bucket, key, local, uploadId, plan, parts, progress, token);
        const QMap<int, QString> complete = co_await std::move(uploading);
        QCoro::Task<QString> completing = completeUpload(driver, bucket, key, uploadId, complete, replace);
        co_return co_await std::move(completing);
    } catch (...) {
        failure = std::current_exception();
    }
    // Parts left behind would be stored (and billed) out of sight; the first error is the one
    // the caller sees, whatever the abort gives.
    try {
        // The abort is not given the caller's token, so a cancelled upload is still cleaned up.
        QCoro::Task<> aborting = abort(driver, bucket, key, uploadId);
        co_await std::move(aborting);
    } catch (...) {
        qCWarning(lcRemotes) << "a failed multipart upload could not be aborted, its parts stay stored:" << droppedFailure();
    }
    std::rethrow_exception(failure);
}

QCoro::Task<QMap<int, QString>> S3MultipartUpload::uploadParts(S3Driver *driver, QString bucket, QString key,
                                                               QString local, QString uploadId, PartPlan plan,
                                                               QMap<int, QString> parts, UploadProgress progress,
                                                               CancellationToken token)
{
    qint64 uploaded = 0;
    QList<int> pending;
    // Parts already stored count as uploaded, and only the others are queued. With parts of 10, 10
    // and 5 bytes and part 2 kept, 1 and 3 are pending and the first report is 10 of 25.
    for (int number = 1; number <= plan.count(); ++number) {
        if (parts.contains(number))
            uploaded += plan.length(number);
        else
            pending.append(number);
    }
    if (progress)
        progress(uploaded, plan.total);

    // Each part's task reports once, through this stream, when it has ended.
    auto [outcomes, writer] = AsyncStream<PartOutcome>::create();
    // Shared because each part's task writes to the same stream and may still hold the writer
    // while others end.
    const auto sharedWriter = std::make_shared<PartWriter>(std::move(writer));
    // Lets one failed part stop the others without touching the caller's token; each part listens
    // to both.
    CancellationSource group;
    const QList<CancellationToken> cancelWhen{group.token(), token};
    qsizetype next = 0;
    int inFlight = 0;
    // Starts the next pending part and returns false when none is left. The index only moves
    // forward, so a part is started once and not retried here.
    const auto startNext = [&] {
        if (next >= pending.size())
            return false;
        const int number = pending[next++];
        // Not awaited: the task goes on by itself, and its end is learned from the stream.
        runPart(driver, bucket, key, local, uploadId, number, plan, cancelWhen, sharedWriter);
        return true;
    };
    // Fills the window. With a limit of 4 and 10 pending parts, 4 start here and the other 6
    // follow one by one as parts end. The limit must be at least 1 for anything to be sent.
    while (inFlight < driver->m_settings.maxConcurrentParts && startNext())
        ++inFlight;

    std::exception_ptr failure;
    // Runs until each started part has reported, also after a failure. If nothing was pending, the
    // loop is skipped and the kept parts go straight to completion.
    while (inFlight > 0) {
        QCoro::Task<std::optional<PartOutcome>> next = outcomes.next();
        const std::optional<PartOutcome> outcome = co_await next;
        --inFlight;
        // Once a failure is stored, later outcomes are only counted. Most errors that follow a
        // cancelled group would merely echo it and must not replace the first.
        if (!outcome || failure)
            continue;
        if (outcome->error) {
            failure = outcome->error;
            group.cancel(); // the parts in flight end with it; none starts any more
            continue;
        }
        parts.insert(outcome->partNumber, outcome->etag);
        uploaded += outcome->bytes;
        if (progress)
            progress(uploaded, plan.total);
        // A finished part makes room for one more, which keeps the number in flight at the limit
        // until the queue runs dry.
        if (startNext())
            ++inFlight;
    }
    // Thrown only when no part is in flight. Otherwise uploadFile could abort while a part is
    // still being sent, and that part might stay stored.
    if (failure)
        std::rethrow_exception(failure);
    co_return parts;
}

// Reads and sends one part, and reports either its ETag and size or its error. Nobody awaits this
// task, so an exception must travel inside the outcome. The parameters are taken by value because
// the task runs on after the call returns.
QCoro::Task<> S3MultipartUpload::runPart(S3Driver *driver, QString bucket, QString key, QString local, QString uploadId,
                                         int partNumber, PartPlan plan, QList<CancellationToken> cancelWhen,
                                         std::shared_ptr<PartWriter> writer)
{
    PartOutcome outcome;
    outcome.partNumber = partNumber;
    try {
        const qint64 offset = plan.offset(partNumber);
        const qint64 length = plan.length(partNumber);
        QFuture<QByteArray> reading = WorkPool::run(WorkPool::io(), [local, offset, length] {
            return S3Files::readChunk(local, offset, length);
        });
        // The whole part is held in memory, so the part size times the number of parts in flight
        // bounds what the upload reads ahead.
        QByteArray data = co_await WorkPool::joining(reading);
        // A file that shrank since its size was read would complete a corrupted object.
        if (data.size() != length)
            throw S3Error::invalidArgument(QStringLiteral("file changed while it was uploaded: ") + local);
        // The read does not watch the tokens. A cancellation that came meanwhile is noticed here,
        // before a request is made.
        for (const CancellationToken &cancel : std::as_const(cancelWhen))
            cancel.throwIfCancelled();
        QCoro::Task<QString> sending = uploadPart(driver, bucket, key, uploadId, partNumber, std::move(data), cancelWhen);
        outcome.etag = co_await std::move(sending);
        outcome.bytes = length;
    } catch (...) {
        outcome.error = std::current_exception();
    }
    // Placed after the try block so that success and failure both get here. uploadParts counts on
    // one outcome per started part and would wait on without it.
    writer->yield(std::move(outcome));
}

} // namespace Pelk
