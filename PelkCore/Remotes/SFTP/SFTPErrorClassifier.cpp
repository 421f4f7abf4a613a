#include "SFTPErrorClassifier.h"

#include <QRegularExpression>

namespace Pelk {

namespace SFTPErrorClassifier {

QString firstLine(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(breaks);
    for (const QString &line : lines) {
        if (!line.isEmpty())
            return line;
    }
    return text;
}

SFTPError classify(const QString &command, qint32 exitCode, const QString &stderrText)
{
    const QString text = stderrText.toLower();
    const auto has = [&text](const char *needle) { return text.contains(QLatin1String(needle)); };
    if (has("connection refused"))
        return SFTPError::connectionRefused();
    if (has("host key verification failed") || has("remote host identification has changed"))
        return SFTPError::hostKeyMismatch();
    if (has("permission denied (publickey") || has("permission denied, please try again")
        || has("no supported authentication methods") || has("authentication failed"))
        return SFTPError::authenticationFailed();
    if (has("permission denied"))
        return SFTPError::permissionDenied(firstLine(stderrText));
    if (has("no such file or directory") || has("not found"))
        return SFTPError::noSuchFile(firstLine(stderrText));
    if (has("operation timed out") || has("timed out"))
        return SFTPError::timeout();
    return SFTPError::commandFailed(command, exitCode, stderrText);
}

} // namespace SFTPErrorClassifier

} // namespace Pelk
