#pragma once

#include "SFTPDriver.h"

#include "Remotes/RemoteAdapterDriver.h"

#include <memory>

namespace Pelk {

// The location driver of one SFTP connection: lists through the SFTP adapter and offers what
// SFTP can do (make folders, remove, rename, download, upload). Nothing is replaced: a rename,
// download or upload onto an existing item fails with EEXIST. Its URLs are
// "pelk-sftp://<connection id>/<remote path>".
class SFTPFilesystemDriver : public RemoteAdapterDriver
{
public:
    static const QString scheme;

    SFTPFilesystemDriver(QUuid connectionID, std::shared_ptr<SFTPDriver> driver);

    const std::shared_ptr<SFTPDriver> &driver() const { return m_driver; }

    DriverCapabilities capabilities(const QUrl &location) const override;

    QCoro::Task<> makeFolder(QUrl folder) override;
    QCoro::Task<> remove(QUrl item, bool isDirectory) override;
    QCoro::Task<QUrl> rename(QUrl item, QString newName) override;
    QCoro::Task<> download(QUrl item, QString localPath, TransferProgress progress, CancellationToken token) override;
    QCoro::Task<> upload(QString localPath, QUrl folder, TransferProgress progress, CancellationToken token) override;
    QCoro::Task<> disconnect() override;

private:
    // The remote path of a URL of this connection; throws for any other URL.
    QString requirePath(const QUrl &location) const;

    std::shared_ptr<SFTPDriver> m_driver;
};

} // namespace Pelk
