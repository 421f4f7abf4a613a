/*
 * Finds an installed terminal and builds the argument list that runs a command in it.
 */
#include "TerminalApps.h"

#include "Platform/ProcessRunner.h"

#include <QFileInfo>

namespace Pelk::TerminalApps {

QString find()
{
    // In order of preference: the first one found wins.
    static const char *const candidates[] = {"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal",
                                             "kitty", "alacritty", "foot", "xterm"};
    for (const char *name : candidates) {
        const QString path = ProcessRunner::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

QStringList runIn(const QString &terminal, const QStringList &command)
{
    // Only the file name decides the option, wherever the terminal is installed: /usr/bin/konsole
    // with "top" gives "/usr/bin/konsole -e top", while kitty and foot take the command directly.
    const QString name = QFileInfo(terminal).fileName();
    QStringList argv{terminal};
    if (name == QLatin1String("gnome-terminal"))
        argv << QStringLiteral("--");
    else if (name == QLatin1String("xfce4-terminal"))
        argv << QStringLiteral("-x"); // its -e takes one string for a shell; -x takes words
    else if (name != QLatin1String("kitty") && name != QLatin1String("foot"))
        argv << QStringLiteral("-e");
    return argv + command;
}

} // namespace Pelk::TerminalApps
