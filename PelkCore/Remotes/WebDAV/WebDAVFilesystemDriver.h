#pragma once

#include "Remotes/RemoteAdapterDriver.h"

#include <memory>

namespace Pelk {

class WebDAVDriver;

// The location driver of one WebDAV connection: lists through the WebDAV adapter and offers
// what WebDAV can do (make folders, remove, rename, download, upload). Nothing is replaced: a
// new folder, rename, download or upload onto an existing item fails with EEXIST, and a
// folder is removed only when it is empty (ENOTEMPTY otherwise). Its URLs are
// "pelk-webdav://<connection id>/<path under the base URL>".
class WebDAVFilesystemDriver : public RemoteAdapterDriver
{
public:
    static const QString scheme;

    WebDAVFilesystemDriver(QUuid connectionID, std::shared_ptr<WebDAVDriver> driver);

    const std::shared_ptr<WebDAVDriver> &client() const { return m_driver; }

    DriverCapabilities capabilities(const QUrl &location) const override;

    QCoro::Task<> makeFolder(QUrl folder) override;
    QCoro::Task<> remove(QUrl item, bool isDirectory) override;
    QCoro::Task<QUrl> rename(QUrl item, QString newName) override;
    QCoro::Task<> download(QUrl item, QString localPath, TransferProgress progress, CancellationToken token) override;
    QCoro::Task<> upload(QString localPath, QUrl folder, TransferProgress progress, CancellationToken token) override;

private:
    // The remote path of a URL of this connection; throws for any other URL, and for the
    // base folder itself when an item is needed.
    QString requirePath(const QUrl &location, bool itemNeeded) const;

    static QCoro::Task<> makeFolderIn(std::shared_ptr<WebDAVDriver> driver, QString path);
    static QCoro::Task<> removeIn(std::shared_ptr<WebDAVDriver> driver, QString basePath, QString path, bool isDirectory);
    static QCoro::Task<QUrl> renameIn(std::shared_ptr<WebDAVDriver> driver, QUuid connection, QString from, QString to);
    static QCoro::Task<> downloadFrom(std::shared_ptr<WebDAVDriver> driver, QString path, QString localPath,
                                      TransferProgress progress, CancellationToken token);
    static QCoro::Task<> uploadTo(std::shared_ptr<WebDAVDriver> driver, QString localPath, QString path,
                                  TransferProgress progress, CancellationToken token);

    std::shared_ptr<WebDAVDriver> m_driver;
    QString m_basePath;
};

} // namespace Pelk
