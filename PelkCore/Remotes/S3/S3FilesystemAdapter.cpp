/*
 * Presents the flat key space of S3 as folders, either for one fixed bucket or for all buckets of
 * an account. A path is turned into a key prefix, the client lists that prefix with "/" as
 * delimiter, and the shared listing code turns keys into names and full paths. Both adapters hand
 * copies of their members to a static coroutine, so nothing after a suspension reads the adapter
 * itself.
 */
#include "S3FilesystemAdapter.h"

#include "S3Driver.h"

#include "Platform/Logging.h"

namespace Pelk {

namespace {
const QString slash = QStringLiteral("/");
}

S3FilesystemAdapter::S3FilesystemAdapter(std::shared_ptr<S3Driver> driver, QString bucket)
    : m_driver(std::move(driver))
    , m_bucket(std::move(bucket))
{
}

QString S3FilesystemAdapter::prefixForPath(const QString &path)
{
    QString prefix = path;
    while (prefix.startsWith(slash))
        prefix.remove(0, 1);
    // Without the final slash the prefix "docs" would also match "docs-old/", and the listing
    // would show the folder itself instead of its contents. The root stays empty, since no key
    // prefix stands for it.
    if (!prefix.isEmpty() && !prefix.endsWith(slash))
        prefix += slash;
    return prefix;
}

QList<RemoteListing> S3FilesystemAdapter::listings(const QList<S3Object> &objects, const QString &prefix,
                                                   const QString &pathPrefix, qsizetype *outside)
{
    QList<RemoteListing> result;
    result.reserve(objects.size());
    qsizetype leftOut = 0;
    for (const S3Object &object : objects) {
        // The marker is tested first, so it is not counted as left out.
        if (object.key == prefix)
            continue; // the folder's own marker
        // A key the server lists under another prefix is no member of this folder: shown here,
        // it would name (and Delete would remove) an object elsewhere.
        if (!object.key.startsWith(prefix)) {
            ++leftOut;
            continue;
        }
        // With the prefix "docs/", the common prefix "docs/a/" gets the name "a" and the object
        // "docs/b.txt" the name "b.txt". The path built below keeps the slash of "docs/a/".
        QString name = object.key.mid(prefix.size());
        if (object.isPrefix && name.endsWith(slash))
            name.chop(1);
        // Reached by a common prefix such as "docs//", whose name is empty once its slash is gone.
        if (name.isEmpty())
            continue;
        result.append(RemoteListing{pathPrefix + object.key, name, object.size, object.isPrefix, object.lastModified});
    }
    if (outside)
        *outside = leftOut;
    return result;
}

QList<RemoteListing> S3FilesystemAdapter::listingsOf(const QList<S3Object> &objects, const QString &bucket,
                                                     const QString &prefix, const QString &pathPrefix)
{
    qsizetype outside = 0;
    QList<RemoteListing> result = listings(objects, prefix, pathPrefix, &outside);
    if (outside > 0)
        qCWarning(lcRemotes) << "The S3 listing of" << bucket + slash + prefix << "left out" << outside
                             << "entries outside the folder";
    return result;
}

QCoro::Task<QList<RemoteListing>> S3FilesystemAdapter::listRemote(QString at, CancellationToken token)
{
    return listWith(m_driver, m_bucket, std::move(at), std::move(token));
}

// The driver is held for the whole listing, whatever happens to the adapter meanwhile.
QCoro::Task<QList<RemoteListing>> S3FilesystemAdapter::listWith(std::shared_ptr<S3Driver> driver, QString bucket,
                                                                QString at, CancellationToken token)
{
    const QString prefix = prefixForPath(at);
    const QString delimiter = slash;
    QCoro::Task<QList<S3Object>> listing = driver->list(bucket, prefix, delimiter, std::move(token));
    const QList<S3Object> objects = co_await std::move(listing);
    co_return listingsOf(objects, bucket, prefix, slash);
}

DiscoveredS3Adapter::DiscoveredS3Adapter(std::shared_ptr<S3Driver> driver)
    : m_driver(std::move(driver))
{
}

std::pair<QString, QString> DiscoveredS3Adapter::bucketAndPrefix(const QString &path)
{
    // Only outer slashes are dropped. "photos//2024" keeps its inner one and gives the prefix
    // "/2024/", because an empty segment is a legal part of a key.
    QString trimmed = path;
    while (trimmed.startsWith(slash))
        trimmed.remove(0, 1);
    while (trimmed.endsWith(slash))
        trimmed.chop(1);
    if (trimmed.isEmpty())
        return {};
    const qsizetype split = trimmed.indexOf(slash);
    const QString bucket = split < 0 ? trimmed : trimmed.left(split);
    QString prefix = split < 0 ? QString() : trimmed.mid(split + 1);
    if (!prefix.isEmpty() && !prefix.endsWith(slash))
        prefix += slash;
    return {bucket, prefix};
}

QCoro::Task<QList<RemoteListing>> DiscoveredS3Adapter::listRemote(QString at, CancellationToken token)
{
    return listWith(m_driver, std::move(at), std::move(token));
}

QCoro::Task<QList<RemoteListing>> DiscoveredS3Adapter::listWith(std::shared_ptr<S3Driver> driver, QString at,
                                                                CancellationToken token)
{
    const auto [bucket, prefix] = bucketAndPrefix(at);
    // At the root each bucket becomes a folder with the path "/name", which bucketAndPrefix can
    // take apart again when that folder is opened.
    if (bucket.isEmpty()) {
        QCoro::Task<QStringList> listing = driver->listBuckets(token);
        const QStringList names = co_await std::move(listing);
        QList<RemoteListing> buckets;
        buckets.reserve(names.size());
        for (const QString &name : names)
            buckets.append(RemoteListing{slash + name, name, 0, true, std::nullopt});
        co_return buckets;
    }
    const QString delimiter = slash;
    QCoro::Task<QList<S3Object>> listing = driver->list(bucket, prefix, delimiter, std::move(token));
    const QList<S3Object> objects = co_await std::move(listing);
    // The bucket goes into the path prefix: the key "2024/a.jpg" in photos becomes
    // "/photos/2024/a.jpg".
    co_return S3FilesystemAdapter::listingsOf(objects, bucket, prefix, slash + bucket + slash);
}

} // namespace Pelk
