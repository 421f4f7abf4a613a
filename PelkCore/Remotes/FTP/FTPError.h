#pragma once

#include "Remotes/RemoteToolError.h"

#include <QString>

namespace Pelk {

enum class FTPErrorKind {
    toolMissing,
    permissionDenied,
    noSuchFile,
    transferFailed,
    parseFailure,
    commandFailed,
    connectionRefused,
    authenticationFailed,
    timeout,
    // A transfer that moved no byte for the stall interval (curl's speed limit); the driver
    // reports it as RemoteStallError.
    stalled,
    // Refused before any tool ran (see RemoteToolError).
    invalidHost,
    invalidPath,
};

// The failure of an FTP operation. message() is the sentence callers show unchanged; no
// password is ever part of it.
class FTPError : public RemoteToolError<FTPError, FTPErrorKind>
{
public:
    static FTPError stalled() { return make(Kind::stalled); }
    QString message() const override;

private:
    friend class RemoteToolError<FTPError, FTPErrorKind>;
    FTPError() = default;
};

// Maps a failed curl run to its FTPError: curl's exit code first, then its message.
namespace FTPErrorClassifier {
FTPError classify(const QString &command, qint32 exitCode, const QString &stderrText);
} // namespace FTPErrorClassifier

} // namespace Pelk
