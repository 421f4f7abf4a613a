// The SFTP driver's tool runs: one tool on the shared remote-tool runner, its outcome turned
// into a result or an SFTPError.
#include "SFTPDriver.h"

#include "SFTPError.h"
#include "SFTPErrorClassifier.h"
#include "SFTPProgressParser.h"

#include "Platform/WorkPool.h"
#include "Remotes/RemoteToolRunner.h"

#include <QCoro/QCoroFuture>

namespace Pelk {

// Blocks the calling thread until the tool has ended, which is why runProcess() hands it to the
// I/O pool. It returns only for a run that succeeded within the output cap; a failed run leaves as
// an exception, so callers need not look at the exit code.
SFTPDriver::ProcessResult SFTPDriver::runProcessSync(const QString &executable, const QStringList &arguments,
                                                     double timeout, const std::optional<QString> &progressRemotePath,
                                                     const ProgressHandler &progressHandler,
                                                     const CancellationToken &token)
{
    RemoteToolRequest request;
    request.tool = executable;
    request.arguments = arguments;
    // Names reach the listing as UTF-8, not as octal escapes of a non-UTF-8 locale.
    request.environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    request.setTimeoutSeconds(timeout);
    request.token = token;
    if (progressRemotePath && progressHandler) {
        // The handler is captured by reference, which holds because the request lives only as long
        // as this blocking call. The remote path is copied in, since progress reports carry it and
        // not the name sftp prints. Lines that are not progress are dropped.
        request.onOutputLine = [remotePath = *progressRemotePath, &progressHandler](const QString &line) {
            if (const std::optional<RemoteTransferProgress> progress = SFTPProgressParser::parse(line, remotePath))
                progressHandler(*progress);
        };
    }

    const RemoteToolResult ran = RemoteToolRunner::runOrThrow<SFTPError>(request);
    // Comes before the success test: a tool may exit with 0 although its output was cut, and a cut
    // listing would then pass for a whole one. The shift turns bytes into MiB, so 8388608 gives 8.
    if (ran.outputCapped) {
        throw SFTPError::parseFailure(QStringLiteral("the output of %1 passed %2 MiB.")
                                          .arg(executable)
                                          .arg(request.outputCap >> 20));
    }
    ProcessResult result{ran.outputText(), ran.errorText(), qint32(ran.status())};
    if (ran.succeeded())
        return result;
    // The classifier works from the tool's own words; standard output stands in only when standard
    // error is entirely empty.
    const QString errorText = result.stderrText.isEmpty() ? result.stdoutText : result.stderrText;
    throw SFTPErrorClassifier::classify(RemoteToolRunner::commandText(executable, arguments), result.exitCode, errorText);
}

// Parameters are taken by value because a coroutine outlives the call that starts it: references
// to a caller's temporaries would dangle once it suspends.
QCoro::Task<SFTPDriver::ProcessResult> SFTPDriver::runProcess(QString executable, QStringList arguments, double timeout,
                                                              std::optional<QString> progressRemotePath,
                                                              ProgressHandler progressHandler, CancellationToken token)
{
    // The job owns everything it uses, moved out of the coroutine's frame, so the references
    // runProcessSync() takes stay valid for the whole run.
    QFuture<ProcessResult> run = WorkPool::run(WorkPool::io(), [executable = std::move(executable),
                                                                arguments = std::move(arguments), timeout,
                                                                progressRemotePath = std::move(progressRemotePath),
                                                                progressHandler = std::move(progressHandler),
                                                                token = std::move(token)] {
        return runProcessSync(executable, arguments, timeout, progressRemotePath, progressHandler, token);
    });
    ProcessResult result = co_await run;
    co_return result;
}

} // namespace Pelk
