/*
 * Builds the row texts and tooltips from the fields that are set, leaving out a part or line whose
 * optional field is empty. The SSH alias comes out in two forms: sshCommandText quotes it through
 * shellWord for a shell to read, while sshArguments hands it over unquoted as an argument of its
 * own.
 */
#include "RemoteRowText.h"

#include "Models/Connections/Discovery/AWSProfile.h"
#include "Models/Connections/Discovery/SSHHost.h"

#include <QStandardPaths>
#include <QUrl>

namespace Pelk::RemoteRowText {

QString awsDetail(const AWSProfile &profile)
{
    QStringList parts;
    if (profile.region)
        parts << *profile.region;
    if (profile.endpoint)
        parts << QStringLiteral("· custom endpoint");
    if (profile.isSSOProfile)
        parts << QStringLiteral("· SSO — sign in via Terminal");
    return parts.join(QLatin1Char(' '));
}

QString awsTooltip(const AWSProfile &profile)
{
    // An SSO profile gets just the sign-in hint; region, endpoint and source are left out.
    if (profile.isSSOProfile) {
        return QStringLiteral("SSO profile (") + profile.name + QStringLiteral(") — run `aws sso login --profile ") + profile.name
               + QStringLiteral("` first.");
    }
    QStringList lines{QStringLiteral("Profile: ") + profile.name};
    if (profile.region)
        lines << QStringLiteral("Region: ") + *profile.region;
    if (profile.endpoint)
        lines << QStringLiteral("Endpoint: ") + *profile.endpoint;
    lines << QStringLiteral("Source: ") + profile.sourceFile.fileName();
    return lines.join(QLatin1Char('\n'));
}

QString sshDetail(const SSHHost &host)
{
    QString text = host.port == 22 ? host.hostname : host.hostname + QLatin1Char(':') + QString::number(host.port);
    if (host.user)
        text += QStringLiteral(" · ") + *host.user;
    return text;
}

QString sshTooltip(const SSHHost &host)
{
    // Unlike sshDetail, this spells out the port even when it is 22 and puts a placeholder where
    // no user is set.
    QStringList lines{host.user.value_or(QStringLiteral("<default user>")) + QLatin1Char('@') + host.hostname
                      + QLatin1Char(':') + QString::number(host.port)};
    if (host.identityFile)
        lines << QStringLiteral("Key: ") + *host.identityFile;
    if (host.proxyJump)
        lines << QStringLiteral("ProxyJump: ") + *host.proxyJump;
    return lines.join(QLatin1Char('\n'));
}

QString shellWord(const QString &text)
{
    // all_of is true for an empty text, hence the separate test: an empty word must come out as a
    // pair of quotes or the shell would drop it. The bound of 128 is needed because
    // isLetterOrNumber also accepts letters such as "é".
    const bool plain = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c.unicode() < 128 && c.isLetterOrNumber()) || QStringLiteral("._-@:").contains(c);
    });
    if (plain)
        return text;
    QString quoted = text;
    // Nothing can be escaped inside single quotes, so each quote closes the word, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString sshCommandText(const SSHHost &host)
{
    return QStringLiteral("ssh ") + shellWord(host.alias);
}

QStringList sshArguments(const SSHHost &host)
{
    // findExecutable gives an empty text when ssh is not on the path; the bare name is then passed
    // on. The "--" ends the options, so an alias that begins with a dash is still read as a host.
    const QString ssh = QStandardPaths::findExecutable(QStringLiteral("ssh"));
    return {ssh.isEmpty() ? QStringLiteral("ssh") : ssh, QStringLiteral("--"), host.alias};
}

} // namespace Pelk::RemoteRowText
