#include "SFTPErrorClassifier.h"

#include "Platform/FileNameCodec.h"
#include "Platform/Logging.h"
#include "Remotes/ServerWords.h"

#include <algorithm>

namespace Pelk {

namespace SFTPErrorClassifier {

SFTPError classify(const QString &command, qint32 exitCode, const QString &stderrText)
{
    const QString text = stderrText.toLower();
    const auto has = [&text](const char *needle) { return text.contains(QLatin1String(needle)); };
    if (has("connection refused"))
        return SFTPError::connectionRefused();
    if (has("host key verification failed") || has("remote host identification has changed")) {
        // ssh warns at length of a key that changed or was revoked (and of an address whose
        // key differs); of a key it does not know it says that alone, or nothing in batch mode.
        if (has("remote host identification has changed") || has("has changed and you have requested strict checking")
            || has("revoked host key") || has("dns spoofing"))
            return SFTPError::hostKeyMismatch();
        return SFTPError::hostKeyUnknown(QString());
    }
    if (has("permission denied (publickey") || has("permission denied, please try again")
        || has("no supported authentication methods") || has("authentication failed"))
        return SFTPError::authenticationFailed();
    if (has("could not resolve hostname") || has("name or service not known")
        || has("temporary failure in name resolution"))
        return SFTPError::hostNotFound();
    // The tool's own line (which names the path as sftp quoted it) stays in the log.
    if (has("permission denied"))
        return SFTPError::permissionDenied(QString());
    if (has("no such file or directory") || has("not found"))
        return SFTPError::noSuchFile(QString());
    // ssh's ConnectTimeout also bounds the server's first words.
    if (has("timed out during banner exchange"))
        return SFTPError::noAnswer();
    if (has("operation timed out") || has("timed out"))
        return SFTPError::timeout();
    if (has("connection closed") || has("connection reset") || has("broken pipe") || has("kex_exchange_identification"))
        return SFTPError::connectionLost();
    return SFTPError::commandFailed(command, exitCode, stderrText);
}

namespace {

// The word as a shell reads it back: plain when it holds nothing a shell treats specially.
QString shellWord(const QString &word)
{
    const bool plain = !word.isEmpty() && std::all_of(word.cbegin(), word.cend(), [](QChar c) {
        return (c.unicode() < 128 && c.isLetterOrNumber()) || QStringView(u"._-+=,").contains(c);
    });
    if (plain)
        return word;
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

QString trustCommand(const SFTPCredentials &credentials)
{
    if (credentials.sshAlias)
        return QStringLiteral("ssh ") + shellWord(*credentials.sshAlias);
    QString command = QStringLiteral("ssh ");
    if (credentials.port != 22)
        command += QStringLiteral("-p %1 ").arg(credentials.port);
    return command + credentials.hostSpec();
}

QStringList secretsOf(const SFTPCredentials &credentials)
{
    return {credentials.password.value_or(QString())};
}

SFTPError ofRun(const RemoteProcessResult &result, const QString &command, const SFTPCredentials &credentials)
{
    const ServerWords said(result.stderrText.isEmpty() ? result.stdoutText : result.stderrText, secretsOf(credentials));
    qCInfo(lcRemotes).noquote() << "SFTP run failed with status" << result.exitCode << ":" << command << ":"
                                   << said.text().trimmed();
    SFTPError error = classify(command, result.exitCode, said.text());
    if (error.kind() == SFTPError::Kind::hostKeyUnknown)
        error = SFTPError::hostKeyUnknown(trustCommand(credentials));
    return error;
}

SFTPError refusal(const SFTPWire::Status &status, const QString &path, const SFTPCredentials &credentials)
{
    const QString shown = FileNameCodec::display(path);
    switch (status.code) {
    case SFTPWire::noSuchFile:
        return SFTPError::noSuchFile(shown);
    case SFTPWire::permissionDenied:
        return SFTPError::permissionDenied(shown);
    default:
        return SFTPError::refused(shown, ServerWords(status.message, secretsOf(credentials)));
    }
}

} // namespace SFTPErrorClassifier

} // namespace Pelk
