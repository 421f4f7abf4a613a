#include "SFTPListParser.h"

#include <QDate>
#include <QTime>

#include <cstdlib>
#include <limits>

namespace Pelk {

namespace SFTPListParser {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QStringList fields(const QString &text)
{
    QStringList result;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || isBlank(text.at(i));
        if (!blank && start < 0)
            start = i;
        else if (blank && start >= 0) {
            result.append(text.mid(start, i - start));
            start = -1;
        }
    }
    return result;
}

QString trimmedStart(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && isBlank(text.at(i)))
        ++i;
    return text.mid(i);
}

// An optional sign, then ASCII digits, within the 64-bit range.
std::optional<qint64> decimal(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        negative = text.at(i++) == QLatin1Char('-');
    if (i == text.size())
        return std::nullopt;
    quint64 value = 0;
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1 : quint64(std::numeric_limits<qint64>::max());
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const quint64 digit = quint64(c.unicode() - u'0');
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? qint64(0 - value) : qint64(value);
}

std::optional<int> monthNumber(const QString &month)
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
    if (year < -9999 || year > 9999 || std::abs(day) > 100000 || std::abs(hour) > 100000 || std::abs(minute) > 1000000)
        return std::nullopt;
    const QDate first(int(year), month, 1);
    if (!first.isValid())
        return std::nullopt;
    QDateTime date(first.addDays(day - 1), QTime(0, 0), Qt::UTC);
    date = date.addSecs(hour * 3600 + minute * 60);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

} // namespace

bool isPermissionString(const QString &text)
{
    if (text.size() != 10 || !QStringLiteral("-dlcbps").contains(text.at(0)))
        return false;
    for (qsizetype i = 1; i < 10; ++i) {
        if (!QStringLiteral("rwx-sStT").contains(text.at(i)))
            return false;
    }
    return true;
}

std::optional<QString> nameAfterMetadata(const QString &text)
{
    int runs = 0;
    bool inRun = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isBlank(text.at(i))) {
            if (!inRun)
                ++runs;
            inRun = true;
            continue;
        }
        if (inRun && runs == 7)
            return text.mid(i + 1);
        inRun = false;
    }
    return std::nullopt;
}

std::optional<QDateTime> parseDate(const QString &month, const QString &day, const QString &timeOrYear, const QDateTime &now)
{
    const std::optional<int> monthValue = monthNumber(month);
    const std::optional<qint64> dayValue = decimal(day);
    if (!monthValue || !dayValue)
        return std::nullopt;
    if (!timeOrYear.contains(QLatin1Char(':'))) {
        const std::optional<qint64> year = decimal(timeOrYear);
        if (!year)
            return std::nullopt;
        return makeDate(*year, *monthValue, *dayValue, 0, 0);
    }
    const QStringList pieces = timeOrYear.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    qint64 hour = 0;
    qint64 minute = 0;
    if (pieces.size() == 2) {
        const std::optional<qint64> h = decimal(pieces.at(0));
        const std::optional<qint64> m = decimal(pieces.at(1));
        if (h && m) {
            hour = *h;
            minute = *m;
        }
    }
    const int year = now.toLocalTime().date().year();
    std::optional<QDateTime> date = makeDate(year, *monthValue, *dayValue, hour, minute);
    // ls gives the time of day only for recent files: a date ahead of now is last year's.
    if (date && *date > now.addDays(1))
        date = makeDate(year - 1, *monthValue, *dayValue, hour, minute);
    return date;
}

std::optional<RemoteEntry> parseLine(const QString &line, const QString &parent, const QDateTime &now)
{
    if (line.size() < 10)
        return std::nullopt;
    const QString mode = line.left(10);
    if (!isPermissionString(mode))
        return std::nullopt;
    const QString rest = trimmedStart(line.mid(10));
    const QStringList parts = fields(rest);
    if (parts.size() < 8)
        return std::nullopt;
    const std::optional<qint64> size = decimal(parts.at(3));
    if (!size)
        return std::nullopt;

    RemoteEntry entry;
    entry.size = *size;
    entry.name = nameAfterMetadata(rest).value_or(QString());
    if (entry.name.isEmpty())
        entry.name = parts.mid(7).join(QLatin1Char(' '));
    const qsizetype arrow = entry.name.indexOf(QLatin1String(" -> "));
    if (mode.at(0) == QLatin1Char('l') && arrow >= 0) {
        entry.name.truncate(arrow);
        entry.isSymlink = true;
    }
    entry.isDirectory = mode.at(0) == QLatin1Char('d');
    entry.path = parent.isEmpty() ? entry.name : parent + QLatin1Char('/') + entry.name;
    entry.modifiedDate = parseDate(parts.at(4), parts.at(5), parts.at(6), now);
    return entry;
}

namespace {
QStringList outputLines(const QString &output)
{
    QStringList lines = output.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        qsizetype start = 0;
        qsizetype end = line.size();
        while (start < end && line.at(start) == QLatin1Char('\r'))
            ++start;
        while (end > start && line.at(end - 1) == QLatin1Char('\r'))
            --end;
        line = line.mid(start, end - start);
    }
    return lines;
}

bool isListableName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}
} // namespace

QList<RemoteEntry> parse(const QString &output, const QString &parent, const QDateTime &now)
{
    const QString base = parent.endsWith(QLatin1Char('/')) ? parent.chopped(1) : parent;
    QList<RemoteEntry> entries;
    for (const QString &line : outputLines(output)) {
        std::optional<RemoteEntry> entry = parseLine(line, base, now);
        if (entry && isListableName(entry->name))
            entries.append(std::move(*entry));
    }
    return entries;
}

std::optional<RemoteEntry> firstEntry(const QString &output, const QDateTime &now)
{
    for (const QString &line : outputLines(output)) {
        std::optional<RemoteEntry> entry = parseLine(line, QString(), now);
        if (entry && entry->name != QLatin1String(".") && entry->name != QLatin1String(".."))
            return entry;
    }
    return std::nullopt;
}

} // namespace SFTPListParser

} // namespace Pelk
