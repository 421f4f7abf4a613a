#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace Pelk {

// What a terminal tab makes of a typed `cd`: where it leads when the tab has no live shell, and
// the line a live shell gets, quoted so that the shell goes where the panel says. No state; the
// folder's target is read from the disk (a pool thread's work), the rest any thread.
class ShellFolderChange
{
public:
    // Where `cd argument` from base leads, when that is a folder (links followed; a leading ~ or
    // ~user expanded). Reads the disk and the password database.
    static std::optional<QString> target(const QString &argument, const QString &base);
    // The cd line for a live shell: the folder `cd argument` names from base as the built-in
    // reads it (the argument literal, never split or expanded by the shell), as one quoted word.
    // A leading ~ or ~user stays outside the quotes, for the shell to expand as it would its own.
    static QString shellLine(const QString &argument, const QString &base);
    // A cd line that holds a shell operator (`cd .. && pwd`, `cd $(git rev-parse
    // --show-toplevel)`) is a command for the shell, not a folder name.
    static bool holdsShellOperators(QStringView line);

private:
    static QString expandHome(const QString &argument);
    static QString shellQuoted(const QString &text);
    static QString shellWord(const QString &text);
    static bool isUserName(QStringView name);
};

} // namespace Pelk
