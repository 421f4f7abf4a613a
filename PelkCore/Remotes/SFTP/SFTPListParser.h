#pragma once

#include "Remotes/RemoteEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace Pelk {

// Reads the long listing that sftp's "ls -la" and "ls -l" print (see UnixListing), with the
// modification date. Lines that are not entries (echoed commands, totals, blank lines) give
// nothing; nothing here throws.
namespace SFTPListParser {

// One line under `parent` (without a trailing "/"; empty for the root). `now` decides the year
// of dates given with a time of day.
std::optional<RemoteEntry> parseLine(const QString &line, const QString &parent,
                                     const QDateTime &now = QDateTime::currentDateTimeUtc());

// The entries of a whole listing of `parent`, in its order, without "." and "..".
QList<RemoteEntry> parse(const QString &output, const QString &parent,
                         const QDateTime &now = QDateTime::currentDateTimeUtc());

// The output of the listing batch ("cd", "ls -la", "ls -1a"): the long listing read against the
// names-only one (UnixListing::crossChecked), so that a name with a line break never shows as
// an invented entry, and a name sftp had to print with an octal escape ("\351" for a byte that
// is not UTF-8, which a name holding those four characters prints alike) is left out: no entry
// stands for another file. `dropped` counts what was left out.
QList<RemoteEntry> parseChecked(const QString &output, const QString &parent, int *dropped,
                                const QDateTime &now = QDateTime::currentDateTimeUtc());

// The first entry of a listing of one path ("ls -l PATH", where sftp prints the path itself
// as the name), or none.
std::optional<RemoteEntry> firstEntry(const QString &output, const QDateTime &now = QDateTime::currentDateTimeUtc());

// The date of a listing line, in UTC: month abbreviation ("Jan" .. "Dec", exactly), day, and
// "HH:MM" (this year; a date that then lies more than a day after `now` is of the year
// before, as ls shows recent files only) or a year. "12:" and "1:2:3" give midnight.
std::optional<QDateTime> parseDate(QStringView month, QStringView day, QStringView timeOrYear,
                                   const QDateTime &now = QDateTime::currentDateTimeUtc());

// Whether sftp printed the name unambiguously: it holds no backslash followed by three octal
// digits, sftp's escape of a byte that is not UTF-8.
bool isReadableName(const QString &name);
// What the server said of a folder sftp could not read, from sftp's error output ("Couldn't
// read directory: Permission denied"): sftp lists such a folder as empty and exits 0, so this
// line is the listing's only answer. None when sftp said no such thing.
std::optional<QString> unreadFolder(const QString &errorOutput);

} // namespace SFTPListParser

} // namespace Pelk
