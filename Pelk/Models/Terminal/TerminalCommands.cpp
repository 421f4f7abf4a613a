// TerminalSession: the commands typed into a tab.
#include "TerminalSession.h"

#include "PTYProcess.h"

#include "Platform/FileNameCodec.h"
#include "Platform/Paths.h"
#include "Platform/ProcessRunner.h"
#include "Platform/WorkPool.h"
#include "Terminal/TerminalText.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QPointer>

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
    if (command == QLatin1String("cd") || command == QLatin1String("cd ~")) {
        setCwd(FileNameCodec::fileUrl(Paths::homeDir()));
        appendOutput(echoLine(command));
        co_return;
    }
    if (command.startsWith(QLatin1String("cd "))) {
        co_await changeFolder(command);
        co_return;
    }
    if (m_pty) {
        // The shell's own echo replaces this line with its next output.
        appendOutput(echoLine(command));
        m_pty->write(command.toUtf8() + '\n');
        co_return;
    }
    co_await runOneShot(command);
}

// The built-in cd moves the session alone: a live shell stays in its own folder.
QCoro::Task<> TerminalSession::changeFolder(QString command)
{
    const QString argument = TerminalText::trimmedHorizontal(QStringView(command).sliced(3));
    const QString base = localPathOf(m_cwd);
    QPointer<TerminalSession> self(this);
    QFuture<std::optional<QString>> looking =
        WorkPool::run(WorkPool::io(), [argument, base] { return folderTarget(argument, base); });
    const std::optional<QString> target = co_await looking;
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
        const ProcessResult result = co_await running;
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
