#include "FTPError.h"

namespace Pelk {

QString FTPError::message() const
{
    if (const std::optional<QString> sentence = sharedSentence())
        return *sentence;
    switch (kind()) {
    case Kind::toolMissing:
        return QStringLiteral("FTP driver requires ") + text() + QStringLiteral("; install curl.");
    case Kind::transferFailed:
        return QStringLiteral("FTP transfer failed: ") + text();
    case Kind::parseFailure:
        return QStringLiteral("FTP parse failure: ") + text();
    case Kind::connectionRefused:
        return QStringLiteral("Connection refused by FTP server.");
    case Kind::authenticationFailed:
        return QStringLiteral("FTP authentication failed (check user / password).");
    case Kind::timeout:
        return QStringLiteral("FTP operation timed out.");
    case Kind::stalled:
        return QStringLiteral("The FTP transfer moved no data for too long and was stopped.");
    case Kind::invalidPath:
        return QStringLiteral("FTP cannot use a path with a line break or control character: ") + RemoteText::visible(text());
    default:
        return {};
    }
}

namespace FTPErrorClassifier {

FTPError classify(const QString &command, qint32 exitCode, const QString &stderrText)
{
    switch (exitCode) {
    case 6: // host name did not resolve
    case 7: // could not connect
        return FTPError::connectionRefused();
    case 28:
        // "Operation too slow": the speed limit of a transfer, which moved nothing for its time.
        if (stderrText.contains(QLatin1String("too slow"), Qt::CaseInsensitive))
            return FTPError::stalled();
        return FTPError::timeout();
    case 67: // login denied
        return FTPError::authenticationFailed();
    case 78: // remote file not found
        return FTPError::noSuchFile(RemoteText::firstLine(stderrText));
    default:
        break;
    }
    const QString text = stderrText.toLower();
    const auto has = [&text](const char *needle) { return text.contains(QLatin1String(needle)); };
    if (has("connection refused"))
        return FTPError::connectionRefused();
    if (has("login denied") || has("authentication failed") || has("530 "))
        return FTPError::authenticationFailed();
    if (has("550") && (has("not found") || has("no such")))
        return FTPError::noSuchFile(RemoteText::firstLine(stderrText));
    if (has("permission denied") || has("access denied") || has("550 "))
        return FTPError::permissionDenied(RemoteText::firstLine(stderrText));
    if (has("timed out") || has("operation timed out"))
        return FTPError::timeout();
    return FTPError::commandFailed(command, exitCode, stderrText);
}

} // namespace FTPErrorClassifier

} // namespace Pelk
