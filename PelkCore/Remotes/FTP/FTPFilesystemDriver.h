#pragma once

#include "FTPDriver.h"

#include "Remotes/RemoteAdapterDriver.h"

#include <memory>

namespace Pelk {

// The location driver of one FTP connection: lists through the FTP adapter and offers what
// the FTP driver can do (make folders, remove, download, upload). Nothing is replaced: a
// download or upload onto an existing item fails with EEXIST. Its URLs are
// "pelk-ftp://<connection id>/<remote path>", the path relative to the login folder.
class FTPFilesystemDriver : public RemoteAdapterDriver
{
public:
    static const QString scheme;

    FTPFilesystemDriver(QUuid connectionID, std::shared_ptr<FTPDriver> driver);

    const std::shared_ptr<FTPDriver> &driver() const { return m_driver; }

    DriverCapabilities capabilities(const QUrl &location) const override;

    QCoro::Task<> makeFolder(QUrl folder) override;
    QCoro::Task<> remove(QUrl item, bool isDirectory) override;
    QCoro::Task<> download(QUrl item, QString localPath, TransferProgress progress, CancellationToken token) override;
    QCoro::Task<> upload(QString localPath, QUrl folder, TransferProgress progress, CancellationToken token) override;
    QCoro::Task<> disconnect() override;

private:
    // The remote path of a URL of this connection; throws for any other URL.
    QString requirePath(const QUrl &location) const;

    std::shared_ptr<FTPDriver> m_driver;
};

} // namespace Pelk
