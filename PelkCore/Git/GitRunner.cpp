#include "GitRunner.h"

#include "GitError.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/ProcessRunner.h"
#include "ReadGuards.h"
#include "Terminal/TerminalText.h"

#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace Pelk {

namespace {

constexpr int graceMs = 1000;

// What git printed, as a sheet may show it: without the colours a user's "color.ui=always"
// (or color.advice, color.status ...) puts into every command's words, hints and errors, and
// without the other control characters, trimmed at its end.
QString shownText(const QString &printed)
{
    const QString text = TerminalText::stripANSI(printed);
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
    , m_guards(std::make_shared<ReadGuards>())
{
}

namespace {

// The number of GIT_CONFIG_KEY_n entries the child's environment already has.
int configCountIn(const std::optional<QMap<QString, QString>> &environment)
{
    const QString key = QStringLiteral("GIT_CONFIG_COUNT");
    const QString value = environment ? environment->value(key) : qEnvironmentVariable("GIT_CONFIG_COUNT");
    bool ok = false;
    const int count = value.toInt(&ok);
    return ok && count > 0 ? count : 0;
}

} // namespace

std::optional<QString> GitRunner::missingObject(const QString &errorText)
{
    // What git says when GIT_NO_LAZY_FETCH kept it from fetching, and, from a git without
    // it, what the fetch it started says when no transport is allowed.
    static const QRegularExpression refused(QStringLiteral("lazy fetching disabled|transport '[^']*' not allowed"));
    if (!refused.match(errorText).hasMatch())
        return std::nullopt;
    static const QRegularExpression objectId(QStringLiteral("\\b([0-9a-f]{64}|[0-9a-f]{40})\\b"));
    const QRegularExpressionMatch named = objectId.match(errorText);
    return named.hasMatch() ? named.captured(1) : QString();
}

const QStringList &GitRunner::withheldEnvironment()
{
    static const QStringList names{QStringLiteral("GIT_DIFF_OPTS"), QStringLiteral("GIT_EXTERNAL_DIFF")};
    return names;
}

QMap<QString, QString> GitRunner::guardFor(const QUrl &folder) const
{
    return m_guards->guardFor(FileNameCodec::localPath(folder), configCountIn(m_environment), configProbe(folder));
}

ReadGuards::Sources GitRunner::configSources(const QUrl &folder) const
{
    return m_guards->sourcesFor(FileNameCodec::localPath(folder), configCountIn(m_environment), configProbe(folder));
}

std::function<QByteArray()> GitRunner::configProbe(const QUrl &folder) const
{
    return [this, folder] {
        // Reading the configuration runs nothing the repository names.
        GitCall listing{{QStringLiteral("config"), QStringLiteral("-z"), QStringLiteral("--show-origin"),
                         QStringLiteral("--name-only"), QStringLiteral("--list")},
                        folder};
        listing.readOnly = true;
        listing.guard = QMap<QString, QString>();
        return run(listing);
    };
}

int GitRunner::guardProbes() const
{
    return m_guards->probes();
}

QStringList GitRunner::argumentVector(const GitCall &call) const
{
    QStringList argv;
    argv.reserve(call.arguments.size() + 5);
    // Started through env, the program needs git's name first; started directly it is git.
    if (QFileInfo(m_executable).fileName() == QLatin1String("env"))
        argv << QStringLiteral("git");
    if (call.readOnly) {
        // No transport at all: git that predates GIT_NO_LAZY_FETCH still fetches a missing
        // object of a partial clone, and the fetch is a child git that inherits this setting.
        argv << QStringLiteral("-c") << QStringLiteral("core.fsmonitor=false") << QStringLiteral("-c")
             << QStringLiteral("log.showSignature=false") << QStringLiteral("-c") << QStringLiteral("protocol.allow=never");
    }
    for (const QString &setting : call.configuration)
        argv << QStringLiteral("-c") << setting;
    if (call.literalPathspecs)
        argv << QStringLiteral("--literal-pathspecs");
    for (int i = 0; i < call.arguments.size(); ++i) {
        if (i == call.endOfOptionsAt)
            argv << QStringLiteral("--end-of-options");
        argv << call.arguments.at(i);
        if (i == 0 && call.readOnly && call.arguments.at(0) == QLatin1String("status"))
            argv << QStringLiteral("--ignore-submodules=dirty");
    }
    if (call.endOfOptionsAt == call.arguments.size())
        argv << QStringLiteral("--end-of-options");
    return argv;
}

ProcessRequest GitRunner::request(const GitCall &call) const
{
    // A folder that is not a local folder is refused rather than replaced by the process's
    // own current folder, which could be any other repository.
    if (!call.folder.isLocalFile() || !FileOps::isFolder(FileNameCodec::localPath(call.folder)))
        throw GitError::notARepository(call.folder);

    ProcessRequest request;
    request.program = m_executable;
    request.arguments = argumentVector(call);
    request.workingDirectory = FileNameCodec::localPath(call.folder);
    request.timeoutMs = int(m_timeLimit.count());
    request.graceMs = graceMs;
    request.outputLimit = call.outputLimit;
    if (call.standardInput)
        request.standardInput = *call.standardInput;
    if (call.onOutput) {
        request.onOutput = [onOutput = call.onOutput](int stream, QByteArrayView bytes) {
            if (stream == 1)
                onOutput(bytes);
        };
        request.onOutputTakesStandardOutput = true;
    }
    if (m_environment) {
        request.environment = *m_environment;
        const QStringList inherited = QProcessEnvironment::systemEnvironment().keys();
        for (const QString &name : inherited) {
            if (!m_environment->contains(name))
                request.unsetEnvironment << name;
        }
    }
    for (const QString &name : withheldEnvironment()) {
        request.environment.remove(name);
        request.unsetEnvironment << name;
    }
    if (call.readOnly) {
        request.environment.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
        // No lazy fetch (git 2.39.4, 2.45.1 and later), and no transport for one an older git
        // starts: an empty allow-list outranks every protocol setting, including a
        // repository's own "protocol.file.allow=always", which beats the -c option above.
        request.environment.insert(QStringLiteral("GIT_NO_LAZY_FETCH"), QStringLiteral("1"));
        request.environment.insert(QStringLiteral("GIT_ALLOW_PROTOCOL"), QString());
        const QMap<QString, QString> guard = call.guard ? *call.guard : guardFor(call.folder);
        request.environment.insert(guard);
    }
    // Nobody can answer a credential prompt on the terminal Pelk happened to start from; without
    // this, a fetch from such a shell would sit out the whole time limit before failing.
    request.environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    // Into a pipe git flushes after every record (each commit of a log): the whole output is
    // read at the end anyway, and a thousand wake-ups cost more than the listing itself.
    request.environment.insert(QStringLiteral("GIT_FLUSH"), QStringLiteral("0"));
    return request;
}

QByteArray GitRunner::run(const GitCall &call, QByteArray *standardError) const
{
    const QString command = call.arguments.join(QLatin1Char(' '));
    const ProcessRequest request = this->request(call);
    ProcessResult result;
    try {
        result = ProcessRunner::runSync(request);
    } catch (const ProcessError &error) {
        if (error.kind() == ProcessError::Kind::WorkingDirectoryMissing) // removed since the check
            throw GitError::notARepository(call.folder);
        if (error.kind() == ProcessError::Kind::OutputTooLarge)
            throw GitError::commandFailed(command, -1, error.message());
        throw GitError::gitNotInstalled();
    }
    if (result.timedOut)
        throw GitError::timedOut(command, m_timeLimit.count());
    if (result.signal != 0) // ended by someone else's signal: report the signal as the status
        throw GitError::commandFailed(command, result.signal, shownText(result.errorText()));
    if (result.exitCode != 0) {
        QString text = shownText(result.errorText());
        if (text.isEmpty())
            text = shownText(result.outputText());
        if (call.readOnly) {
            if (const std::optional<QString> object = missingObject(text))
                throw GitError::objectNotInClone(command, result.exitCode, text, *object);
        }
        throw GitError::commandFailed(command, result.exitCode, text);
    }
    if (standardError)
        *standardError = result.standardError;
    return result.standardOutput;
}

} // namespace Pelk
