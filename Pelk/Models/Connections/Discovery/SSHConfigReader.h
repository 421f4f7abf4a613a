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

// What one reading of a configuration gave: its lines, includes read in place, and the files
// passed over for weighing more than ConfigText::maxBytes.
struct Lines
{
    QStringList lines;
    QStringList tooLarge;
};

// The lines of one file with its "Include" lines replaced by the lines of the file they name
// (a relative path is taken from ~/.ssh; wildcards are not expanded). Each file is read at
// most once (by its resolved path): a later include of it gives nothing, so includes can
// never multiply. Files below the ninth level, missing or unreadable files give nothing.
Lines readConfig(const QString &path);
QStringList readAllLines(const QString &path);
// The aliases of every "Host" line, in order of first appearance: patterns ("*", "?"),
// negations ("!") and names the alias check refuses are left out. A quoted name is one alias.
QStringList hostAliases(const QStringList &lines);
QStringList parseHostAliases(const QString &path);
// The configuration as `ssh -G` may read it during discovery: the lines with every "Match"
// line that holds an "exec" criterion made one that never matches, so no command of the
// user's configuration runs until the user connects.
QByteArray inertCopy(const QStringList &lines);
// The host as `ssh -G alias` (the client's effective configuration) gives it, reading the
// configuration file `configFile` (an inertCopy) rather than the user's own: none when the
// tool is not executable, cannot start, exits with an error, runs past its limit or prints
// something other than UTF-8.
std::optional<SSHHost> resolveViaSSHCLI(const QString &alias, const QString &sshPath, const QString &configFile);
// The host of a configuration dump's text.
SSHHost parseSSHGOutput(const QString &text, const QString &alias);
// The host as this reader's own parser resolves it: the first value of each setting within
// the blocks that name the alias exactly (patterns are not evaluated; "Match" ends a block).
SSHHost resolveFromLines(const QString &alias, const QStringList &lines);
SSHHost resolveViaParser(const QString &alias, const QString &path);

// A leading "~" (alone or before "/") as the user's home folder.
QString expandTilde(const QString &path);
// The text split at runs of spaces and tabs outside quotes, as ssh reads a line: a double-
// or single-quoted span is part of one token, its quotes taken off, and a backslash before a
// quote, a backslash or a blank keeps that character literal.
QStringList tokens(const QString &line);
// An optional sign and decimal digits; none otherwise.
std::optional<int> decimal(const QString &text);

} // namespace SSHConfigReader

} // namespace Pelk
