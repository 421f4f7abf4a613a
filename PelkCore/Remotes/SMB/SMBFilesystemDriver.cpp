#include "SMBFilesystemDriver.h"

#include "SMBFilesystemAdapter.h"
#include "SMBPath.h"

#include "Platform/FileSystemError.h"

#include <QFileInfo>

#include <cerrno>

namespace Pelk {

const QString SMBFilesystemDriver::scheme = QStringLiteral("pelk-smb");

SMBFilesystemDriver::SMBFilesystemDriver(QUuid connectionID, std::shared_ptr<SMBDriver> driver)
    : RemoteAdapterDriver(scheme, connectionID, std::make_shared<SMBFilesystemAdapter>(driver))
    , m_driver(std::move(driver))
{
}

DriverCapabilities SMBFilesystemDriver::capabilities(const QUrl &location) const
{
    if (!remotePath(location))
        return {};
    return DriverCapability::MakeFolder | DriverCapability::Remove | DriverCapability::Download
        | DriverCapability::Upload;
}

QString SMBFilesystemDriver::requirePath(const QUrl &location) const
{
    const std::optional<QString> path = remotePath(location);
    if (!path)
        throw PelkError(QStringLiteral("This location belongs to another connection."));
    return *path;
}

QCoro::Task<> SMBFilesystemDriver::makeFolder(QUrl folder)
{
    const std::shared_ptr<SMBDriver> driver = m_driver;
    const QString path = requirePath(folder);
    co_await driver->mount();
    const bool taken = co_await driver->exists(path);
    if (taken)
        throw FileSystemError(EEXIST, path, FileSystemError::Operation::Create);
    co_await driver->mkdir(path);
}

QCoro::Task<> SMBFilesystemDriver::remove(QUrl item, bool isDirectory)
{
    const std::shared_ptr<SMBDriver> driver = m_driver;
    const QString path = requirePath(item);
    co_await driver->mount();
    // One item at a time, as rmdir would: a folder's contents go only once they are gone.
    if (isDirectory) {
        const bool occupied = co_await driver->hasMembers(path);
        if (occupied)
            throw FileSystemError(ENOTEMPTY, path, FileSystemError::Operation::Remove);
    }
    co_await driver->remove(path);
}

QCoro::Task<> SMBFilesystemDriver::download(QUrl item, QString localPath, TransferProgress progress,
                                            CancellationToken token)
{
    const std::shared_ptr<SMBDriver> driver = m_driver;
    const QString remote = requirePath(item);
    co_await driver->mount();
    SMBDriver::TransferOptions options;
    options.replaceExisting = false;
    options.progress = std::move(progress);
    options.token = token;
    co_await driver->download(remote, localPath, options);
}

QCoro::Task<> SMBFilesystemDriver::upload(QString localPath, QUrl folder, TransferProgress progress,
                                          CancellationToken token)
{
    const std::shared_ptr<SMBDriver> driver = m_driver;
    const QString remote = SMBPath::join(requirePath(folder), QFileInfo(localPath).fileName());
    co_await driver->mount();
    SMBDriver::TransferOptions options;
    options.replaceExisting = false;
    options.progress = std::move(progress);
    options.token = token;
    co_await driver->upload(localPath, remote, options);
}

QCoro::Task<> SMBFilesystemDriver::disconnect()
{
    const std::shared_ptr<SMBDriver> driver = m_driver;
    co_await driver->disconnect();
}

} // namespace Pelk
