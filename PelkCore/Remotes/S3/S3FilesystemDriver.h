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
// upload or a new folder whose name is taken fails.
class S3FilesystemDriver : public RemoteAdapterDriver
{
public:
    static inline const QString urlScheme = QStringLiteral("pelk-s3");

    // bucket: the connection's bucket; none or empty: the account's buckets at the root.
    S3FilesystemDriver(QUuid connectionID, std::shared_ptr<S3Driver> driver, std::optional<QString> bucket);

    const std::shared_ptr<S3Driver> &client() const { return m_driver; }

    // The bucket and key a location names (a folder's key without its trailing "/"); none for
    // another connection's URL and for the root of a connection without a bucket.
    struct Target
    {
        QString bucket;
        QString key; // empty: the bucket's root
    };
    std::optional<Target> target(const QUrl &location) const;

    DriverCapabilities capabilities(const QUrl &location) const override;
    QCoro::Task<> makeFolder(QUrl folder) override;
    QCoro::Task<> remove(QUrl item, bool isDirectory) override;
    QCoro::Task<> download(QUrl item, QString localPath, TransferProgress progress, CancellationToken token) override;
    QCoro::Task<> upload(QString localPath, QUrl folder, TransferProgress progress, CancellationToken token) override;

private:
    Target requireTarget(const QUrl &location, bool keyNeeded) const;

    static QCoro::Task<> makeFolderIn(std::shared_ptr<S3Driver> driver, Target target);
    static QCoro::Task<> removeIn(std::shared_ptr<S3Driver> driver, Target target, bool isDirectory);
    static QCoro::Task<> downloadFrom(std::shared_ptr<S3Driver> driver, Target target, QString localPath,
                                      TransferProgress progress, CancellationToken token);
    static QCoro::Task<> uploadTo(std::shared_ptr<S3Driver> driver, Target target, QString localPath,
                                  TransferProgress progress, CancellationToken token);

    std::shared_ptr<S3Driver> m_driver;
    QString m_bucket;
};

} // namespace Pelk
