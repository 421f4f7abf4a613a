/*
 * Writes a date as text by scanning a pattern once from left to right. format first converts the
 * moment to the system time zone, so every field reads the same local date and clock. Quoted text
 * and non-letters are copied through, and each run of one repeated letter goes to field, where the
 * letter picks the value and the run length picks its form. padded, named and zoneField then build
 * the text; no state is kept between calls.
 */
#include "DatePattern.h"

#include <QLocale>
#include <QTimeZone>

namespace Pelk::DatePattern {

namespace {

const char *const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char *const kDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

QString padded(qint64 value, int width)
{
    // The width counts digits only and the sign goes in front afterwards, so -5 at width 3 gives
    // "-005". A longer number stays whole, which is why a single "y" still prints 2024 in full.
    QString text = QString::number(value < 0 ? -value : value);
    if (text.size() < width)
        text.prepend(QString(width - text.size(), QLatin1Char('0')));
    return value < 0 ? QLatin1Char('-') + text : text;
}

QString named(const char *name, int count, int abbreviated = 3)
{
    const QString full = QString::fromLatin1(name);
    if (count == 4)
        return full;
    if (count == 5)
        return full.left(1);
    return full.left(abbreviated);
}

QString offsetText(int seconds, bool colon, bool zeroAsZ, bool withMinutes = true)
{
    if (zeroAsZ && seconds == 0)
        return QStringLiteral("Z");
    const QChar sign = seconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    const int minutes = qAbs(seconds) / 60;
    QString text = sign + padded(minutes / 60, 2);
    // Minutes other than zero are written even when not asked for, so an offset of five and a half
    // hours is never cut to "+05".
    if (withMinutes || minutes % 60)
        text += (colon ? QStringLiteral(":") : QString()) + padded(minutes % 60, 2);
    return text;
}

QString zoneField(const QDateTime &local, QChar letter, int count)
{
    const int offset = local.offsetFromUtc();
    switch (letter.toLatin1()) {
    case 'z':
        return local.timeZone().displayName(local, count >= 4 ? QTimeZone::LongName : QTimeZone::ShortName,
                                            QLocale(QLocale::English, QLocale::UnitedStates));
    case 'Z':
        if (count == 4)
            return QStringLiteral("GMT") + offsetText(offset, true, false);
        return count == 5 ? offsetText(offset, true, true) : offsetText(offset, false, false);
    case 'O':
        if (count >= 4)
            return QStringLiteral("GMT") + offsetText(offset, true, false);
        return offset == 0 ? QStringLiteral("GMT")
                           : QStringLiteral("GMT") + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                 + QString::number(qAbs(offset) / 3600)
                                 + (qAbs(offset) % 3600 ? QLatin1Char(':') + padded(qAbs(offset) % 3600 / 60, 2) : QString());
    default: // X (zero as "Z") and x
        // For 19800 seconds a count of 2 gives "+0530" and a count of 3 gives "+05:30"; a count of
        // 1 shortens whole hours, so 18000 seconds gives "+05".
        return offsetText(offset, count == 3 || count == 5, letter == QLatin1Char('X'), count != 1);
    }
}

QString field(const QDateTime &local, QChar letter, int count)
{
    const QDate date = local.date();
    const QTime time = local.time();
    switch (letter.toLatin1()) {
    case 'G':
        return count == 4 ? QStringLiteral("Anno Domini") : count == 5 ? QStringLiteral("A") : QStringLiteral("AD");
    case 'y':
    case 'u':
    case 'Y': {
        int year = date.year();
        if (letter == QLatin1Char('Y'))
            date.weekNumber(&year);
        return count == 2 ? padded(year % 100, 2) : padded(year, count);
    }
    case 'Q':
    case 'q': {
        const int quarter = (date.month() - 1) / 3 + 1;
        if (count == 3)
            return QStringLiteral("Q%1").arg(quarter);
        if (count == 4)
            return QStringList{QStringLiteral("1st"), QStringLiteral("2nd"), QStringLiteral("3rd"), QStringLiteral("4th")}[quarter - 1]
                + QStringLiteral(" quarter");
        return padded(quarter, count);
    }
    case 'M':
    case 'L':
        return count <= 2 ? padded(date.month(), count) : named(kMonths[date.month() - 1], count);
    case 'w':
        return padded(date.weekNumber(), count);
    case 'd':
        return padded(date.day(), count);
    case 'D':
        return padded(date.dayOfYear(), count);
    case 'F':
        // Tells which occurrence of its weekday the day is within the month: day 15 gives 14 / 7 +
        // 1 = 3, the third.
        return padded((date.day() - 1) / 7 + 1, count);
    case 'e':
    case 'c':
        // Qt numbers Monday 1 to Sunday 7, so Sunday becomes 7 % 7 + 1 = 1 and Monday 2. Longer
        // runs want a name and fall through to the weekday case.
        if (count <= 2)
            return padded(date.dayOfWeek() % 7 + 1, count); // Sunday is the first day here
        Q_FALLTHROUGH();
    case 'E':
        // A run of six asks for two letters, as in "Mo". Passing 3 as the count keeps named out of
        // its full-name and one-letter branches, so the length of 2 applies.
        return count == 6 ? named(kDays[date.dayOfWeek() - 1], 3, 2) : named(kDays[date.dayOfWeek() - 1], count);
    case 'a':
        return time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
    case 'h':
        return padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, count);
    case 'H':
        return padded(time.hour(), count);
    case 'K':
        return padded(time.hour() % 12, count);
    case 'k':
        return padded(time.hour() == 0 ? 24 : time.hour(), count);
    case 'm':
        return padded(time.minute(), count);
    case 's':
        return padded(time.second(), count);
    case 'S':
        // Digits of a fraction are cut, not rounded, and zeros fill on the right: 7 ms is "007",
        // which gives "00" for two letters and "00700" for five.
        return padded(time.msec(), 3).left(count).leftJustified(count, QLatin1Char('0'));
    case 'A':
        return padded(time.msecsSinceStartOfDay(), count);
    case 'z':
    case 'Z':
    case 'O':
    case 'X':
    case 'x':
        return zoneField(local, letter, count);
    default:
        return QString(count, letter); // not a field this formatter knows: kept as written
    }
}

} // namespace

QString format(const QDateTime &when, const QString &pattern)
{
    const QDateTime local = when.toTimeZone(QTimeZone::systemTimeZone());
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'')) {
            // A doubled quote outside quoted text stands for one quote character; without this
            // test first it would be read as an empty quoted section and vanish.
            if (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('\'')) {
                out += QLatin1Char('\'');
                i += 2;
                continue;
            }
            qsizetype j = i + 1;
            for (; j < pattern.size(); ++j) {
                if (pattern[j] != QLatin1Char('\''))
                    out += pattern[j];
                else if (j + 1 < pattern.size() && pattern[j + 1] == QLatin1Char('\''))
                    out += pattern[++j];
                else
                    break;
            }
            // Steps over the closing quote. When the quote is never closed, j is already the
            // pattern's size, so the rest has been taken literally and the outer loop ends.
            i = j + 1;
            continue;
        }
        const bool isLetter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        if (!isLetter) {
            out += c;
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < pattern.size() && pattern[j] == c)
            ++j;
        out += field(local, c, int(j - i));
        i = j;
    }
    return out;
}

} // namespace Pelk::DatePattern
