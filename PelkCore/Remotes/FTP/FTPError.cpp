/*
 * Turns a failed curl run into an FTPError, and an FTPError into the sentence the user reads.
 * classify() goes by the exit code first; it searches the error text for codes its switch leaves
 * open and, for code 28, to tell a stall from a timeout. message() then words the kind that came
 * out. Order matters in both: sharedSentence() goes before the sentences written here, and narrow
 * text patterns go before wide ones.
 */
#include "FTPError.h"

namespace Pelk {

QString FTPError::message() const
{
    // A sentence from sharedSentence() wins over the switch. Kinds without a case below, such as
    // permissionDenied and noSuchFile, have no other wording: without a shared sentence they give
    // an empty string.
    if (const std::optional<QString> sentence = sharedSentence())
        return *sentence;
    switch (kind()) {
    case Kind::toolMissing:
        return QStringLiteral("FTP driver requires ") + text() + QStringLiteral("; install curl.");
    case Kind::transferFailed:
        return QStringLiteral("FTP transfer failed: ") + text();
    // The text may already be a sentence, as FTPProcess.cpp's "... passed %2 MiB." is, so its stop
    // is taken off before one is added.
    case Kind::parseFailure:
        return QStringLiteral("The FTP server’s answer could not be read: ") + RemoteText::withoutFinalStop(text())
            + QLatin1Char('.');
    case Kind::commandFailed:
        return QStringLiteral("The FTP operation failed. Pelk’s log has the details.");
    case Kind::connectionRefused:
        return QStringLiteral("Connection refused by FTP server.");
    case Kind::hostNotFound:
        return QStringLiteral("The FTP server’s host name could not be found.");
    case Kind::connectionLost:
        return QStringLiteral("The connection to the FTP server broke off.");
    case Kind::tlsUnavailable:
        return QStringLiteral("The FTP server does not offer TLS, so nothing was sent to it: the password would have "
                              "crossed the network as plain text.");
    case Kind::untrustedCertificate:
        return QStringLiteral("The FTP server’s certificate is not trusted: no authority this computer trusts signed "
                              "it, or it is made out to another host. Nothing was sent to the server.");
    case Kind::tlsFailed:
        return QStringLiteral("A secure connection to the FTP server could not be set up, so nothing was sent to it.");
    case Kind::authenticationFailed:
        return QStringLiteral("FTP authentication failed (check user / password).");
    case Kind::timeout:
        return QStringLiteral("FTP operation timed out.");
    case Kind::stalled:
        return QStringLiteral("The FTP transfer moved no data for too long and was stopped.");
    case Kind::invalidPath:
        return QStringLiteral("FTP cannot use a path with a line break or control character: ") + RemoteText::visible(text());
    default:
        return {};
    }
}

namespace FTPErrorClassifier {

FTPError classify(const QString &command, qint32 exitCode, const QString &stderrText)
{
    switch (exitCode) {
    case 6: // host name did not resolve
        return FTPError::hostNotFound();
    case 7: // could not connect
        return FTPError::connectionRefused();
    case 64: // TLS asked for (--ssl-reqd), none offered
        return FTPError::tlsUnavailable();
    case 51: // the certificate names another host (older curl)
    case 60: // the certificate chain is not trusted
    case 83: // issuer check failed
    case 90: // pinned key mismatch
    case 91: // certificate status
        return FTPError::untrustedCertificate();
    case 35: // handshake
    case 58: // client certificate
    case 59: // ciphers
    case 66: // TLS engine
    case 77: // CA file
    case 80: // TLS shutdown
        return FTPError::tlsFailed();
    case 52: // nothing answered
    case 55: // sending failed
    case 56: // receiving failed
        return FTPError::connectionLost();
    // curl ends with 28 both when a time limit runs out and when a transfer falls below its speed
    // limit, so only the text tells the two apart. Any other wording counts as a timeout.
    case 28:
        // "Operation too slow": the speed limit of a transfer, which moved nothing for its time.
        if (stderrText.contains(QLatin1String("too slow"), Qt::CaseInsensitive))
            return FTPError::stalled();
        return FTPError::timeout();
    case 67: // login denied
        return FTPError::authenticationFailed();
    case 78: // remote file not found
        return FTPError::noSuchFile(QString());
    default:
        break;
    }
    // Reached only by exit codes the switch does not name, such as 21 for a refused quote command.
    // The text is in lower case from here on, so a needle with a capital letter would never match.
    const QString text = stderrText.toLower();
    const auto has = [&text](const char *needle) { return text.contains(QLatin1String(needle)); };
    if (has("connection refused"))
        return FTPError::connectionRefused();
    if (has("login denied") || has("authentication failed") || has("530 "))
        return FTPError::authenticationFailed();
    // Has to come before the next test: "550 No such file" also contains "550 " and would
    // otherwise be reported as a permission problem.
    if (has("550") && (has("not found") || has("no such")))
        return FTPError::noSuchFile(QString());
    if (has("permission denied") || has("access denied") || has("550 "))
        return FTPError::permissionDenied(QString());
    if (has("timed out") || has("operation timed out"))
        return FTPError::timeout();
    // The text travels inside the error, but message() answers this kind with a fixed sentence.
    return FTPError::commandFailed(command, exitCode, stderrText);
}

} // namespace FTPErrorClassifier

} // namespace Pelk
