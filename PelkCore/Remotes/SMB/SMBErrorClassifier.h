#pragma once

#include "SMBError.h"

#include <QString>

namespace Pelk {

class FileSystemError;

// Turns a failed run of the mount or unmount tool, or a failed file operation on the mounted
// share, into the SMBError to raise. The tool classifiers read the error text only: the
// command line handed to them is not used, and no result of theirs carries it.
namespace SMBErrorClassifier {

// The mount tool's failure. Besides the general rules (authentication errors, a share that
// does not exist, permission denied, time-outs) it knows what gio prints (recorded from GVfs
// 1.50 against Samba 4.17): the password prompt shown again (the password or user was
// refused), "Anonymous access denied", and "Failed to mount Windows share: No such file or
// directory" for an unknown share. Anything else is mountFailed with the exit status.
SMBError classifyMount(const QString &command, qint32 exitCode, const QString &stderrText);
// The unmount tool's failure; always unmountFailed.
SMBError classifyUnmount(const QString &command, qint32 exitCode, const QString &stderrText);
// A file operation's failure on the item at `path` (its path under the mount point): a missing
// item is noSuchFile, a refused one permissionDenied, anything else commandFailed of
// "FileManager" with the error number and the platform's sentence.
SMBError classifyFileError(const FileSystemError &error, const QString &path);

// Whether a failed `gio list` says the client refused the folder's listing as invalid
// ("Invalid argument"): Samba's client library does so for a whole folder when one member's
// name holds "\" or "/", which no SMB path can hold.
bool refusedListing(const QString &stderrText);

// What a failed tool run is classified by: gio's own diagnostics on standard error (the
// "gio: LOCATION: " before each message taken away), else standard output (where its prompts
// go, and which tells of a password asked for again), else standard error as it stands. The
// library warnings gio's helpers print on standard error are not the tool's answer.
QString toolErrorText(const QString &stdoutText, const QString &stderrText);

// The folder under which GVfs shows its mounts: $XDG_RUNTIME_DIR/gvfs.
QString mountsFolder();


} // namespace SMBErrorClassifier

} // namespace Pelk
