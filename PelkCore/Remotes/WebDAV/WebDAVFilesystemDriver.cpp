#include "WebDAVFilesystemDriver.h"

#include "WebDAVDriver.h"
#include "WebDAVError.h"
#include "WebDAVFilesystemAdapter.h"

#include "Filenames/FilenameValidator.h"
#include "Platform/FileSystemError.h"

#include <QFileInfo>

#include <cerrno>

namespace Pelk {

const QString WebDAVFilesystemDriver::scheme = QStringLiteral("pelk-webdav");

namespace {

using Op = FileSystemError::Operation;

QString childPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? QString(folder + name) : QString(folder + QLatin1Char('/') + name);
}

QString parentPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

bool hasStatus(const WebDAVError &error, int status)
{
    return error.kind() == WebDAVError::Kind::http && error.status() == status;
}

} // namespace

WebDAVFilesystemDriver::WebDAVFilesystemDriver(QUuid connectionID, std::shared_ptr<WebDAVDriver> driver)
    : RemoteAdapterDriver(scheme, connectionID,
                          std::make_shared<WebDAVFilesystemAdapter>(driver, WebDAVFilesystemAdapter::basePath(driver->baseURL())))
    , m_driver(std::move(driver))
    , m_basePath(WebDAVFilesystemAdapter::basePath(m_driver->baseURL()))
{
}

DriverCapabilities WebDAVFilesystemDriver::capabilities(const QUrl &location) const
{
    if (!remotePath(location))
        return {};
    return DriverCapability::MakeFolder | DriverCapability::Remove | DriverCapability::Rename
        | DriverCapability::Download | DriverCapability::Upload;
}

QString WebDAVFilesystemDriver::requirePath(const QUrl &location, bool itemNeeded) const
{
    const std::optional<QString> path = remotePath(location);
    if (!path)
        throw PelkError(QStringLiteral("This location belongs to another connection."));
    if (itemNeeded && WebDAVFilesystemAdapter::trimmed(*path) == QLatin1String("/"))
        throw UnsupportedOperationError();
    return *path;
}

QCoro::Task<> WebDAVFilesystemDriver::makeFolder(QUrl folder)
{
    return makeFolderIn(m_driver, requirePath(folder, true));
}

// MKCOL on an existing resource is refused with 405.
QCoro::Task<> WebDAVFilesystemDriver::makeFolderIn(std::shared_ptr<WebDAVDriver> driver, QString path)
{
    try {
        QCoro::Task<> making = driver->mkdir(path);
        co_await std::move(making);
    } catch (const WebDAVError &error) {
        if (hasStatus(error, 405))
            throw FileSystemError(EEXIST, path, Op::Create);
        throw;
    }
}

QCoro::Task<> WebDAVFilesystemDriver::remove(QUrl item, bool isDirectory)
{
    return removeIn(m_driver, m_basePath, requirePath(item, true), isDirectory);
}

// One item at a time, as rmdir would: DELETE takes a collection with everything in it, so a
// folder goes only once it is empty.
QCoro::Task<> WebDAVFilesystemDriver::removeIn(std::shared_ptr<WebDAVDriver> driver, QString basePath, QString path,
                                               bool isDirectory)
{
    if (isDirectory) {
        WebDAVFilesystemAdapter adapter(driver, basePath);
        QCoro::Task<QList<RemoteListing>> listing = adapter.listRemote(path);
        const QList<RemoteListing> members = co_await std::move(listing);
        if (!members.isEmpty())
            throw FileSystemError(ENOTEMPTY, path, Op::Remove);
    }
    QCoro::Task<> removing = driver->remove(path);
    co_await std::move(removing);
}

QCoro::Task<QUrl> WebDAVFilesystemDriver::rename(QUrl item, QString newName)
{
    const QString from = requirePath(item, true);
    if (const std::optional<QString> problem = FilenameValidator::validate(newName))
        throw PelkError(*problem);
    return renameIn(m_driver, connectionID(), from, childPath(parentPath(WebDAVFilesystemAdapter::trimmed(from)), newName));
}

QCoro::Task<QUrl> WebDAVFilesystemDriver::renameIn(std::shared_ptr<WebDAVDriver> driver, QUuid connection, QString from,
                                                   QString to)
{
    try {
        QCoro::Task<> moving = driver->move(from, to, false);
        co_await std::move(moving);
    } catch (const WebDAVError &error) {
        if (hasStatus(error, 412))
            throw FileSystemError(EEXIST, to, Op::Move);
        throw;
    }
    co_return locationURL(scheme, connection, to);
}

QCoro::Task<> WebDAVFilesystemDriver::download(QUrl item, QString localPath, TransferProgress progress,
                                               CancellationToken token)
{
    return downloadFrom(m_driver, requirePath(item, true), std::move(localPath), std::move(progress), token);
}

QCoro::Task<> WebDAVFilesystemDriver::downloadFrom(std::shared_ptr<WebDAVDriver> driver, QString path, QString localPath,
                                                   TransferProgress progress, CancellationToken token)
{
    WebDAVDriver::DownloadOptions options;
    options.replaceExisting = false;
    options.progress = std::move(progress);
    options.token = token;
    QCoro::Task<> downloading = driver->download(path, localPath, std::move(options));
    co_await std::move(downloading);
}

QCoro::Task<> WebDAVFilesystemDriver::upload(QString localPath, QUrl folder, TransferProgress progress,
                                             CancellationToken token)
{
    const QString path = childPath(requirePath(folder, false), QFileInfo(localPath).fileName());
    return uploadTo(m_driver, std::move(localPath), path, std::move(progress), token);
}

// The server is asked twice not to replace anything: a look first (not every server honours
// If-None-Match on PUT), then the upload on that condition.
QCoro::Task<> WebDAVFilesystemDriver::uploadTo(std::shared_ptr<WebDAVDriver> driver, QString localPath, QString path,
                                               TransferProgress progress, CancellationToken token)
{
    QCoro::Task<bool> looking = driver->exists(path);
    const bool taken = co_await std::move(looking);
    if (taken)
        throw FileSystemError(EEXIST, path, Op::Copy);
    WebDAVDriver::UploadOptions options;
    options.replaceExisting = false;
    options.progress = std::move(progress);
    options.token = token;
    try {
        QCoro::Task<> uploading = driver->upload(localPath, path, std::move(options));
        co_await std::move(uploading);
    } catch (const WebDAVError &error) {
        if (hasStatus(error, 412))
            throw FileSystemError(EEXIST, path, Op::Copy);
        throw;
    }
}

} // namespace Pelk
