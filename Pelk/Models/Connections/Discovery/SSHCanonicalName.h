#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Pelk {

// The settings that decide how ssh turns its destination into the name it connects to:
// CanonicalizeHostname with its companions, and AddressFamily, which decides what reads as an
// address. Each holds the configuration's first value, if any.
struct SSHCanonicalSettings
{
    enum class Mode : quint8 { no, yes, always };
    std::optional<Mode> mode;
    std::optional<QStringList> domains;
    std::optional<int> maxDots;
    std::optional<QStringList> permittedCNAMEs;
    std::optional<int> family; // AF_UNSPEC, AF_INET or AF_INET6
};

// ssh's host name canonicalisation (ssh_config(5): CanonicalizeHostname, CanonicalDomains,
// CanonicalizeMaxDots, CanonicalizePermittedCNAMEs) as far as it goes without a name lookup:
// an address is written in its one numeric form (also without canonicalisation), a name in
// lower case; what would need a lookup is only noted, never done. A name that ssh refuses
// (CanonicalizeFallbackLocal no, and no domain to try it in) keeps its name here: the
// connection's own ssh says so when it is opened.
namespace SSHCanonicalName {

struct Outcome
{
    QString host;
    // ssh would look the name up (in a canonical domain, or to follow a CNAME rule) and may
    // take another name: `host` is the name before that lookup.
    bool needsLookup = false;
};

// `host`: the destination after ssh's first reading of the configuration (HostName with "%h"
// expanded, or the alias); `direct`: no ProxyCommand (other than "none") and no ProxyJump
// (not even "none"); `port`: the port the first reading gave, 0 for none.
Outcome canonicalize(const QString &host, const SSHCanonicalSettings &settings, bool direct, qint64 port);

// The settings' values as ssh reads them; none for a value it refuses.
std::optional<SSHCanonicalSettings::Mode> modeOf(const QString &value);
std::optional<int> maxDotsOf(const QString &value);
std::optional<int> familyOf(const QString &value);

} // namespace SSHCanonicalName

} // namespace Pelk
