/*
 * Turns a request to run a tool into a checked launch and its outcome into a result or a
 * ProcessError. runSync() checks the working folder, finds the program, refuses text with NUL
 * bytes and builds the environment, in that order, before ChildProcess::run starts anything. run()
 * does the same on the I/O pool. A tool that exits with an error, times out or is cancelled still
 * comes back as a ProcessResult; exceptions are kept for launches that fail and for too much
 * output.
 */
#include "ProcessRunner.h"

#include "ChildProcess.h"
#include "FileNameCodec.h"
#include "FileOps.h"
#include "WorkPool.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPromise>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

namespace Pelk {

QString ProcessResult::outputText() const
{
    return QString::fromUtf8(standardOutput);
}

QString ProcessResult::errorText() const
{
    return QString::fromUtf8(standardError);
}

ProcessError::ProcessError(Kind kind, QString tool, int code, QString folder)
    : m_kind(kind), m_tool(std::move(tool)), m_code(code), m_folder(std::move(folder))
{
}

ProcessError ProcessError::outputTooLarge(QString tool, qint64 outputLimit)
{
    // The constructor leaves the limit at 0, so it is set here for message() to print.
    ProcessError error(Kind::OutputTooLarge, std::move(tool));
    error.m_outputLimit = outputLimit;
    return error;
}

QString ProcessError::message() const
{
    switch (m_kind) {
    case Kind::OutputTooLarge:
        return QStringLiteral("The tool “%1” was stopped because its output passed the limit of %2.")
            .arg(m_tool, QLocale(QLocale::English).formattedDataSize(m_outputLimit, 0));
    case Kind::ToolMissing:
        return QStringLiteral("The tool “%1” could not be found.").arg(m_tool);
    case Kind::WorkingDirectoryMissing:
        return QStringLiteral("The tool “%1” could not be started because the folder “%2” does not exist.")
            .arg(m_tool, m_folder);
    case Kind::LaunchFailed:
        break;
    }
    // A code of 0 means no errno is known, so the sentence ends without a reason.
    if (m_code == 0)
        return QStringLiteral("The tool “%1” could not be started.").arg(m_tool);
    return QStringLiteral("The tool “%1” could not be started: %2.").arg(m_tool, qt_error_string(m_code));
}

namespace {

bool hasNulByte(const QString &text)
{
    return text.contains(QChar(u'\0'));
}

// The child's environment: the process's own with the request's changes. Only the child
// sees them; the process's environment is never touched.
std::vector<QByteArray> childEnvironment(const ProcessRequest &request, const QString &tool)
{
    // Holds the names to leave out of the inherited entries, both overridden and unset ones, so an
    // overridden variable doesn't appear twice.
    QSet<QByteArray> replaced;
    for (auto it = request.environment.cbegin(); it != request.environment.cend(); ++it) {
        // Entries are joined as name=value: a name "A=B" with value "c" would read back as A set
        // to "B=c".
        if (it.key().isEmpty() || it.key().contains(u'=') || hasNulByte(it.key()) || hasNulByte(it.value()))
            throw ProcessError(ProcessError::Kind::LaunchFailed, tool, EINVAL);
        replaced.insert(FileNameCodec::encode(it.key()));
    }
    for (const QString &name : request.unsetEnvironment)
        replaced.insert(FileNameCodec::encode(name));

    std::vector<QByteArray> result;
    for (char **entry = environ; *entry; ++entry) {
        const QByteArrayView text(*entry);
        const qsizetype equals = text.indexOf('=');
        const QByteArray name = (equals < 0 ? text : text.first(equals)).toByteArray();
        if (!replaced.contains(name))
            result.emplace_back(text.toByteArray());
    }
    for (auto it = request.environment.cbegin(); it != request.environment.cend(); ++it) {
        // A name both set and unset ends up unset; searchPathFor() follows the same rule for PATH.
        if (!request.unsetEnvironment.contains(it.key()))
            result.push_back(FileNameCodec::encode(it.key()) + '=' + FileNameCodec::encode(it.value()));
    }
    return result;
}

bool isExecutableFile(const QString &path)
{
    const QByteArray encoded = FileNameCodec::encode(path);
    struct stat info;
    // Folders usually carry the execute permission too, so access() alone would accept them;
    // stat() follows links, so a link to a program counts.
    return ::stat(encoded.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::access(encoded.constData(), X_OK) == 0;
}

QString searchPathFor(const ProcessRequest &request)
{
    const QString key = QStringLiteral("PATH");
    // The request's own PATH wins, so a bare name is looked up where the child itself would look.
    if (request.environment.contains(key) && !request.unsetEnvironment.contains(key))
        return request.environment.value(key);
    if (qEnvironmentVariableIsSet("PATH"))
        return qEnvironmentVariable("PATH");
    return QStringLiteral("/usr/local/bin:/usr/bin:/bin");
}

} // namespace

namespace ProcessRunner {

QString findExecutable(const QString &name, const QString &searchPath)
{
    if (name.isEmpty() || hasNulByte(name))
        return {};
    if (name.contains(u'/')) {
        const QString path = QDir::cleanPath(QFileInfo(name).absoluteFilePath());
        return isExecutableFile(path) ? path : QString();
    }
    // With "/usr/bin::tools:/bin", just /usr/bin and /bin are searched, in that order, and the
    // first match wins.
    for (const QString &folder : searchPath.split(u':', Qt::SkipEmptyParts)) {
        if (!folder.startsWith(u'/'))
            continue;
        const QString candidate = QDir::cleanPath(folder + u'/' + name);
        if (isExecutableFile(candidate))
            return candidate;
    }
    return {};
}

QString findExecutable(const QString &name)
{
    return findExecutable(name, searchPathFor(ProcessRequest{}));
}

ProcessResult runSync(const ProcessRequest &request, const CancellationToken &token)
{
    // Cancelled before the start: nothing is launched or checked, and exitCode keeps its -1.
    if (token.isCancelled()) {
        ProcessResult result;
        result.cancelled = true;
        return result;
    }
    const QString &tool = request.program;
    const QString &folder = request.workingDirectory;
    // The folder's own bytes: a name that is not UTF-8 is a folder like any other.
    if (!folder.isEmpty() && !FileOps::isFolder(folder))
        throw ProcessError(ProcessError::Kind::WorkingDirectoryMissing, tool, 0, folder);

    QString path;
    // A relative path counts from the request's folder: "./build.sh" with folder "/src" becomes
    // "/src/build.sh".
    if (tool.contains(u'/')) {
        // A path names exactly one file: if it is there but cannot run, say why.
        path = QDir::cleanPath(QDir(folder.isEmpty() ? QDir::currentPath() : folder).absoluteFilePath(tool));
        struct stat toolStatus;
        if (::stat(FileNameCodec::encode(path).constData(), &toolStatus) != 0)
            path.clear();
    } else {
        path = findExecutable(tool, searchPathFor(request));
    }
    if (path.isEmpty())
        throw ProcessError(ProcessError::Kind::ToolMissing, tool);
    // A NUL would silently cut an argument short.
    if (hasNulByte(path) || hasNulByte(folder) || std::any_of(request.arguments.cbegin(), request.arguments.cend(), hasNulByte))
        throw ProcessError(ProcessError::Kind::LaunchFailed, tool, EINVAL);

    // Stays unset when the request changes nothing, and a null pointer is then passed on.
    // Otherwise the pointer refers to this local, which outlives the blocking call.
    std::optional<std::vector<QByteArray>> environment;
    if (!request.environment.isEmpty() || !request.unsetEnvironment.isEmpty())
        environment = childEnvironment(request, tool);
    ProcessResult result = ChildProcess::run(path, request, environment ? &*environment : nullptr, token);
    // The output collected so far is dropped with the result. The limit is raised to at least 1 so
    // the message names the one that applied.
    if (result.outputLimitExceeded)
        throw ProcessError::outputTooLarge(tool, std::max<qint64>(request.outputLimit, 1));
    return result;
}

QFuture<ProcessResult> run(ProcessRequest request, CancellationToken token)
{
    // The task owns its request and token, so the caller's may go before it starts.
    return WorkPool::run(WorkPool::io(), [request = std::move(request), token = std::move(token)] {
        return runSync(request, token);
    });
}

} // namespace ProcessRunner

} // namespace Pelk
