#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

namespace Pelk {

// A host alias of the user's SSH configuration, resolved as the OpenSSH client would.
struct SSHHost
{
    QString alias;                        // as declared on a "Host" line
    QString hostname;                     // the alias itself when the configuration names none
    qint64 port = 22;                     // as configured: 1 to 65535, or what no connection takes
    std::optional<QString> user;
    std::optional<QString> identityFile;  // a path
    std::optional<QString> proxyJump;     // as written
    // The host name rests on a name lookup ssh makes (host name canonicalisation in a
    // CanonicalDomains domain, or a CNAME rule), which discovery never makes: `hostname` is the
    // name before it, and opening the host asks ssh (SSHConfigDiscovery::resolveForOpening).
    bool lookupOnOpen = false;

    friend bool operator==(const SSHHost &, const SSHHost &) = default;
};

} // namespace Pelk

Q_DECLARE_METATYPE(Pelk::SSHHost)
