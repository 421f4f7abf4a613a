/*
 * Writes the distance between two moments as one count of one unit, with "ago" or "in" around it.
 * The sign of the distance picks the wording, its magnitude picks the first unit in the table that
 * fits, and the style picks how that unit is spelled.
 */
#include "RelativeTimeFormatter.h"

#include <array>
#include <cstdlib>

namespace Pelk::RelativeTimeFormatter {

namespace {

struct Unit
{
    qint64 seconds;
    const char *one;         // short style, a count of one
    const char *many;        // short style, other counts
    const char *abbreviated; // written right after the count
    const char *full;        // full style, a count of one; "s" is added for other counts
};

// Must stay ordered from largest to smallest, as the first row that fits wins. Months are 30 days
// and years 365, so 364 days gives "12 mo. ago" and 28 days "4 wk. ago".
constexpr std::array<Unit, 7> units = {{{365 * 86400, "yr.", "yr.", "y", "year"},
                                        {30 * 86400, "mo.", "mo.", "mo", "month"},
                                        {7 * 86400, "wk.", "wk.", "w", "week"},
                                        {86400, "day", "days", "d", "day"},
                                        {3600, "hr.", "hr.", "h", "hour"},
                                        {60, "min.", "min.", "m", "minute"},
                                        {1, "sec.", "sec.", "s", "second"}}};

} // namespace

QString format(const QDateTime &when, const QDateTime &now, UnitsStyle style)
{
    // Positive when the moment is past. An invalid date gives 0, and so "now".
    const qint64 seconds = when.secsTo(now);
    const qint64 magnitude = std::llabs(seconds);
    if (magnitude < 1)
        return QStringLiteral("now");
    for (const Unit &unit : units) {
        if (magnitude < unit.seconds)
            continue;
        // Rounds down: 119 seconds is 1 minute, 7199 seconds is 1 hour.
        const qint64 count = magnitude / unit.seconds;
        QString amount;
        switch (style) {
        case UnitsStyle::abbreviatedUnits:
            amount = QString::number(count) + QLatin1String(unit.abbreviated);
            break;
        case UnitsStyle::fullUnits:
            amount = QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(unit.full), count == 1 ? QString() : QStringLiteral("s"));
            break;
        case UnitsStyle::shortUnits:
            amount = QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? unit.one : unit.many));
            break;
        }
        return seconds >= 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return QStringLiteral("now");
}

} // namespace Pelk::RelativeTimeFormatter
