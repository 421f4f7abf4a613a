#include "S3FilesystemDriver.h"

#include "S3Driver.h"
#include "S3FilesystemAdapter.h"

#include <QFileInfo>

namespace Pelk {

namespace {

std::shared_ptr<RemoteFilesystemAdapter> adapterFor(const std::shared_ptr<S3Driver> &driver,
                                                    const std::optional<QString> &bucket)
{
    if (bucket && !bucket->isEmpty())
        return std::make_shared<S3FilesystemAdapter>(driver, *bucket);
    return std::make_shared<DiscoveredS3Adapter>(driver);
}

QString trimmedSlashes(QString text)
{
    while (text.startsWith(QLatin1Char('/')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace

S3LocationError::S3LocationError(Reason reason)
    : PelkError(reason == Reason::itemExists ? QStringLiteral("An item with that name already exists.")
                                             : QStringLiteral("The folder is not empty."))
    , m_reason(reason)
{
}

S3FilesystemDriver::S3FilesystemDriver(QUuid connectionID, std::shared_ptr<S3Driver> driver,
                                       std::optional<QString> bucket)
    : RemoteAdapterDriver(urlScheme, connectionID, adapterFor(driver, bucket))
    , m_driver(std::move(driver))
    , m_bucket(bucket.value_or(QString()))
{
}

std::optional<S3FilesystemDriver::Target> S3FilesystemDriver::target(const QUrl &location) const
{
    const std::optional<QString> path = remotePath(location);
    if (!path)
        return std::nullopt;
    const QString trimmed = trimmedSlashes(*path);
    if (!m_bucket.isEmpty())
        return Target{m_bucket, trimmed};
    if (trimmed.isEmpty())
        return std::nullopt;
    const qsizetype split = trimmed.indexOf(QLatin1Char('/'));
    if (split < 0)
        return Target{trimmed, QString()};
    return Target{trimmed.left(split), trimmed.mid(split + 1)};
}

DriverCapabilities S3FilesystemDriver::capabilities(const QUrl &location) const
{
    if (!target(location))
        return {};
    return DriverCapability::MakeFolder | DriverCapability::Remove | DriverCapability::Download
        | DriverCapability::Upload;
}

S3FilesystemDriver::Target S3FilesystemDriver::requireTarget(const QUrl &location, bool keyNeeded) const
{
    if (!remotePath(location))
        throw PelkError(QStringLiteral("This location belongs to another connection."));
    const std::optional<Target> found = target(location);
    if (!found || (keyNeeded && found->key.isEmpty()))
        throw UnsupportedOperationError();
    return *found;
}

QCoro::Task<> S3FilesystemDriver::makeFolder(QUrl folder)
{
    return makeFolderIn(m_driver, requireTarget(folder, true));
}

QCoro::Task<> S3FilesystemDriver::makeFolderIn(std::shared_ptr<S3Driver> driver, Target target)
{
    const QString marker = target.key + QLatin1Char('/');
    const QStringList taken{target.key, marker};
    for (const QString &key : taken) {
        QCoro::Task<std::optional<S3Object>> looking = driver->headObject(target.bucket, key);
        const std::optional<S3Object> existing = co_await std::move(looking);
        if (existing)
            throw S3LocationError(S3LocationError::Reason::itemExists);
    }
    const QByteArray empty;
    const std::optional<QString> noType;
    QCoro::Task<QString> putting = driver->putObject(target.bucket, marker, empty, noType);
    co_await std::move(putting);
}

QCoro::Task<> S3FilesystemDriver::remove(QUrl item, bool isDirectory)
{
    return removeIn(m_driver, requireTarget(item, true), isDirectory);
}

// A folder goes only when it holds nothing but its own marker, as rmdir would: removing a whole
// tree of objects is not what removing one item means.
QCoro::Task<> S3FilesystemDriver::removeIn(std::shared_ptr<S3Driver> driver, Target target, bool isDirectory)
{
    QString key = target.key;
    if (isDirectory) {
        key += QLatin1Char('/');
        const QString delimiter = QStringLiteral("/");
        const QString firstPage;
        QCoro::Task<S3XMLParser::ObjectPage> listing = driver->listPage(target.bucket, key, delimiter, firstPage);
        const S3XMLParser::ObjectPage page = co_await std::move(listing);
        for (const S3Object &object : page.objects) {
            if (object.key != key)
                throw S3LocationError(S3LocationError::Reason::folderNotEmpty);
        }
    }
    QCoro::Task<> deleting = driver->deleteObject(target.bucket, key);
    co_await std::move(deleting);
}

QCoro::Task<> S3FilesystemDriver::download(QUrl item, QString localPath, TransferProgress progress,
                                           CancellationToken token)
{
    return downloadFrom(m_driver, requireTarget(item, true), std::move(localPath), std::move(progress), token);
}

QCoro::Task<> S3FilesystemDriver::downloadFrom(std::shared_ptr<S3Driver> driver, Target target, QString localPath,
                                               TransferProgress progress, CancellationToken token)
{
    S3Driver::DownloadOptions options;
    options.replaceExisting = false;
    options.progress = std::move(progress);
    options.token = token;
    QCoro::Task<> downloading = driver->downloadObject(target.bucket, target.key, localPath, std::move(options));
    co_await std::move(downloading);
}

QCoro::Task<> S3FilesystemDriver::upload(QString localPath, QUrl folder, TransferProgress progress,
                                         CancellationToken token)
{
    return uploadTo(m_driver, requireTarget(folder, false), std::move(localPath), std::move(progress), token);
}

QCoro::Task<> S3FilesystemDriver::uploadTo(std::shared_ptr<S3Driver> driver, Target target, QString localPath,
                                           TransferProgress progress, CancellationToken token)
{
    const QString fileName = QFileInfo(localPath).fileName();
    const QString key = target.key.isEmpty() ? fileName : target.key + QLatin1Char('/') + fileName;
    const QStringList taken{key, key + QLatin1Char('/')};
    for (const QString &name : taken) {
        QCoro::Task<std::optional<S3Object>> looking = driver->headObject(target.bucket, name);
        const std::optional<S3Object> existing = co_await std::move(looking);
        if (existing)
            throw S3LocationError(S3LocationError::Reason::itemExists);
    }
    const std::optional<QString> noType;
    const std::optional<QString> newUpload;
    QCoro::Task<QString> uploading = driver->uploadFile(target.bucket, key, localPath, noType, progress, newUpload, token);
    co_await std::move(uploading);
}

} // namespace Pelk
