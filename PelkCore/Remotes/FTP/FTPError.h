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
    // Refused before any tool ran: a host that would change what the URL names, or a path
    // that would end a command on the control connection and start another.
    invalidHost,
    invalidPath,
};

// The failure of an FTP operation. message() is the sentence callers show unchanged; no
// password is ever part of it.
class FTPError : public RemoteToolError<FTPErrorKind>
{
public:
    static FTPError toolMissing(const QString &path);
    static FTPError permissionDenied(const QString &text);
    static FTPError noSuchFile(const QString &text);
    static FTPError transferFailed(const QString &text);
    static FTPError parseFailure(const QString &text);
    static FTPError commandFailed(const QString &command, qint32 exitCode, const QString &stderrText);
    static FTPError connectionRefused();
    static FTPError authenticationFailed();
    static FTPError timeout();
    static FTPError invalidHost(const QString &host);
    static FTPError invalidPath(const QString &path);

    QString message() const override;

private:
    using RemoteToolError::RemoteToolError;
};

// Maps a failed curl run to its FTPError: curl's exit code first, then its message.
namespace FTPErrorClassifier {
FTPError classify(const QString &command, qint32 exitCode, const QString &stderrText);
} // namespace FTPErrorClassifier

} // namespace Pelk
