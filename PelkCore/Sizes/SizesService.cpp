#include "SizesService.h"

#include "Platform/OpenFolder.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"

#include <QFile>
#include <QHashFunctions>

#include <algorithm>
#include <string>
#include <vector>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk {

size_t qHash(const SizesNode &node, size_t seed)
{
    seed = qHashMulti(seed, node.url, node.totalBytes, node.itemCount);
    for (const SizesNode &child : node.children)
        seed = qHash(child, seed);
    return seed;
}

SizesError::SizesError(Kind kind, QUrl root)
    : PelkError(FileSystemError(kind == Kind::RootNotFound ? ENOENT : ENOTDIR, root.toLocalFile(),
                                FileSystemError::Operation::Stat)
                    .message())
    , m_kind(kind)
    , m_root(std::move(root))
{
}

namespace {

struct Walk
{
    const SizesService::ProgressCallback &progress;
    const CancellationToken &token;
    qint64 filesCounted = 0;
    qint64 bytesCounted = 0;

    SizesNode scan(int parentFd, const char *name, const QString &path);
    void countFile(const QString &path, qint64 size, SizesNode &folder);
};

void Walk::countFile(const QString &path, qint64 size, SizesNode &folder)
{
    folder.totalBytes += size;
    folder.itemCount += 1;
    ++filesCounted;
    bytesCounted += size;
    QUrl url = QUrl::fromLocalFile(path);
    if (progress)
        progress(SizesProgress{filesCounted, bytesCounted, url});
    folder.children.push_back(SizesNode{std::move(url), size, 0, {}});
}

// One listed child: its name, whether it is a folder, and a file's size.
struct ListedChild
{
    std::string name;
    bool isFolder = false;
    qint64 size = 0;
};

SizesNode Walk::scan(int parentFd, const char *name, const QString &path)
{
    token.throwIfCancelled();
    SizesNode node{QUrl::fromLocalFile(path), 0, 0, {}};
    OpenFolder folder(parentFd, name);
    if (!folder.isOpen())
        return node; // unreadable: counts as empty
    const int fd = folder.fd();
    // The whole listing first, so that the children are allocated once, at their final size.
    std::vector<ListedChild> listed;
    while (dirent *entry = folder.next()) {
        const char *childName = entry->d_name;
        token.throwIfCancelled();
        if (entry->d_type == DT_LNK)
            continue;
        if (entry->d_type == DT_DIR) {
            listed.push_back({childName, true, 0});
            continue;
        }
        struct stat st;
        if (::fstatat(fd, childName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            listed.push_back({childName, false, 0}); // unreadable values: a file of 0 bytes
            continue;
        }
        if (S_ISLNK(st.st_mode))
            continue;
        listed.push_back({childName, S_ISDIR(st.st_mode), S_ISDIR(st.st_mode) ? 0 : qint64(st.st_size)});
    }
    node.children.reserve(qsizetype(listed.size()));
    for (const ListedChild &child : listed) {
        token.throwIfCancelled();
        const QString childPath = path + QLatin1Char('/') + QFile::decodeName(child.name.c_str());
        if (!child.isFolder) {
            countFile(childPath, child.size, node);
            continue;
        }
        SizesNode folder = scan(fd, child.name.c_str(), childPath);
        node.totalBytes += folder.totalBytes;
        node.itemCount += folder.itemCount + 1;
        node.children.push_back(std::move(folder));
    }
    std::stable_sort(node.children.begin(), node.children.end(),
                     [](const SizesNode &a, const SizesNode &b) { return a.totalBytes > b.totalBytes; });
    return node;
}

} // namespace

SizesService::SizesService() : m_queue(QStringLiteral("pelk.sizes")) {}

QFuture<SizesNode> SizesService::calculate(const QUrl &url, ProgressCallback progress, CancellationToken token)
{
    return m_queue.run([url, progress = std::move(progress), token = std::move(token)] {
        return calculateSync(url, progress, token);
    });
}

SizesNode SizesService::calculateSync(const QUrl &url, const ProgressCallback &progress, const CancellationToken &token)
{
    const QString path = FileOps::localPath(url);
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st;
    if (::stat(encoded.constData(), &st) != 0)
        throw SizesError::rootNotFound(url);
    if (!S_ISDIR(st.st_mode))
        return SizesNode{url, qint64(st.st_size), 0, {}};
    Walk walk{progress, token};
    QString root = path;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    SizesNode node = walk.scan(AT_FDCWD, encoded.constData(), root == QLatin1String("/") ? QString() : root);
    node.url = url;
    return node;
}

} // namespace Pelk
