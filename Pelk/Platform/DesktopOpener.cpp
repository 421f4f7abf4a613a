#include "DesktopOpener.h"

#include "Platform/ProcessRunner.h"


#include "Platform/WorkPool.h"

namespace Pelk::DesktopOpener {

namespace {

bool runOpener(const QUrl &url)
{
    const QString tool = ProcessRunner::findExecutable(QStringLiteral("xdg-open"));
    if (tool.isEmpty())
        return false;
    // A local item goes by its absolute path and anything else by its full URL text; neither can
    // begin with "-", so neither can be taken for an option.
    const QString argument = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
        return false;
    ProcessRequest request;
    request.program = tool;
    request.arguments = {argument};
    request.timeoutMs = 15000;
    // The application it starts must outlive it. Without a desktop of its own, xdg-open runs
    // that application in the foreground and waits for it: still running at the time limit
    // then means it was opened, and only xdg-open itself is ended.
    request.leavesDescendants = true;
    try {
        const ProcessResult result = ProcessRunner::runSync(request);
        return result.succeeded() || result.timedOut;
    } catch (const PelkError &) {
        return false;
    }
}

} // namespace

QFuture<bool> open(const QUrl &url)
{
    if (!url.isValid() || url.isRelative() || (url.isLocalFile() && url.toLocalFile().isEmpty()))
        return QtFuture::makeReadyFuture(false);
    return WorkPool::run(WorkPool::io(), [url] { return runOpener(url); });
}

} // namespace Pelk::DesktopOpener
