#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace Pelk {

// The kinds of remote connection, with their stored names.
enum class RemoteProtocol { sftp, ftp, smb, webdav, s3 };

// The stored name of a kind: "sftp", "ftp", "smb", "webdav", "s3".
QString rawValue(RemoteProtocol protocol);
// The kind of a stored name, matched exactly (case-sensitive); none for any other text.
std::optional<RemoteProtocol> remoteProtocolFromRawValue(const QString &rawValue);

inline size_t qHash(RemoteProtocol protocol, size_t seed = 0)
{
    return qHash(rawValue(protocol), seed);
}

} // namespace Pelk
