#include "FileListDateFormatting.h"

#include "FileRowTexts.h"

#include <QLocale>

namespace Pelk::FileListDateFormatting {

namespace {

// The locale's short time format without seconds (or fractions of them), with the separator
// that led to them: "HH:mm:ss" (the C locale's, the default of many machines) becomes
// "HH:mm", "h:mm:ss AP" becomes "h:mm AP". Quoted literals are kept as they are.
QString withoutSeconds(const QString &format)
{
    QString out;
    out.reserve(format.size());
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            continue;
        }
        if (quoted || (c != QLatin1Char('s') && c != QLatin1Char('z'))) {
            out += c;
            continue;
        }
        while (!out.isEmpty() && !out.back().isLetter() && out.back() != QLatin1Char('\''))
            out.chop(1);
        while (i + 1 < format.size() && format.at(i + 1) == c)
            ++i;
    }
    return out;
}

QString shortTime(const QLocale &locale, const QDateTime &local)
{
    return locale.toString(local.time(), withoutSeconds(locale.timeFormat(QLocale::ShortFormat)));
}

} // namespace

// Every step is judged against `now`, so the texts follow one clock: rows formatted against a
// fixed or slightly old "now" never mix it with the system clock.
QString shortRelative(const std::optional<QDateTime> &date, const QDateTime &now)
{
    if (!date || !date->isValid())
        return FileRowText::missing;
    const QLocale locale;
    const QDateTime local = date->toLocalTime();
    const QDate day = local.date();
    const QDate today = now.toLocalTime().date();
    const qint64 daysBefore = day.daysTo(today);
    if (daysBefore == 0)
        return QStringLiteral("Today, ") + shortTime(locale, local);
    if (daysBefore == 1)
        return QStringLiteral("Yesterday, ") + shortTime(locale, local);
    if (daysBefore >= 2 && daysBefore <= 6)
        return locale.toString(day, QStringLiteral("dddd"));
    if (day.year() == today.year())
        return locale.toString(day, QStringLiteral("MMM d"));
    return locale.toString(day, QStringLiteral("MMM d, yyyy"));
}

QString accessibilityText(const QDateTime &date)
{
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ")
        + shortTime(locale, local);
}

} // namespace Pelk::FileListDateFormatting
