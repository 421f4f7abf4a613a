#pragma once

#include "S3Driver.h"

#include "Platform/AsyncStream.h"

namespace Pelk {

// One file stored in parts through a driver: the multipart requests, and the upload that plans
// the parts, keeps those already stored that hold this file's bytes (a resumed upload), sends
// the others a few at a time and completes the object, or aborts what it stored when it fails.
// Each runs on the driver's thread as the driver's own operations do; the driver must outlive
// them (see S3Driver).
class S3MultipartUpload
{
public:
    using PartPlan = S3Driver::PartPlan;

    static QCoro::Task<QString> create(S3Driver *driver, QString bucket, QString key,
                                       std::optional<QString> contentType);
    // Every part the server lists (all pages), with its size.
    static QCoro::Task<QMap<int, S3MultipartXML::ListedPart>> listParts(S3Driver *driver, QString bucket, QString key,
                                                                        QString uploadId);
    static QCoro::Task<QString> uploadPart(S3Driver *driver, QString bucket, QString key, QString uploadId,
                                           int partNumber, QByteArray data, QList<CancellationToken> cancelWhen);
    static QCoro::Task<QString> completeUpload(S3Driver *driver, QString bucket, QString key, QString uploadId,
                                               QMap<int, QString> parts, bool replace);
    static QCoro::Task<> abort(S3Driver *driver, QString bucket, QString key, QString uploadId);

    // The multipart path of S3Driver::uploadFile: resumes existingUploadId when given (a listed
    // part is kept only where it holds this file's bytes), else starts an upload; aborts it
    // when the upload fails.
    static QCoro::Task<QString> uploadFile(S3Driver *driver, QString bucket, QString key, QString local,
                                           std::optional<QString> contentType, qint64 totalBytes,
                                           S3Driver::UploadProgress progress, std::optional<QString> existingUploadId,
                                           CancellationToken token, bool replace);

private:
    // What a part's task reports to its upload: the part's ETag and planned length, or its error.
    struct PartOutcome
    {
        int partNumber = 0;
        QString etag;
        qint64 bytes = 0;
        std::exception_ptr error;
    };
    using PartWriter = AsyncStream<PartOutcome>::Writer;
    using UploadProgress = S3Driver::UploadProgress;

    static QCoro::Task<QMap<int, QString>> uploadParts(S3Driver *driver, QString bucket, QString key, QString local,
                                                       QString uploadId, PartPlan plan, QMap<int, QString> parts,
                                                       UploadProgress progress, CancellationToken token);
    static QCoro::Task<> runPart(S3Driver *driver, QString bucket, QString key, QString local, QString uploadId,
                                 int partNumber, PartPlan plan, QList<CancellationToken> cancelWhen,
                                 std::shared_ptr<PartWriter> writer);
    static QCoro::Task<S3MultipartXML::PartPage> listPartsPage(S3Driver *driver, QString bucket, QString key,
                                                               QString uploadId, QString marker);
};

} // namespace Pelk
