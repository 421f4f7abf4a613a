#include "SFTPFilesystemDriver.h"

#include "SFTPFilesystemAdapter.h"

#include "Filenames/FilenameValidator.h"
#include "Platform/FileSystemError.h"

#include <QFileInfo>

#include <cerrno>

namespace Pelk {

const QString SFTPFilesystemDriver::scheme = QStringLiteral("pelk-sftp");

namespace {

QString childPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? QString(folder + name) : QString(folder + QLatin1Char('/') + name);
}

QString parentPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

SFTPDriver::ProgressHandler forward(TransferProgress progress)
{
    if (!progress)
        return {};
    return [progress = std::move(progress)](const RemoteTransferProgress &report) {
        progress(report.bytesTransferred, report.totalBytes.value_or(0));
    };
}

} // namespace

SFTPFilesystemDriver::SFTPFilesystemDriver(QUuid connectionID, std::shared_ptr<SFTPDriver> driver)
    : RemoteAdapterDriver(scheme, connectionID, std::make_shared<SFTPFilesystemAdapter>(driver))
    , m_driver(std::move(driver))
{
}

DriverCapabilities SFTPFilesystemDriver::capabilities(const QUrl &location) const
{
    if (!remotePath(location))
        return {};
    return DriverCapability::MakeFolder | DriverCapability::Remove | DriverCapability::Rename
        | DriverCapability::Download | DriverCapability::Upload;
}

QString SFTPFilesystemDriver::requirePath(const QUrl &location) const
{
    const std::optional<QString> path = remotePath(location);
    if (!path)
        throw PelkError(QStringLiteral("This location belongs to another connection."));
    return *path;
}

QCoro::Task<> SFTPFilesystemDriver::makeFolder(QUrl folder)
{
    const std::shared_ptr<SFTPDriver> driver = m_driver;
    const QString path = requirePath(folder);
    co_await driver->mkdir(path);
}

QCoro::Task<> SFTPFilesystemDriver::remove(QUrl item, bool isDirectory)
{
    Q_UNUSED(isDirectory); // the driver tries a file first, then an empty folder
    const std::shared_ptr<SFTPDriver> driver = m_driver;
    const QString path = requirePath(item);
    co_await driver->remove(path);
}

QCoro::Task<QUrl> SFTPFilesystemDriver::rename(QUrl item, QString newName)
{
    const std::shared_ptr<SFTPDriver> driver = m_driver;
    const QUuid connection = connectionID();
    const QString from = requirePath(item);
    if (const std::optional<QString> problem = FilenameValidator::validate(newName))
        throw PelkError(*problem);
    const QString to = childPath(parentPath(from), newName);
    co_await driver->rename(from, to);
    co_return locationURL(SFTPFilesystemDriver::scheme, connection, to);
}

QCoro::Task<> SFTPFilesystemDriver::download(QUrl item, QString localPath, TransferProgress progress,
                                             CancellationToken token)
{
    const std::shared_ptr<SFTPDriver> driver = m_driver;
    const QString remote = requirePath(item);
    if (QFileInfo(localPath).exists() || QFileInfo(localPath).isSymLink())
        throw FileSystemError(EEXIST, localPath, FileSystemError::Operation::Copy);
    const SFTPDriver::ProgressHandler handler = forward(std::move(progress));
    co_await driver->download(remote, localPath, handler, token);
}

QCoro::Task<> SFTPFilesystemDriver::upload(QString localPath, QUrl folder, TransferProgress progress,
                                           CancellationToken token)
{
    const std::shared_ptr<SFTPDriver> driver = m_driver;
    const QString remote = childPath(requirePath(folder), QFileInfo(localPath).fileName());
    const std::optional<qint64> existing = co_await driver->remoteSize(remote);
    if (existing)
        throw FileSystemError(EEXIST, remote, FileSystemError::Operation::Copy);
    const SFTPDriver::ProgressHandler handler = forward(std::move(progress));
    co_await driver->upload(localPath, remote, handler, token);
}

QCoro::Task<> SFTPFilesystemDriver::disconnect()
{
    const std::shared_ptr<SFTPDriver> driver = m_driver;
    co_await driver->disconnect();
}

} // namespace Pelk
