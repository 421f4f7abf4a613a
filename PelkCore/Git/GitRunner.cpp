#include "GitRunner.h"

#include "GitError.h"
#include "Platform/ProcessRunner.h"

#include <QFileInfo>
#include <QProcessEnvironment>

namespace Pelk {

namespace {

constexpr int graceMs = 1000;

QString trimmedEnd(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace

GitRunner::GitRunner(QString executable, std::optional<QMap<QString, QString>> environment,
                     std::chrono::milliseconds timeLimit)
    : m_executable(std::move(executable))
    , m_environment(std::move(environment))
    , m_timeLimit(timeLimit)
{
}

QStringList GitRunner::argumentVector(const GitCall &call) const
{
    QStringList argv;
    argv.reserve(call.arguments.size() + 5);
    // Started through env, the program needs git's name first; started directly it is git.
    if (QFileInfo(m_executable).fileName() == QLatin1String("env"))
        argv << QStringLiteral("git");
    if (call.unattended)
        argv << QStringLiteral("-c") << QStringLiteral("core.fsmonitor=false");
    if (call.literalPathspecs)
        argv << QStringLiteral("--literal-pathspecs");
    for (int i = 0; i < call.arguments.size(); ++i) {
        if (i == call.endOfOptionsAt)
            argv << QStringLiteral("--end-of-options");
        argv << call.arguments.at(i);
    }
    if (call.endOfOptionsAt == call.arguments.size())
        argv << QStringLiteral("--end-of-options");
    return argv;
}

QByteArray GitRunner::run(const GitCall &call) const
{
    const QString command = call.arguments.join(QLatin1Char(' '));
    // A folder that is not a local folder is refused rather than replaced by the process's
    // own current folder, which could be any other repository.
    if (!call.folder.isLocalFile() || !QFileInfo(call.folder.toLocalFile()).isDir())
        throw GitError::notARepository(call.folder);

    ProcessRequest request;
    request.program = m_executable;
    request.arguments = argumentVector(call);
    request.workingDirectory = call.folder.toLocalFile();
    request.timeoutMs = int(m_timeLimit.count());
    request.graceMs = graceMs;
    if (call.standardInput)
        request.standardInput = *call.standardInput;
    if (m_environment) {
        request.environment = *m_environment;
        const QStringList inherited = QProcessEnvironment::systemEnvironment().keys();
        for (const QString &name : inherited) {
            if (!m_environment->contains(name))
                request.unsetEnvironment << name;
        }
    }
    if (call.unattended)
        request.environment.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
    // Nobody can answer a credential prompt on the terminal Pelk happened to start from; without
    // this, a fetch from such a shell would sit out the whole time limit before failing.
    request.environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));

    ProcessResult result;
    try {
        result = ProcessRunner::runSync(request);
    } catch (const ProcessError &error) {
        if (error.kind() == ProcessError::Kind::WorkingDirectoryMissing) // removed since the check
            throw GitError::notARepository(call.folder);
        throw GitError::gitNotInstalled();
    }
    if (result.timedOut) {
        const QString limit = QString::number(m_timeLimit.count() / 1000);
        throw GitError::commandFailed(command, -1, QStringLiteral("git ") + command + QStringLiteral(" timed out after ")
                                                       + limit + QStringLiteral("s"));
    }
    if (result.signal != 0) // ended by someone else's signal: report the signal as the status
        throw GitError::commandFailed(command, result.signal, trimmedEnd(result.errorText()));
    if (result.exitCode != 0) {
        QString text = trimmedEnd(result.errorText());
        if (text.isEmpty())
            text = trimmedEnd(result.outputText());
        throw GitError::commandFailed(command, result.exitCode, text);
    }
    return result.standardOutput;
}

} // namespace Pelk
