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
    // Refused before any tool ran (see RemoteToolError).
    invalidPath,
    invalidHost,
};

// The failure of an SFTP operation. message() is the sentence callers show unchanged.
class SFTPError : public RemoteToolError<SFTPError, SFTPErrorKind>
{
public:
    static SFTPError hostKeyMismatch() { return make(Kind::hostKeyMismatch); }

    QString message() const override;

private:
    friend class RemoteToolError<SFTPError, SFTPErrorKind>;
    SFTPError() = default;
};

} // namespace Pelk
