#pragma once

#include "CancellationToken.h"
#include "PelkError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFuture>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace Pelk {

struct ProcessRequest
{
    static constexpr qint64 defaultOutputLimit = 16 << 20;

    QString program;                     // absolute path, or a bare name looked up on PATH
    QStringList arguments;
    QString workingDirectory;            // empty: inherit
    QMap<QString, QString> environment;  // set or override these variables
    QStringList unsetEnvironment;        // remove these variables
    QByteArray standardInput;            // written, then stdin is closed
    int timeoutMs = 30000;               // 0 or less: no limit
    int graceMs = 2000;                  // between SIGTERM and SIGKILL
    // The most bytes kept of standard output and error together. A tool that prints more is
    // ended (as at the time limit) and the call fails with ProcessError::OutputTooLarge, so
    // no tool can fill the memory. Set it to what the call can really need: a version probe
    // needs little, the status of a huge repository a lot. Values below 1 count as 1.
    qint64 outputLimit = defaultOutputLimit;
    // A launcher (xdg-open and the like): what it starts must outlive the call. The child gets
    // a session of its own, its two output streams go to /dev/null (a launched application
    // must not hold, or die writing to, pipes nobody reads any more), and the time limit or a
    // cancellation ends the child alone, never what it started. Nothing is captured.
    bool leavesDescendants = false;
    // Standard error goes into the standard output's pipe, so the two stay in the order they
    // were written (a command whose output is shown as one text); standardError stays empty.
    bool mergeStandardError = false;
    // Sees each piece of output as it arrives (stream 1 is standard output, 2 standard error),
    // on the thread that runs the child, before the piece is collected into the result: for
    // callers that act while the tool runs (progress lines, an output cap that cancels the run).
    // It must not block.
    std::function<void(int stream, QByteArrayView bytes)> onOutput;
    // onOutput takes standard output whole (a reader that keeps what it makes of it): the
    // result does not hold it as well. It still counts toward outputLimit.
    bool onOutputTakesStandardOutput = false;
    // A conversation over the child's standard input, for a tool that speaks a protocol on its
    // standard streams: each piece of standard output as it arrives (on the thread that runs
    // the child, after onOutput) is answered with bytes written to standard input after what
    // is queued. Standard input stays open after `standardInput` until an answer sets *done;
    // it closes once everything queued is written. It must not block.
    std::function<QByteArray(QByteArrayView output, bool *done)> converse;
};

struct ProcessResult
{
    int exitCode = -1;        // valid when exited normally
    int signal = 0;           // non-zero when ended by a signal
    bool timedOut = false;    // ended by the time limit
    bool cancelled = false;   // ended by the cancellation token
    bool outputLimitExceeded = false; // ended for printing more than the request's outputLimit
    QByteArray standardOutput;
    QByteArray standardError;

    bool succeeded() const { return !timedOut && !cancelled && signal == 0 && exitCode == 0; }
    // Decoded as UTF-8; invalid bytes become U+FFFD, so one bad byte never empties the text.
    QString outputText() const;
    QString errorText() const;
};

class ProcessError : public PelkError
{
public:
    enum class Kind { ToolMissing, LaunchFailed, WorkingDirectoryMissing, OutputTooLarge };
    // code: the errno of a launch failure. folder: the missing working directory.
    ProcessError(Kind kind, QString tool, int code = 0, QString folder = {});
    // The tool printed more than outputLimit bytes and was ended.
    static ProcessError outputTooLarge(QString tool, qint64 outputLimit);
    Kind kind() const { return m_kind; }
    const QString &tool() const { return m_tool; }
    int code() const { return m_code; }
    const QString &folder() const { return m_folder; }
    qint64 outputLimit() const { return m_outputLimit; }
    // "The tool “git” could not be found."
    // "The tool “git” could not be started: Permission denied."
    // "The tool “git” could not be started because the folder “/x” does not exist."
    // "The tool “git” was stopped because its output passed the limit of 16 MiB."
    QString message() const override;

private:
    Kind m_kind;
    QString m_tool;
    int m_code;
    QString m_folder;
    qint64 m_outputLimit = 0;
};

// Runs external tools by argument vector, never through a shell. The child gets its own
// process group; at the time limit or on cancellation the group gets SIGTERM, then SIGKILL
// after the grace period, and is always reaped before the call returns. Descendants that
// still hold the output pipes once the child has exited are ended the same way (unless the
// request is a launcher: see ProcessRequest::leavesDescendants). A child that is not a
// launcher also gets SIGTERM when Pelk itself ends without reaping it (killed or crashed).
namespace ProcessRunner {
// Absolute path of a tool found on PATH (or the path itself if absolute and executable); empty if none.
QString findExecutable(const QString &name);
// The same, searching the given colon-separated list of folders. Empty and relative entries
// are skipped: a tool is never picked up from whatever the current folder happens to be.
QString findExecutable(const QString &name, const QString &searchPath);
// Blocks the calling (worker) thread. Throws ProcessError when the tool is missing or cannot
// start, or when it printed more than the request's outputLimit (it is then ended first).
ProcessResult runSync(const ProcessRequest &request, const CancellationToken &token = {});
// Runs on WorkPool::io(); the future carries the result or the ProcessError.
QFuture<ProcessResult> run(ProcessRequest request, CancellationToken token = {});
} // namespace ProcessRunner

} // namespace Pelk
