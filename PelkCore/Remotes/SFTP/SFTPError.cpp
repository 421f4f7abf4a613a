#include "SFTPError.h"

namespace Pelk {

SFTPError SFTPError::toolMissing(const QString &path) { return SFTPError(Kind::toolMissing, path); }
SFTPError SFTPError::permissionDenied(const QString &text) { return SFTPError(Kind::permissionDenied, text); }
SFTPError SFTPError::noSuchFile(const QString &text) { return SFTPError(Kind::noSuchFile, text); }
SFTPError SFTPError::transferFailed(const QString &text) { return SFTPError(Kind::transferFailed, text); }
SFTPError SFTPError::parseFailure(const QString &text) { return SFTPError(Kind::parseFailure, text); }
SFTPError SFTPError::connectionRefused() { return SFTPError(Kind::connectionRefused); }
SFTPError SFTPError::authenticationFailed() { return SFTPError(Kind::authenticationFailed); }
SFTPError SFTPError::hostKeyMismatch() { return SFTPError(Kind::hostKeyMismatch); }
SFTPError SFTPError::timeout() { return SFTPError(Kind::timeout); }
SFTPError SFTPError::invalidPath(const QString &path) { return SFTPError(Kind::invalidPath, path); }
SFTPError SFTPError::invalidHost(const QString &text) { return SFTPError(Kind::invalidHost, text); }

SFTPError SFTPError::commandFailed(const QString &command, qint32 exitCode, const QString &stderrText)
{
    SFTPError error(Kind::commandFailed, command);
    error.m_exitCode = exitCode;
    error.m_stderr = stderrText;
    return error;
}

namespace {
// A path shown in a sentence: its line breaks and NULs made visible instead of breaking the line.
QString visible(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    text.replace(QChar(u'\0'), QLatin1String("\\0"));
    return text;
}
} // namespace

QString SFTPError::message() const
{
    switch (m_kind) {
    case Kind::toolMissing:
        return QStringLiteral("SFTP driver requires ") + m_text + QStringLiteral("; install OpenSSH client tools.");
    case Kind::permissionDenied:
        return QStringLiteral("Permission denied: ") + m_text;
    case Kind::noSuchFile:
        return QStringLiteral("No such file or directory: ") + m_text;
    case Kind::transferFailed:
        return QStringLiteral("Transfer failed: ") + m_text;
    case Kind::parseFailure:
        return QStringLiteral("SFTP parse failure: ") + m_text;
    case Kind::commandFailed:
        return QStringLiteral("Command failed (") + QString::number(m_exitCode) + QStringLiteral("): ") + m_text
            + QLatin1Char('\n') + m_stderr;
    case Kind::connectionRefused:
        return QStringLiteral("Connection refused by remote host.");
    case Kind::authenticationFailed:
        return QStringLiteral("SSH authentication failed (check ssh-agent / identity file).");
    case Kind::hostKeyMismatch:
        return QStringLiteral("Host key verification failed; the remote host key has changed or is not trusted.");
    case Kind::timeout:
        return QStringLiteral("SFTP operation timed out.");
    case Kind::invalidPath:
        return QStringLiteral("SFTP cannot use a path with a line break or NUL character: ") + visible(m_text);
    case Kind::invalidHost:
        return QStringLiteral("A host or user name cannot begin with “-”: ") + visible(m_text);
    }
    return {};
}

} // namespace Pelk
