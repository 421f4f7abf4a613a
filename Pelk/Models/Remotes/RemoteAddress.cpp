/*
 * Builds the URL that stands for a remote path on a connection, or gives none when a required part
 * is missing or the result is not valid. of() first makes the path absolute, then chooses by
 * connection kind: SFTP, FTP and SMB share server(), while S3 and WebDAV put their URLs together
 * themselves. The Google Drive, Dropbox and OneDrive kinds have no address here. No branch sets a
 * password.
 */
#include "RemoteAddress.h"

namespace Pelk::RemoteAddress {

namespace {

// Callers append the result straight to a share, bucket or base path, so its leading slash is the
// separator. An empty path becomes "/".
QString absolute(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
}

std::optional<QUrl> server(const QString &scheme, const std::optional<QString> &user, const std::optional<QString> &host,
                           const std::optional<qint64> &port, qint64 defaultPort, const QString &path)
{
    if (!host || host->isEmpty())
        return std::nullopt;
    QUrl url;
    url.setScheme(scheme);
    if (user && !user->isEmpty())
        url.setUserName(*user);
    url.setHost(*host);
    // The range is checked before the value is narrowed to int. For SFTP, 2222 is written out,
    // while 22 and an out-of-range 70000 are both left off.
    if (port && *port > 0 && *port <= 65535 && *port != defaultPort)
        url.setPort(int(*port));
    // Decoded mode takes the path as literal text, so a percent sign in a file name is escaped
    // instead of being read as the start of an escape.
    url.setPath(path, QUrl::DecodedMode);
    return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
}

} // namespace

std::optional<QUrl> of(const Connection &connection, const QString &remotePath)
{
    const QString path = absolute(remotePath);
    switch (connection.kind) {
    case ConnectionKind::sftp:
        // A host of the SSH configuration by its alias: a program given the address then goes
        // the configuration's way to it too, not to its address directly.
        if (connection.sftpHostAlias)
            return server(QStringLiteral("sftp"), std::nullopt, connection.sftpHostAlias, std::nullopt, 22, path);
        return server(QStringLiteral("sftp"), connection.sftpUser, connection.sftpHost, connection.sftpPort, 22, path);
    case ConnectionKind::ftp: {
        const bool tls = connection.ftpUseTLS.value_or(false);
        return server(tls ? QStringLiteral("ftps") : QStringLiteral("ftp"), connection.ftpUser, connection.ftpHost,
                      connection.ftpPort, 21, path);
    }
    case ConnectionKind::s3: {
        // Inside a bucket the session's paths are its keys; without one they start with it.
        QString whole = path;
        // The root adds nothing after the bucket, so "/" in bucket "photos" gives "/photos"
        // without a trailing slash.
        if (connection.s3Bucket && !connection.s3Bucket->isEmpty())
            whole = QLatin1Char('/') + *connection.s3Bucket + (path == QLatin1String("/") ? QString() : path);
        const QString bucket = whole.section(QLatin1Char('/'), 1, 1);
        if (bucket.isEmpty())
            return std::nullopt;
        QUrl url;
        url.setScheme(QStringLiteral("s3"));
        url.setHost(bucket);
        // Cuts the slash and the bucket name but keeps the slash before the key: "/photos/a/b.txt"
        // loses 7 characters and leaves "/a/b.txt".
        url.setPath(whole.mid(bucket.size() + 1), QUrl::DecodedMode);
        return url.isValid() && !url.host().isEmpty() ? std::optional<QUrl>(url) : std::nullopt;
    }
    case ConnectionKind::webdav: {
        if (!connection.webdavBaseURL)
            return std::nullopt;
        QUrl url(*connection.webdavBaseURL);
        if (!url.isValid() || url.host().isEmpty())
            return std::nullopt;
        url.setUserInfo(QString()); // a password written into the address stays out
        QString base = url.path();
        // The path brings its own slash, so "/dav/" and "/a" join as "/dav/a", not "/dav//a".
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        url.setPath(base + path, QUrl::DecodedMode);
        return url;
    }
    case ConnectionKind::smb: {
        if (!connection.smbShare || connection.smbShare->isEmpty())
            return std::nullopt;
        // The share is the first path segment: share "docs" with "/a" gives "/docs/a". No port is
        // passed, so the default of 0 is never compared.
        return server(QStringLiteral("smb"), connection.smbUser, connection.smbHost, std::nullopt, 0,
                      QLatin1Char('/') + *connection.smbShare + (path == QLatin1String("/") ? QString() : path));
    }
    case ConnectionKind::googleDrive:
    case ConnectionKind::dropbox:
    case ConnectionKind::oneDrive:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace Pelk::RemoteAddress
