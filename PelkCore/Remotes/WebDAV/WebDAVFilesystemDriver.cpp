#include "WebDAVFilesystemDriver.h"

#include "WebDAVDriver.h"
#include "WebDAVError.h"
#include "WebDAVFilesystemAdapter.h"

#include "Platform/FileSystemError.h"

#include <cerrno>

namespace Pelk {

const QString WebDAVFilesystemDriver::scheme = QStringLiteral("pelk-webdav");

namespace {

using Op = FileSystemError::Operation;

bool hasStatus(const WebDAVError &error, int status)
{
    return error.kind() == WebDAVError::Kind::http && error.status() == status;
}

// WebDAV's statuses for a name that is taken (405 for MKCOL, 412 for a condition) read as the
// file system's EEXIST.
QCoro::Task<> takenAsExists(QCoro::Task<> operation, int status, QString path, FileSystemError::Operation op)
{
    try {
        co_await std::move(operation);
    } catch (const WebDAVError &error) {
        if (hasStatus(error, status))
            throw FileSystemError(EEXIST, path, op);
        throw;
    }
}

class WebDAVFiles final : public RemoteFilesOf<WebDAVDriver>
{
public:
    WebDAVFiles(std::shared_ptr<WebDAVDriver> driver, QString basePath)
        : RemoteFilesOf(std::move(driver), DriverCapability::MakeFolder | DriverCapability::Remove
                                               | DriverCapability::Rename | DriverCapability::Download
                                               | DriverCapability::Upload)
        , m_basePath(std::move(basePath))
    {
    }

    QCoro::Task<> makeFolder(QString path) override { return takenAsExists(m_driver->mkdir(path), 405, path, Op::Create); }
    QCoro::Task<> remove(QString path, bool isDirectory) override
    {
        return removeIn(m_driver, m_basePath, std::move(path), isDirectory);
    }
    QCoro::Task<> rename(QString from, QString to) override
    {
        return takenAsExists(m_driver->move(std::move(from), to, false), 412, to, Op::Move);
    }
    QCoro::Task<> download(QString path, QString local, RemoteTransferOptions options) override
    {
        return m_driver->download(std::move(path), std::move(local), std::move(options));
    }
    QCoro::Task<> upload(QString local, QString path, RemoteTransferOptions options) override
    {
        return uploadTo(m_driver, std::move(local), std::move(path), std::move(options));
    }

private:
    // One item at a time, as rmdir would: DELETE takes a collection with everything in it, so
    // a folder goes only once it is empty.
    static QCoro::Task<> removeIn(std::shared_ptr<WebDAVDriver> driver, QString basePath, QString path, bool isDirectory)
    {
        if (isDirectory) {
            WebDAVFilesystemAdapter adapter(driver, basePath);
            const QList<RemoteListing> members = co_await adapter.listRemote(path);
            if (!members.isEmpty())
                throw FileSystemError(ENOTEMPTY, path, Op::Remove);
        }
        co_await driver->remove(path);
    }

    // The server is asked twice not to replace anything: a look first (not every server honours
    // If-None-Match on PUT), then the upload on that condition.
    static QCoro::Task<> uploadTo(std::shared_ptr<WebDAVDriver> driver, QString local, QString path,
                                  RemoteTransferOptions options)
    {
        if (!options.replaceExisting) {
            const bool taken = co_await driver->exists(path);
            if (taken)
                throw FileSystemError(EEXIST, path, Op::Copy);
        }
        QCoro::Task<> uploading = driver->upload(std::move(local), path, std::move(options));
        co_await takenAsExists(std::move(uploading), 412, path, Op::Copy);
    }

    QString m_basePath;
};

} // namespace

WebDAVFilesystemDriver::WebDAVFilesystemDriver(QUuid connectionID, std::shared_ptr<WebDAVDriver> driver)
    : RemoteKindDriver(scheme, connectionID, driver,
                       std::make_shared<WebDAVFilesystemAdapter>(driver, WebDAVFilesystemAdapter::basePath(driver->baseURL())),
                       std::make_shared<WebDAVFiles>(driver, WebDAVFilesystemAdapter::basePath(driver->baseURL())))
{
}

} // namespace Pelk
