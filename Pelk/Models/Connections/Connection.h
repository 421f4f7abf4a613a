#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

namespace Pelk {

// The eight kinds of connection, in the order the add-connection sheet lists them. The raw
// value (the case name) is what connections.json stores.
enum class ConnectionKind { sftp, ftp, s3, webdav, smb, googleDrive, dropbox, oneDrive };

namespace ConnectionKinds {
QList<ConnectionKind> allCases();
QString rawValue(ConnectionKind kind);
// The kind of an exact raw value (case-sensitive), else none.
std::optional<ConnectionKind> fromRawValue(const QString &raw);
QString displayName(ConnectionKind kind); // "SFTP", ..., "Google Drive"
QString icon(ConnectionKind kind);        // a symbol name ("terminal", "globe", ...)
// The cloud drives: listed and named, but no session can be opened for them.
bool isScaffold(ConnectionKind kind);
} // namespace ConnectionKinds

// A saved (or discovered, unsaved) remote connection. `kind` says which of the optional
// per-kind fields mean anything; a field is absent unless set. Requirements and the port and
// flag defaults are applied when a session is opened, never here. A connection never holds a
// secret: passwords and secret keys live in the keychain under the id's upper-case text.
struct Connection
{
    QUuid id;
    QString name;
    ConnectionKind kind = ConnectionKind::sftp;
    std::optional<QString> sftpHost;
    std::optional<qint64> sftpPort;
    std::optional<QString> sftpUser;
    std::optional<QString> sftpIdentityPath;
    // A host of the user's SSH configuration: its alias, through which ssh reaches it with the
    // configuration's route and options; host, port, user and key then only describe it.
    std::optional<QString> sftpHostAlias;
    std::optional<QString> ftpHost;
    std::optional<qint64> ftpPort;
    std::optional<QString> ftpUser;
    std::optional<bool> ftpUseTLS;
    std::optional<QString> s3Endpoint;
    std::optional<QString> s3Region;
    std::optional<QString> s3Bucket;
    std::optional<QString> s3AccessKey;
    std::optional<bool> s3PathStyle;
    std::optional<QString> webdavBaseURL;
    std::optional<QString> webdavUsername;
    // Whether the password may go over plain HTTP to a host other than this machine; absent
    // counts as false, and only true is ever written.
    std::optional<bool> webdavAllowInsecureHTTP;
    std::optional<QString> smbHost;
    std::optional<QString> smbShare;
    std::optional<QString> smbUser;
    std::optional<QString> smbDomain;
    std::optional<QString> cloudAccount;

    QString icon() const { return ConnectionKinds::icon(kind); }
    // One line for lists: "user@host:port", "ftps://user@host", the bucket or endpoint, ...
    QString subtitle() const;

    // The JSON form of connections.json: "id" (upper-case UUID text), "name", "kind" and a key
    // for each field that is set (never a null).
    QJsonObject toJson() const;
    // None when "id", "name" or "kind" is missing or of the wrong type, the kind is not one
    // of the eight raw values, or a present optional key has the wrong type. A null or
    // missing optional key is an absent field; unknown keys are ignored.
    static std::optional<Connection> fromJson(const QJsonObject &object);

    friend bool operator==(const Connection &, const Connection &) = default;
};

} // namespace Pelk

Q_DECLARE_METATYPE(Pelk::Connection)
