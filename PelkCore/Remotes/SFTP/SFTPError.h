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
    hostNotFound,
    connectionLost,
    authenticationFailed,
    hostKeyMismatch, // changed, revoked or otherwise refused
    hostKeyUnknown,  // not known yet: the user can look at it and accept it
    timeout,
    // The subsystem refused a request for a path (text) with a status other than a missing
    // item or a denied access, in its own words (said).
    refused,
    // The server took the connection and never spoke SSH within the connection interval.
    noAnswer,
    // Refused before any tool ran (see RemoteToolError).
    invalidPath,
    invalidHost,
    // The password helper, or its folder, may be changed by another user: the password is
    // not handed to it.
    unsafeHelper,
};

// The failure of an SFTP operation. message() is the sentence callers show unchanged.
class SFTPError : public RemoteToolError<SFTPError, SFTPErrorKind>
{
public:
    static SFTPError hostKeyMismatch() { return make(Kind::hostKeyMismatch); }
    static SFTPError noAnswer() { return make(Kind::noAnswer); }
    // `trustCommand`: what the user runs in a terminal to see the key and accept it.
    static SFTPError hostKeyUnknown(const QString &trustCommand) { return make(Kind::hostKeyUnknown, trustCommand); }
    // The subsystem's refusal of a request for `path`, with what it said of it.
    static SFTPError refused(const QString &path, const ServerWords &said) { return make(Kind::refused, path, said); }
    static SFTPError unsafeHelper() { return make(Kind::unsafeHelper); }

    QString message() const override;
    // Whether it says the server itself cannot be used now: it refused the connection or the
    // login, its host key was refused, or it never answered in time. Another attempt at once,
    // or by another way, only meets the same server again, as long again.
    bool isTheServers() const;

private:
    friend class RemoteToolError<SFTPError, SFTPErrorKind>;
    SFTPError() = default;
};

} // namespace Pelk
