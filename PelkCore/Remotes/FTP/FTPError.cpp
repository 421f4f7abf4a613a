#include "FTPError.h"

#include <QRegularExpression>
#include <QStringList>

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
    FTPError error(Kind::commandFailed, command);
    error.m_exitCode = exitCode;
    error.m_stderr = stderrText;
    return error;
}

namespace {
// A name shown in a sentence: its control characters made visible instead of breaking the line.
QString visible(const QString &text)
{
    QString shown;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}
} // namespace

QString FTPError::message() const
{
    switch (m_kind) {
    case Kind::toolMissing:
        return QStringLiteral("FTP driver requires ") + m_text + QStringLiteral("; install curl.");
    case Kind::permissionDenied:
        return QStringLiteral("Permission denied: ") + m_text;
    case Kind::noSuchFile:
        return QStringLiteral("No such file or directory: ") + m_text;
    case Kind::transferFailed:
        return QStringLiteral("FTP transfer failed: ") + m_text;
    case Kind::parseFailure:
        return QStringLiteral("FTP parse failure: ") + m_text;
    case Kind::commandFailed:
        return QStringLiteral("Command failed (") + QString::number(m_exitCode) + QStringLiteral("): ") + m_text
            + QLatin1Char('\n') + m_stderr;
    case Kind::connectionRefused:
        return QStringLiteral("Connection refused by FTP server.");
    case Kind::authenticationFailed:
        return QStringLiteral("FTP authentication failed (check user / password).");
    case Kind::timeout:
        return QStringLiteral("FTP operation timed out.");
    case Kind::invalidHost:
        return QStringLiteral("FTP cannot use this server name: ") + visible(m_text);
    case Kind::invalidPath:
        return QStringLiteral("FTP cannot use a path with a line break or control character: ") + visible(m_text);
    }
    return {};
}

namespace FTPErrorClassifier {

QString firstLine(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(breaks, Qt::SkipEmptyParts);
    return lines.isEmpty() ? text : lines.first();
}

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
        return FTPError::noSuchFile(firstLine(stderrText));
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
        return FTPError::noSuchFile(firstLine(stderrText));
    if (has("permission denied") || has("access denied") || has("550 "))
        return FTPError::permissionDenied(firstLine(stderrText));
    if (has("timed out") || has("operation timed out"))
        return FTPError::timeout();
    return FTPError::commandFailed(command, exitCode, stderrText);
}

} // namespace FTPErrorClassifier

} // namespace Pelk
