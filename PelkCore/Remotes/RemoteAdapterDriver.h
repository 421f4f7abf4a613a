#pragma once

#include "RemoteFilesystemAdapter.h"

#include "Filesystem/FilesystemDriver.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

namespace Pelk {

// The base of every remote driver: it lists through its kind's RemoteFilesystemAdapter and turns
// each RemoteListing into a FileEntry (the entry's remote location URL, no creation date, no
// type identifier, never a link). A kind's driver derives from it and overrides the operations
// its connection offers, together with capabilities().
//
// Remote location URLs: the kind's scheme, the connection's id as host (upper case), the remote
// path ("/" for the root).
class RemoteAdapterDriver : public FilesystemDriver
{
public:
    RemoteAdapterDriver(QString scheme, QUuid connectionID, std::shared_ptr<RemoteFilesystemAdapter> adapter);

    const QString &scheme() const { return m_scheme; }
    const QUuid &connectionID() const { return m_connectionID; }

    // The remote path a URL of this connection names, or nothing for another URL.
    std::optional<QString> remotePath(const QUrl &location) const;
    QUrl locationURL(const QString &remotePath) const;

    DriverCapabilities capabilities(const QUrl &location) const override;
    ListingStream list(const QUrl &folder, const ListingOptions &options) override;

    // The remote location URL of a path of the connection of `scheme` and `connectionID`, and
    // back: the one mapping of remote paths and URLs (RemoteSession uses it too).
    static QUrl locationURL(const QString &scheme, const QUuid &connectionID, const QString &remotePath);
    static std::optional<QString> remotePath(const QString &scheme, const QUuid &connectionID, const QUrl &location);
    static FileEntry entry(const QString &scheme, const QUuid &connectionID, const RemoteListing &listing);

private:
    static QCoro::Task<> pump(std::shared_ptr<RemoteFilesystemAdapter> adapter, QString path, QString scheme,
                              QUuid connectionID, ListingOptions options, ListingStream::Writer writer);

    QString m_scheme;
    QUuid m_connectionID;
    std::shared_ptr<RemoteFilesystemAdapter> m_adapter;
};

} // namespace Pelk
