#pragma once

#include "RemoteFiles.h"
#include "RemoteFilesystemAdapter.h"

#include "Filesystem/FilesystemDriver.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

namespace Pelk {

// The one location driver of every remote kind: it lists through the kind's
// RemoteFilesystemAdapter and turns each RemoteListing into a FileEntry (the entry's remote
// location URL, no creation date, no type identifier, never a link), and does what the
// location offers through the kind's RemoteFiles. What every kind shares is here once: the
// URLs of the connection, the one filter of listed names (a name that is empty, "." or "..",
// or holds "/" or NUL is no entry of the folder and is left out, with a logged count), the
// refusal of item operations on the connection's root, the check of a new name, and the rule
// that nothing is replaced: a download or upload onto an existing item fails.
//
// Remote location URLs: the kind's scheme, the connection's id as host (upper case), the remote
// path ("/" for the root).
class RemoteAdapterDriver : public FilesystemDriver
{
public:
    RemoteAdapterDriver(QString scheme, QUuid connectionID, std::shared_ptr<RemoteFilesystemAdapter> adapter,
                        std::shared_ptr<RemoteFiles> files = {});

    const QString &scheme() const { return m_scheme; }
    const QUuid &connectionID() const { return m_connectionID; }

    // The remote path a URL of this connection names, or nothing for another URL.
    std::optional<QString> remotePath(const QUrl &location) const;
    QUrl locationURL(const QString &remotePath) const;

    DriverCapabilities capabilities(const QUrl &location) const override;
    ListingStream list(const QUrl &folder, const ListingOptions &options) override;
    QCoro::Task<> makeFolder(QUrl folder) override;
    QCoro::Task<> remove(QUrl item, bool isDirectory) override;
    QCoro::Task<QUrl> rename(QUrl item, QString newName) override;
    QCoro::Task<> download(QUrl item, QString localPath, TransferProgress progress, CancellationToken token) override;
    QCoro::Task<> upload(QString localPath, QUrl folder, TransferProgress progress, CancellationToken token) override;
    QCoro::Task<> disconnect() override;

    // The remote location URL of a path of the connection of `scheme` and `connectionID`, and
    // back: the one mapping of remote paths and URLs (RemoteSession uses it too).
    static QUrl locationURL(const QString &scheme, const QUuid &connectionID, const QString &remotePath);
    static std::optional<QString> remotePath(const QString &scheme, const QUuid &connectionID, const QUrl &location);
    static FileEntry entry(const QString &scheme, const QUuid &connectionID, const RemoteListing &listing);

protected:
    // The remote path of a URL of this connection; throws for any other URL and, where an item
    // is needed, for the connection's root (UnsupportedOperationError).
    QString requirePath(const QUrl &location, bool itemNeeded) const;

private:
    // Refuses, naming the item, a name the kind cannot carry (RemoteFiles::textNamesOnly).
    void requireCarried(const QString &path) const;
    static QCoro::Task<> pump(std::shared_ptr<RemoteFilesystemAdapter> adapter, QString path, QString scheme,
                              QUuid connectionID, ListingOptions options, ListingStream::Writer writer);
    static QCoro::Task<QUrl> renameWith(std::shared_ptr<RemoteFiles> files, QString scheme, QUuid connectionID,
                                        QString from, QString to);

    QString m_scheme;
    QUuid m_connectionID;
    std::shared_ptr<RemoteFilesystemAdapter> m_adapter;
    std::shared_ptr<RemoteFiles> m_files;
};

// A kind's location driver: the one location driver over that kind's own driver.
template<typename Driver>
class RemoteKindDriver : public RemoteAdapterDriver
{
public:
    const std::shared_ptr<Driver> &driver() const { return m_driver; }

protected:
    RemoteKindDriver(QString scheme, QUuid connectionID, std::shared_ptr<Driver> driver,
                     std::shared_ptr<RemoteFilesystemAdapter> adapter, std::shared_ptr<RemoteFiles> files)
        : RemoteAdapterDriver(std::move(scheme), connectionID, std::move(adapter), std::move(files))
        , m_driver(std::move(driver))
    {
    }

private:
    std::shared_ptr<Driver> m_driver;
};

} // namespace Pelk
