#include "FolderSync.h"

#include "FolderSnapshot.h"
#include "FolderSyncPlanner.h"
#include "TransferPaths.h"
#include "TransferQueue.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileSystemError.h"
#include "Platform/WorkPool.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace Pelk {

using FolderSyncPlanner::joined;
using FolderSyncPlanner::rootPath;

namespace {

template<typename F>
auto runOnIo(F work)
{
    return WorkPool::run(WorkPool::io(), std::move(work));
}

void refuseNestedRoots(const QString &left, const QString &right)
{
    char a[PATH_MAX];
    char b[PATH_MAX];
    if (!::realpath(FileNameCodec::encode(left).constData(), a) || !::realpath(FileNameCodec::encode(right).constData(), b))
        return; // a missing root is reported by the listing
    const QString first = FileNameCodec::decode(a);
    const QString second = FileNameCodec::decode(b);
    if (TransferPaths::isInside(first, second) || TransferPaths::isInside(second, first))
        throw SyncError::nestedRoots(left, right);
}

std::pair<FolderSnapshot, FolderSnapshot> takeBoth(const QString &left, const QString &right)
{
    refuseNestedRoots(left, right);
    // The two sides are walked at once; each walk is one thread's work.
    auto rightFuture = runOnIo([right] { return FolderSnapshot::take(right); });
    FolderSnapshot leftSnapshot = FolderSnapshot::take(left);
    rightFuture.waitForFinished();
    return {std::move(leftSnapshot), rightFuture.takeResult()};
}

bool isSafeRelative(const QString &relative)
{
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')))
        return false;
    const auto parts = relative.split(QLatin1Char('/'));
    return std::none_of(parts.begin(), parts.end(), [](const QString &part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
}

// Removes the regular file (or link) at root/relative. Every folder on the way is opened
// without following links, so a link swapped in since planning can't lead outside the root,
// and a folder is never removed. Missing counts as done.
bool removeFile(const QString &root, const QString &relative)
{
    if (!isSafeRelative(relative))
        return false;
    int dir = ::open(FileNameCodec::encode(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    const QList<QByteArray> parts = FileNameCodec::encode(relative).split('/');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const int next = ::openat(dir, parts[i].constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int code = errno;
        ::close(dir);
        if (next < 0)
            return code == ENOENT;
        dir = next;
    }
    struct stat st;
    bool removed;
    if (::fstatat(dir, parts.last().constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        removed = errno == ENOENT;
    else if (S_ISDIR(st.st_mode))
        removed = false;
    else
        removed = ::unlinkat(dir, parts.last().constData(), 0) == 0 || errno == ENOENT;
    ::close(dir);
    return removed;
}

void removeAll(const QUrl &root, const QStringList &relatives, QStringList &failed)
{
    const QString path = rootPath(root);
    for (const QString &relative : relatives) {
        if (!removeFile(path, relative))
            failed.push_back(joined(path, relative));
    }
}

void appendJobs(QList<TransferJob> &jobs, const QUrl &from, const QUrl &to, const QStringList &relatives)
{
    const QString source = rootPath(from);
    const QString destination = rootPath(to);
    for (const QString &relative : relatives) {
        if (!isSafeRelative(relative))
            continue;
        jobs.push_back(TransferJob::make(TransferKind::copy, FileNameCodec::fileUrl(joined(source, relative)),
                                         FileNameCodec::fileUrl(joined(destination, relative)), ConflictPolicy::replace));
    }
}

} // namespace

QFuture<SyncPlan> FolderSync::plan(SyncDirection direction)
{
    return runOnIo([direction] {
        for (const QUrl &root : {direction.left, direction.right}) {
            if (!root.isLocalFile())
                throw NotLocalFileError(root.toString());
        }
        auto [left, right] = takeBoth(rootPath(direction.left), rootPath(direction.right));
        return direction.kind == SyncDirection::Kind::oneWay ? FolderSyncPlanner::oneWay(direction.left, direction.right, left, right)
                                                              : FolderSyncPlanner::twoWay(direction.left, direction.right, left, right);
    });
}

QFuture<void> FolderSync::apply(SyncPlan plan, TransferQueue *queue)
{
    return runOnIo([plan = std::move(plan), queue] {
        // Removals first: a removal then can never take away what a copy of the same plan
        // writes (a file where the other side has a folder of that name, names that differ
        // only in case on a case-insensitive volume).
        QStringList failed;
        removeAll(plan.leftRoot, plan.toDeleteLeft, failed);
        removeAll(plan.rightRoot, plan.toDeleteRight, failed);
        QList<TransferJob> jobs;
        appendJobs(jobs, plan.leftRoot, plan.rightRoot, plan.toCopyLeftToRight);
        appendJobs(jobs, plan.rightRoot, plan.leftRoot, plan.toCopyRightToLeft);
        if (!jobs.isEmpty())
            queue->enqueueAll(std::move(jobs)).waitForFinished();
        if (!failed.isEmpty())
            throw SyncError::removalsFailed(failed);
    });
}

} // namespace Pelk
