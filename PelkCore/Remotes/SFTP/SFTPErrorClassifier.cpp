#include "SFTPErrorClassifier.h"


namespace Pelk {

namespace SFTPErrorClassifier {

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
        return SFTPError::permissionDenied(RemoteText::firstLine(stderrText));
    if (has("no such file or directory") || has("not found"))
        return SFTPError::noSuchFile(RemoteText::firstLine(stderrText));
    if (has("operation timed out") || has("timed out"))
        return SFTPError::timeout();
    return SFTPError::commandFailed(command, exitCode, stderrText);
}

} // namespace SFTPErrorClassifier

} // namespace Pelk
