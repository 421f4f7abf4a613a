#pragma once

#include <QString>
#include <QStringList>

namespace Pelk {

struct AWSProfile;
struct SSHHost;

// The texts of the remote places' rows, and the commands of an SSH host.
namespace RemoteRowText {
// "eu-west-1 · custom endpoint", "· SSO — sign in via Terminal"; empty when nothing applies.
QString awsDetail(const AWSProfile &profile);
QString awsTooltip(const AWSProfile &profile);
// "host" on port 22, else "host:port"; then " · user" when there is one.
QString sshDetail(const SSHHost &host);
QString sshTooltip(const SSHHost &host);
// The alias as one word for a POSIX shell: as it stands when it holds only letters, digits and
// "._-@:", else in single quotes.
QString shellWord(const QString &text);
// "ssh " and the alias as one shell word.
QString sshCommandText(const SSHHost &host);
// What runs in the terminal for "Open in Terminal": ssh by its path (when found), "--" and
// the alias as one argument; no shell reads it.
QStringList sshArguments(const SSHHost &host);
} // namespace RemoteRowText

} // namespace Pelk
