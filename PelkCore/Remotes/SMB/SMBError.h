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
    // Refused before any tool ran: an account value that could change what the tool does.
    invalidHost,
    // A folder whose listing the SMB client refuses whole (a member whose name no SMB path can
    // hold, "a\b" from a server that mangles no names); the text is the folder.
    unlistableFolder,
    // A file operation on the mounted share failed otherwise: the text is the platform's
    // sentence, the exit code its error number.
    fileOperationFailed,
    // A tool printed more than it may: the text is the limit in MiB.
    answerTooLarge,
};

// The failure of an SMB operation. message() is the sentence callers show unchanged. No case
// ever carries the password: the mount URL holds none, and what gio says of a mount is masked
// (and logged, not shown).
class SMBError : public RemoteToolError<SMBError, SMBErrorKind>
{
public:
    static SMBError mountFailed(const QString &text) { return make(Kind::mountFailed, text); }
    static SMBError unmountFailed(const QString &text) { return make(Kind::unmountFailed, text); }
    static SMBError shareNotFound(const QString &text) { return make(Kind::shareNotFound, text); }
    static SMBError notMounted() { return make(Kind::notMounted); }
    static SMBError unlistableFolder(const QString &folder) { return make(Kind::unlistableFolder, folder); }
    static SMBError fileOperationFailed(int code, const QString &sentence);
    // A tool that printed more than it may: its output is no answer.
    static SMBError outputTooLarge(const QString &tool, qint64 cap);

    QString message() const override;

private:
    friend class RemoteToolError<SMBError, SMBErrorKind>;
    SMBError() = default;
};

} // namespace Pelk
