#pragma once

#include <QString>

namespace Pelk {

// Paths made safe for one command line of an sftp batch file.
namespace SFTPCommand {

// The text in double quotes, with a backslash before every backslash and double quote inside
// it; nothing else changes. Right for the arguments sftp takes literally (cd, mkdir, rmdir,
// rename, the destinations of get and put).
QString quote(const QString &text);

// quote() for the arguments sftp expands as patterns (ls, rm, the sources of get, reget, put
// and reput), so that a name like "*" names that one file. sftp's own parser already keeps
// "*", "?" and "[" inside double quotes literal (a backslash before them would name another
// file), but ls also expands braces: "{" gets a backslash.
QString quotePattern(const QString &text);

// Whether the text can go into a batch line at all: a line feed or carriage return would end
// the command and start another, and a NUL would cut it short.
bool isBatchSafe(const QString &text);

// The path as an argument that is never read as an option: one beginning with "-" gets "./"
// before it.
QString argumentPath(const QString &path);

} // namespace SFTPCommand

} // namespace Pelk
