#include "FTPFilesystemDriver.h"

#include "FTPFilesystemAdapter.h"
#include "FTPPath.h"

#include "Platform/FileSystemError.h"

#include <QFileInfo>

#include <cerrno>

namespace Pelk {

const QString FTPFilesystemDriver::scheme = QStringLiteral("pelk-ftp");

FTPFilesystemDriver::FTPFilesystemDriver(QUuid connectionID, std::shared_ptr<FTPDriver> driver)
    : RemoteAdapterDriver(scheme, connectionID, std::make_shared<FTPFilesystemAdapter>(driver))
    , m_driver(std::move(driver))
{
}

DriverCapabilities FTPFilesystemDriver::capabilities(const QUrl &location) const
{
    if (!remotePath(location))
        return {};
    return DriverCapability::MakeFolder | DriverCapability::Remove | DriverCapability::Download
        | DriverCapability::Upload;
}

QString FTPFilesystemDriver::requirePath(const QUrl &location) const
{
    const std::optional<QString> path = remotePath(location);
    if (!path)
        throw PelkError(QStringLiteral("This location belongs to another connection."));
    return *path;
}

QCoro::Task<> FTPFilesystemDriver::makeFolder(QUrl folder)
{
    const std::shared_ptr<FTPDriver> driver = m_driver;
    const QString path = requirePath(folder);
    co_await driver->mkdir(path);
}

QCoro::Task<> FTPFilesystemDriver::remove(QUrl item, bool isDirectory)
{
    Q_UNUSED(isDirectory); // the driver tries a file first, then an empty folder
    const std::shared_ptr<FTPDriver> driver = m_driver;
    const QString path = requirePath(item);
    co_await driver->remove(path);
}

QCoro::Task<> FTPFilesystemDriver::download(QUrl item, QString localPath, TransferProgress progress,
                                            CancellationToken token)
{
    const std::shared_ptr<FTPDriver> driver = m_driver;
    const QString remote = requirePath(item);
    if (QFileInfo(localPath).exists() || QFileInfo(localPath).isSymLink())
        throw FileSystemError(EEXIST, localPath, FileSystemError::Operation::Copy);
    co_await driver->download(remote, localPath, false, token);
    // curl is run silent: the whole file is the one report.
    if (progress) {
        const qint64 size = QFileInfo(localPath).size();
        progress(size, size);
    }
}

QCoro::Task<> FTPFilesystemDriver::upload(QString localPath, QUrl folder, TransferProgress progress,
                                          CancellationToken token)
{
    const std::shared_ptr<FTPDriver> driver = m_driver;
    const QString remoteFolder = FTPPath::normalizeDirectory(requirePath(folder));
    const QString name = QFileInfo(localPath).fileName();
    const QList<RemoteEntry> existing = co_await driver->list(remoteFolder);
    for (const RemoteEntry &entry : existing) {
        if (entry.name == name)
            throw FileSystemError(EEXIST, remoteFolder + name, FileSystemError::Operation::Copy);
    }
    const QString remote = remoteFolder + name;
    co_await driver->upload(localPath, remote, token);
    if (progress) {
        const qint64 size = QFileInfo(localPath).size();
        progress(size, size);
    }
}

QCoro::Task<> FTPFilesystemDriver::disconnect()
{
    const std::shared_ptr<FTPDriver> driver = m_driver;
    co_await driver->disconnect();
}

} // namespace Pelk
