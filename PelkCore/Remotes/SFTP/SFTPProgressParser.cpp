#include "SFTPProgressParser.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace Pelk {

namespace SFTPProgressParser {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QStringList fields(const QString &text)
{
    QStringList result;
    QString current;
    for (const QChar c : text) {
        if (!isBlank(c)) {
            current.append(c);
        } else if (!current.isEmpty()) {
            result.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        result.append(current);
    return result;
}

bool isDecimalInteger(const QString &text)
{
    qsizetype i = (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return false;
    }
    return true;
}

// A decimal number with an optional sign, digits and at most one point: no exponent, no
// "inf" or "nan", no blanks.
std::optional<double> decimalNumber(const QString &text)
{
    qsizetype i = (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) ? 1 : 0;
    bool digits = false;
    bool point = false;
    for (qsizetype j = i; j < text.size(); ++j) {
        const QChar c = text.at(j);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits = true;
        else if (c == QLatin1Char('.') && !point)
            point = true;
        else
            return std::nullopt;
    }
    if (!digits)
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

// Truncated toward zero, or nothing when it does not fit.
std::optional<qint64> toCount(double value)
{
    const double truncated = std::trunc(value);
    if (!std::isfinite(truncated) || truncated >= 9223372036854775808.0 || truncated < -9223372036854775808.0)
        return std::nullopt;
    return qint64(truncated);
}

} // namespace

std::optional<qint64> parseSize(const QString &text)
{
    static const struct
    {
        const char *suffix;
        double factor;
    } suffixes[] = {{"KB", 1024.0}, {"MB", 1048576.0}, {"GB", 1073741824.0}, {"TB", 1099511627776.0}, {"B", 1.0}};
    const QString upper = text.toUpper();
    for (const auto &[suffix, factor] : suffixes) {
        const QLatin1String end(suffix);
        if (!upper.endsWith(end))
            continue;
        if (const std::optional<double> number = decimalNumber(upper.chopped(end.size())))
            return toCount(*number * factor);
    }
    if (!isDecimalInteger(upper))
        return std::nullopt;
    bool ok = false;
    const qint64 value = upper.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<RemoteTransferProgress> parse(const QString &line, const QString &remotePath)
{
    const QStringList parts = fields(line);
    if (parts.size() < 3)
        return std::nullopt;
    qsizetype index = -1;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts.at(i).endsWith(QLatin1Char('%'))) {
            index = i;
            break;
        }
    }
    if (index < 0 || index + 1 >= parts.size())
        return std::nullopt;
    const QString percentText = parts.at(index).chopped(1);
    if (!isDecimalInteger(percentText))
        return std::nullopt;
    bool ok = false;
    const qint64 percent = percentText.toLongLong(&ok);
    const std::optional<qint64> bytes = parseSize(parts.at(index + 1));
    if (!ok || !bytes)
        return std::nullopt;

    RemoteTransferProgress progress;
    progress.remotePath = remotePath;
    progress.bytesTransferred = *bytes;
    if (percent >= 1)
        progress.totalBytes = toCount(double(*bytes) * 100.0 / double(percent));
    return progress;
}

} // namespace SFTPProgressParser

} // namespace Pelk
