#include "SubprocessUtil.h"

#include "Git/GitService.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/ProcessRunner.h"
#include "Platform/WorkPool.h"
#include "Terminal/TerminalText.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace Pelk::SubprocessUtil {

namespace {

constexpr int graceMs = 1000;

ProcessRequest requestFor(const QString &program, QStringList arguments, const QString &folder, double timeout,
                          QMap<QString, QString> environment, qint64 outputLimit)
{
    ProcessRequest request;
    request.program = program;
    request.arguments = std::move(arguments);
    request.workingDirectory = folder;
    request.environment = std::move(environment);
    // A limit of zero would mean none to the process runner; here it means at once.
    request.timeoutMs = std::isfinite(timeout) ? int(std::clamp(std::ceil(timeout * 1000), 1.0, 2147483647.0)) : 2147483647;
    request.graceMs = graceMs;
    request.outputLimit = outputLimit;
    return request;
}

QCoro::Task<Result> runRequest(ProcessRequest request)
{
    QFuture<ProcessResult> running = ProcessRunner::run(std::move(request));
    ProcessResult finished;
    try {
        finished = co_await WorkPool::joining(running);
    } catch (const ProcessError &error) {
        if (error.kind() != ProcessError::Kind::OutputTooLarge)
            co_return Result::spawnFailed(error.message());
        Value value;
        value.exitCode = -1;
        value.standardErrorBytes = error.message().toUtf8();
        co_return Result::success(std::move(value));
    }
    if (finished.timedOut)
        co_return Result::timedOut();
    Value value;
    value.exitCode = finished.signal != 0 ? finished.signal : finished.exitCode;
    value.standardOutputBytes = std::move(finished.standardOutput);
    value.standardErrorBytes = std::move(finished.standardError);
    co_return Result::success(std::move(value));
}

} // namespace

QString Value::standardOutput() const
{
    return QString::fromUtf8(standardOutputBytes);
}

QString Value::standardError() const
{
    // Shown in the sheets: without the colours a user's color settings add to git's words.
    return TerminalText::stripANSI(QString::fromUtf8(standardErrorBytes));
}

QCoro::Task<Result> run(QUrl executable, QStringList arguments, QUrl cwd, double timeout,
                        QMap<QString, QString> environment, qint64 outputLimit)
{
    const QString program = executable.isLocalFile() ? FileNameCodec::localPath(executable) : QString();
    if (!program.startsWith(QLatin1Char('/')))
        co_return Result::spawnFailed(ProcessError(ProcessError::Kind::ToolMissing, executable.toDisplayString()).message());
    // An empty folder would let the child run wherever the application happens to be.
    const QString folder = cwd.isLocalFile() ? FileNameCodec::localPath(cwd) : QString();
    if (!folder.startsWith(QLatin1Char('/')) || !FileOps::isFolder(folder)) {
        const QString shown = cwd.isLocalFile() ? FileNameCodec::display(folder) : cwd.toDisplayString();
        co_return Result::spawnFailed(ProcessError(ProcessError::Kind::WorkingDirectoryMissing, program, 0, shown).message());
    }

    ProcessRequest request = requestFor(program, std::move(arguments), folder, timeout, std::move(environment), outputLimit);
    co_return co_await runRequest(std::move(request));
}

QCoro::Task<Result> runGit(GitCall call, double timeout)
{
    // An empty folder would let the child run wherever the application happens to be.
    const QString folder = call.folder.isLocalFile() ? FileNameCodec::localPath(call.folder) : QString();
    if (!folder.startsWith(QLatin1Char('/')) || !FileOps::isFolder(folder)) {
        const QString shown = call.folder.isLocalFile() ? FileNameCodec::display(folder) : call.folder.toDisplayString();
        co_return Result::spawnFailed(
            ProcessError(ProcessError::Kind::WorkingDirectoryMissing, QStringLiteral("/usr/bin/env"), 0, shown).message());
    }
    // The service's own request: its argument vector and its environment, which for a read
    // holds the guard that keeps the repository's programs from running. Finding that guard
    // may take a git run, never on this thread.
    QFuture<ProcessRequest> preparing = WorkPool::run(WorkPool::io(), [git = GitService::shared(), call] {
        return git.requestFor(call);
    });
    ProcessRequest request;
    try {
        request = co_await WorkPool::joining(preparing);
    } catch (const GitError &error) {
        // The guard's look at the configuration is git too: its outcome is the call's.
        if (error.kind() == GitError::Kind::timedOut)
            co_return Result::timedOut();
        if (error.kind() != GitError::Kind::commandFailed)
            co_return Result::spawnFailed(error.message());
        Value value;
        value.exitCode = error.exitCode();
        value.standardErrorBytes = error.stderrText().toUtf8();
        co_return Result::success(std::move(value));
    }
    // Through env the vector already starts with git's name; otherwise env is told which git.
    if (QFileInfo(request.program).fileName() != QLatin1String("env"))
        request.arguments.prepend(request.program);
    request.program = QStringLiteral("/usr/bin/env");
    request.standardInput.clear();
    const ProcessRequest limits = requestFor(request.program, {}, folder, timeout, {}, call.outputLimit);
    request.timeoutMs = limits.timeoutMs;
    request.graceMs = limits.graceMs;
    request.outputLimit = limits.outputLimit;
    co_return co_await runRequest(std::move(request));
}

} // namespace Pelk::SubprocessUtil
