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
};

constexpr std::array<Unit, 7> units = {{{365 * 86400, "yr.", "yr.", "y"},
                                        {30 * 86400, "mo.", "mo.", "mo"},
                                        {7 * 86400, "wk.", "wk.", "w"},
                                        {86400, "day", "days", "d"},
                                        {3600, "hr.", "hr.", "h"},
                                        {60, "min.", "min.", "m"},
                                        {1, "sec.", "sec.", "s"}}};

} // namespace

QString format(const QDateTime &when, const QDateTime &now, UnitsStyle style)
{
    const qint64 seconds = when.secsTo(now);
    const qint64 magnitude = std::llabs(seconds);
    if (magnitude < 1)
        return QStringLiteral("now");
    for (const Unit &unit : units) {
        if (magnitude < unit.seconds)
            continue;
        const qint64 count = magnitude / unit.seconds;
        const QString amount = style == UnitsStyle::abbreviatedUnits
            ? QString::number(count) + QLatin1String(unit.abbreviated)
            : QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? unit.one : unit.many));
        return seconds >= 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return QStringLiteral("now");
}

} // namespace Pelk::RelativeTimeFormatter
