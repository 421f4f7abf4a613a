/*
 * Words an SFTP failure for the user, and tells trouble with the server as a whole from trouble
 * with one operation. Both methods go by kind(); text() is the detail the error was made with,
 * such as a path or a command, and a refusal also adds what the server said.
 */
#include "SFTPError.h"

namespace Pelk {

bool SFTPError::isTheServers() const
{
    // A lost connection and an unknown host name count as false here, and so does a kind added to
    // the enum until it is listed.
    switch (kind()) {
    case Kind::connectionRefused:
    case Kind::authenticationFailed:
    case Kind::hostKeyMismatch:
    case Kind::hostKeyUnknown:
    case Kind::timeout:
    case Kind::noAnswer:
        return true;
    default:
        return false;
    }
}

QString SFTPError::message() const
{
    // The shared sentence wins, so a case below is reached only for a kind it leaves open. Kinds
    // without a case, such as permissionDenied and noSuchFile, give an empty string if it has none
    // for them.
    if (const std::optional<QString> sentence = sharedSentence())
        return *sentence;
    switch (kind()) {
    case Kind::toolMissing:
        return QStringLiteral("SFTP driver requires ") + text() + QStringLiteral("; install OpenSSH client tools.");
    case Kind::transferFailed:
        return QStringLiteral("Transfer failed: ") + text();
    case Kind::parseFailure:
        // The detail may end in its own full stop; it is taken off so that the sentence ends in
        // one, not two.
        return QStringLiteral("The SFTP server’s answer could not be read: ") + RemoteText::withoutFinalStop(text())
            + QLatin1Char('.');
    case Kind::commandFailed:
        return QStringLiteral("The SFTP operation failed. Pelk’s log has the details.");
    case Kind::refused:
        // The server's words are joined on after arg() has run, so a "%1" in them is not taken for
        // a place to fill.
        return QStringLiteral("The SFTP server refused the request for “%1”.").arg(RemoteText::visible(text()))
            + saidSentence();
    case Kind::connectionRefused:
        return QStringLiteral("Connection refused by remote host.");
    case Kind::hostNotFound:
        return QStringLiteral("The SFTP server’s host name could not be found.");
    case Kind::connectionLost:
        return QStringLiteral("The connection to the SFTP server broke off.");
    case Kind::authenticationFailed:
        return QStringLiteral("SSH authentication failed (check ssh-agent / identity file).");
    case Kind::hostKeyMismatch:
        return QStringLiteral("Host key verification failed; the remote host key has changed or is not trusted.");
    case Kind::hostKeyUnknown:
        return QStringLiteral("Host key verification failed; the remote host key is not known yet. To trust it, ")
            + (text().isEmpty() ? QStringLiteral("connect with ssh") : QStringLiteral("run “") + text() + QStringLiteral("”"))
            + QStringLiteral(" once in a terminal and accept the key if its fingerprint is the server’s.");
    case Kind::timeout:
        return QStringLiteral("SFTP operation timed out.");
    case Kind::noAnswer:
        return QStringLiteral("The server accepted the connection but never answered, so it was given up.");
    case Kind::unsafeHelper:
        return QStringLiteral("The password was not sent: Pelk’s password helper pelk-askpass, or its folder, "
                              "could be changed by another user.");
    case Kind::invalidPath:
        return QStringLiteral("SFTP cannot use a path with a line break or NUL character: ") + RemoteText::visible(text());
    default:
        return {};
    }
}

} // namespace Pelk
