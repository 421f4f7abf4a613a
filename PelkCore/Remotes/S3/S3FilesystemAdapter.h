#pragma once

#include "Remotes/RemoteFilesystemAdapter.h"
#include "S3Types.h"

#include <QList>
#include <QString>

#include <memory>

namespace Pelk {

class S3Driver;

// One bucket as a tree of folders: a remote path is a key prefix, listed with "/" as delimiter;
// objects become files and common prefixes folders (their paths end with "/"). The folder's own
// marker object is left out, and so is anything the server lists outside the prefix asked for
// (counted in a warning). Every page of the listing is read.
class S3FilesystemAdapter : public RemoteFilesystemAdapter
{
public:
    S3FilesystemAdapter(std::shared_ptr<S3Driver> driver, QString bucket);

    const std::shared_ptr<S3Driver> &driver() const { return m_driver; }
    const QString &bucket() const { return m_bucket; }

    QCoro::Task<QList<RemoteListing>> listRemote(QString at, CancellationToken token = {}) override;

    // "docs", "/docs", "//docs/" give "docs/"; the root ("" or "/") gives "".
    static QString prefixForPath(const QString &path);
    // The listings of one delimited listing under `prefix`; each path is `pathPrefix` + the key.
    // Entries whose key lies outside the prefix are left out and counted in `outside`.
    static QList<RemoteListing> listings(const QList<S3Object> &objects, const QString &prefix,
                                         const QString &pathPrefix, qsizetype *outside = nullptr);
    // The same, with a warning that counts what was left out.
    static QList<RemoteListing> listingsOf(const QList<S3Object> &objects, const QString &bucket,
                                           const QString &prefix, const QString &pathPrefix);

private:
    static QCoro::Task<QList<RemoteListing>> listWith(std::shared_ptr<S3Driver> driver, QString bucket, QString at,
                                                      CancellationToken token);

    std::shared_ptr<S3Driver> m_driver;
    QString m_bucket;
};

// The adapter of an S3 connection that names no bucket: its root lists the account's buckets as
// folders, and /bucket/some/folder lists that folder of that bucket.
class DiscoveredS3Adapter : public RemoteFilesystemAdapter
{
public:
    explicit DiscoveredS3Adapter(std::shared_ptr<S3Driver> driver);

    const std::shared_ptr<S3Driver> &driver() const { return m_driver; }

    QCoro::Task<QList<RemoteListing>> listRemote(QString at, CancellationToken token = {}) override;

    // The bucket and key prefix of a path ("/photos/2024" gives photos and "2024/"); an empty
    // bucket for the root.
    static std::pair<QString, QString> bucketAndPrefix(const QString &path);

private:
    static QCoro::Task<QList<RemoteListing>> listWith(std::shared_ptr<S3Driver> driver, QString at, CancellationToken token);

    std::shared_ptr<S3Driver> m_driver;
};

} // namespace Pelk
