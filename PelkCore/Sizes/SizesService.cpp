#include "SizesService.h"

#include "SizesListing.h"
#include "SizesParallelWalk.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/OpenFolder.h"
#include "Platform/PartedWork.h"
#include "Platform/UniqueFd.h"
#include "Platform/WorkPool.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace Pelk {

namespace {

// The walk that reports progress: one folder at a time, files reported in walk order. One
// listing serves every folder: a folder's children are made from it, names included, before
// any of its subfolders is read.
class Walk
{
public:
    Walk(const SizesService::ProgressCallback &progress, const CancellationToken &token)
        : m_progress(progress), m_token(token), m_cursor(m_arena)
    {
    }

    SizesTree run(const QByteArray &openName, QByteArrayView rootName)
    {
        const SizesNode root = scan(AT_FDCWD, openName.constData(), m_cursor.copy(rootName));
        return SizesTree::adopt(m_arena, root);
    }

private:
    SizesNode scan(int parentFd, const char *openName, QByteArrayView name);
    void countFile(const SizesNode &file);

    const SizesService::ProgressCallback &m_progress;
    const CancellationToken &m_token;
    SizesArena m_arena;
    SizesArena::Cursor m_cursor;
    SizesListing m_listing;
    SizesSorter m_sorter;
    qint64 m_filesCounted = 0;
    qint64 m_bytesCounted = 0;
};

void Walk::countFile(const SizesNode &file)
{
    ++m_filesCounted;
    m_bytesCounted += file.totalBytes();
    if (m_progress)
        m_progress(SizesProgress{m_filesCounted, m_bytesCounted, file.name().toByteArray()});
}

// The node named name, of the folder opened by openName relative to parentFd.
SizesNode Walk::scan(int parentFd, const char *openName, QByteArrayView name)
{
    m_token.throwIfCancelled();
    const UniqueFd fd(OpenFolder::openDescriptor(parentFd, openName));
    if (!fd.isValid())
        return SizesNode(name, 0, 0); // unreadable: counts as empty
    // A large folder's stats are shared with idle I/O threads; the files are still counted
    // in listing order.
    static const SizesListing::Spread spread = [](size_t parts, const std::function<void(size_t)> &part) {
        PartedWork::run(WorkPool::io(), SizesParallelWalk::defaultHelpers(), parts, part);
    };
    m_listing.read(fd.get(), m_token, false, spread);
    const std::span<SizesNode> children = m_listing.makeChildren(m_cursor);
    // Which children are folders, before the listing serves the first of them.
    std::vector<bool> isFolder(children.size());
    for (size_t i = 0; i < children.size(); ++i)
        isFolder[i] = m_listing.entries()[i].isFolder;
    qint64 bytes = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        m_token.throwIfCancelled();
        if (isFolder[i]) // its name was copied with its NUL: it opens the folder
            children[i] = scan(fd.get(), children[i].name().data(), children[i].name());
        else
            countFile(children[i]);
        bytes += children[i].totalBytes();
    }
    qint64 items = qint64(children.size());
    for (size_t i = 0; i < children.size(); ++i)
        items += children[i].itemCount();
    m_sorter.sort(children);
    return SizesNode(name, bytes, items, children);
}

} // namespace

SizesService::SizesService() : m_queue(QStringLiteral("pelk.sizes")) {}

QFuture<SizesTree> SizesService::calculate(const QUrl &url, ProgressCallback progress, CancellationToken token)
{
    return m_queue.run([url, progress = std::move(progress), token = std::move(token)] {
        return calculateSync(url, progress, token);
    });
}

SizesTree SizesService::calculateSync(const QUrl &url, const ProgressCallback &progress, const CancellationToken &token)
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
        return SizesTree::make({rootName, qint64(st.st_size), 0, {}});
    // Without progress nothing fixes an order of the files, so subfolders are read in parallel.
    if (!progress)
        return SizesParallelWalk::run(encoded, rootName, token, WorkPool::io(), SizesParallelWalk::defaultHelpers());
    return Walk(progress, token).run(encoded, rootName);
}

} // namespace Pelk
