/*
 * Maps connections to and from their JSON form and gives the texts that describe them and their
 * kinds. The kinds table holds the names of each kind, and the field tables pair each JSON key
 * with a member of Connection. toJson() and fromJson() walk the same field tables, so a key cannot
 * be written under one name and read under another. Reading is all or nothing: one required value
 * missing or one key of the wrong type refuses the whole connection.
 */
#include "Connection.h"

#include "Platform/JsonFile.h"
#include "Platform/StoredPath.h"

#include <QJsonValue>

namespace Pelk {

namespace {

struct KindInfo
{
    ConnectionKind kind;
    // The stored text of the kind. Changing it would make fromJson() refuse connections saved
    // under the old one.
    const char *raw;
    const char *displayName;
    const char *icon;
};

// The rows must stand in the order of ConnectionKind's values, since info() uses the value as an
// index. A new kind needs its row at the matching place, or later kinds take on their neighbour's
// names.
constexpr KindInfo kinds[] = {
    {ConnectionKind::sftp, "sftp", "SFTP", "terminal"},
    {ConnectionKind::ftp, "ftp", "FTP", "externaldrive.connected.to.line.below"},
    {ConnectionKind::s3, "s3", "S3", "tray.full"},
    {ConnectionKind::webdav, "webdav", "WebDAV", "globe"},
    {ConnectionKind::smb, "smb", "SMB", "server.rack"},
    {ConnectionKind::googleDrive, "googleDrive", "Google Drive", "icloud"},
    {ConnectionKind::dropbox, "dropbox", "Dropbox", "shippingbox"},
    {ConnectionKind::oneDrive, "oneDrive", "OneDrive", "cloud"},
};

const KindInfo &info(ConnectionKind kind)
{
    return kinds[static_cast<int>(kind)];
}

QString orEmpty(const std::optional<QString> &text)
{
    return text.value_or(QString());
}

// Port 2222 gives ":2222"; without a port nothing is added, not even the colon.
QString portSuffix(const std::optional<qint64> &port)
{
    return port ? QLatin1Char(':') + QString::number(*port) : QString();
}

// One field of the JSON form: how it is read from and written to its key.
template<typename T>
struct Field
{
    const char *key;
    // A pointer to member, so that one loop can read or write any field of the same type through
    // connection.*member.
    std::optional<T> Connection::*member;
};

// An optional text member is stored only if it has a row here; without one it is silently lost
// between toJson() and fromJson().
const Field<QString> textFields[] = {
    {"sftpHost", &Connection::sftpHost},       {"sftpUser", &Connection::sftpUser},
    {"sftpHostAlias", &Connection::sftpHostAlias},
    {"ftpHost", &Connection::ftpHost},
    {"ftpUser", &Connection::ftpUser},         {"s3Endpoint", &Connection::s3Endpoint},
    {"s3Region", &Connection::s3Region},       {"s3Bucket", &Connection::s3Bucket},
    {"s3AccessKey", &Connection::s3AccessKey}, {"webdavBaseURL", &Connection::webdavBaseURL},
    {"webdavUsername", &Connection::webdavUsername}, {"smbHost", &Connection::smbHost},
    {"smbShare", &Connection::smbShare},       {"smbUser", &Connection::smbUser},
    {"smbDomain", &Connection::smbDomain},     {"cloudAccount", &Connection::cloudAccount},
};
// Local paths, kept as StoredPath writes them: a key file whose name is not UTF-8 keeps its bytes.
const Field<QString> pathFields[] = {{"sftpIdentityPath", &Connection::sftpIdentityPath}};
const Field<qint64> integerFields[] = {{"sftpPort", &Connection::sftpPort}, {"ftpPort", &Connection::ftpPort}};
const Field<bool> flagFields[] = {
    {"ftpUseTLS", &Connection::ftpUseTLS},
    {"s3PathStyle", &Connection::s3PathStyle},
    {"webdavAllowInsecureHTTP", &Connection::webdavAllowInsecureHTTP},
};

// Reads one optional key: false when it is present with the wrong type.
bool readText(const QJsonValue &value, std::optional<QString> &out)
{
    // An absent key and an explicit null both count as no value and leave out untouched, which is
    // how older or shorter objects still load.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool readInteger(const QJsonValue &value, std::optional<qint64> &out)
{
    if (value.isUndefined() || value.isNull())
        return true;
    // A number that wholeNumber() gives nothing for is an error like a wrong type, and does not
    // pass as a missing port.
    const std::optional<qint64> number = JsonFile::wholeNumber(value);
    if (!number)
        return false;
    out = number;
    return true;
}

bool readFlag(const QJsonValue &value, std::optional<bool> &out)
{
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isBool())
        return false;
    out = value.toBool();
    return true;
}

} // namespace

QList<ConnectionKind> ConnectionKinds::allCases()
{
    QList<ConnectionKind> all;
    for (const KindInfo &kind : kinds)
        all.append(kind.kind);
    return all;
}

QString ConnectionKinds::rawValue(ConnectionKind kind)
{
    return QString::fromLatin1(info(kind).raw);
}

std::optional<ConnectionKind> ConnectionKinds::fromRawValue(const QString &raw)
{
    for (const KindInfo &kind : kinds) {
        // The match is exact: "sftp" is found, "SFTP" is not.
        if (raw == QLatin1String(kind.raw))
            return kind.kind;
    }
    return std::nullopt;
}

QString ConnectionKinds::displayName(ConnectionKind kind)
{
    return QString::fromLatin1(info(kind).displayName);
}

QString ConnectionKinds::icon(ConnectionKind kind)
{
    return QString::fromLatin1(info(kind).icon);
}

bool ConnectionKinds::isScaffold(ConnectionKind kind)
{
    return kind == ConnectionKind::googleDrive || kind == ConnectionKind::dropbox || kind == ConnectionKind::oneDrive;
}

// Builds the line from what is there. User ann on host nas with port 22 gives "ann@nas:22" for
// SFTP, and without a user "@nas:22", as missing parts become empty while the separators stay.
QString Connection::subtitle() const
{
    switch (kind) {
    case ConnectionKind::sftp:
        return orEmpty(sftpUser) + QLatin1Char('@') + orEmpty(sftpHost) + portSuffix(sftpPort);
    case ConnectionKind::ftp:
        return QLatin1String(ftpUseTLS.value_or(false) ? "ftps" : "ftp") + QStringLiteral("://") + orEmpty(ftpUser)
            + QLatin1Char('@') + orEmpty(ftpHost) + portSuffix(ftpPort);
    case ConnectionKind::s3:
        // The bucket comes first, then the endpoint, then a fixed word. Presence decides, not
        // content, so a bucket that is present but empty would still be chosen.
        return s3Bucket ? *s3Bucket : s3Endpoint ? *s3Endpoint : QStringLiteral("S3");
    case ConnectionKind::webdav:
        return webdavBaseURL ? *webdavBaseURL : QStringLiteral("WebDAV");
    case ConnectionKind::smb:
        // For example "ann@nas/media" for the share media.
        return orEmpty(smbUser) + QLatin1Char('@') + orEmpty(smbHost) + QLatin1Char('/') + orEmpty(smbShare);
    case ConnectionKind::googleDrive:
    case ConnectionKind::dropbox:
    case ConnectionKind::oneDrive:
        return cloudAccount ? *cloudAccount : ConnectionKinds::displayName(kind);
    }
    return {};
}

QJsonObject Connection::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), JsonFile::uuidText(id)},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("kind"), ConnectionKinds::rawValue(kind)}};
    for (const Field<QString> &field : textFields) {
        // The condition asks whether the optional holds a value, so an empty text is written too
        // and comes back as empty, not as absent.
        if (const std::optional<QString> &value = this->*field.member)
            object.insert(QLatin1String(field.key), *value);
    }
    for (const Field<QString> &field : pathFields) {
        if (const std::optional<QString> &value = this->*field.member)
            object.insert(QLatin1String(field.key), StoredPath::text(*value));
    }
    for (const Field<qint64> &field : integerFields) {
        if (const std::optional<qint64> &value = this->*field.member)
            object.insert(QLatin1String(field.key), *value);
    }
    for (const Field<bool> &field : flagFields) {
        // Again presence, not the flag itself: a stored false is written, and stays distinct from
        // a flag that was never set.
        if (const std::optional<bool> &value = this->*field.member)
            object.insert(QLatin1String(field.key), *value);
    }
    return object;
}

std::optional<Connection> Connection::fromJson(const QJsonObject &object)
{
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue name = object.value(QLatin1String("name"));
    const QJsonValue kind = object.value(QLatin1String("kind"));
    if (!id.isString() || !name.isString() || !kind.isString())
        return std::nullopt;
    Connection connection;
    connection.id = QUuid::fromString(id.toString());
    const std::optional<ConnectionKind> parsedKind = ConnectionKinds::fromRawValue(kind.toString());
    // QUuid::fromString() gives a null id for malformed text, so this refuses a bad id as well as
    // an unknown kind.
    if (connection.id.isNull() || !parsedKind)
        return std::nullopt;
    connection.name = name.toString();
    connection.kind = *parsedKind;
    for (const Field<QString> &field : textFields) {
        if (!readText(object.value(QLatin1String(field.key)), connection.*field.member))
            return std::nullopt;
    }
    for (const Field<QString> &field : pathFields) {
        std::optional<QString> &path = connection.*field.member;
        if (!readText(object.value(QLatin1String(field.key)), path))
            return std::nullopt;
        // Undoes StoredPath::text() from toJson(). It runs only after readText() has accepted the
        // value, and only when there is one.
        if (path)
            path = StoredPath::path(*path);
    }
    for (const Field<qint64> &field : integerFields) {
        if (!readInteger(object.value(QLatin1String(field.key)), connection.*field.member))
            return std::nullopt;
    }
    for (const Field<bool> &field : flagFields) {
        if (!readFlag(object.value(QLatin1String(field.key)), connection.*field.member))
            return std::nullopt;
    }
    return connection;
}

} // namespace Pelk
