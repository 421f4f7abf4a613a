/*
 * Puts an FTPDriver behind the RemoteFiles interface. Folder making and removal go straight to the
 * driver, while each transfer is wrapped in reportingWhole(), which waits for it and then reports
 * the local file's size once, as both done and total.
 */
#include "FTPFilesystemDriver.h"

#include <QFileInfo>

namespace Pelk {

namespace {

// curl runs silent: a transfer's one report is the whole file, once it is there.
QCoro::Task<> reportingWhole(QCoro::Task<> transfer, QString file, TransferProgress progress)
{
    // A failed transfer throws here, so progress is not called for it.
    co_await std::move(transfer);
    if (progress) {
        const qint64 size = QFileInfo(file).size();
        progress(size, size);
    }
}

class FTPFiles final : public RemoteFilesOf<FTPDriver>
{
public:
    explicit FTPFiles(std::shared_ptr<FTPDriver> driver)
        : RemoteFilesOf(std::move(driver), DriverCapability::MakeFolder | DriverCapability::Remove
                                               | DriverCapability::Download | DriverCapability::Upload)
    {
    }

    QCoro::Task<> makeFolder(QString path) override { return m_driver->mkdir(std::move(path)); }
    // The driver tries a file first (DELE), then an empty folder (RMD).
    QCoro::Task<> remove(QString path, bool) override { return m_driver->remove(std::move(path)); }
    QCoro::Task<> download(QString path, QString local, RemoteTransferOptions options) override
    {
        // The local path is not moved yet: the next line hands it to reportingWhole(), which reads
        // the finished file's size from it.
        QCoro::Task<> transfer = m_driver->download(std::move(path), local, options.replaceExisting, options.token);
        return reportingWhole(std::move(transfer), std::move(local), std::move(options.progress));
    }
    QCoro::Task<> upload(QString local, QString path, RemoteTransferOptions options) override
    {
        // For an upload the local file is the source, so its size is also what was sent.
        QCoro::Task<> transfer = m_driver->upload(local, std::move(path), options.replaceExisting, options.token);
        return reportingWhole(std::move(transfer), std::move(local), std::move(options.progress));
    }
};

} // namespace

std::shared_ptr<RemoteFiles> filesOf(std::shared_ptr<FTPDriver> driver)
{
    return std::make_shared<FTPFiles>(std::move(driver));
}

} // namespace Pelk
