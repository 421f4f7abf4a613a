#pragma once

#include "Remotes/RemoteEntry.h"

#include <QList>
#include <QString>

#include <optional>

namespace Pelk {

// Reads an FTP server's directory listing: the long format of the `ls -l` family, one entry a
// line, or bare names. Pure: bad lines are skipped, nothing fails.
namespace FTPListParser {

// The long-format entries under `parent`, in listing order, without "." and "..".
QList<RemoteEntry> parse(const QString &text, const QString &parent);
// One long-format line under `parent` (used as given); none when it does not read.
std::optional<RemoteEntry> parseLine(const QString &line, const QString &parent);
// Whether any line of `text` reads in the long format ("." and ".." count as read).
bool hasLongFormatLine(const QString &text);
// Every non-empty trimmed line as a plain file of size 0, without "." and "..".
QList<RemoteEntry> parseNamesOnly(const QString &text, const QString &parent);

} // namespace FTPListParser

} // namespace Pelk
