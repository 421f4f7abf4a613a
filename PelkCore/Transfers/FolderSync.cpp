#include "FolderSync.h"

#include "FolderSnapshot.h"
#include "FolderSyncPlanner.h"
#include "TransferPaths.h"
#include "TransferQueue.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileSystemError.h"
#include "Platform/UniqueFd.h"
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

// What became of one of the plan's entries.
enum class Outcome { done, failed, changedSincePlan };

// Removes the regular file (or link) at root/relative while it is the item seen (when the plan
// saw one). Every folder on the way is opened without following links, so a link swapped in
// since planning can't lead outside the root, and a folder is never removed. Missing counts
// as done.
Outcome removeFile(const QString &root, const QString &relative, const SyncItemIdentity *seen)
{
    if (!isSafeRelative(relative))
        return Outcome::failed;
    UniqueFd dir(::open(FileNameCodec::encode(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isValid())
        return Outcome::failed;
    const QList<QByteArray> parts = FileNameCodec::encode(relative).split('/');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        UniqueFd next(::openat(dir.get(), parts[i].constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.isValid())
            return errno == ENOENT ? Outcome::done : Outcome::failed;
        dir = std::move(next);
    }
    struct stat st;
    if (::fstatat(dir.get(), parts.last().constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Outcome::done : Outcome::failed;
    if (S_ISDIR(st.st_mode))
        return Outcome::failed;
    // Checked on the very folder the removal goes through: nothing on the way can change.
    if (seen && !seen->matches(&st))
        return Outcome::changedSincePlan;
    return ::unlinkat(dir.get(), parts.last().constData(), 0) == 0 || errno == ENOENT ? Outcome::done : Outcome::failed;
}

// Full paths of what apply left alone or could not do, in the plan's order.
struct Undone
{
    QStringList failed;
    QStringList changed;
};

const SyncItemIdentity *seenOf(const QHash<QString, SyncItemIdentity> &seen, const QString &relative)
{
    const auto found = seen.constFind(relative);
    return found == seen.cend() ? nullptr : &*found;
}

void removeAll(const QUrl &root, const QStringList &relatives, const QHash<QString, SyncItemIdentity> &seen, Undone &undone)
{
    const QString path = rootPath(root);
    for (const QString &relative : relatives) {
        switch (removeFile(path, relative, seenOf(seen, relative))) {
        case Outcome::done: break;
        case Outcome::failed: undone.failed.push_back(joined(path, relative)); break;
        case Outcome::changedSincePlan: undone.changed.push_back(joined(path, relative)); break;
        }
    }
}

// Whether the item at root/relative is the one the plan saw, or has no record to check.
bool asPlanned(const QString &root, const QString &relative, const SyncItemIdentity *seen)
{
    return !seen || seen->stillAt(FileNameCodec::encode(root), FileNameCodec::encode(relative));
}

// One copy job per entry whose source is still what the plan read and whose destination still
// holds what the plan would replace (or nothing, where it held nothing).
void appendJobs(QList<TransferJob> &jobs, const QUrl &from, const QUrl &to, const QStringList &relatives,
                const QHash<QString, SyncItemIdentity> &fromSeen, const QHash<QString, SyncItemIdentity> &toSeen, Undone &undone)
{
    const QString source = rootPath(from);
    const QString destination = rootPath(to);
    for (const QString &relative : relatives) {
        if (!isSafeRelative(relative))
            continue;
        if (!asPlanned(destination, relative, seenOf(toSeen, relative))) {
            undone.changed.push_back(joined(destination, relative));
            continue;
        }
        if (!asPlanned(source, relative, seenOf(fromSeen, relative))) {
            undone.changed.push_back(joined(source, relative));
            continue;
        }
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

QFuture<QStringList> FolderSync::apply(SyncPlan plan, TransferQueue *queue)
{
    return runOnIo([plan = std::move(plan), queue] {
        // Removals first: a removal then can never take away what a copy of the same plan
        // writes (a file where the other side has a folder of that name, names that differ
        // only in case on a case-insensitive volume), and a link a copy must not write through
        // is gone before the copy's destination is looked at.
        Undone undone;
        removeAll(plan.leftRoot, plan.toDeleteLeft, plan.leftSeen, undone);
        removeAll(plan.rightRoot, plan.toDeleteRight, plan.rightSeen, undone);
        QList<TransferJob> jobs;
        appendJobs(jobs, plan.leftRoot, plan.rightRoot, plan.toCopyLeftToRight, plan.leftSeen, plan.rightSeen, undone);
        appendJobs(jobs, plan.rightRoot, plan.leftRoot, plan.toCopyRightToLeft, plan.rightSeen, plan.leftSeen, undone);
        if (!jobs.isEmpty())
            queue->enqueueAll(std::move(jobs)).waitForFinished();
        if (!undone.failed.isEmpty())
            throw SyncError::removalsFailed(undone.failed, undone.changed);
        return undone.changed;
    });
}

} // namespace Pelk
