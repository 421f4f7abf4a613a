/*
 * Turns one line of sftp's meter into a progress report. parse() finds the percentage, reads the
 * amount in the field after it through parseSize(), and works out the total from the two. Numbers
 * with a unit pass a strict syntax check and then a range check, so a malformed or oversized one
 * ends as no value.
 */
#include "SFTPProgressParser.h"

#include "Remotes/RemoteText.h"
#include "Remotes/UnixListing.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace Pelk {

namespace SFTPProgressParser {

namespace {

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
    // Refuses "", "+" and ".", which pass the loop without a digit; "5." and ".5" go on.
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
    // The bounds differ on purpose: 2^63 is one more than the largest qint64, while -2^63 still
    // fits. Converting a double out of range would be undefined behaviour.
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
    // "1.5kb" becomes "1.5KB", loses its suffix and gives 1.5 * 1024 = 1536. When the rest is no
    // number the loop goes on, as "KB" also ends in "B".
    for (const auto &[suffix, factor] : suffixes) {
        const QLatin1String end(suffix);
        if (!upper.endsWith(end))
            continue;
        if (const std::optional<double> number = decimalNumber(upper.chopped(end.size())))
            return toCount(*number * factor);
    }
    return RemoteText::decimal(upper);
}

std::optional<RemoteTransferProgress> parse(const QString &line, const QString &remotePath)
{
    const QStringList parts = UnixListing::fields(line);
    if (parts.size() < 3)
        return std::nullopt;
    // The percentage is searched for, not taken from a fixed place, because a name with blanks
    // spreads over several fields.
    qsizetype index = -1;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts.at(i).endsWith(QLatin1Char('%'))) {
            index = i;
            break;
        }
    }
    if (index < 0 || index + 1 >= parts.size())
        return std::nullopt;
    const std::optional<qint64> percent = RemoteText::decimal(parts.at(index).chopped(1));
    const std::optional<qint64> bytes = parseSize(parts.at(index + 1));
    if (!percent || !bytes)
        return std::nullopt;

    RemoteTransferProgress progress;
    progress.remotePath = remotePath;
    progress.bytesTransferred = *bytes;
    // At 0% there is nothing to divide by, so the total stays unset. Otherwise it is an estimate
    // from a whole percentage: 1572864 bytes at 50% give 3145728.
    if (*percent >= 1)
        progress.totalBytes = toCount(double(*bytes) * 100.0 / double(*percent));
    return progress;
}

} // namespace SFTPProgressParser

} // namespace Pelk
