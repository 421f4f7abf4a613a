#include "ShellFolderChange.h"

#include "TerminalSession.h"

#include "Platform/FileNameCodec.h"
#include "Platform/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <pwd.h>
#include <sys/stat.h>

namespace Pelk {

// A leading "~" or "~user" as that home folder; anything else unchanged.
QString ShellFolderChange::expandHome(const QString &argument)
{
    if (!argument.startsWith(u'~'))
        return argument;
    const qsizetype slash = argument.indexOf(u'/');
    const QString user = argument.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : argument.mid(slash);
    if (user.isEmpty())
        return Paths::homeDir() + rest;
    passwd entry{};
    passwd *found = nullptr;
    char buffer[4096];
    const QByteArray name = FileNameCodec::encode(user);
    if (::getpwnam_r(name.constData(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return FileNameCodec::decode(found->pw_dir) + rest;
    return argument;
}

std::optional<QString> ShellFolderChange::target(const QString &argument, const QString &base)
{
    const QString expanded = expandHome(argument);
    const QString target = QDir::cleanPath(expanded.startsWith(u'/') ? expanded : base + u'/' + expanded);
    struct stat st {};
    if (::stat(FileNameCodec::encode(target).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return target;
}

// One word for any POSIX shell (and fish): in single quotes, each quote written as '\''.
QString ShellFolderChange::shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', QLatin1String("'\\''"));
    return u'\'' + quoted + u'\'';
}

// The word for the user's shell. A name byte that is not UTF-8 never reaches bash or zsh as
// it is: their line editor takes it for a broken character and drops it, so such a word is
// written in $'...' with each of those bytes as \xHH, which the shell itself turns back into
// the byte. Other shells get the bytes as they are.
QString ShellFolderChange::shellWord(const QString &text)
{
    if (!FileNameCodec::hasEscapedBytes(text))
        return shellQuoted(text);
    const QString shell = QFileInfo(TerminalSession::userShell()).fileName();
    if (shell != QLatin1String("bash") && shell != QLatin1String("zsh") && shell != QLatin1String("ksh")
        && shell != QLatin1String("mksh"))
        return shellQuoted(text);
    QString word = QStringLiteral("$'");
    for (const QChar c : text) {
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            word += QStringLiteral("\\x%1").arg(c.unicode() - 0xDC00, 2, 16, QLatin1Char('0'));
        else if (c == u'\\' || c == u'\'')
            word += u'\\' + QString(c);
        else
            word += c;
    }
    return word + u'\'';
}

bool ShellFolderChange::isUserName(QStringView name)
{
    if (name.isEmpty() || name.front() == u'-')
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.'
               || c == u'_' || c == u'-';
    });
}

QString ShellFolderChange::shellLine(const QString &argument, const QString &base)
{
    if (argument.isEmpty() || argument == QLatin1String("~"))
        return QStringLiteral("cd -- ~");
    if (argument.startsWith(u'~')) {
        const qsizetype slash = argument.indexOf(u'/');
        const QStringView user = QStringView(argument).mid(1, slash < 0 ? -1 : slash - 1);
        if (user.isEmpty() || isUserName(user)) {
            // The slash after the prefix stays unquoted too: a quoted one would make the whole
            // word the prefix, which the shell leaves as it is.
            const QString rest = slash < 0 ? QString() : argument.mid(slash + 1);
            return QStringLiteral("cd -- ~") + user.toString() + (slash < 0 ? QString() : QStringLiteral("/"))
                   + (rest.isEmpty() ? QString() : shellWord(rest));
        }
    }
    const QString target = argument.startsWith(u'/') ? argument : QDir::cleanPath(base + u'/' + argument);
    return QStringLiteral("cd -- ") + shellWord(target);
}

bool ShellFolderChange::holdsShellOperators(QStringView line)
{
    const bool operators = std::any_of(line.begin(), line.end(), [](QChar c) {
        return c == u';' || c == u'&' || c == u'|' || c == u'<' || c == u'>' || c == u'`';
    });
    return operators || line.contains(u"$(");
}

} // namespace Pelk
