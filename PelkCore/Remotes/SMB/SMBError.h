#pragma once

#include "Remotes/RemoteToolError.h"

#include <QString>

namespace Pelk {

enum class SMBErrorKind {
    toolMissing,
    mountFailed,
    unmountFailed,
    shareNotFound,
    permissionDenied,
    noSuchFile,
    commandFailed,
    notMounted,
    authenticationFailed,
    timeout,
    // Refused before anything was touched: a path with "." or ".." segments or a NUL, which
    // could reach outside the share, or the share's own root as an item to remove.
    invalidPath,
};

// The failure of an SMB operation. message() is the sentence callers show unchanged. No case
// ever carries the password: the mount URL holds none, and tool output never echoes it.
class SMBError : public RemoteToolError<SMBErrorKind>
{
public:
    static SMBError toolMissing(const QString &path);
    static SMBError mountFailed(const QString &text);
    static SMBError unmountFailed(const QString &text);
    static SMBError shareNotFound(const QString &text);
    static SMBError permissionDenied(const QString &text);
    static SMBError noSuchFile(const QString &text);
    static SMBError commandFailed(const QString &command, qint32 exitCode, const QString &stderrText);
    static SMBError notMounted();
    static SMBError authenticationFailed();
    static SMBError timeout();
    static SMBError invalidPath(const QString &path);

    QString message() const override;

private:
    using RemoteToolError::RemoteToolError;
};

} // namespace Pelk
