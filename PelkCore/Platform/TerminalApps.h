#pragma once

#include <QString>
#include <QStringList>

namespace Pelk {

// The desktop's terminal emulator, for "Open in Terminal" and the terminal editors: the
// Debian choice (x-terminal-emulator) first, then the common ones found on PATH.
namespace TerminalApps {
// Its absolute path, or empty when none is installed.
QString find();
// The argument vector that runs command (a program and its arguments, no shell) in a new
// window of the terminal, in each terminal's own form.
QStringList runIn(const QString &terminal, const QStringList &command);
} // namespace TerminalApps

} // namespace Pelk
