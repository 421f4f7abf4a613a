#pragma once

#include "Models/Connections/Connection.h"

#include "Remotes/FTP/FTPCredentials.h"
#include "Remotes/S3/S3Types.h"
#include "Remotes/SFTP/SFTPCredentials.h"
#include "Remotes/SMB/SMBCredentials.h"
#include "Remotes/WebDAV/WebDAVTypes.h"

#include <QString>

#include <memory>

class QNetworkAccessManager;

namespace Pelk {

class FTPDriver;
class FilesystemDriver;
class S3Driver;
class SFTPDriver;
class SMBDriver;
class WebDAVDriver;

// The one place where the remote kinds' drivers are built, with the settings that remote
// sessions and the add-connection sheet's connection test share: each kind's default
// configuration and tools, S3's multipart sizes, and the HTTP kinds over one session.
namespace RemoteDrivers {

// The command-line tools of the tool-driven kinds (tests point them at wrappers).
struct Tools
{
    QString sftp = QStringLiteral("/usr/bin/sftp");
    QString ssh = QStringLiteral("/usr/bin/ssh");
    QString curl = QStringLiteral("/usr/bin/curl");
    QString gio = QStringLiteral("/usr/bin/gio"); // SMB mounts and unmounts through GVfs
    bool operator==(const Tools &) const = default;
};

std::shared_ptr<SFTPDriver> sftp(SFTPCredentials credentials, const Tools &tools);
std::shared_ptr<FTPDriver> ftp(FTPCredentials credentials, const Tools &tools);
std::shared_ptr<S3Driver> s3(S3Credentials credentials, QNetworkAccessManager *session);
std::shared_ptr<WebDAVDriver> webdav(WebDAVCredentials credentials, bool allowInsecureHTTP, QNetworkAccessManager *session);
std::shared_ptr<SMBDriver> smb(SMBCredentials credentials, const Tools &tools);

// The location driver of a connection, its secret (a password or S3 secret key; empty when
// none) put where its kind uses it. Throws RemoteSessionError: missingField (with the kind's
// payload) when a field the kind needs is absent or, for a URL, does not parse; scaffolded
// for the cloud-drive kinds.
std::shared_ptr<FilesystemDriver> forConnection(const Connection &connection, const QString &secret, const Tools &tools,
                                                QNetworkAccessManager *session);
// forConnection()'s refusals alone, before anything is read or built (its secret included).
void requireUsable(const Connection &connection);

// Whether a text parses as a URL (absolute or relative); the empty text does not.
bool parsesAsURL(const QString &text);

} // namespace RemoteDrivers

} // namespace Pelk
