#include "SMBError.h"

namespace Pelk {

SMBError SMBError::toolMissing(const QString &path) { return SMBError(Kind::toolMissing, path); }
SMBError SMBError::mountFailed(const QString &text) { return SMBError(Kind::mountFailed, text); }
SMBError SMBError::unmountFailed(const QString &text) { return SMBError(Kind::unmountFailed, text); }
SMBError SMBError::shareNotFound(const QString &text) { return SMBError(Kind::shareNotFound, text); }
SMBError SMBError::permissionDenied(const QString &text) { return SMBError(Kind::permissionDenied, text); }
SMBError SMBError::noSuchFile(const QString &text) { return SMBError(Kind::noSuchFile, text); }
SMBError SMBError::notMounted() { return SMBError(Kind::notMounted); }
SMBError SMBError::authenticationFailed() { return SMBError(Kind::authenticationFailed); }
SMBError SMBError::timeout() { return SMBError(Kind::timeout); }
SMBError SMBError::invalidPath(const QString &path) { return SMBError(Kind::invalidPath, path); }

SMBError SMBError::commandFailed(const QString &command, qint32 exitCode, const QString &stderrText)
{
    return SMBError(Kind::commandFailed, command, exitCode, stderrText);
}

QString SMBError::message() const
{
    switch (kind()) {
    case Kind::toolMissing:
        return QStringLiteral("SMB driver requires ") + text()
            + QStringLiteral("; install the GIO tools with the GVfs SMB and FUSE backends.");
    case Kind::mountFailed:
        return QStringLiteral("SMB mount failed: ") + text();
    case Kind::unmountFailed:
        return QStringLiteral("SMB unmount failed: ") + text();
    case Kind::shareNotFound:
        return QStringLiteral("SMB share not found: ") + text();
    case Kind::permissionDenied:
        return QStringLiteral("Permission denied: ") + text();
    case Kind::noSuchFile:
        return QStringLiteral("No such file or directory: ") + text();
    case Kind::commandFailed:
        return commandFailedSentence();
    case Kind::notMounted:
        return QStringLiteral("SMB share is not mounted; call mount() first.");
    case Kind::authenticationFailed:
        return QStringLiteral("SMB authentication failed (check user / password / domain).");
    case Kind::timeout:
        return QStringLiteral("SMB operation timed out.");
    case Kind::invalidPath:
        return QStringLiteral("SMB cannot use the path “") + RemoteToolText::visible(text())
            + QStringLiteral("”: “.” and “..” segments, NUL characters and the share itself as an item are refused.");
    }
    return {};
}

} // namespace Pelk
