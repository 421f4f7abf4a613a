/*
 * Carries out the file operations of one SMB connection by passing them to its SMBDriver. Each
 * operation on a path awaits mount() before it touches the share; disconnect() does not mount.
 * Creating and removing also check the target first and throw a FileSystemError when it is taken
 * or not empty.
 */
#include "SMBFilesystemDriver.h"

#include "Platform/FileSystemError.h"

#include <cerrno>

namespace Pelk {

namespace {

// The share is mounted by whichever operation comes first; each then works on the mount.
class SMBFiles final : public RemoteFilesOf<SMBDriver>
{
public:
    explicit SMBFiles(std::shared_ptr<SMBDriver> driver)
        : RemoteFilesOf(std::move(driver), DriverCapability::MakeFolder | DriverCapability::Remove
                                               | DriverCapability::Download | DriverCapability::Upload)
    {
    }

    // The overrides pass m_driver to static coroutines by value: the coroutine frame then owns a
    // reference to the driver and does not use this object after a suspension.
    QCoro::Task<> makeFolder(QString path) override { return makeIn(m_driver, std::move(path)); }
    QCoro::Task<> remove(QString path, bool isDirectory) override { return removeIn(m_driver, std::move(path), isDirectory); }
    // SMB names are UTF-16: bytes that are not UTF-8 have no name there.
    std::optional<QString> textNamesOnly() const override { return QStringLiteral("this SMB share"); }
    QCoro::Task<> download(QString path, QString local, RemoteTransferOptions options) override
    {
        return downloadFrom(m_driver, std::move(path), std::move(local), std::move(options));
    }
    QCoro::Task<> upload(QString local, QString path, RemoteTransferOptions options) override
    {
        return uploadTo(m_driver, std::move(local), std::move(path), std::move(options));
    }
    QCoro::Task<> disconnect() override { return m_driver->disconnect(); }

private:
    // The path is passed on by copy, not moved, because it is needed again for the error and for
    // mkdir().
    static QCoro::Task<> makeIn(std::shared_ptr<SMBDriver> driver, QString path)
    {
        co_await driver->mount();
        const bool taken = co_await driver->exists(path);
        // Raised here because making a folder through SMBMountFiles accepts one that already
        // exists, and the caller would not learn that the name was taken.
        if (taken)
            throw FileSystemError(EEXIST, path, FileSystemError::Operation::Create);
        co_await driver->mkdir(path);
    }
    // One item at a time, as rmdir would: a folder's contents go only once they are gone.
    static QCoro::Task<> removeIn(std::shared_ptr<SMBDriver> driver, QString path, bool isDirectory)
    {
        co_await driver->mount();
        // A file has no members to look for, so isDirectory must be right: a folder passed as a
        // file would skip this check.
        if (isDirectory) {
            const bool occupied = co_await driver->hasMembers(path);
            // Must come before remove(), since SMBMountFiles removes a whole tree without asking
            // whether it is empty.
            if (occupied)
                throw FileSystemError(ENOTEMPTY, path, FileSystemError::Operation::Remove);
        }
        co_await driver->remove(path);
    }
    static QCoro::Task<> downloadFrom(std::shared_ptr<SMBDriver> driver, QString path, QString local,
                                      RemoteTransferOptions options)
    {
        co_await driver->mount();
        co_await driver->download(std::move(path), std::move(local), std::move(options));
    }
    static QCoro::Task<> uploadTo(std::shared_ptr<SMBDriver> driver, QString local, QString path,
                                  RemoteTransferOptions options)
    {
        co_await driver->mount();
        co_await driver->upload(std::move(local), std::move(path), std::move(options));
    }
};

} // namespace

std::shared_ptr<RemoteFiles> filesOf(std::shared_ptr<SMBDriver> driver)
{
    return std::make_shared<SMBFiles>(std::move(driver));
}

} // namespace Pelk
