#pragma once

#include "Remotes/RemoteEntry.h"

#include <QList>
#include <QString>

#include <optional>

namespace Pelk {

// Reads an FTP server's directory listing: the long format of the `ls -l` family (see
// UnixListing; the name is everything after the seventh field and the one blank that ends it,
// blanks at its start and end included), one entry a line, or bare names. Lines end at a line
// feed or a carriage return and line feed; a lone carriage return is part of a name. Pure:
// bad lines are skipped, nothing fails.
namespace FTPListParser {

// The long-format entries under `parent`, in listing order, without "." and "..".
QList<RemoteEntry> parse(const QString &text, const QString &parent);
// One long-format line under `parent` (used as given); none when it does not read.
std::optional<RemoteEntry> parseLine(const QString &line, const QString &parent);
// Whether any line of `text` reads in the long format ("." and ".." count as read).
bool hasLongFormatLine(const QString &text);
// Every non-empty line, as it stands, as a plain file of size 0, without "." and "..".
QList<RemoteEntry> parseNamesOnly(const QString &text, const QString &parent);

// A LIST answer read against the NLST answer of the same folder (UnixListing::crossChecked),
// so that a name with a line break never shows as an invented entry; a name that did not read
// as UTF-8 (shown with U+FFFD, which would name another file) is left out too. A LIST answer
// without any long-format line is read as bare names, each also a line of the NLST answer.
// `dropped` counts what was left out.
QList<RemoteEntry> parseChecked(const QString &listText, const QString &namesText, const QString &parent, int *dropped);

} // namespace FTPListParser

} // namespace Pelk
