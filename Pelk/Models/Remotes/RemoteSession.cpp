#include "RemoteSession.h"

#include "Platform/JsonFile.h"

namespace Pelk {

namespace {
QString notAvailable()
{
    return QStringLiteral("Remote connections aren’t available yet.");
}
} // namespace

std::shared_ptr<RemoteSession> RemoteSession::make(const Connection &, ConnectionStore *)
{
    throw RemoteSessionError(notAvailable());
}

RemoteSession::RemoteSession(Connection connection, QObject *parent)
    : QObject(parent), m_connection(std::move(connection))
{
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

void RemoteSession::setCurrentPath(const QString &path)
{
    if (m_currentPath == path)
        return;
    m_currentPath = path;
    Q_EMIT currentPathChanged();
}

std::optional<QString> RemoteSession::path(const QUrl &url) const
{
    if (url.scheme() != scheme(m_connection.kind) || QUuid::fromString(url.host()) != m_connection.id)
        return std::nullopt;
    const QString p = url.path(QUrl::FullyDecoded);
    return p.isEmpty() ? QStringLiteral("/") : p;
}

QUrl RemoteSession::url(const QString &forPath) const
{
    QString p = forPath.startsWith(QLatin1Char('/')) ? forPath : QLatin1Char('/') + forPath;
    while (p.contains(QLatin1String("//")))
        p.replace(QLatin1String("//"), QLatin1String("/"));
    QUrl url;
    url.setScheme(scheme(m_connection.kind));
    url.setHost(JsonFile::uuidText(m_connection.id));
    url.setPath(p, QUrl::DecodedMode);
    return url;
}

QCoro::Task<> RemoteSession::refresh()
{
    m_isLoading = true;
    Q_EMIT isLoadingChanged();
    m_entries.clear();
    Q_EMIT entriesChanged();
    m_lastError = notAvailable();
    Q_EMIT lastErrorChanged();
    m_isLoading = false;
    Q_EMIT isLoadingChanged();
    co_return;
}

} // namespace Pelk
