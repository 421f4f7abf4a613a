#include "SFTPFilesystemDriver.h"

namespace Pelk {

namespace {

SFTPDriver::ProgressHandler forward(TransferProgress progress)
{
    if (!progress)
        return {};
    return [progress = std::move(progress)](const RemoteTransferProgress &report) {
        progress(report.bytesTransferred, report.totalBytes.value_or(0));
    };
}

// SFTP does everything in one command each; the server refuses a new folder or a removal that
// does not fit, and the driver never replaces.
class SFTPFiles final : public RemoteFilesOf<SFTPDriver>
{
public:
    explicit SFTPFiles(std::shared_ptr<SFTPDriver> driver)
        : RemoteFilesOf(std::move(driver), DriverCapability::MakeFolder | DriverCapability::Remove
                                               | DriverCapability::Rename | DriverCapability::Download
                                               | DriverCapability::Upload)
    {
    }

    QCoro::Task<> makeFolder(QString path) override { return m_driver->mkdir(std::move(path)); }
    // The driver tries a file first, then an empty folder.
    QCoro::Task<> remove(QString path, bool) override { return m_driver->remove(std::move(path)); }
    QCoro::Task<> rename(QString from, QString to) override { return m_driver->rename(std::move(from), std::move(to)); }
    QCoro::Task<> download(QString path, QString local, RemoteTransferOptions options) override
    {
        return m_driver->download(std::move(path), std::move(local), forward(std::move(options.progress)),
                                  std::move(options.token), options.replaceExisting);
    }
    QCoro::Task<> upload(QString local, QString path, RemoteTransferOptions options) override
    {
        return m_driver->upload(std::move(local), std::move(path), forward(std::move(options.progress)),
                                std::move(options.token), options.replaceExisting);
    }
    QCoro::Task<> disconnect() override { return m_driver->disconnect(); }
};

} // namespace

std::shared_ptr<RemoteFiles> filesOf(std::shared_ptr<SFTPDriver> driver)
{
    return std::make_shared<SFTPFiles>(std::move(driver));
}

} // namespace Pelk
