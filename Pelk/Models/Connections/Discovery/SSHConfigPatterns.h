#pragma once

#include <QByteArray>

namespace Pelk::SSHConfigPatterns {

// OpenSSH's glob of one pattern ("*" any run, "?" one byte), on the UTF-8 bytes.
bool matchPattern(const char *subject, const char *pattern);
// Whether a pattern could match more than the one name it spells.
bool isWildcard(const QByteArray &pattern);
QByteArray asciiLower(QByteArray bytes);
// A comma-separated list of patterns, each perhaps negated: 1 when one matches, -1 when a
// negated one does (whatever else matches), 0 otherwise. `lower`: the patterns in lower case.
int matchList(const QByteArray &subject, const QByteArray &list, bool lower);

} // namespace Pelk::SSHConfigPatterns
