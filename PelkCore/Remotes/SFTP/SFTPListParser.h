#pragma once

#include "Remotes/RemoteEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace Pelk {

// Reads the long listing that sftp's "ls -la" and "ls -l" print: mode, links, owner, group,
// size, month, day, time or year, name. A blank is a space or a tab. Lines that are not
// entries (echoed commands, totals, blank lines) give nothing; nothing here throws.
namespace SFTPListParser {

// One line, carriage returns already trimmed, under `parent` (without a trailing "/"; empty
// for the root). `now` decides the year of dates given with a time of day.
std::optional<RemoteEntry> parseLine(const QString &line, const QString &parent,
                                     const QDateTime &now = QDateTime::currentDateTimeUtc());

// The entries of a whole listing of `parent`, in its order. Entries named "." or ".." and
// names no directory can hold (empty, or holding "/" or NUL) are left out.
QList<RemoteEntry> parse(const QString &output, const QString &parent,
                         const QDateTime &now = QDateTime::currentDateTimeUtc());

// The first entry of a listing of one path ("ls -l PATH", where sftp prints the path itself
// as the name), or none.
std::optional<RemoteEntry> firstEntry(const QString &output, const QDateTime &now = QDateTime::currentDateTimeUtc());

// The date of a listing line, in UTC: month abbreviation ("Jan" .. "Dec", exactly), day, and
// "HH:MM" (this year; a date that then lies more than a day after `now` is of the year
// before, as ls shows recent files only) or a year. "12:" and "1:2:3" give midnight.
std::optional<QDateTime> parseDate(const QString &month, const QString &day, const QString &timeOrYear,
                                   const QDateTime &now = QDateTime::currentDateTimeUtc());

// Whether the ten characters are a file mode: a type of "-dlcbps", then nine of "rwx-sStT".
bool isPermissionString(const QString &text);

// The name in the text after the mode: what follows the seventh field and the one blank
// after it, kept exactly (inner, leading and trailing blanks of the name included); none
// when no blank follows a seventh field.
std::optional<QString> nameAfterMetadata(const QString &text);

} // namespace SFTPListParser

} // namespace Pelk
