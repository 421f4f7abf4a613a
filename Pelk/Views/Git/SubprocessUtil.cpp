#include "SubprocessUtil.h"

#include "Git/GitService.h"
#include "Platform/FileNameCodec.h"
#include "Platform/ProcessRunner.h"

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

} // namespace

QString Value::standardOutput() const
{
    return QString::fromUtf8(standardOutputBytes);
}

QString Value::standardError() const
{
    return QString::fromUtf8(standardErrorBytes);
}

QCoro::Task<Result> run(QUrl executable, QStringList arguments, QUrl cwd, double timeout,
                        QMap<QString, QString> environment, qint64 outputLimit)
{
    const QString program = executable.isLocalFile() ? FileNameCodec::localPath(executable) : QString();
    if (!program.startsWith(QLatin1Char('/')))
        co_return Result::spawnFailed(ProcessError(ProcessError::Kind::ToolMissing, executable.toDisplayString()).message());
    // An empty folder would let the child run wherever the application happens to be.
    const QString folder = cwd.isLocalFile() ? FileNameCodec::localPath(cwd) : QString();
    if (!folder.startsWith(QLatin1Char('/')) || !QFileInfo(folder).isDir()) {
        const QString shown = cwd.isLocalFile() ? FileNameCodec::display(folder) : cwd.toDisplayString();
        co_return Result::spawnFailed(ProcessError(ProcessError::Kind::WorkingDirectoryMissing, program, 0, shown).message());
    }

    QFuture<ProcessResult> running =
        ProcessRunner::run(requestFor(program, std::move(arguments), folder, timeout, std::move(environment), outputLimit));
    ProcessResult finished;
    try {
        finished = co_await running;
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

QCoro::Task<Result> runGit(GitCall call, double timeout)
{
    const GitService &git = GitService::shared();
    QStringList arguments = git.argumentVector(call);
    // Through env the vector already starts with git's name; otherwise env is told which git.
    if (QFileInfo(git.executable()).fileName() != QLatin1String("env"))
        arguments.prepend(git.executable());
    const QUrl env = QUrl::fromLocalFile(QStringLiteral("/usr/bin/env"));
    QMap<QString, QString> environment{{QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0")}};
    QCoro::Task<Result> running = run(env, std::move(arguments), call.folder, timeout, std::move(environment), call.outputLimit);
    Result result = co_await running;
    co_return result;
}

} // namespace Pelk::SubprocessUtil
