/*
 * Turns paths into single arguments for sftp batch lines; quoting doesn't remove line breaks, so
 * isBatchSafe() has to be asked separately.
 */
#include "SFTPCommand.h"

namespace Pelk {

namespace SFTPCommand {

namespace {
QString quoted(const QString &text, bool pattern)
{
    QString result;
    // Room for the two quotes and six backslashes; more just makes the string grow.
    result.reserve(text.size() + 8);
    result.append(QLatin1Char('"'));
    for (const QChar c : text) {
        // As a pattern, a"{b becomes "a\"\{b"; without the flag the brace stays bare: "a\"{b".
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || (pattern && c == QLatin1Char('{')))
            result.append(QLatin1Char('\\'));
        result.append(c);
    }
    result.append(QLatin1Char('"'));
    return result;
}
} // namespace

QString quote(const QString &text)
{
    return quoted(text, false);
}

QString quotePattern(const QString &text)
{
    return quoted(text, true);
}

bool isBatchSafe(const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(u'\0'))
            return false;
    }
    return true;
}

QString argumentPath(const QString &path)
{
    return path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path;
}

} // namespace SFTPCommand

} // namespace Pelk
