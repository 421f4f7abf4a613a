#include "DesktopOpener.h"

#include "Platform/FileNameCodec.h"
#include "Platform/ProcessRunner.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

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
    // A name that is not UTF-8 goes as its own bytes (the process runner encodes through the codec).
    const QString argument = url.isLocalFile() ? FileNameCodec::localPath(url) : url.toString(QUrl::FullyEncoded);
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
    if (!url.isValid() || url.isRelative() || (url.isLocalFile() && FileNameCodec::localPath(url).isEmpty()))
        return QtFuture::makeReadyFuture(false);
    return WorkPool::run(WorkPool::io(), [url] { return runOpener(url); });
}

void reveal(const QUrl &url)
{
    if (!url.isLocalFile() || FileNameCodec::localPath(url).isEmpty())
        return;
    const QUrl folder = url.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous: a bus with no file manager on it answers with an error, never a wait.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher *done) {
        if (done->isError())
            open(folder);
        done->deleteLater();
    });
}

} // namespace Pelk::DesktopOpener
