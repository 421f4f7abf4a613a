// The FTP driver's curl runs: one tool on the shared remote-tool runner, its outcome turned
// into a result or an FTPError.
#include "FTPDriver.h"

#include "FTPError.h"

#include "Platform/WorkPool.h"
#include "Remotes/RemoteToolRunner.h"

#include <QCoro/QCoroFuture>

namespace Pelk {

namespace {

// The text with every occurrence of each secret replaced, so that no error shows a password a
// server or a tool echoed.
QString redacted(QString text, const QStringList &secrets)
{
    // Empty secrets are skipped because replacing an empty string would put the mask between all
    // the characters.
    for (const QString &secret : secrets) {
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("********"));
    }
    return text;
}

} // namespace

// Blocks its thread until the tool has ended, which is why coroutines go through runProcess(). It
// returns only for a run that succeeded; every other outcome is thrown.
FTPDriver::ProcessResult FTPDriver::runProcessSync(const QString &executable, const QStringList &arguments,
                                                   double timeout, const QByteArray &standardInput,
                                                   const QStringList &secrets, const CancellationToken &token)
{
    RemoteToolRequest request;
    request.tool = executable;
    request.arguments = arguments;
    request.standardInput = standardInput;
    request.setTimeoutSeconds(timeout);
    request.token = token;

    const RemoteToolResult ran = RemoteToolRunner::runOrThrow<FTPError>(request);
    // Checked before the exit status, so that cut-off output is not taken for a complete answer.
    // The shift turns bytes into MiB: 8388608 >> 20 is 8.
    if (ran.outputCapped) {
        throw FTPError::parseFailure(QStringLiteral("the output of %1 passed %2 MiB.")
                                         .arg(executable)
                                         .arg(request.outputCap >> 20));
    }
    ProcessResult result{ran.outputText(), ran.errorText(), qint32(ran.status())};
    if (ran.succeeded())
        return result;
    // Standard output stands in when the tool wrote nothing to standard error. Text and command
    // are both masked before classify(), because a commandFailed error carries them along.
    const QString errorText = redacted(result.stderrText.isEmpty() ? result.stdoutText : result.stderrText, secrets);
    const QString command = redacted(RemoteToolRunner::commandText(executable, arguments), secrets);
    throw FTPErrorClassifier::classify(command, result.exitCode, errorText);
}

QCoro::Task<FTPDriver::ProcessResult> FTPDriver::runProcess(QString executable, QStringList arguments, double timeout,
                                                            QByteArray standardInput, QStringList secrets,
                                                            CancellationToken token)
{
    // The blocking run goes to the I/O pool. The job owns its arguments by move, so it does not
    // depend on the coroutine's parameters while it runs.
    QFuture<ProcessResult> run = WorkPool::run(WorkPool::io(), [executable = std::move(executable),
                                                                arguments = std::move(arguments), timeout,
                                                                standardInput = std::move(standardInput),
                                                                secrets = std::move(secrets), token = std::move(token)] {
        return runProcessSync(executable, arguments, timeout, standardInput, secrets, token);
    });
    ProcessResult result = co_await run;
    co_return result;
}

} // namespace Pelk
