#include "RemoteToolRunner.h"

#include "Platform/WorkPool.h"

#include <algorithm>
#include <limits>

namespace Pelk {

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

int boundedInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

namespace RemoteToolRunner {

RemoteToolResult runSync(const RemoteToolRequest &request)
{
    // The cap ends the run through a token of its own, linked to the caller's.
    CancellationSource stopper(request.token);
    bool capped = false; // touched only on this thread, where the pipes are read
    qint64 printed = 0;
    OutputLines lines(request.onOutputLine);

    ProcessRequest process;
    process.program = request.tool;
    process.arguments = request.arguments;
    process.environment = request.environment;
    process.standardInput = request.standardInput;
    process.timeoutMs = request.timeoutMs;
    process.graceMs = request.graceMs;
    const qint64 cap = std::max<qint64>(request.outputCap, 1);
    process.onOutput = [&](int stream, QByteArrayView bytes) {
        if (capped)
            return;
        printed += bytes.size();
        if (printed > cap) {
            capped = true;
            stopper.cancel();
            return;
        }
        if (stream == 1 && request.onOutputLine)
            lines.append(bytes);
    };

    const ProcessResult ran = ProcessRunner::runSync(process, stopper.token());
    RemoteToolResult result;
    result.exitCode = ran.exitCode;
    result.signal = ran.signal;
    result.timedOut = ran.timedOut;
    result.outputCapped = capped;
    result.cancelled = ran.cancelled && !capped;
    result.standardOutput = ran.standardOutput;
    result.standardError = ran.standardError;
    // What came after the cap was passed is not the tool's answer.
    if (capped) {
        result.standardOutput.truncate(boundedInt(std::min<qint64>(result.standardOutput.size(), cap)));
        result.standardError.truncate(boundedInt(std::min<qint64>(result.standardError.size(), cap)));
    }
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
