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
    hostKeyMismatch, // changed, revoked or otherwise refused
    hostKeyUnknown,  // not known yet: the user can look at it and accept it
    timeout,
    // Refused before any tool ran (see RemoteToolError).
    invalidPath,
    invalidHost,
};

// The failure of an SFTP operation. message() is the sentence callers show unchanged.
class SFTPError : public RemoteToolError<SFTPError, SFTPErrorKind>
{
public:
    static SFTPError hostKeyMismatch() { return make(Kind::hostKeyMismatch); }
    // `trustCommand`: what the user runs in a terminal to see the key and accept it.
    static SFTPError hostKeyUnknown(const QString &trustCommand) { return make(Kind::hostKeyUnknown, trustCommand); }

    QString message() const override;

private:
    friend class RemoteToolError<SFTPError, SFTPErrorKind>;
    SFTPError() = default;
};

} // namespace Pelk
