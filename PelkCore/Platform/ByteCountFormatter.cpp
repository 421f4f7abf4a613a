/*
 * Turns a byte count into short text by scaling it to one of the units the caller allows. Zero and
 * small counts are settled first; the rest climb the unit table until the number fits. Choosing
 * the unit and printing the number share one rounding helper, so the two agree at the boundaries.
 */
#include "ByteCountFormatter.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace Pelk::ByteCountFormatter {

namespace {

struct UnitSpec
{
    Unit unit;
    double size;
    int decimals;
    const char *name;
};

// Must stay in ascending size: format climbs it in order, and zeroText takes the first allowed
// entry as the smallest.
constexpr std::array<UnitSpec, 4> scaledUnits = {{
    {Unit::kilobytes, 1e3, 0, "KB"},
    {Unit::megabytes, 1e6, 1, "MB"},
    {Unit::gigabytes, 1e9, 2, "GB"},
    {Unit::terabytes, 1e12, 2, "TB"},
}};

double rounded(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

QString numberText(double value, int decimals)
{
    QString text = QLocale().toString(rounded(value, decimals), 'f', decimals);
    // Only digits after the decimal point may be stripped; without this check 100 KB would shrink
    // to 1 KB.
    if (decimals > 0) {
        const QChar point = QLocale().decimalPoint().at(0);
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        // 2.00 has become "2." by now, so the point goes too.
        if (text.endsWith(point))
            text.chop(1);
    }
    return text;
}

QString zeroText(Units units)
{
    if (units & Unit::bytes)
        return QStringLiteral("Zero bytes");
    for (const UnitSpec &spec : scaledUnits) {
        if (units & spec.unit)
            return QStringLiteral("Zero ") + QLatin1String(spec.name);
    }
    return QStringLiteral("Zero bytes");
}

QString bytesText(qint64 bytes)
{
    if (bytes == 1)
        return QStringLiteral("1 byte");
    return QLocale().toString(bytes) + QStringLiteral(" bytes");
}

} // namespace

QString format(qint64 bytes, Units units)
{
    // A set without any known unit would leave nothing to choose from, so it counts as all units.
    if (!(units & allUnits))
        units = allUnits;
    if (bytes <= 0)
        return zeroText(units);
    const double value = static_cast<double>(bytes);
    if (value < 1e3 && (units & Unit::bytes))
        return bytesText(bytes);
    const UnitSpec *chosen = nullptr;
    for (const UnitSpec &spec : scaledUnits) {
        if (!(units & spec.unit))
            continue;
        if (!chosen) {
            chosen = &spec; // the smallest allowed unit takes what is below it
            continue;
        }
        // A larger unit once the smaller one would read 1,000 or more (999,600 bytes: 1 MB).
        if (rounded(value / chosen->size, chosen->decimals) < 1000.0)
            break;
        chosen = &spec;
    }
    // Reached when bytes are the only unit allowed: 5,000 or more is still written out in full.
    if (!chosen)
        return bytesText(bytes);
    const double scaled = value / chosen->size;
    if (rounded(scaled, chosen->decimals) <= 0.0)
        return QStringLiteral("1 ") + QLatin1String(chosen->name); // content never reads as empty
    return numberText(scaled, chosen->decimals) + QLatin1Char(' ') + QLatin1String(chosen->name);
}

} // namespace Pelk::ByteCountFormatter
