#pragma once

#include "Remotes/RemoteToolError.h"

#include <QString>

namespace Pelk {

enum class SFTPErrorKind {
    toolMissing,
    permissionDenied,
    noSuchFile,
    transferFailed,
    parseFailure,
    commandFailed,
    connectionRefused,
    authenticationFailed,
    hostKeyMismatch,
    timeout,
    // Refused before any tool ran: a path that would break the batch file it goes into, or
    // a host or user name that ssh would read as an option.
    invalidPath,
    invalidHost,
};

// The failure of an SFTP operation. message() is the sentence callers show unchanged.
class SFTPError : public RemoteToolError<SFTPErrorKind>
{
public:
    static SFTPError toolMissing(const QString &path);
    static SFTPError permissionDenied(const QString &text);
    static SFTPError noSuchFile(const QString &text);
    static SFTPError transferFailed(const QString &text);
    static SFTPError parseFailure(const QString &text);
    static SFTPError commandFailed(const QString &command, qint32 exitCode, const QString &stderrText);
    static SFTPError connectionRefused();
    static SFTPError authenticationFailed();
    static SFTPError hostKeyMismatch();
    static SFTPError timeout();
    static SFTPError invalidPath(const QString &path);
    static SFTPError invalidHost(const QString &text);

    QString message() const override;

private:
    using RemoteToolError::RemoteToolError;
};

} // namespace Pelk
