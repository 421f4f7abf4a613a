// The SMB driver's tool runs: one tool on the shared remote-tool runner, its outcome turned
// into a result or an SMBError.
#include "SMBDriver.h"

#include "SMBErrorClassifier.h"

#include "Platform/WorkPool.h"
#include "Remotes/RemoteToolRunner.h"

#include <QCoro/QCoroFuture>

namespace Pelk {

SMBDriver::ProcessResult SMBDriver::runToolSync(const QString &executable, const QStringList &arguments, double timeout,
                                                const QByteArray &standardInput)
{
    RemoteToolRequest request;
    request.tool = executable;
    request.arguments = arguments;
    // The classifier reads gio's own untranslated messages.
    request.environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    request.environment.insert(QStringLiteral("LANGUAGE"), QString());
    // A mount by location needs no volume monitors; starting them costs seconds.
    request.environment.insert(QStringLiteral("GVFS_REMOTE_VOLUME_MONITOR_IGNORE"), QStringLiteral("1"));
    // Without answers (an unmount, an info query) gio meets the end of its input at once
    // instead of waiting at a prompt.
    request.standardInput = standardInput;
    request.setTimeoutSeconds(timeout);
    request.outputCap = qint64(1) << 20;

    const RemoteToolResult ran = RemoteToolRunner::runOrThrow<SMBError>(request);
    if (ran.outputCapped) {
        throw SMBError::commandFailed(RemoteToolRunner::commandText(executable, arguments), qint32(ran.status()),
                                      QStringLiteral("its output passed 1 MiB"));
    }
    return ProcessResult{ran.outputText(), ran.errorText(), qint32(ran.status())};
}

SMBDriver::ProcessResult SMBDriver::runProcessSync(const QString &executable, const QStringList &arguments,
                                                   double timeout, const Classifier &classifier,
                                                   const QByteArray &standardInput)
{
    ProcessResult result = runToolSync(executable, arguments, timeout, standardInput);
    if (result.exitCode == 0)
        return result;
    const QString text = SMBErrorClassifier::toolErrorText(result.stdoutText, result.stderrText);
    throw classifier(RemoteToolRunner::commandText(executable, arguments), result.exitCode, text);
}

QCoro::Task<SMBDriver::ProcessResult> SMBDriver::runProcess(QString executable, QStringList arguments, double timeout,
                                                            Classifier classifier, QByteArray standardInput)
{
    QFuture<ProcessResult> run = WorkPool::run(WorkPool::io(), [executable = std::move(executable),
                                                                arguments = std::move(arguments), timeout,
                                                                classifier = std::move(classifier),
                                                                standardInput = std::move(standardInput)] {
        return runProcessSync(executable, arguments, timeout, classifier, standardInput);
    });
    ProcessResult result = co_await run;
    co_return result;
}

void SMBDriver::runUnmountSync(const QString &executable, const QString &urlSpec, double timeout)
{
    try {
        runToolSync(executable, unmountArguments(urlSpec), timeout, {});
    } catch (...) {
        // Nothing is reported: the share may already be gone.
    }
}

} // namespace Pelk
