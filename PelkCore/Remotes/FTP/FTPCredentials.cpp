#include "FTPCredentials.h"

#include <QHostAddress>

namespace Pelk {

namespace {

bool isIPv6Literal(const QString &text)
{
    QHostAddress address;
    return text.contains(QLatin1Char(':')) && address.setAddress(text)
        && address.protocol() == QAbstractSocket::IPv6Protocol;
}

} // namespace

std::optional<QString> FTPCredentials::urlHost() const
{
    if (host.isEmpty())
        return std::nullopt;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        const QString inner = host.mid(1, host.size() - 2);
        return isIPv6Literal(inner) ? std::optional<QString>(host) : std::nullopt;
    }
    if (isIPv6Literal(host))
        return QLatin1Char('[') + host + QLatin1Char(']');
    static const QLatin1String forbidden("/?#@\\[]:%");
    for (const QChar c : host) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || c.isSpace() || forbidden.contains(c))
            return std::nullopt;
    }
    return host;
}

} // namespace Pelk
