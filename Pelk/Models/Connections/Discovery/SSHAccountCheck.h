#pragma once

#include <QString>

namespace Pelk::SSHAccountCheck {

// Whether a host name (or a host alias, which ssh takes as its destination) may reach ssh and
// a connection: not empty, no leading "-", no blanks or control characters, none of
// "/ ? # @ \ % [ ]" and no ":" but in an IPv6 address (bare or in brackets).
bool acceptableHost(const QString &host);
// Whether a host alias may reach ssh as its destination (after "--"): as a host name, but
// blanks inside it are allowed, since a quoted "Host" name is one alias.
bool acceptableAlias(const QString &alias);
// Whether a login name may: no leading "-", no blanks, control characters or ":".
bool acceptableUser(const QString &user);

} // namespace Pelk::SSHAccountCheck
