/*
 * Checks hosts, aliases and user names character by character and gives back either nothing or a
 * finished sentence of refusal. Each check returns at the first problem it meets, so the order of
 * the tests decides which reason the user reads. Hosts and aliases share one list of forbidden
 * characters, and an IPv6 address is let through before that list is applied, since its colons
 * would fail there.
 */
#include "RemoteAccount.h"

#include "RemoteText.h"

#include <QHostAddress>

namespace Pelk::RemoteAccount {

namespace {

bool isIPv6Address(const QString &text)
{
    QHostAddress address;
    return text.contains(QLatin1Char(':')) && address.setAddress(text) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

bool isPort(const QString &text)
{
    // A sign is refused apart from the range: “22” is a port, “+22” is not.
    const std::optional<qint64> port = RemoteText::decimal(text);
    return port && !text.startsWith(QLatin1Char('+')) && !text.startsWith(QLatin1Char('-')) && *port >= 1 && *port <= 65535;
}

bool isBlankOrControl(QChar c)
{
    // The format category catches invisible characters that are not spaces, such as U+200B.
    return c.unicode() < 0x20 || c.unicode() == 0x7f || c.isSpace() || c.category() == QChar::Other_Control
        || c.category() == QChar::Other_Format;
}

QString refused(const QString &what, const QString &value, const QString &reason)
{
    return QStringLiteral("The %1 “%2” cannot be used: %3.").arg(what, RemoteText::visible(value), reason);
}

std::optional<QString> nameProblem(const QString &name)
{
    static const QLatin1String forbidden("/?#@\\%[]:");
    for (const QChar c : name) {
        if (isBlankOrControl(c))
            return QStringLiteral("it holds a blank or a control character");
        if (forbidden.contains(c))
            return c == QLatin1Char(':') ? QStringLiteral("“:” belongs only in an IPv6 address or before a port")
                                         : QStringLiteral("it holds “%1”").arg(c);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> hostProblem(const QString &host, bool portAllowed)
{
    const QString server = QStringLiteral("server name");
    if (host.isEmpty())
        return refused(server, host, QStringLiteral("it is empty"));
    if (host.startsWith(QLatin1Char('-')))
        return refused(server, host, QStringLiteral("it begins with “-”"));
    // Tested before a port is looked for: “fe80::1:22” is one whole address, not “fe80::1” with
    // port 22.
    if (isIPv6Address(host))
        return std::nullopt;
    QString name = host;
    if (portAllowed) {
        const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
        if (colon > 0 && isPort(host.mid(colon + 1))) {
            const QString before = host.left(colon);
            // “example.org:22” leaves “example.org” and “[::1]:22” leaves “[::1]”. “a:b:22” is
            // kept whole, so its colons are refused below.
            if (!before.contains(QLatin1Char(':')) || (before.startsWith(QLatin1Char('[')) && before.endsWith(QLatin1Char(']'))))
                name = before;
        }
    }
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']'))) {
        if (isIPv6Address(name.mid(1, name.size() - 2)))
            return std::nullopt;
        return refused(server, host, QStringLiteral("brackets hold only an IPv6 address"));
    }
    if (const std::optional<QString> reason = nameProblem(name))
        return refused(server, host, *reason);
    return std::nullopt;
}

std::optional<QString> aliasProblem(const QString &alias)
{
    const QString what = QStringLiteral("host alias");
    if (alias.isEmpty())
        return refused(what, alias, QStringLiteral("it is empty"));
    if (alias.startsWith(QLatin1Char('-')))
        return refused(what, alias, QStringLiteral("it begins with “-”"));
    // Must come before blanks are replaced below, which would hide those at the ends.
    if (alias.trimmed() != alias)
        return refused(what, alias, QStringLiteral("it begins or ends with a blank"));
    if (isIPv6Address(alias))
        return std::nullopt;
    QString inner = alias;
    // Only this copy changes: “my host” is checked as “my_host”, while a tab is still refused and
    // the message quotes the alias as given.
    inner.replace(QLatin1Char(' '), QLatin1Char('_'));
    if (const std::optional<QString> reason = nameProblem(inner))
        return refused(what, alias, *reason);
    return std::nullopt;
}

std::optional<QString> userProblem(const QString &user)
{
    const QString login = QStringLiteral("user name");
    if (user.startsWith(QLatin1Char('-')))
        return refused(login, user, QStringLiteral("it begins with “-”"));
    // An empty name has nothing to loop over and passes.
    for (const QChar c : user) {
        if (isBlankOrControl(c))
            return refused(login, user, QStringLiteral("it holds a blank or a control character"));
        if (c == QLatin1Char(':'))
            return refused(login, user, QStringLiteral("it holds “:”"));
    }
    return std::nullopt;
}

QString bracketedHost(const QString &host)
{
    // “::1” becomes “[::1]”; a host already in brackets does not parse as an address, so it gets
    // no second pair.
    return isIPv6Address(host) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
}

} // namespace Pelk::RemoteAccount
