#pragma once

#include "SMBDriver.h"

#include "Remotes/RemoteAdapterDriver.h"

#include <memory>

namespace Pelk {

// The location driver of one SMB connection: lists through the SMB adapter and offers what the
// SMB driver can do (make folders, remove, download, upload); every operation mounts the share
// first when needed. Nothing is replaced: a new folder, download or upload onto an existing
// item fails with EEXIST, and a folder is removed only when it is empty (ENOTEMPTY otherwise).
// Its URLs are "pelk-smb://<connection id>/<path inside the share>".
class SMBFilesystemDriver : public RemoteAdapterDriver
{
public:
    static const QString scheme;

    SMBFilesystemDriver(QUuid connectionID, std::shared_ptr<SMBDriver> driver);

    const std::shared_ptr<SMBDriver> &driver() const { return m_driver; }

    DriverCapabilities capabilities(const QUrl &location) const override;

    QCoro::Task<> makeFolder(QUrl folder) override;
    QCoro::Task<> remove(QUrl item, bool isDirectory) override;
    QCoro::Task<> download(QUrl item, QString localPath, TransferProgress progress, CancellationToken token) override;
    QCoro::Task<> upload(QString localPath, QUrl folder, TransferProgress progress, CancellationToken token) override;
    QCoro::Task<> disconnect() override;

private:
    // The remote path of a URL of this connection; throws for any other URL.
    QString requirePath(const QUrl &location) const;

    std::shared_ptr<SMBDriver> m_driver;
};

} // namespace Pelk
