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
    hostNotFound,
    connectionLost,
    authenticationFailed,
    timeout,
    // Explicit TLS that could not be had: the server offers none; its certificate is not
    // trusted; the secure connection failed otherwise. Nothing was sent.
    tlsUnavailable,
    untrustedCertificate,
    tlsFailed,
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
    static FTPError tlsUnavailable() { return make(Kind::tlsUnavailable); }
    static FTPError untrustedCertificate() { return make(Kind::untrustedCertificate); }
    static FTPError tlsFailed() { return make(Kind::tlsFailed); }
    QString message() const override;

private:
    friend class RemoteToolError<FTPError, FTPErrorKind>;
    FTPError() = default;
};

// Maps a failed curl run to its FTPError: curl's exit code first, then its message. curl's
// own words never go into the error's message (the driver logs them).
namespace FTPErrorClassifier {
FTPError classify(const QString &command, qint32 exitCode, const QString &stderrText);
} // namespace FTPErrorClassifier

} // namespace Pelk
