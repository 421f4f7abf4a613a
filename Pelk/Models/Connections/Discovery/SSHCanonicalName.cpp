#include "SSHCanonicalName.h"

#include "SSHConfigPatterns.h"

#include "Remotes/RemoteText.h"

#include <QScopeGuard>

#include <limits>
#include <netdb.h>
#include <sys/socket.h>

namespace Pelk::SSHCanonicalName {

namespace {

// What can only be an address: a scope, a colon, or nothing but digits and dots.
bool looksLikeAddress(const QByteArray &name)
{
    if (name.contains('%') || name.contains(':'))
        return true;
    for (const char c : name) {
        if ((c < '0' || c > '9') && c != '.')
            return false;
    }
    return true;
}

// The one address a numeric host names, written as the system writes it ("10.1" is
// "10.0.0.1", "0:0::1" is "::1"); never a lookup. None when it is no single address.
std::optional<QByteArray> numericForm(const QByteArray &name, int family, qint64 port)
{
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    const QByteArray service = QByteArray::number(port > 0 && port <= 65535 ? port : 22);
    addrinfo *found = nullptr;
    if (::getaddrinfo(name.constData(), service.constData(), &hints, &found) != 0)
        return std::nullopt;
    const auto release = qScopeGuard([found] { ::freeaddrinfo(found); });
    if (!found || found->ai_next)
        return std::nullopt;
    char text[NI_MAXHOST];
    if (::getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
        return std::nullopt;
    return QByteArray(text);
}

bool isAddress(const QByteArray &name, int family)
{
    return looksLikeAddress(name) || numericForm(name, family, 22).has_value();
}

bool hasCNAMERules(const SSHCanonicalSettings &settings)
{
    const QStringList rules = settings.permittedCNAMEs.value_or(QStringList());
    return !rules.isEmpty() && !(rules.size() == 1 && rules.constFirst().compare(QLatin1String("none"), Qt::CaseInsensitive) == 0);
}

} // namespace

Outcome canonicalize(const QString &host, const SSHCanonicalSettings &settings, bool direct, qint64 port)
{
    using Mode = SSHCanonicalSettings::Mode;
    Outcome outcome;
    const int family = settings.family.value_or(AF_UNSPEC);
    QByteArray name = host.toUtf8();
    // ssh writes a name in lower case, an address as it is (until it is read as one below).
    const bool wasAddress = isAddress(name, family);
    if (!wasAddress)
        name = SSHConfigPatterns::asciiLower(name);
    outcome.host = QString::fromUtf8(name);
    const Mode mode = settings.mode.value_or(Mode::no);
    bool resolved = false;
    if (mode != Mode::no || wasAddress) {
        if (const std::optional<QByteArray> numeric = numericForm(name, family, port)) {
            if (qstricmp(name.constData(), numeric->constData()) != 0)
                outcome.host = QString::fromUtf8(*numeric);
            resolved = true;
        } else if (looksLikeAddress(name) || mode == Mode::no || (!direct && mode != Mode::always)) {
            // An address ssh cannot read, or a name it leaves to the proxy: as it is.
        } else if (name.endsWith('.')) {
            outcome.needsLookup = true; // a name anchored at the root, looked up as written
        } else if (name.count('.') > settings.maxDots.value_or(1)) {
            // Qualified enough to be left alone.
        } else if (!settings.domains.value_or(QStringList()).isEmpty()) {
            outcome.needsLookup = true; // tried in each domain in turn
        }
    }
    // A name not canonicalised is still looked up to follow a permitted CNAME.
    if (!resolved && hasCNAMERules(settings) && (direct || mode == Mode::always))
        outcome.needsLookup = true;
    return outcome;
}

std::optional<SSHCanonicalSettings::Mode> modeOf(const QString &value)
{
    using Mode = SSHCanonicalSettings::Mode;
    const QString lower = value.toLower();
    if (lower == QLatin1String("no") || lower == QLatin1String("false"))
        return Mode::no;
    if (lower == QLatin1String("yes") || lower == QLatin1String("true"))
        return Mode::yes;
    if (lower == QLatin1String("always"))
        return Mode::always;
    return std::nullopt;
}

std::optional<int> maxDotsOf(const QString &value)
{
    const std::optional<qint64> number = RemoteText::decimal(value);
    if (!number || *number < 0 || *number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*number);
}

std::optional<int> familyOf(const QString &value)
{
    const QString lower = value.toLower();
    if (lower == QLatin1String("any"))
        return AF_UNSPEC;
    if (lower == QLatin1String("inet"))
        return AF_INET;
    if (lower == QLatin1String("inet6"))
        return AF_INET6;
    return std::nullopt;
}

} // namespace Pelk::SSHCanonicalName
