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
    seed = qHashMulti(seed, node.name, node.totalBytes, node.itemCount);
    for (const SizesNode &child : node.children)
        seed = qHash(child, seed);
    return seed;
}

QString SizesNode::displayName() const
{
    return FileNameCodec::display(FileNameCodec::decode(name));
}

QUrl SizesNode::childUrl(const QUrl &folderUrl, const SizesNode &child)
{
    QString path = FileNameCodec::localPath(folderUrl);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return FileNameCodec::fileUrl(path + QLatin1Char('/') + FileNameCodec::decode(child.name));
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

    void scan(int parentFd, const char *openName, SizesNode &node);
    void countFile(QByteArray name, qint64 size, SizesNode &folder);
};

void Walk::countFile(QByteArray name, qint64 size, SizesNode &folder)
{
    folder.totalBytes += size;
    folder.itemCount += 1;
    ++filesCounted;
    bytesCounted += size;
    folder.children.push_back(SizesNode{std::move(name), size, 0, {}});
    if (progress)
        progress(SizesProgress{filesCounted, bytesCounted, folder.children.constLast().name});
}

// Fills node, named already, with the tree of the folder opened by openName.
void Walk::scan(int parentFd, const char *openName, SizesNode &node)
{
    token.throwIfCancelled();
    const UniqueFd fd(OpenFolder::openDescriptor(parentFd, openName));
    if (!fd.isValid())
        return; // unreadable: counts as empty
    // The whole listing first, so that the children are allocated once, at their final size.
    SizesListing listing;
    listing.read(fd.get(), token);
    node.children.reserve(qsizetype(listing.entries().size()));
    for (const SizesListing::Entry &child : listing.entries()) {
        token.throwIfCancelled();
        const char *childName = listing.name(child);
        QByteArray name(childName, child.nameLength);
        if (!child.isFolder) {
            countFile(std::move(name), child.size, node);
            continue;
        }
        node.children.push_back(SizesNode{std::move(name), 0, 0, {}});
        SizesNode &folder = node.children.last();
        scan(fd.get(), childName, folder);
        node.totalBytes += folder.totalBytes;
        node.itemCount += folder.itemCount + 1;
    }
    sortLargestFirst(node.children);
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
    QByteArray rootName = encoded;
    while (rootName.size() > 1 && rootName.endsWith('/'))
        rootName.chop(1);
    if (rootName != "/")
        rootName = rootName.sliced(rootName.lastIndexOf('/') + 1);
    if (!S_ISDIR(st.st_mode))
        return SizesNode{rootName, qint64(st.st_size), 0, {}};
    // Without progress nothing fixes an order of the files, so subfolders are read in parallel.
    if (!progress)
        return SizesParallelWalk::run(encoded, rootName, token, WorkPool::io(), SizesParallelWalk::defaultHelpers());
    Walk walk{progress, token};
    SizesNode root{rootName, 0, 0, {}};
    walk.scan(AT_FDCWD, encoded.constData(), root);
    return root;
}

} // namespace Pelk
