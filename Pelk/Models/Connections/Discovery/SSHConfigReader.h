#pragma once

#include "SSHConfigSyntax.h"
#include "SSHHost.h"

#include <QList>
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

// One line of a configuration file as ssh reads it, and for an "Include" line the files it
// reads (indices into Lines::files, in the order ssh reads them; a file read before is not
// read again).
struct Statement
{
    QString line;
    SSHConfigSyntax syntax;
    QList<int> included;
};

// One configuration file as it was read.
struct File
{
    QString path;
    QList<Statement> statements;
};

// What one reading of a configuration gave: its lines, includes read in place, the files
// passed over for weighing more than ConfigText::maxBytes, and each file read with the
// statements ssh sees in it (the main file first); for watching them, the resolved path of
// every file met (read or passed over) and every absolute path or pattern an "Include" named.
struct Lines
{
    QStringList lines;
    QStringList tooLarge;
    QList<File> files;
    QStringList met;
    QStringList includePatterns;
};

// The lines of one file with its "Include" lines (in any spelling ssh accepts) replaced by the
// lines of the files they name: each argument a path or a pattern (expanded as ssh expands
// it, in its order), a relative one taken from ~/.ssh. Each file is read at most once (by its
// resolved path): a later include of it gives nothing, so includes can never multiply. Files
// below the ninth level, missing or unreadable files give nothing.
Lines readConfig(const QString &path);
QStringList readAllLines(const QString &path);
// The aliases of every "Host" line, in order of first appearance: patterns ("*", "?"),
// negations ("!") and names the alias check refuses are left out. A quoted name is one alias.
QStringList hostAliases(const QStringList &lines);
QStringList parseHostAliases(const QString &path);
// The configuration as `ssh -G` may read it during discovery, written into `folder` (which
// must be private), one file per file read, and the path of the main one. Each holds only
// what the discovery understood and what bears on a host's name, port, user, key and jump
// host, written out in one spelling: "Host" lines, the settings of those five and of host name
// canonicalisation, "Include" lines naming the other copies, and "Match" lines with the
// criteria ssh knows, except that a "Match" line naming "exec" (or anything else the reader
// does not know) becomes one that never matches. No line of the user's own goes to ssh as
// written, so no spelling can make ssh run a command or read a file the reader did not see;
// commands of the configuration run only when the user connects. Empty when it cannot be
// written.
QString writeInertCopies(const Lines &config, const QString &folder);
// The host as `ssh -G alias` (the client's effective configuration) gives it, reading the
// configuration file `configFile` (an inert copy) rather than the user's own: none when the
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
// The first of the identity files that names a file that exists (a leading "~" expanded).
std::optional<QString> firstExistingIdentity(const QStringList &files);
// The text split at runs of spaces and tabs outside quotes, as ssh reads a line: a double-
// or single-quoted span is part of one token, its quotes taken off, and a backslash before a
// quote, a backslash or a blank keeps that character literal.
QStringList tokens(const QString &line);
// A port as ssh reads a "Port" setting: a decimal number (blanks and a sign before it allowed)
// or a service name of /etc/services. A number outside 1 to 65535 is kept as written (past
// the 64-bit range, the largest such number), so that the connection refuses it as ssh does;
// anything else that is no port is 0, which no connection takes either.
qint64 portOf(const QString &text);

} // namespace SSHConfigReader

} // namespace Pelk
