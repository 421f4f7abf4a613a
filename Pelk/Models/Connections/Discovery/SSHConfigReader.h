#pragma once

#include "SSHHost.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace Pelk {

// How the SSH host discovery reads the user's SSH configuration: the file with its includes,
// the aliases it declares, what the OpenSSH client's configuration dump says of an alias, and
// a small resolver of its own for when the dump is not to be had. Pure apart from reading
// files and running the dump; blocking, so callers run it off the main thread.
namespace SSHConfigReader {

// How deep includes are followed below the main file (read at depth 0).
constexpr int maxIncludeDepth = 8;
// How long one configuration dump may take before its alias falls back to the parser.
constexpr int dumpTimeoutMs = 5000;

// The lines of one file with its "Include" lines replaced by the lines of the file they name
// (a relative path is taken from ~/.ssh; wildcards are not expanded). Files below the ninth
// level, missing or unreadable files give nothing.
QStringList readAllLines(const QString &path, int depth = 0);
// The aliases of every "Host" line (includes read in place), in order of first appearance:
// patterns ("*", "?"), negations ("!"), names beginning with "-" and names the account check
// refuses are left out.
QStringList parseHostAliases(const QString &path);
// The host as `ssh -G alias` (the client's effective configuration) gives it: none when the
// tool is not executable, cannot start, exits with an error, runs past its limit or prints
// something other than UTF-8.
std::optional<SSHHost> resolveViaSSHCLI(const QString &alias, const QString &sshPath);
// The host of a configuration dump's text.
SSHHost parseSSHGOutput(const QString &text, const QString &alias);
// The host as this reader's own parser resolves it: the first value of each setting within
// the blocks that name the alias exactly (patterns are not evaluated; "Match" ends a block).
SSHHost resolveViaParser(const QString &alias, const QString &path);

// A leading "~" (alone or before "/") as the user's home folder.
QString expandTilde(const QString &path);
// The text split at runs of spaces and tabs.
QStringList tokens(const QString &line);
// An optional sign and decimal digits; none otherwise.
std::optional<int> decimal(const QString &text);

} // namespace SSHConfigReader

} // namespace Pelk
