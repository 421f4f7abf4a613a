/*
 * Turns raw strings and doubles into short display text. Both number formatters pass each double
 * through wholeNumber first, so what counts as a usable number is decided in one place.
 */
#include "PreviewFormatting.h"

#include <cmath>

namespace Pelk::PreviewFormatting {

namespace {
const QString unknown = QStringLiteral("—");

QString wholeText(double value)
{
    const std::optional<qint64> whole = wholeNumber(value);
    return whole ? QString::number(*whole) : unknown;
}
} // namespace

QString stripHTML(const QString &html)
{
    QString text;
    text.reserve(html.size());
    // A "<" that no ">" follows drops the rest of the text, and a ">" outside a tag is dropped as
    // well.
    bool insideTag = false;
    for (const QChar c : html) {
        if (c == u'<')
            insideTag = true;
        else if (c == u'>')
            insideTag = false;
        else if (!insideTag)
            text += c;
    }
    // Ampersands go last: decoded first, "&amp;lt;" would become "&lt;" and then "<", losing two
    // levels of escaping in one call.
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

std::optional<qint64> wholeNumber(double value)
{
    // 2^63 is the first double past qint64: comparing before converting keeps the cast defined.
    if (!std::isfinite(value) || value < 0 || value >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(std::trunc(value));
}

QString formatDuration(double seconds)
{
    const std::optional<qint64> whole = wholeNumber(seconds);
    if (!whole)
        return unknown;
    const qint64 s = *whole;
    // 3725 seconds gives 3725 % 3600 / 60 = 2 minutes and 5 seconds, shown as "1:02:05"; 65
    // seconds gives "1:05".
    const qint64 minutes = s % 3600 / 60;
    const qint64 rest = s % 60;
    const QLatin1Char zero('0');
    if (s < 3600)
        return QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, zero);
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(minutes, 2, 10, zero).arg(rest, 2, 10, zero);
}

QString formatDimensions(QSizeF size)
{
    return wholeText(size.width()) + QChar(0x00D7) + wholeText(size.height());
}

} // namespace Pelk::PreviewFormatting
