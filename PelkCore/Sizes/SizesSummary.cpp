#include "SizesSummary.h"

#include "SizesListing.h"
#include "SizesNode.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/OpenFolder.h"
#include "Platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace Pelk {

namespace {

struct SummaryWalk
{
    const CancellationToken &token;
    SizesSummary &summary;
    std::string path; // the folder being walked, bytes, without a trailing slash

    // Folders are walked as they are met, so entries come in the order a recursive
    // enumeration yields them: a folder, then what it holds.
    void walk(int parentFd, const char *name, int depth)
    {
        token.throwIfCancelled();
        const UniqueFd fd(OpenFolder::openDescriptor(parentFd, name));
        if (!fd.isValid())
            return; // unreadable: counts as empty
        SizesListing listing;
        listing.read(fd.get(), token, true);
        const int childDepth = depth + 1;
        for (const SizesListing::Entry &child : listing.entries()) {
            token.throwIfCancelled();
            const char *childName = listing.name(child);
            if (childDepth > summary.deepestDepth) {
                summary.deepestDepth = childDepth;
                summary.deepestPath = FileNameCodec::decode(QByteArrayView(path + '/' + childName));
            }
            if (child.isLink)
                continue;
            summary.itemCount += 1;
            if (!child.isFolder) {
                summary.totalBytes += child.size;
                continue;
            }
            const size_t length = path.size();
            path.append(1, '/').append(childName, child.nameLength);
            walk(fd.get(), childName, childDepth);
            path.resize(length);
        }
    }
};

} // namespace

SizesSummary SizesSummary::calculate(const QUrl &url, const CancellationToken &token)
{
    const QString localPath = FileOps::localPath(url);
    const QByteArray encoded = FileNameCodec::encode(localPath);
    struct stat st;
    if (::stat(encoded.constData(), &st) != 0)
        throw SizesError::rootNotFound(url);
    SizesSummary summary;
    summary.deepestPath = localPath;
    if (!S_ISDIR(st.st_mode)) {
        summary.totalBytes = qint64(st.st_size);
        return summary;
    }
    std::string root = encoded.toStdString();
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    SummaryWalk walk{token, summary, root == "/" ? std::string() : root};
    walk.walk(AT_FDCWD, encoded.constData(), 0);
    return summary;
}

} // namespace Pelk
