/*
 * Turns the text of sftp's long listings into RemoteEntry values. UnixListing takes each line
 * apart, entryOf joins the name to its parent, and parseDate works out the time. parse and
 * firstEntry go line by line through parseLine, while parseChecked first finds the two listings in
 * one output and has them compared. Nothing is kept between calls; the current time comes in as
 * `now`.
 */
#include "SFTPListParser.h"

#include "Remotes/RemoteText.h"
#include "Remotes/UnixListing.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <cstdlib>

namespace Pelk {

namespace SFTPListParser {

namespace {

std::optional<int> monthNumber(QStringView month)
{
    static const char *const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i) {
        if (month == QLatin1String(names[i]))
            return i + 1;
    }
    return std::nullopt;
}

// Out-of-range days, hours and minutes roll over, as a calendar would count them.
std::optional<QDateTime> makeDate(qint64 year, int month, qint64 day, qint64 hour, qint64 minute)
{
    // The limits come before the cast and the sums below, so a long run of digits can neither be
    // cut down to a false year nor overflow the seconds.
    if (year < -9999 || year > 9999 || std::abs(day) > 100000 || std::abs(hour) > 100000 || std::abs(minute) > 1000000)
        return std::nullopt;
    // QDate has no year 0, so that year ends here with no date.
    const QDate first(int(year), month, 1);
    if (!first.isValid())
        return std::nullopt;
    // Counting from the first of the month makes the roll-over work: day 30 of February 2023 is 1
    // February plus 29 days, 2 March. Hour 25 likewise becomes 01:00 on the next day.
    QDateTime date(first.addDays(day - 1), QTime(0, 0), Qt::UTC);
    date = date.addSecs(hour * 3600 + minute * 60);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

RemoteEntry entryOf(const UnixListing::Line &line, const QString &parent, const QDateTime &now)
{
    RemoteEntry entry;
    entry.name = line.name;
    entry.size = line.size;
    entry.isDirectory = line.isDirectory;
    entry.isSymlink = line.isSymlink;
    // Without a parent the name is the whole path, which firstEntry relies on.
    entry.path = parent.isEmpty() ? entry.name : parent + QLatin1Char('/') + entry.name;
    // A date that cannot be read does not cost the entry; it is still returned.
    entry.modifiedDate = parseDate(line.field(4), line.field(5), line.field(6), now);
    return entry;
}

QString withoutTrailingSlash(const QString &parent)
{
    // Takes off one slash only, so that joining with "/" does not double it: "/srv/" becomes
    // "/srv", and "/" becomes empty.
    return parent.endsWith(QLatin1Char('/')) ? parent.chopped(1) : parent;
}

} // namespace

std::optional<QDateTime> parseDate(QStringView month, QStringView day, QStringView timeOrYear, const QDateTime &now)
{
    const std::optional<int> monthValue = monthNumber(month);
    const std::optional<qint64> dayValue = RemoteText::decimal(day);
    if (!monthValue || !dayValue)
        return std::nullopt;
    // The colon alone decides between a time of day and a year.
    if (!timeOrYear.contains(QLatin1Char(':'))) {
        const std::optional<qint64> year = RemoteText::decimal(timeOrYear);
        if (!year)
            return std::nullopt;
        return makeDate(*year, *monthValue, *dayValue, 0, 0);
    }
    // Empty pieces are skipped, so "12:" yields one piece and "1:2:3" three; neither passes the
    // test for two, and hour and minute stay 0.
    const QList<QStringView> pieces = timeOrYear.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    qint64 hour = 0;
    qint64 minute = 0;
    if (pieces.size() == 2) {
        const std::optional<qint64> h = RemoteText::decimal(pieces.at(0));
        const std::optional<qint64> m = RemoteText::decimal(pieces.at(1));
        if (h && m) {
            hour = *h;
            minute = *m;
        }
    }
    // The year is the local one, while makeDate takes the clock time as UTC. The day of leeway
    // below keeps a file just written in a zone ahead of UTC from being put a year back.
    const int year = now.toLocalTime().date().year();
    // With `now` at 2 January 2024, "Dec 31 23:10" first becomes 31 December 2024, which is more
    // than a day ahead, and is then made again for 2023.
    std::optional<QDateTime> date = makeDate(year, *monthValue, *dayValue, hour, minute);
    // ls gives the time of day only for recent files: a date ahead of now is last year's.
    if (date && *date > now.addDays(1))
        date = makeDate(year - 1, *monthValue, *dayValue, hour, minute);
    return date;
}

std::optional<RemoteEntry> parseLine(const QString &text, const QString &parent, const QDateTime &now)
{
    const std::optional<UnixListing::Line> line = UnixListing::read(text);
    if (!line)
        return std::nullopt;
    return entryOf(*line, parent, now);
}

QList<RemoteEntry> parse(const QString &output, const QString &parent, const QDateTime &now)
{
    const QString base = withoutTrailingSlash(parent);
    QList<RemoteEntry> entries;
    for (const QString &line : UnixListing::lines(output)) {
        std::optional<RemoteEntry> entry = parseLine(line, base, now);
        if (entry && !UnixListing::isDotName(entry->name))
            entries.append(std::move(*entry));
    }
    return entries;
}

bool isReadableName(const QString &name)
{
    static const QRegularExpression escape(QStringLiteral("\\\\[0-7]{3}"));
    return !name.contains(escape);
}

QList<RemoteEntry> parseChecked(const QString &output, const QString &parent, int *dropped, const QDateTime &now)
{
    static const QString longEcho = QStringLiteral("sftp> ls -la");
    static const QString namesEcho = QStringLiteral("sftp> ls -1a");
    const QList<QStringView> lines = UnixListing::lineViews(output);
    const qsizetype first = lines.indexOf(QStringView(longEcho));
    // Both listings print one line per line of every name, so the names-only listing's echo
    // stands in the middle of what follows the first; a name that looks like an echo cannot
    // move it.
    qsizetype second = -1;
    if (first >= 0) {
        const qsizetype middle = first + 1 + (lines.size() - first - 1) / 2;
        second = (lines.size() - first) % 2 == 0 && lines.value(middle) == namesEcho
            ? middle
            : lines.indexOf(QStringView(namesEcho), first + 1);
    }
    // Reached when either echo is absent. `dropped` is written on both ways out, so it must not be
    // null.
    if (second < 0) {
        *dropped = 0;
        return {};
    }
    const UnixListing::Checked checked = UnixListing::crossChecked(
        lines.mid(first + 1, second - first - 1), lines.mid(second + 1), isReadableName);
    *dropped = checked.dropped;
    const QString base = withoutTrailingSlash(parent);
    QList<RemoteEntry> entries;
    entries.reserve(checked.entries.size());
    for (const UnixListing::Line &line : checked.entries)
        entries.append(entryOf(line, base, now));
    return entries;
}

std::optional<RemoteEntry> firstEntry(const QString &output, const QDateTime &now)
{
    for (const QString &line : UnixListing::lines(output)) {
        // The parent is empty because the printed name is already the path that was asked for.
        std::optional<RemoteEntry> entry = parseLine(line, QString(), now);
        if (entry && !UnixListing::isDotName(entry->name))
            return entry;
    }
    return std::nullopt;
}

std::optional<QString> unreadFolder(const QString &errorOutput)
{
    static const QLatin1String unread("Couldn't read directory: ");
    const qsizetype at = errorOutput.indexOf(unread);
    if (at < 0)
        return std::nullopt;
    // Only the rest of that line is kept. It may be an empty string, which still means that the
    // folder was not read, unlike nullopt.
    return errorOutput.mid(at + unread.size()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace SFTPListParser

} // namespace Pelk
