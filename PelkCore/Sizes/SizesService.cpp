#include "SizesService.h"

#include "SizesListing.h"
#include "SizesParallelWalk.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/OpenFolder.h"
#include "Platform/UniqueFd.h"
#include "Platform/WorkPool.h"

#include <QFile>
#include <QHashFunctions>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace Pelk {

size_t qHash(const SizesNode &node, size_t seed)
{
    seed = qHashMulti(seed, node.url, node.totalBytes, node.itemCount);
    for (const SizesNode &child : node.children)
        seed = qHash(child, seed);
    return seed;
}

SizesError::SizesError(Kind kind, QUrl root)
    : PelkError(FileSystemError(kind == Kind::RootNotFound ? ENOENT : ENOTDIR, FileNameCodec::localPath(root),
                                FileSystemError::Operation::Stat)
                    .message())
    , m_kind(kind)
    , m_root(std::move(root))
{
}

namespace {

// The walk that reports progress: one folder at a time, files reported in walk order.
struct Walk
{
    const SizesService::ProgressCallback &progress;
    const CancellationToken &token;
    qint64 filesCounted = 0;
    qint64 bytesCounted = 0;

    SizesNode scan(int parentFd, const char *name, const QString &path, QUrl url);
    void countFile(QUrl url, qint64 size, SizesNode &folder);
};

void Walk::countFile(QUrl url, qint64 size, SizesNode &folder)
{
    folder.totalBytes += size;
    folder.itemCount += 1;
    ++filesCounted;
    bytesCounted += size;
    if (progress)
        progress(SizesProgress{filesCounted, bytesCounted, url});
    folder.children.push_back(SizesNode{std::move(url), size, 0, {}});
}

SizesNode Walk::scan(int parentFd, const char *name, const QString &path, QUrl url)
{
    token.throwIfCancelled();
    SizesNode node{std::move(url), 0, 0, {}};
    const UniqueFd fd(OpenFolder::openDescriptor(parentFd, name));
    if (!fd.isValid())
        return node; // unreadable: counts as empty
    // The whole listing first, so that the children are allocated once, at their final size.
    SizesListing listing;
    listing.read(fd.get(), token);
    node.children.reserve(qsizetype(listing.entries().size()));
    const ChildLocations names(path);
    for (const SizesListing::Entry &child : listing.entries()) {
        token.throwIfCancelled();
        const char *childName = listing.name(child);
        QString childPath = names.path(childName, child.nameLength);
        QUrl childUrl = names.url(childPath);
        if (!child.isFolder) {
            countFile(std::move(childUrl), child.size, node);
            continue;
        }
        SizesNode folder = scan(fd.get(), childName, childPath, std::move(childUrl));
        node.totalBytes += folder.totalBytes;
        node.itemCount += folder.itemCount + 1;
        node.children.push_back(std::move(folder));
    }
    sortLargestFirst(node.children);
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
    const QByteArray encoded = FileNameCodec::encode(path);
    struct stat st;
    if (::stat(encoded.constData(), &st) != 0)
        throw SizesError::rootNotFound(url);
    if (!S_ISDIR(st.st_mode))
        return SizesNode{url, qint64(st.st_size), 0, {}};
    QString root = path;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    if (root == QLatin1String("/"))
        root.clear();
    // Without progress nothing fixes an order of the files, so subfolders are read in parallel.
    if (!progress)
        return SizesParallelWalk::run(encoded, root, url, token, WorkPool::io(), SizesParallelWalk::defaultHelpers());
    Walk walk{progress, token};
    return walk.scan(AT_FDCWD, encoded.constData(), root, url);
}

} // namespace Pelk
