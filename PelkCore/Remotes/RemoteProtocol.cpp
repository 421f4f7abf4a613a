/*
 * Turns remote kinds into stored names and back by scanning one shared table, so whatever rawValue
 * gives for a listed kind reads back as that kind.
 */
#include "RemoteProtocol.h"

#include <array>
#include <utility>

namespace Pelk {

namespace {
constexpr std::array<std::pair<RemoteProtocol, const char *>, 5> kNames{{
    {RemoteProtocol::sftp, "sftp"},
    {RemoteProtocol::ftp, "ftp"},
    {RemoteProtocol::smb, "smb"},
    {RemoteProtocol::webdav, "webdav"},
    {RemoteProtocol::s3, "s3"},
}};
} // namespace

QString rawValue(RemoteProtocol protocol)
{
    for (const auto &[kind, name] : kNames) {
        if (kind == protocol)
            return QString::fromLatin1(name);
    }
    // A kind without a row in the table gives a null string.
    return {};
}

std::optional<RemoteProtocol> remoteProtocolFromRawValue(const QString &rawValue)
{
    for (const auto &[kind, name] : kNames) {
        if (rawValue == QLatin1String(name))
            return kind;
    }
    return std::nullopt;
}

} // namespace Pelk
