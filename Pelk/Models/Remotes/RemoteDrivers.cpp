/*
 * Turns a stored connection and its secret into the filesystem driver of its kind. Control enters
 * at forConnection(), which checks the fields the kind needs, fills in defaults for optional ones,
 * packs the credentials and hands them to the small builder of that kind. The result is wrapped in
 * a location driver that carries the connection's id. requireUsable() runs the same checks without
 * building, so a caller can refuse a connection before it fetches the secret. No state is kept
 * between calls.
 */
#include "RemoteDrivers.h"

#include "Models/Connections/ConnectionFormModels.h"
#include "Models/Connections/RemoteSessionError.h"

#include "Remotes/FTP/FTPDriver.h"
#include "Remotes/FTP/FTPFilesystemDriver.h"
#include "Remotes/S3/S3Driver.h"
#include "Remotes/S3/S3FilesystemDriver.h"
#include "Remotes/SFTP/SFTPDriver.h"
#include "Remotes/SFTP/SFTPFilesystemDriver.h"
#include "Remotes/SMB/SMBDriver.h"
#include "Remotes/SMB/SMBFilesystemDriver.h"
#include "Remotes/WebDAV/WebDAVDriver.h"
#include "Remotes/WebDAV/WebDAVFilesystemDriver.h"

#include <QUrl>

namespace Pelk::RemoteDrivers {

namespace {

// 100 MiB is 6.25 parts of 16 MiB, so an object of exactly this size, cut into such parts, makes
// seven, the last one short.
constexpr qint64 multipartThreshold = 104857600; // 100 MiB
constexpr qint64 partSize = 16777216;            // 16 MiB
constexpr int partsInFlight = 4;

// Each field the kind needs must be set (an empty text counts); a URL must parse too.
void require(bool met, const char *payload)
{
    if (!met)
        throw RemoteSessionError::missingField(QString::fromLatin1(payload));
}

// A stored port is used only when it is one: never cut to fit an int (4294969643 is not 2347).
void requirePort(const std::optional<qint64> &port)
{
    // An absent port passes, as forConnection() then puts in the kind's default.
    if (port && !ConnectionForms::isPortInRange(*port))
        throw RemoteSessionError::invalidPort(*port);
}

bool urlField(const std::optional<QString> &text)
{
    // The null check must come first, since the text is dereferenced after it. An empty text fails
    // here, though it counts as set for fields that are not URLs.
    return text && parsesAsURL(*text);
}

} // namespace

bool parsesAsURL(const QString &text)
{
    // Strict mode refuses malformed text, such as a space in the host, where QUrl's default
    // tolerant mode would try to repair it.
    return !text.isEmpty() && QUrl(text, QUrl::StrictMode).isValid();
}

std::shared_ptr<SFTPDriver> sftp(SFTPCredentials credentials, const Tools &tools)
{
    return SFTPDriver::create(std::move(credentials), SFTPDriverConfig::defaultConfig(), tools.sftp, tools.ssh);
}

std::shared_ptr<FTPDriver> ftp(FTPCredentials credentials, const Tools &tools)
{
    return FTPDriver::create(std::move(credentials), FTPDriverConfig::defaultConfig(), tools.curl);
}

std::shared_ptr<S3Driver> s3(S3Credentials credentials, QNetworkAccessManager *session)
{
    return std::make_shared<S3Driver>(std::move(credentials), session, multipartThreshold, partSize, partsInFlight);
}

std::shared_ptr<WebDAVDriver> webdav(WebDAVCredentials credentials, bool allowInsecureHTTP, QNetworkAccessManager *session)
{
    WebDAVSettings settings;
    // Plain HTTP with a password stays tied to the connection's own choice; the other settings
    // keep their defaults.
    settings.allowPlainHTTPPassword = allowInsecureHTTP;
    return std::make_shared<WebDAVDriver>(std::move(credentials), session, settings);
}

std::shared_ptr<SMBDriver> smb(SMBCredentials credentials, const Tools &tools)
{
    // One program, gio, fills both tool arguments, as it mounts and unmounts alike.
    return SMBDriver::create(std::move(credentials), SMBDriverConfig::defaultConfig(), tools.gio, tools.gio);
}

// Keep each case in step with the same case in forConnection(): RemoteSession::make() relies on
// this check before it asks the keyring. The switch has no default label, so a compiler can warn
// when a new kind is left out.
void requireUsable(const Connection &c)
{
    switch (c.kind) {
    case ConnectionKind::sftp:
        require(c.sftpHost && c.sftpUser, "SFTP host/user");
        requirePort(c.sftpPort);
        return;
    case ConnectionKind::ftp:
        require(c.ftpHost && c.ftpUser, "FTP host/user");
        requirePort(c.ftpPort);
        return;
    case ConnectionKind::s3:
        require(urlField(c.s3Endpoint) && c.s3Region && c.s3AccessKey, "S3 endpoint/region/accessKey");
        return;
    case ConnectionKind::webdav:
        require(urlField(c.webdavBaseURL) && c.webdavUsername, "WebDAV baseURL/username");
        return;
    case ConnectionKind::smb:
        require(c.smbHost && c.smbShare && c.smbUser, "SMB host/share/user");
        return;
    case ConnectionKind::googleDrive:
    case ConnectionKind::dropbox:
    case ConnectionKind::oneDrive:
        break;
    }
    // Reached only by the kinds that break out of the switch; the others return once their checks
    // pass.
    throw RemoteSessionError::scaffolded(ConnectionKinds::displayName(c.kind));
}

// In each case the checks stand before the credentials, because reading an empty optional is
// undefined behaviour. An empty secret becomes "no password" for SFTP, while the other kinds get
// the empty text as it is.
std::shared_ptr<FilesystemDriver> forConnection(const Connection &c, const QString &secret, const Tools &tools,
                                                QNetworkAccessManager *session)
{
    switch (c.kind) {
    case ConnectionKind::sftp: {
        require(c.sftpHost && c.sftpUser, "SFTP host/user");
        // Must precede the int conversion below, which could otherwise cut a large stored number
        // down to a plausible port.
        requirePort(c.sftpPort);
        // ssh signs in with the agent, the keys and the identity file first; a stored password
        // comes after them, through ssh's askpass (SFTPAskpass).
        SFTPCredentials credentials(*c.sftpHost, int(c.sftpPort.value_or(22)), *c.sftpUser, c.sftpIdentityPath,
                                    secret.isEmpty() ? std::nullopt : std::optional<QString>(secret));
        // A host of the SSH configuration goes the way `ssh ALIAS` goes.
        credentials.sshAlias = c.sftpHostAlias;
        return std::make_shared<SFTPFilesystemDriver>(c.id, sftp(std::move(credentials), tools));
    }
    case ConnectionKind::ftp: {
        require(c.ftpHost && c.ftpUser, "FTP host/user");
        requirePort(c.ftpPort);
        // Without a stored port FTP uses 21, and TLS is off unless the connection turns it on.
        FTPCredentials credentials{*c.ftpHost, c.ftpPort.value_or(21), *c.ftpUser, secret, c.ftpUseTLS.value_or(false)};
        return std::make_shared<FTPFilesystemDriver>(c.id, ftp(std::move(credentials), tools));
    }
    case ConnectionKind::s3: {
        require(urlField(c.s3Endpoint) && c.s3Region && c.s3AccessKey, "S3 endpoint/region/accessKey");
        // The bucket is optional and so not checked above. Path style is used unless the
        // connection stores false.
        S3Credentials credentials{QUrl(*c.s3Endpoint), *c.s3AccessKey, secret, *c.s3Region, c.s3Bucket,
                                  c.s3PathStyle.value_or(true)};
        return std::make_shared<S3FilesystemDriver>(c.id, s3(std::move(credentials), session), c.s3Bucket);
    }
    case ConnectionKind::webdav: {
        require(urlField(c.webdavBaseURL) && c.webdavUsername, "WebDAV baseURL/username");
        WebDAVCredentials credentials{QUrl(*c.webdavBaseURL), *c.webdavUsername, secret};
        return std::make_shared<WebDAVFilesystemDriver>(
            c.id, webdav(std::move(credentials), c.webdavAllowInsecureHTTP.value_or(false), session));
    }
    case ConnectionKind::smb: {
        require(c.smbHost && c.smbShare && c.smbUser, "SMB host/share/user");
        SMBCredentials credentials(*c.smbHost, *c.smbShare, *c.smbUser, secret, c.smbDomain);
        return std::make_shared<SMBFilesystemDriver>(c.id, smb(std::move(credentials), tools));
    }
    case ConnectionKind::googleDrive:
    case ConnectionKind::dropbox:
    case ConnectionKind::oneDrive:
        break;
    }
    throw RemoteSessionError::scaffolded(ConnectionKinds::displayName(c.kind));
}

} // namespace Pelk::RemoteDrivers
