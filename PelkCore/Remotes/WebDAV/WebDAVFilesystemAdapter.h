#pragma once

#include "WebDAVTypes.h"

#include "Remotes/RemoteFilesystemAdapter.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace Pelk {

class WebDAVDriver;

// Makes a WebDAV client browsable: a PROPFIND of depth 1 on the folder, each answered resource
// turned into a row whose path is relative to the connection's base URL ("/" is the base
// folder), the folder's own entry left out, in the server's order. The client's errors pass
// unchanged.
//
// An href is decoded once: a name the server sends as "100%2541.txt" is listed as
// "100%41.txt", the name it has. One structural trailing slash (a collection's) is taken off
// before decoding; a resource whose decoded segments are not each one name ("." or "..", a
// "/" sent as %2F), that lies outside the base folder or on another origin, or that is not a
// direct member of the folder asked for (an answer may name any resource) is dropped, and a
// member named twice is listed once. A redirect within the origin is followed: the rows are
// the members of the folder it led to, with their own paths; one that leads out of the base
// folder fails the listing (HttpTransportError::Reason::redirectRefused).
class WebDAVFilesystemAdapter : public RemoteFilesystemAdapter
{
public:
    // basePath: the base URL's decoded path without its trailing slashes ("/" for the root,
    // empty when the URL has no path); basePath(url) gives it.
    WebDAVFilesystemAdapter(std::shared_ptr<WebDAVDriver> driver, QString basePath);

    const std::shared_ptr<WebDAVDriver> &driver() const { return m_driver; }
    const QString &basePath() const { return m_basePath; }

    QCoro::Task<QList<RemoteListing>> listRemote(QString at, CancellationToken token = {}) override;

    static QString basePath(const QUrl &baseURL);
    // Without its trailing slashes, but "/" stays "/".
    static QString trimmed(const QString &path);
    // The row of one answered resource for a listing of `target` (trimmed); none for the
    // folder itself, the root, or an href that cannot name a member.
    static std::optional<RemoteListing> listing(const WebDAVEntry &entry, const QString &basePath, const QString &target);
    // The path of the connection (below the base folder, beginning with "/") that a URL of
    // the server names; none outside the base folder or when a segment decodes to no one name.
    static std::optional<QString> connectionPath(const QUrl &url, const QString &basePath);

private:
    static QCoro::Task<QList<RemoteListing>> listWith(std::shared_ptr<WebDAVDriver> driver, QString basePath, QString at,
                                                      CancellationToken token);

    std::shared_ptr<WebDAVDriver> m_driver;
    QString m_basePath;
};

} // namespace Pelk
