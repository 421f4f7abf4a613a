/*
 * Compares and hashes size trees by value, child by child, and turns a node's raw name bytes into
 * text or a URL on request.
 */
#include "SizesNode.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileSystemError.h"

#include <QHashFunctions>

#include <algorithm>
#include <cerrno>

namespace Pelk {

bool operator==(const SizesNode &a, const SizesNode &b)
{
    // Figures come first, so most differing trees are told apart before any child is visited.
    return a.m_totalBytes == b.m_totalBytes && a.m_itemCount == b.m_itemCount && a.name() == b.name()
        && std::ranges::equal(a.children(), b.children());
}

size_t qHash(const SizesNode &node, size_t seed)
{
    seed = qHashMulti(seed, node.name(), node.totalBytes(), node.itemCount());
    // Each child's hash seeds the next, so child order matters here as in the comparison.
    for (const SizesNode &child : node.children())
        seed = qHash(child, seed);
    return seed;
}

QString SizesNode::displayName() const
{
    return FileNameCodec::display(FileNameCodec::decode(name()));
}

QUrl SizesNode::childUrl(const QUrl &folderUrl, const SizesNode &child)
{
    QString path = FileNameCodec::localPath(folderUrl);
    // "/" becomes empty here, so child "etc" gives "/etc", not "//etc".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return FileNameCodec::fileUrl(path + QLatin1Char('/') + FileNameCodec::decode(child.name()));
}

// The base is built before m_root, so root is still intact when the message takes its path.
SizesError::SizesError(Kind kind, QUrl root)
    : PelkError(FileSystemError(kind == Kind::RootNotFound ? ENOENT : ENOTDIR, FileNameCodec::localPath(root),
                                FileSystemError::Operation::Stat)
                    .message())
    , m_kind(kind)
    , m_root(std::move(root))
{
}

} // namespace Pelk
