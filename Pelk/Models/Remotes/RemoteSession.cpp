#include "RemoteSession.h"

#include "Filesystem/FilesystemDrivers.h"
#include "Remotes/RemoteAdapterDriver.h"

namespace Pelk {

namespace {

// A driver that only ever answers with the session's error: what a tab of a session without a
// driver shows.
class UnavailableDriver : public FilesystemDriver
{
public:
    DriverCapabilities capabilities(const QUrl &) const override { return {}; }
    ListingStream list(const QUrl &, const ListingOptions &) override
    {
        auto [stream, writer] = ListingStream::create();
        writer.yield(ListingEvent::failure(std::make_exception_ptr(RemoteSessionError(RemoteSession::notAvailableMessage()))));
        writer.finish();
        return std::move(stream);
    }
};

QCoro::Task<> disconnectDriver(std::shared_ptr<FilesystemDriver> driver)
{
    QCoro::Task<> ending = driver->disconnect();
    co_await std::move(ending);
}

} // namespace

QString RemoteSession::notAvailableMessage()
{
    return QStringLiteral("Remote connections aren’t available yet.");
}

std::shared_ptr<RemoteSession> RemoteSession::make(const Connection &, ConnectionStore *)
{
    throw RemoteSessionError(notAvailableMessage());
}

RemoteSession::RemoteSession(Connection connection, QObject *parent)
    : RemoteSession(std::move(connection), std::make_shared<UnavailableDriver>(), parent)
{
}

RemoteSession::RemoteSession(Connection connection, std::shared_ptr<FilesystemDriver> driver, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_driver(std::move(driver))
    , m_registration(FilesystemDrivers::shared().registerConnection(scheme(m_connection.kind), m_connection.id, m_driver))
{
}

RemoteSession::~RemoteSession()
{
    // A later session of the same connection may have taken the place already; the
    // registration then leaves it alone.
    m_registration.reset();
    if (m_driver)
        disconnectDriver(m_driver);
}

QString RemoteSession::scheme(ConnectionKind kind)
{
    switch (kind) {
    case ConnectionKind::sftp:
        return QStringLiteral("pelk-sftp");
    case ConnectionKind::ftp:
        return QStringLiteral("pelk-ftp");
    case ConnectionKind::s3:
        return QStringLiteral("pelk-s3");
    case ConnectionKind::webdav:
        return QStringLiteral("pelk-webdav");
    case ConnectionKind::smb:
        return QStringLiteral("pelk-smb");
    case ConnectionKind::googleDrive:
        return QStringLiteral("pelk-gdrive");
    case ConnectionKind::dropbox:
        return QStringLiteral("pelk-dropbox");
    case ConnectionKind::oneDrive:
        return QStringLiteral("pelk-onedrive");
    }
    return {};
}

std::optional<QString> RemoteSession::path(const QUrl &url) const
{
    return RemoteAdapterDriver::remotePath(scheme(m_connection.kind), m_connection.id, url);
}

QUrl RemoteSession::url(const QString &forPath) const
{
    return RemoteAdapterDriver::locationURL(scheme(m_connection.kind), m_connection.id, forPath);
}

} // namespace Pelk
