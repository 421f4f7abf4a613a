#pragma once

#include "Platform/CancellationToken.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/ProcessRunner.h"
#include "Platform/WorkPool.h"

#include <QByteArray>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace Pelk {

// One run of a remote kind's command-line tool (sftp, ssh, curl, smbclient and the like).
struct RemoteToolRequest
{
    static constexpr qint64 defaultOutputCap = qint64(64) << 20;

    QString tool;                        // absolute path
    QStringList arguments;               // passed as they are, never through a shell
    QMap<QString, QString> environment;  // set or override these variables for the tool only
    QByteArray standardInput;            // commands for tools that read their batch from stdin
    int timeoutMs = 60000;               // the run's time limit; 0 or less: none
    int graceMs = 2000;                  // between SIGTERM and SIGKILL at the limit
    // The most bytes of standard output and error together that the run may print. A tool that
    // prints more is ended like one at its time limit, and the result says so: a listing of a
    // million entries fits, a tool gone wild cannot fill the memory.
    qint64 outputCap = defaultOutputCap;
    // Each line of standard output as soon as its carriage return or line feed has arrived,
    // decoded leniently; empty lines are skipped, a last line without an end is never handed
    // on. Called on the worker thread that runs the tool; it must not block.
    std::function<void(const QString &line)> onOutputLine;
    // Standard output as it arrives, byte for byte (it is in the result as well, unless
    // onOutputTakesAll), so that a reader can take a long answer while the tool is still
    // sending it. Called on the worker thread that runs the tool; it must not block.
    std::function<void(QByteArrayView bytes)> onOutput;
    // onOutput keeps what it needs of standard output: the result holds none of it (a listing
    // of many entries is then never held twice). It still counts toward outputCap.
    bool onOutputTakesAll = false;
    // A protocol spoken over the tool's standard streams (ProcessRequest::converse): standard
    // output as it arrives, answered with bytes for standard input; *done ends standard input.
    std::function<QByteArray(QByteArrayView output, bool *done)> converse;
    CancellationToken token;             // ends the tool as at the time limit

    // A limit given in seconds: one that is not positive ends the run at once, one too large
    // to count is no limit.
    void setTimeoutSeconds(double seconds);
};

struct RemoteToolResult
{
    int exitCode = -1;       // valid when the tool exited normally
    int signal = 0;          // non-zero when ended by a signal
    bool timedOut = false;
    bool cancelled = false;  // ended by the request's token
    bool outputCapped = false;
    QByteArray standardOutput;
    QByteArray standardError;

    bool succeeded() const { return !timedOut && !cancelled && !outputCapped && signal == 0 && exitCode == 0; }
    // The status to report for a failed run: the exit code, or 128 plus the signal.
    int status() const { return signal != 0 ? 128 + signal : exitCode; }
    // Decoded as UTF-8 with invalid bytes as U+FFFD: one name in another encoding never
    // empties a listing.
    QString outputText() const;
    QString errorText() const;
};

// What a successful run of a remote kind's tool printed, decoded, and its exit status (0).
struct RemoteProcessResult
{
    QString stdoutText;
    QString stderrText;
    qint32 exitCode = 0;
};

// The one runner of the remote kinds' tools, on top of ProcessRunner: argument vectors, a
// time limit that ends the tool (SIGTERM, then SIGKILL) and reaps it, an output cap, lines of
// standard output while the tool runs, stdin for batch commands, lenient decoding.
namespace RemoteToolRunner {
// Blocks the calling worker thread. Throws ProcessError when the tool is missing or cannot
// start; every other outcome is in the result.
RemoteToolResult runSync(const RemoteToolRequest &request);
// Runs on WorkPool::io().
QFuture<RemoteToolResult> run(RemoteToolRequest request);
// The tool's path and every argument joined by single blanks, without quoting: how a failed
// run is named in an error.
QString commandText(const QString &tool, const QStringList &arguments);

// runSync with the outcomes every protocol treats alike raised as errors: a tool that cannot
// start is Error::toolMissing, a run ended by its token CancelledError, one at its time limit
// Error::timeout(), one past its output cap Error::outputTooLarge. Every other outcome is in
// the result.
template<typename Error>
RemoteToolResult runOrThrow(const RemoteToolRequest &request)
{
    RemoteToolResult ran;
    try {
        ran = runSync(request);
    } catch (const ProcessError &) {
        throw Error::toolMissing(request.tool);
    }
    if (ran.cancelled)
        throw CancelledError();
    if (ran.timedOut)
        throw Error::timeout();
    if (ran.outputCapped)
        throw Error::outputTooLarge(request.tool, request.outputCap);
    return ran;
}

// runOrThrow, and a run that did not succeed raised as what `classify` makes of it: it is
// given the result, the tool and its arguments joined as commandText does.
template<typename Error, typename Classify>
RemoteProcessResult runClassified(const RemoteToolRequest &request, const Classify &classify)
{
    const RemoteToolResult ran = runOrThrow<Error>(request);
    RemoteProcessResult result{ran.outputText(), ran.errorText(), qint32(ran.status())};
    if (ran.succeeded())
        return result;
    throw classify(result, commandText(request.tool, request.arguments));
}

// runClassified on WorkPool::io(), awaited: the calling thread never waits for the tool.
template<typename Error, typename Classify>
QCoro::Task<RemoteProcessResult> runClassifiedOnPool(RemoteToolRequest request, Classify classify)
{
    QFuture<RemoteProcessResult> running = WorkPool::run(WorkPool::io(), [request = std::move(request),
                                                                           classify = std::move(classify)] {
        return runClassified<Error>(request, classify);
    });
    RemoteProcessResult result = co_await WorkPool::joining(running);
    co_return result;
}
} // namespace RemoteToolRunner

} // namespace Pelk
