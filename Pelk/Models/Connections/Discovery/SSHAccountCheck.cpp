/*
 * Screens host names, aliases and login names by their characters before they are used for ssh.
 */
#include "SSHAccountCheck.h"

#include <QHostAddress>

namespace Pelk::SSHAccountCheck {

namespace {

bool hasBlankOrControl(const QString &text)
{
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return true;
    }
    return false;
}

bool isIPv6(const QString &text)
{
    const QHostAddress address(text);
    return !address.isNull() && address.protocol() == QAbstractSocket::IPv6Protocol;
}

} // namespace

bool acceptableHost(const QString &host)
{
    if (host.isEmpty() || host.startsWith(QLatin1Char('-')) || hasBlankOrControl(host))
        return false;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        return isIPv6(host.mid(1, host.size() - 2));
    if (host.contains(QLatin1Char(':')))
        return isIPv6(host);
    for (const QChar c : host) {
        if (QStringView(u"/?#@\\%[]").contains(c))
            return false;
    }
    return true;
}

bool acceptableAlias(const QString &alias)
{
    if (alias.trimmed() != alias)
        return false;
    QString inner = alias;
    // Only plain spaces are masked: "my host" is tested as "my_host", while a tab inside is still
    // refused.
    inner.replace(QLatin1Char(' '), QLatin1Char('_'));
    return acceptableHost(inner);
}

bool acceptableUser(const QString &user)
{
    // An empty name passes, as none of the three tests applies to it.
    return !user.startsWith(QLatin1Char('-')) && !hasBlankOrControl(user) && !user.contains(QLatin1Char(':'));
}

} // namespace Pelk::SSHAccountCheck
