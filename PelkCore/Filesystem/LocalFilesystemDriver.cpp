/*
 * Makes the changes to local items off the calling thread and hands listings to the actor
 * unchanged. A change first turns its URL into a path, then runs its blocking file calls as one
 * job on the I/O pool and awaits that job. A failure inside the job comes out as an exception
 * where the task is awaited. The driver keeps nothing between calls but the actor pointer, which
 * it does not own, so the actor must outlive it.
 */
#include "LocalFilesystemDriver.h"

#include "FilesystemActor.h"
#include "HiddenNames.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Services/CoreServices.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace Pelk {

namespace {

void makeFolderAt(const QString &path)
{
    // The umask narrows 0777. Parent folders are not made, and a name already taken fails with
    // EEXIST.
    if (::mkdir(FileNameCodec::encode(path).constData(), 0777) != 0)
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::Create);
}

void removeAt(const QString &path, bool isDirectory)
{
    // The caller's flag picks the call; the item itself is not looked at here. unlink takes a
    // symbolic link away and leaves its target alone.
    if (isDirectory) {
        FileOps::removeTree(path);
        return;
    }
    if (::unlink(FileNameCodec::encode(path).constData()) != 0)
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::Remove);
}

} // namespace

LocalFilesystemDriver::LocalFilesystemDriver(FilesystemActor &actor) : m_actor(&actor) {}

std::shared_ptr<LocalFilesystemDriver> LocalFilesystemDriver::shared()
{
    return CoreServices::current().localDriver();
}

DriverCapabilities LocalFilesystemDriver::capabilities(const QUrl &location) const
{
    return location.isLocalFile() ? DriverCapabilities::fromInt(localCapabilities) : DriverCapabilities();
}

ListingStream LocalFilesystemDriver::list(const QUrl &folder, const ListingOptions &options)
{
    return m_actor->listStreaming(folder, options);
}

QCoro::Task<> LocalFilesystemDriver::makeFolder(QUrl folder)
{
    const QString path = FileOps::localPath(folder);
    QFuture<void> made = WorkPool::run(WorkPool::io(), [path] { makeFolderAt(path); });
    co_await WorkPool::joining(made);
}

QCoro::Task<> LocalFilesystemDriver::remove(QUrl item, bool isDirectory)
{
    const QString path = FileOps::localPath(item);
    QFuture<void> removed = WorkPool::run(WorkPool::io(), [path, isDirectory] { removeAt(path, isDirectory); });
    co_await WorkPool::joining(removed);
}

QCoro::Task<QUrl> LocalFilesystemDriver::rename(QUrl item, QString newName)
{
    // Cleaning drops a trailing slash: for "/a/b/", QFileInfo::path() would give "/a/b" as the
    // parent instead of "/a".
    const QString source = QDir::cleanPath(FileOps::localPath(item));
    if (newName.isEmpty() || newName.contains(QLatin1Char('/')) || newName == QLatin1String(".")
        || newName == QLatin1String(".."))
        throw FileSystemError(EINVAL, source, FileSystemError::Operation::Move);
    const QString target = QDir(QFileInfo(source).path()).filePath(newName);
    // The order matters: when the rename throws, the .hidden list is left as it was, and
    // followMove cannot throw, so a finished rename is never reported as failed.
    QFuture<void> renamed = WorkPool::run(WorkPool::io(), [source, target] {
        FileOps::renameNoReplace(source, target);
        HiddenNames::followMove(source, target);
    });
    co_await WorkPool::joining(renamed);
    co_return FileNameCodec::fileUrl(target);
}

} // namespace Pelk
