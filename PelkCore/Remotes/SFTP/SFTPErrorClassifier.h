#pragma once

#include "SFTPCredentials.h"
#include "SFTPError.h"
#include "SFTPWire.h"

#include "Remotes/RemoteToolRunner.h"

#include <QString>
#include <QStringList>

namespace Pelk {

// Turns the error text of a failed sftp or ssh run into the SFTPError to raise, by the
// messages OpenSSH prints; the exit status decides nothing. No error made here carries the
// tool's words into its message: the caller logs them.
namespace SFTPErrorClassifier {

// A host key ssh refused says which: one it does not know yet (ssh names it "not known", or
// refuses it without another word when it may not ask) is hostKeyUnknown with no command yet
// (the driver adds trustCommand); a changed or revoked one is hostKeyMismatch.
SFTPError classify(const QString &command, qint32 exitCode, const QString &stderrText);

// What the user runs once in a terminal to see an unknown host key and accept it: "ssh", the
// port when it is not 22, and user@host; for a host of the SSH configuration "ssh" and its
// alias (quoted for the shell where it must be), which takes the route the connection takes.
QString trustCommand(const SFTPCredentials &credentials);

// What no server's words may show: the connection's password.
QStringList secretsOf(const SFTPCredentials &credentials);

// The error of a failed run; a host key ssh does not know yet names the command that lets the
// user see and accept it. What the tools and the server said goes to the log, never showing
// the password it was sent; the error is a sentence.
SFTPError ofRun(const RemoteProcessResult &result, const QString &command, const SFTPCredentials &credentials);

// A request the server refused, as the sftp tool would report it; any other refusal quotes the
// server's words, masked.
SFTPError refusal(const SFTPWire::Status &status, const QString &path, const SFTPCredentials &credentials);

} // namespace SFTPErrorClassifier

} // namespace Pelk
