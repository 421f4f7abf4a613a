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
    return SFTPError(Kind::commandFailed, command, exitCode, stderrText);
}

QString SFTPError::message() const
{
    switch (kind()) {
    case Kind::toolMissing:
        return QStringLiteral("SFTP driver requires ") + text() + QStringLiteral("; install OpenSSH client tools.");
    case Kind::permissionDenied:
        return QStringLiteral("Permission denied: ") + text();
    case Kind::noSuchFile:
        return QStringLiteral("No such file or directory: ") + text();
    case Kind::transferFailed:
        return QStringLiteral("Transfer failed: ") + text();
    case Kind::parseFailure:
        return QStringLiteral("SFTP parse failure: ") + text();
    case Kind::commandFailed:
        return commandFailedSentence();
    case Kind::connectionRefused:
        return QStringLiteral("Connection refused by remote host.");
    case Kind::authenticationFailed:
        return QStringLiteral("SSH authentication failed (check ssh-agent / identity file).");
    case Kind::hostKeyMismatch:
        return QStringLiteral("Host key verification failed; the remote host key has changed or is not trusted.");
    case Kind::timeout:
        return QStringLiteral("SFTP operation timed out.");
    case Kind::invalidPath:
        return QStringLiteral("SFTP cannot use a path with a line break or NUL character: ") + RemoteToolText::visible(text());
    case Kind::invalidHost:
        return QStringLiteral("A host or user name cannot begin with “-”: ") + RemoteToolText::visible(text());
    }
    return {};
}

} // namespace Pelk
