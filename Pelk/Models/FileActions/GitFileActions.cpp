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
    const std::optional<QUrl> own = FileMenuProbes::repoRoot(url, isDirectory);
    // A folder that is the top of a repository inside another one's work tree (a submodule)
    // is an entry of the outer one: its changes there are its commit, and "git add sub" in
    // the outer repository is what staging it means.
    if (own && isDirectory && QDir::cleanPath(FileNameCodec::localPath(*own)) == QDir::cleanPath(FileNameCodec::localPath(url))) {
        if (const std::optional<QUrl> outer = FileMenuProbes::repoRoot(url, false))
            return outer;
    }
    return own;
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

QFuture<void> stashFiles(GitService &git, const QList<QUrl> &urls)
{
    return onRepositoryOfFirst(urls, [&](const QUrl &root) {
        QStringList paths;
        for (const QUrl &url : urls)
            paths << relativePath(root, url);
        return git.stashPushPaths(paths, root);
    });
}

} // namespace Pelk::GitFileActions
