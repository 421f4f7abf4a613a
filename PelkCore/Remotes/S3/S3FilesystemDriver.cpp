/*
 * Carries out file operations on an S3 connection by translating paths into a bucket and a key.
 * Each operation first passes its path through require(), then runs a static coroutine or client
 * call with its own copy of the target. Folders exist here as marker objects whose key ends with
 * "/", so making or removing one means writing or deleting that object. Name checks are separate
 * requests sent before the write.
 */
#include "S3FilesystemDriver.h"

#include "S3Driver.h"
#include "S3Error.h"
#include "S3FilesystemAdapter.h"

#include "Remotes/RemotePath.h"

#include <QFileInfo>

namespace Pelk {

namespace {

std::shared_ptr<RemoteFilesystemAdapter> adapterFor(const std::shared_ptr<S3Driver> &driver,
                                                    const std::optional<QString> &bucket)
{
    // An empty name counts as no bucket, as it does in target(); the two must agree, or listed
    // paths would be split differently from the paths operated on.
    if (bucket && !bucket->isEmpty())
        return std::make_shared<S3FilesystemAdapter>(driver, *bucket);
    return std::make_shared<DiscoveredS3Adapter>(driver);
}

using Target = S3FilesystemDriver::Target;

// Objects and marker objects under a bucket; nothing at the account's root or on a bucket as a
// whole.
class S3ObjectFiles final : public RemoteFilesOf<S3Driver>
{
public:
    S3ObjectFiles(std::shared_ptr<S3Driver> driver, QString bucket)
        : RemoteFilesOf(std::move(driver), DriverCapability::MakeFolder | DriverCapability::Remove
                                               | DriverCapability::Download | DriverCapability::Upload)
        , m_bucket(std::move(bucket))
    {
    }

    DriverCapabilities capabilities(const QString &path) const override
    {
        // A path without a target, which is the root of a connection without a bucket, offers
        // nothing. For other paths the base class decides.
        return S3FilesystemDriver::target(m_bucket, path) ? RemoteFilesOf::capabilities(path) : DriverCapabilities();
    }
    std::optional<QString> textNamesOnly() const override { return QStringLiteral("this S3 bucket"); }
    QCoro::Task<> makeFolder(QString path) override { return makeIn(m_driver, require(path, true)); }
    QCoro::Task<> remove(QString path, bool isDirectory) override { return removeIn(m_driver, require(path, true), isDirectory); }
    QCoro::Task<> download(QString path, QString local, RemoteTransferOptions options) override
    {
        const Target target = require(path, true);
        return m_driver->downloadObject(target.bucket, target.key, std::move(local), std::move(options));
    }
    QCoro::Task<> upload(QString local, QString path, RemoteTransferOptions options) override
    {
        const Target target = require(path, true);
        return uploadTo(m_driver, target, std::move(local), std::move(options));
    }

private:
    // Its callers are plain functions, not coroutines, so a refused path throws from the call
    // itself and no task is ever returned. With keyNeeded, a path that names only a bucket is
    // refused too.
    Target require(const QString &path, bool keyNeeded) const
    {
        const std::optional<Target> found = S3FilesystemDriver::target(m_bucket, path);
        if (!found || (keyNeeded && found->key.isEmpty()))
            throw UnsupportedOperationError();
        return *found;
    }

    static QCoro::Task<> refuseTaken(std::shared_ptr<S3Driver> driver, QString bucket, QStringList keys)
    {
        // The keys are asked for one after another, and the first that exists ends the operation
        // before anything is written.
        for (const QString &key : keys) {
            const std::optional<S3Object> existing = co_await driver->headObject(bucket, key);
            if (existing)
                throw S3LocationError(S3LocationError::Reason::itemExists);
        }
    }

    static QCoro::Task<> makeIn(std::shared_ptr<S3Driver> driver, Target target)
    {
        // For the key "docs/new" both "docs/new", a file, and "docs/new/", a folder marker, must
        // be free. The marker is then written as an object without content. require() has refused
        // an empty key, so the marker is never a bare "/".
        const QString marker = target.key + QLatin1Char('/');
        const QStringList taken{target.key, marker};
        co_await refuseTaken(driver, target.bucket, taken);
        const QByteArray empty;
        const std::optional<QString> contentType;
        co_await driver->putObject(target.bucket, marker, empty, contentType);
    }

    // A folder goes only when it holds nothing but its own marker, as rmdir would: removing a
    // whole tree of objects is not what removing one item means.
    static QCoro::Task<> removeIn(std::shared_ptr<S3Driver> driver, Target target, bool isDirectory)
    {
        QString key = target.key;
        if (isDirectory) {
            // The slash is needed before listing: the prefix "docs/new" would also match
            // "docs/new2.txt", and an empty folder would look full.
            key += QLatin1Char('/');
            const QString delimiter = QStringLiteral("/");
            const QString firstPage;
            // One page is fetched rather than the whole folder, since a single entry besides the
            // marker settles the question.
            const S3XMLParser::ObjectPage page = co_await driver->listPage(target.bucket, key, delimiter, firstPage);
            for (const S3Object &object : page.objects) {
                if (object.key != key)
                    throw S3LocationError(S3LocationError::Reason::folderNotEmpty);
            }
        }
        // For a folder this key is the marker's, for a file the plain one.
        co_await driver->deleteObject(target.bucket, key);
    }

    static QCoro::Task<> uploadTo(std::shared_ptr<S3Driver> driver, Target target, QString local,
                                  RemoteTransferOptions options)
    {
        // The folder marker is checked as well, so that a file does not take the name of a folder.
        // When replacing is allowed, both checks are skipped.
        if (!options.replaceExisting) {
            const QStringList taken{target.key, target.key + QLatin1Char('/')};
            co_await refuseTaken(driver, target.bucket, taken);
        }
        const TransferProgress progress = options.progress;
        const std::optional<QString> contentType;
        // Left empty, so no earlier multipart upload is resumed from here.
        const std::optional<QString> existingUploadId;
        try {
            co_await driver->uploadFile(target.bucket, target.key, local, contentType, progress, existingUploadId,
                                        options.token, options.replaceExisting);
        } catch (const S3Error &error) {
            // Taken while the file was on its way: the store kept what was there.
            if (error.kind() == S3Error::Kind::http && error.status() == 412)
                throw S3LocationError(S3LocationError::Reason::itemExists);
            throw;
        }
    }

    QString m_bucket;
};

} // namespace

S3LocationError::S3LocationError(Reason reason)
    : PelkError(reason == Reason::itemExists ? QStringLiteral("An item with that name already exists.")
                                             : QStringLiteral("The folder is not empty."))
    , m_reason(reason)
{
}

// The driver and the bucket are copied, not moved: several arguments read them, in an order C++
// does not fix, and m_bucket reads the bucket again afterwards.
S3FilesystemDriver::S3FilesystemDriver(QUuid connectionID, std::shared_ptr<S3Driver> driver,
                                       std::optional<QString> bucket)
    : RemoteKindDriver(urlScheme, connectionID, driver, adapterFor(driver, bucket),
                       std::make_shared<S3ObjectFiles>(driver, bucket.value_or(QString())))
    , m_bucket(bucket.value_or(QString()))
{
}

// With a fixed bucket the whole trimmed path is the key, and the root gives an empty key. Without
// one, "photos/2024/a.jpg" splits at index 6 into photos and "2024/a.jpg", "photos" alone gives an
// empty key, and the root gives no target.
std::optional<S3FilesystemDriver::Target> S3FilesystemDriver::target(const QString &bucket, const QString &path)
{
    const QString trimmed = RemotePath::trimmedSlashes(path);
    if (!bucket.isEmpty())
        return Target{bucket, trimmed};
    if (trimmed.isEmpty())
        return std::nullopt;
    const qsizetype split = trimmed.indexOf(QLatin1Char('/'));
    if (split < 0)
        return Target{trimmed, QString()};
    return Target{trimmed.left(split), trimmed.mid(split + 1)};
}

std::optional<S3FilesystemDriver::Target> S3FilesystemDriver::target(const QUrl &location) const
{
    const std::optional<QString> path = remotePath(location);
    if (!path)
        return std::nullopt;
    return target(m_bucket, *path);
}

} // namespace Pelk
