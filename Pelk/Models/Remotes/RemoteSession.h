#pragma once

#include "RemoteDrivers.h"

#include "Filesystem/FileEntry.h"
#include "Filesystem/FilesystemDriver.h"
#include "Filesystem/FilesystemDrivers.h"
#include "Models/Connections/Connection.h"
#include "Models/Connections/RemoteSessionError.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

namespace Pelk {

class ConnectionStore;

// The live session of one connection: the connection and the location driver that serves it.
// The tabs that share a session each keep their own location (their URL); nothing here follows
// a current folder. While the session lives, FilesystemDrivers gives its driver for the URLs
// of its connection (the kind's scheme, the connection's UUID as host), so a file list lists a
// remote tab exactly as a local one. When the session ends, its driver disconnects (the SFTP
// shared connection ends, a share it mounted is unmounted).
class RemoteSession : public QObject
{
    Q_OBJECT
public:
    // A session over the kind's driver, the connection's secret read from the store's keychain
    // (a failed read counts as no secret), the HTTP session and the keyring's lock check its
    // access() gives (a null store: CancelledError). Nothing is started or listed yet. While a session of
    // the same connection, secret and tools lives, that one is given again: the share it mounted
    // or the ssh connection it started serves every tab of the connection and ends with the
    // last of them, never from under another tab. Throws
    // RemoteSessionError when a field the kind needs is missing or the kind has no session
    // (the cloud drives).
    static QCoro::Task<std::shared_ptr<RemoteSession>> make(Connection connection, ConnectionStore *store,
                                                            RemoteDrivers::Tools tools = {});
    // The session of a tab that shows why its connection could not be opened: its URL is
    // "pelk-error://<connection id>/", and every listing of it fails with `message`.
    static std::shared_ptr<RemoteSession> failed(Connection connection, QString message);
    // The session of a tab whose connection is being made, at the same URL: its listing waits
    // (the list shows its loading indication) until the tab takes the real session
    // (TabState::settle), or until fail() says why there is none.
    static std::shared_ptr<RemoteSession> opening(Connection connection);
    void fail(const QString &message);

    // A session whose driver answers every listing with `message` (for a connection that has
    // no driver here).
    explicit RemoteSession(Connection connection, QString message = notAvailableMessage(), QObject *parent = nullptr);
    RemoteSession(Connection connection, std::shared_ptr<FilesystemDriver> driver, QObject *parent = nullptr);
    ~RemoteSession() override; // ends the driver's connection

    static QString scheme(ConnectionKind kind); // "pelk-sftp", ...
    static QString errorScheme() { return QStringLiteral("pelk-error"); }

    const Connection &connection() const { return m_connection; }
    const QString &scheme() const { return m_scheme; }
    const std::shared_ptr<FilesystemDriver> &driver() const { return m_driver; }

    // Where a tab of this session opens: SFTP's login folder (asked of the server once, "/"
    // when it cannot be told), the root for every other kind (already the login folder, the
    // share, the base URL or the bucket). A server that refuses, never answers or refuses the
    // login throws its SFTPError: no tab is opened to meet it again. `token` ends the question
    // (CancelledError): its tab closed meanwhile.
    QCoro::Task<QString> startPath(CancellationToken token = {});

    // The remote path a URL of this session denotes, or nothing for another URL; and back.
    // The one mapping the remote drivers use (RemoteAdapterDriver).
    std::optional<QString> path(const QUrl &url) const;
    QUrl url(const QString &forPath) const;

    // The sentence of a session that has no driver.
    static QString notAvailableMessage();

    // The name of the connection whose live session's root the URL is ("/" says nothing of
    // which server a tab shows), or nothing.
    static QString rootName(const QUrl &url);

private:
    RemoteSession(Connection connection, QString scheme, std::shared_ptr<FilesystemDriver> driver, QObject *parent);

    Connection m_connection;
    QString m_scheme;
    std::shared_ptr<FilesystemDriver> m_driver;
    std::optional<QString> m_startPath;
    QByteArray m_reuseKey; // what make() compares before giving this session again (no secret in the clear)
    FilesystemDrivers::Registration m_registration; // while it lives, the session's URLs reach m_driver
};

} // namespace Pelk
