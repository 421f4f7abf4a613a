#include "RemoteToolRunner.h"

#include "Platform/WorkPool.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Pelk {

void RemoteToolRequest::setTimeoutSeconds(double seconds)
{
    if (!(seconds > 0)) {
        timeoutMs = 1;
        return;
    }
    const double milliseconds = std::ceil(seconds * 1000.0);
    if (!std::isfinite(milliseconds) || milliseconds >= double(std::numeric_limits<int>::max())) {
        timeoutMs = 0;
        return;
    }
    timeoutMs = std::max(1, int(milliseconds));
}

QString RemoteToolResult::outputText() const
{
    return QString::fromUtf8(standardOutput);
}

QString RemoteToolResult::errorText() const
{
    return QString::fromUtf8(standardError);
}

namespace {

// Cuts standard output into lines while it arrives, in pieces of any size: a carriage return
// or a line feed ends a line (so a progress meter's rewrites are lines of their own), and an
// empty line is no line. Used on one thread only, the one that reads the tool's pipes.
class OutputLines
{
public:
    explicit OutputLines(const std::function<void(const QString &)> &handler) : m_handler(handler) {}

    void append(QByteArrayView bytes)
    {
        for (const char byte : bytes) {
            if (byte != '\r' && byte != '\n') {
                m_pending.append(byte);
                continue;
            }
            if (m_pending.isEmpty())
                continue;
            const QString line = QString::fromUtf8(m_pending);
            m_pending.clear();
            m_handler(line);
        }
    }

private:
    const std::function<void(const QString &)> &m_handler;
    QByteArray m_pending;
};

} // namespace

namespace RemoteToolRunner {

RemoteToolResult runSync(const RemoteToolRequest &request)
{
    OutputLines lines(request.onOutputLine);
    ProcessRequest process;
    process.program = request.tool;
    process.arguments = request.arguments;
    process.environment = request.environment;
    process.standardInput = request.standardInput;
    process.converse = request.converse;
    process.timeoutMs = request.timeoutMs;
    process.graceMs = request.graceMs;
    // The process runner's own cap (both streams together) ends a tool that prints past it.
    process.outputLimit = std::max<qint64>(request.outputCap, 1);
    process.onOutputTakesStandardOutput = request.onOutputTakesAll && request.onOutput && !request.onOutputLine;
    if (request.onOutputLine || request.onOutput) {
        process.onOutput = [&lines, &request](int stream, QByteArrayView bytes) {
            if (stream != 1)
                return;
            if (request.onOutput)
                request.onOutput(bytes);
            if (request.onOutputLine)
                lines.append(bytes);
        };
    }

    RemoteToolResult result;
    ProcessResult ran;
    try {
        ran = ProcessRunner::runSync(process, request.token);
    } catch (const ProcessError &error) {
        if (error.kind() != ProcessError::Kind::OutputTooLarge)
            throw;
        // What the tool printed past its cap is not its answer: nothing of it is kept.
        result.outputCapped = true;
        return result;
    }
    result.exitCode = ran.exitCode;
    result.signal = ran.signal;
    result.timedOut = ran.timedOut;
    result.cancelled = ran.cancelled;
    result.standardOutput = ran.standardOutput;
    result.standardError = ran.standardError;
    return result;
}

QFuture<RemoteToolResult> run(RemoteToolRequest request)
{
    return WorkPool::run(WorkPool::io(), [request = std::move(request)] { return runSync(request); });
}

QString commandText(const QString &tool, const QStringList &arguments)
{
    QStringList parts{tool};
    parts.append(arguments);
    return parts.join(QLatin1Char(' '));
}

} // namespace RemoteToolRunner

} // namespace Pelk
