#include "FTPError.h"

namespace Pelk {

FTPError FTPError::toolMissing(const QString &path) { return FTPError(Kind::toolMissing, path); }
FTPError FTPError::permissionDenied(const QString &text) { return FTPError(Kind::permissionDenied, text); }
FTPError FTPError::noSuchFile(const QString &text) { return FTPError(Kind::noSuchFile, text); }
FTPError FTPError::transferFailed(const QString &text) { return FTPError(Kind::transferFailed, text); }
FTPError FTPError::parseFailure(const QString &text) { return FTPError(Kind::parseFailure, text); }
FTPError FTPError::connectionRefused() { return FTPError(Kind::connectionRefused); }
FTPError FTPError::authenticationFailed() { return FTPError(Kind::authenticationFailed); }
FTPError FTPError::timeout() { return FTPError(Kind::timeout); }
FTPError FTPError::invalidHost(const QString &host) { return FTPError(Kind::invalidHost, host); }
FTPError FTPError::invalidPath(const QString &path) { return FTPError(Kind::invalidPath, path); }

FTPError FTPError::commandFailed(const QString &command, qint32 exitCode, const QString &stderrText)
{
    return FTPError(Kind::commandFailed, command, exitCode, stderrText);
}

QString FTPError::message() const
{
    switch (kind()) {
    case Kind::toolMissing:
        return QStringLiteral("FTP driver requires ") + text() + QStringLiteral("; install curl.");
    case Kind::permissionDenied:
        return QStringLiteral("Permission denied: ") + text();
    case Kind::noSuchFile:
        return QStringLiteral("No such file or directory: ") + text();
    case Kind::transferFailed:
        return QStringLiteral("FTP transfer failed: ") + text();
    case Kind::parseFailure:
        return QStringLiteral("FTP parse failure: ") + text();
    case Kind::commandFailed:
        return commandFailedSentence();
    case Kind::connectionRefused:
        return QStringLiteral("Connection refused by FTP server.");
    case Kind::authenticationFailed:
        return QStringLiteral("FTP authentication failed (check user / password).");
    case Kind::timeout:
        return QStringLiteral("FTP operation timed out.");
    case Kind::invalidHost:
        return QStringLiteral("FTP cannot use this server name: ") + RemoteToolText::visible(text());
    case Kind::invalidPath:
        return QStringLiteral("FTP cannot use a path with a line break or control character: ") + RemoteToolText::visible(text());
    }
    return {};
}

namespace FTPErrorClassifier {

FTPError classify(const QString &command, qint32 exitCode, const QString &stderrText)
{
    switch (exitCode) {
    case 6: // host name did not resolve
    case 7: // could not connect
        return FTPError::connectionRefused();
    case 28:
        return FTPError::timeout();
    case 67: // login denied
        return FTPError::authenticationFailed();
    case 78: // remote file not found
        return FTPError::noSuchFile(RemoteToolText::firstLine(stderrText));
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
        return FTPError::noSuchFile(RemoteToolText::firstLine(stderrText));
    if (has("permission denied") || has("access denied") || has("550 "))
        return FTPError::permissionDenied(RemoteToolText::firstLine(stderrText));
    if (has("timed out") || has("operation timed out"))
        return FTPError::timeout();
    return FTPError::commandFailed(command, exitCode, stderrText);
}

} // namespace FTPErrorClassifier

} // namespace Pelk
