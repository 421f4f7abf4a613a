/*
 * Runs a repository menu's commands on one listed repository. For pull, push and fetch, git is
 * started first, and a shared coroutine then waits for it and has RepoDiscovery read the row's
 * status again. The terminal command is separate: it picks a shell and launches a terminal in the
 * folder, without touching discovery.
 */
#include "RepoActions.h"

#include "RepoDiscovery.h"

#include "Git/Discovery/RepoFolderURL.h"
#include "Git/GitService.h"
#include "Platform/DesktopApplications.h"
#include "Platform/FileNameCodec.h"
#include "Platform/Logging.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/TerminalApps.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QPointer>

#include <pwd.h>
#include <unistd.h>

namespace Pelk::RepoActions {

namespace {

// Arguments are taken by value because the frame outlives the caller's; the QPointer turns null if
// discovery is destroyed while git runs.
QCoro::Task<> runThenRefresh(QFuture<void> operation, QUrl root, QPointer<RepoDiscovery> discovery)
{
    try {
        co_await WorkPool::joining(operation);
    } catch (const std::exception &error) {
        // The refreshed row is the one trace of a failed pull, push or fetch.
        qCInfo(lcGit) << "repository action in" << root << "failed:" << error.what();
    }
    // Stands after the handler so success and failure both reach it; C++ also forbids co_await
    // inside a catch block.
    if (discovery)
        co_await discovery->refreshStatus(root);
}

// The user's login shell, as a terminal would start it.
QString userShell()
{
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_shell && *entry->pw_shell) {
        const QString shell = FileNameCodec::decode(entry->pw_shell);
        if (QFileInfo(shell).isExecutable())
            return shell;
    }
    // Fallback when the account entry gives no runnable shell. A bare name such as "fish" fails
    // the leading slash test and yields /bin/sh.
    const QString shell = qEnvironmentVariable("SHELL");
    return shell.startsWith(QLatin1Char('/')) && QFileInfo(shell).isExecutable() ? shell : QStringLiteral("/bin/sh");
}

} // namespace

QCoro::Task<> pull(DiscoveredRepo repo, RepoDiscovery *discovery)
{
    QFuture<void> operation = discovery->git().pull(repo.root);
    return runThenRefresh(std::move(operation), repo.root, discovery);
}

QCoro::Task<> push(DiscoveredRepo repo, RepoDiscovery *discovery)
{
    QFuture<void> operation = discovery->git().push(repo.root);
    return runThenRefresh(std::move(operation), repo.root, discovery);
}

QCoro::Task<> fetch(DiscoveredRepo repo, RepoDiscovery *discovery)
{
    QFuture<void> operation = discovery->git().fetch(repo.root);
    return runThenRefresh(std::move(operation), repo.root, discovery);
}

QCoro::Task<> refreshStatus(DiscoveredRepo repo, RepoDiscovery *discovery)
{
    return discovery->refreshStatus(repo.root);
}

void openInTerminal(const DiscoveredRepo &repo)
{
    const QString terminal = TerminalApps::find();
    const QString folder = RepoFolderURL::pathOf(repo.root);
    if (terminal.isEmpty() || folder.isEmpty())
        return;
    DesktopApplications::launch(TerminalApps::runIn(terminal, {userShell()}), folder);
}

} // namespace Pelk::RepoActions
