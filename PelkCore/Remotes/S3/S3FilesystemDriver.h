#pragma once

#include "Remotes/RemoteAdapterDriver.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

namespace Pelk {

class S3Driver;

// Failures of the S3 location's own operations, beyond those of the S3 client.
class S3LocationError : public PelkError
{
public:
    enum class Reason { itemExists, folderNotEmpty };
    explicit S3LocationError(Reason reason);
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

// The driver of one S3 connection: lists through its bucket's adapter (or, for a connection
// without a bucket, through the adapter whose root lists the account's buckets), makes folders
// (as marker objects), removes files and empty folders, downloads and uploads. Objects cannot be
// renamed (S3 has no rename) and nothing can be done to the list of buckets itself.
//
// Nothing is replaced silently: a download never writes over an existing local file, and an
// upload or a new folder whose name is taken fails (the store is also asked not to replace,
// If-None-Match, where it honours that).
class S3FilesystemDriver : public RemoteKindDriver<S3Driver>
{
public:
    static inline const QString urlScheme = QStringLiteral("pelk-s3");

    // bucket: the connection's bucket; none or empty: the account's buckets at the root.
    S3FilesystemDriver(QUuid connectionID, std::shared_ptr<S3Driver> driver, std::optional<QString> bucket);

    const std::shared_ptr<S3Driver> &client() const { return driver(); }

    // The bucket and key a location names (a folder's key without its trailing "/"); none for
    // another connection's URL and for the root of a connection without a bucket.
    struct Target
    {
        QString bucket;
        QString key; // empty: the bucket's root
    };
    std::optional<Target> target(const QUrl &location) const;
    // The same for a remote path of the connection whose bucket is `bucket` (empty: none).
    static std::optional<Target> target(const QString &bucket, const QString &path);

private:
    QString m_bucket;
};

} // namespace Pelk
