/*
 * Stats the item, answers at once for anything but a folder, and otherwise leaves the figures to
 * the parallel walk.
 */
#include "SizesSummary.h"

#include "SizesNode.h"
#include "SizesParallelWalk.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/WorkPool.h"

#include <sys/stat.h>

namespace Pelk {

SizesSummary SizesSummary::calculate(const QUrl &url, const CancellationToken &token)
{
    const QString localPath = FileOps::localPath(url);
    const QByteArray encoded = FileNameCodec::encode(localPath);
    struct stat st;
    if (::stat(encoded.constData(), &st) != 0)
        throw SizesError::rootNotFound(url);
    if (!S_ISDIR(st.st_mode)) {
        SizesSummary summary;
        summary.totalBytes = qint64(st.st_size);
        summary.deepestPath = localPath;
        return summary;
    }
    QByteArray root = encoded;
    while (root.size() > 1 && root.endsWith('/'))
        root.chop(1);
    // The walk appends "/" and a name to this path, so "/srv/" is passed as "/srv" and "/" as
    // empty, which gives "/etc".
    if (root == "/")
        root.clear();
    // The walk the folder-sizes service makes, keeping figures instead of a tree.
    SizesSummary summary = SizesParallelWalk::summarize(encoded, root, token, WorkPool::io(), SizesParallelWalk::defaultHelpers());
    // Depth 0 also covers a folder that could not be opened; the walk returns an empty path for
    // both.
    if (summary.deepestDepth == 0)
        summary.deepestPath = localPath;
    return summary;
}

} // namespace Pelk
