#include "GitFileActions.h"

#include "FileMenuProbes.h"

#include "Git/GitService.h"
#include "Platform/FileNameCodec.h"
#include "Platform/WorkPool.h"

#include <QDir>
#include <sys/stat.h>

namespace Pelk::GitFileActions {

std::optional<QUrl> repoOf(const QUrl &url)
{
    // A name that is not UTF-8 keeps its bytes; the lossy toLocalFile() would name another item.
    if (!url.isLocalFile())
        return std::nullopt;
    struct stat st {};
    const bool isDirectory = ::stat(FileNameCodec::encode(FileNameCodec::localPath(url)).constData(), &st) == 0 && S_ISDIR(st.st_mode);
    return FileMenuProbes::repoRoot(url, isDirectory);
}

QString relativePath(const QUrl &root, const QUrl &url)
{
    const QString rootPath = QDir::cleanPath(FileNameCodec::localPath(root));
    const QString path = QDir::cleanPath(FileNameCodec::localPath(url));
    const QString prefix = rootPath == QLatin1String("/") ? rootPath : rootPath + QLatin1Char('/');
    if (path.startsWith(prefix) && path.size() > prefix.size())
        return path.mid(prefix.size());
    return path;
}

namespace {

template<typename Run>
QFuture<void> onRepositoryOfFirst(const QList<QUrl> &urls, Run run)
{
    if (urls.isEmpty())
        return QtFuture::makeReadyFuture();
    const std::optional<QUrl> root = repoOf(urls.first());
    if (!root)
        return QtFuture::makeReadyFuture();
    return run(*root);
}

} // namespace

QFuture<void> stage(GitService &git, const QList<QUrl> &urls)
{
    return onRepositoryOfFirst(urls, [&](const QUrl &root) { return git.stage(urls, root); });
}

QFuture<void> unstage(GitService &git, const QList<QUrl> &urls)
{
    return onRepositoryOfFirst(urls, [&](const QUrl &root) { return git.unstage(urls, root); });
}

QFuture<void> discard(GitService &git, const QList<QUrl> &urls)
{
    return onRepositoryOfFirst(urls, [&](const QUrl &root) { return git.discard(urls, root); });
}

QString discardInformative(const QList<QUrl> &urls)
{
    if (urls.size() == 1)
        return QStringLiteral("Local edits to \"%1\" will be lost.").arg(urls.first().fileName());
    return QStringLiteral("Local edits to %1 files will be lost.").arg(urls.size());
}

QFuture<std::optional<QString>> branchName(GitService &git, const QUrl &url, bool isDirectory)
{
    // git is asked in a folder: a file row asks in the file's own folder.
    const QUrl folder = FileMenuProbes::entryFolder(url, isDirectory);
    QFuture<std::optional<RepoInfo>> discovering = git.discoverRepo(folder);
    return discovering
        .then([](const std::optional<RepoInfo> &repo) -> std::optional<QString> {
            if (!repo || !repo->branch || repo->branch->isEmpty())
                return std::nullopt;
            return *repo->branch;
        })
        .onFailed([] { return std::optional<QString>(); });
}

QFuture<void> stashFile(GitService &git, const QUrl &url)
{
    const std::optional<QUrl> root = repoOf(url);
    if (!root || !root->isLocalFile())
        return QtFuture::makeReadyFuture();
    return git.stashPushPath(relativePath(*root, url), *root);
}

} // namespace Pelk::GitFileActions
