// TerminalSession: the commands typed into a tab.
#include "TerminalSession.h"

#include "PTYProcess.h"

#include "Platform/FileNameCodec.h"
#include "Platform/Paths.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/ProcessRunner.h"
#include "Platform/WorkPool.h"
#include "Terminal/TerminalScreen.h"
#include "Terminal/TerminalText.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <optional>

#include <pwd.h>
#include <sys/stat.h>

namespace Pelk {

namespace {

QString echoLine(const QString &command)
{
    return QStringLiteral("$ ") + command + u'\n';
}

// A leading "~" or "~user" as that home folder; anything else unchanged.
QString expandHome(const QString &argument)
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

// Where `cd argument` from base leads, when that is a folder (links followed). Reads the disk
// and the password database.
std::optional<QString> folderTarget(const QString &argument, const QString &base)
{
    const QString expanded = expandHome(argument);
    const QString target = QDir::cleanPath(expanded.startsWith(u'/') ? expanded : base + u'/' + expanded);
    struct stat st {};
    if (::stat(FileNameCodec::encode(target).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return target;
}

QString localPathOf(const QUrl &url)
{
    return url.isLocalFile() ? FileNameCodec::localPath(url) : url.path();
}

// One word for any POSIX shell (and fish): in single quotes, each quote written as '\''.
QString shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', QLatin1String("'\\''"));
    return u'\'' + quoted + u'\'';
}

// The word for the user's shell. A name byte that is not UTF-8 never reaches bash or zsh as
// it is: their line editor takes it for a broken character and drops it, so such a word is
// written in $'...' with each of those bytes as \xHH, which the shell itself turns back into
// the byte. Other shells get the bytes as they are.
QString shellWord(const QString &text)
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

bool isUserName(QStringView name)
{
    if (name.isEmpty() || name.front() == u'-')
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.'
               || c == u'_' || c == u'-';
    });
}

// The cd line for a live shell: the folder `cd argument` names from base as the built-in reads
// it (the argument literal, never split or expanded by the shell), as one quoted word. A
// leading ~ or ~user stays outside the quotes, for the shell to expand as it would its own.
QString shellChangeFolder(const QString &argument, const QString &base)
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

// A cd line that holds a shell operator (`cd .. && pwd`, `cd $(git rev-parse --show-toplevel)`)
// is a command for the shell, not a folder name.
bool holdsShellOperators(QStringView line)
{
    const bool operators = std::any_of(line.begin(), line.end(), [](QChar c) {
        return c == u';' || c == u'&' || c == u'|' || c == u'<' || c == u'>' || c == u'`';
    });
    return operators || line.contains(u"$(");
}

} // namespace

QCoro::Task<> TerminalSession::run(QString text)
{
    const QStringList commands = TerminalText::commandLines(text);
    QPointer<TerminalSession> self(this);
    for (const QString &command : commands) {
        co_await runCommand(command);
        if (!self)
            co_return;
    }
}

QCoro::Task<> TerminalSession::runCommand(QString command)
{
    recordCommand(command);
    const bool isCd = command == QLatin1String("cd")
                      || (command.startsWith(QLatin1String("cd ")) && !holdsShellOperators(command));
    if (m_pty) {
        // The shell's own echo replaces this line with its next output.
        appendOutput(echoLine(command));
        if (isCd) {
            const QString argument = TerminalText::trimmedHorizontal(QStringView(command).sliced(2));
            const QString line = shellChangeFolder(argument, localPathOf(m_cwd));
            // A folder name may hold control characters (an unpacked archive's); written to the
            // terminal they are keys (Ctrl+U erases the line, a carriage return runs what
            // follows), so such a line is never sent.
            if (std::any_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; })) {
                // Shown in the shell's screen, where its own messages are (nothing was written).
                if (m_screen->feed((controlCharactersMessage() + QStringLiteral("\r\n")).toUtf8()))
                    frameDue();
                co_return;
            }
            // The folder's own bytes: a name that is not UTF-8 is the shell's to find as it is.
            m_pty->write(FileNameCodec::encode(line) + '\r');
        } else {
            // Return is CR on every terminal (a program that reads keys takes LF for Ctrl+J).
            m_pty->write(command.toUtf8() + '\r');
        }
        // Whatever the line was (a cd, pushd, a script that moves), the session's folder is
        // the shell's.
        watchShellFolder();
        co_return;
    }
    if (command == QLatin1String("cd") || command == QLatin1String("cd ~")) {
        setCwd(FileNameCodec::fileUrl(Paths::homeDir()));
        appendOutput(echoLine(command));
        co_return;
    }
    if (isCd) {
        co_await changeFolder(command);
        co_return;
    }
    co_await runOneShot(command);
}

// Without a live shell, cd moves the session alone: the next one-shot command starts there.
QCoro::Task<> TerminalSession::changeFolder(QString command)
{
    const QString argument = TerminalText::trimmedHorizontal(QStringView(command).sliced(3));
    const QString base = localPathOf(m_cwd);
    QPointer<TerminalSession> self(this);
    QFuture<std::optional<QString>> looking =
        WorkPool::run(WorkPool::io(), [argument, base] { return folderTarget(argument, base); });
    const std::optional<QString> target = co_await WorkPool::joining(looking);
    if (!self)
        co_return;
    if (target) {
        setCwd(FileNameCodec::fileUrl(*target));
        appendOutput(echoLine(command));
    } else {
        appendOutput(QStringLiteral("$ ") + command + QStringLiteral("\ncd: no such file or directory: ") + argument +
                     u'\n');
    }
}

// One command in a fresh login shell: no input, both streams in one, the time limit (SIGTERM,
// then SIGKILL a second later) and the process runner's output cap.
QCoro::Task<> TerminalSession::runOneShot(QString command)
{
    appendOutput(echoLine(command));
    ProcessRequest request;
    request.program = userShell();
    request.arguments = {QStringLiteral("-l"), QStringLiteral("-c"), command};
    if (m_cwd.isLocalFile())
        request.workingDirectory = FileNameCodec::localPath(m_cwd);
    request.timeoutMs = m_commandTimeoutMs;
    request.graceMs = 1000;
    request.mergeStandardError = true;
    const int limitSeconds = qRound(m_commandTimeoutMs / 1000.0);
    QPointer<TerminalSession> self(this);
    QFuture<ProcessResult> running = ProcessRunner::run(request, m_oneShots.token());
    QString text;
    try {
        const ProcessResult result = co_await WorkPool::joining(running);
        text = result.outputText();
        if (result.timedOut) {
            const QString notice = QStringLiteral("command timed out after %1s").arg(limitSeconds);
            text = text.isEmpty() ? notice : text + u'\n' + notice + u'\n';
        }
    } catch (const ProcessError &error) {
        text = QStringLiteral("error: ") + error.message() + u'\n';
    }
    if (!self)
        co_return;
    QString shown = TerminalText::stripANSI(text);
    if (!text.endsWith(u'\n'))
        shown += u'\n';
    appendOutput(shown);
}

} // namespace Pelk
