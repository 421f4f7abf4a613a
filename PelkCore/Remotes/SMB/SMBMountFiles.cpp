#include "SMBMountFiles.h"

#include "SMBErrorClassifier.h"
#include "SMBError.h"
#include "SMBPath.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/Logging.h"
#include "Platform/PartialJournal.h"
#include "Platform/UniqueFd.h"
#include "Remotes/RemoteDownloadError.h"
#include "Remotes/RemoteDownloadLimit.h"
#include "Remotes/RemotePath.h"
#include "Transfers/TransferPaths.h"

#include <QDeadlineTimer>
#include <QDateTime>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk {

namespace {

using Op = FileSystemError::Operation;

QByteArray encoded(const QString &path)
{
    return FileNameCodec::encode(path);
}

QDateTime modified(const struct stat &st)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC);
}

// The members as the mount shows them, one call per member; the deadline is looked at
// between members, as a slow mount can take minutes for a large folder.
QList<RemoteEntry> readFolderMembers(const QString &local, const QString &folder, const QDeadlineTimer &deadline)
{
    QList<RemoteEntry> entries;
    try {
        const UniqueFd fd(::open(encoded(local).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd.isValid())
            throw FileSystemError::fromErrno(local, Op::List);
        for (const QByteArray &rawName : FileOps::folderNames(fd.get(), local)) {
            if (deadline.hasExpired())
                throw SMBError::timeout();
            const QString name = FileNameCodec::decode(rawName);
            if (name.startsWith(QLatin1Char('.')))
                continue;
            RemoteEntry entry;
            entry.name = name;
            entry.path = SMBPath::join(folder, name);
            struct stat st;
            // A member whose values cannot be read is listed with none of them.
            if (::fstatat(fd.get(), rawName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                entry.isDirectory = S_ISDIR(st.st_mode);
                entry.size = entry.isDirectory ? 0 : qint64(st.st_size);
                entry.modifiedDate = modified(st);
            }
            entries.append(entry);
        }
    } catch (const FileSystemError &error) {
        throw SMBErrorClassifier::classifyFileError(error, local);
    }
    return entries;
}

// Makes the folder with its missing parents; an existing folder is no error.
void makeFolders(const QString &path)
{
    const QString folder = RemotePath::withoutTrailingSlashes(path);
    struct stat st;
    if (::stat(encoded(folder).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return;
        throw FileSystemError(EEXIST, folder, Op::Create);
    }
    if (errno != ENOENT)
        throw FileSystemError::fromErrno(folder, Op::Create);
    const QString parent = RemotePath::parent(folder);
    if (parent != folder)
        makeFolders(parent);
    if (::mkdir(encoded(folder).constData(), 0777) != 0 && errno != EEXIST)
        throw FileSystemError::fromErrno(folder, Op::Create);
}

// Puts the complete copy (`partial`, a noted hidden item) in the place of what is at `target`:
// a file over a file in one step; otherwise the old item is moved aside first under a noted
// hidden name, put back if the new one cannot take its place, and removed once it has. A
// process killed in between leaves both noted: the next start removes the copy and puts the
// old item back.
void placeReplacing(PartialJournal::Item &partial, const QString &target)
{
    const QString &temporary = partial.path();
    struct stat old;
    if (::lstat(encoded(target).constData(), &old) != 0) {
        if (errno != ENOENT)
            throw FileSystemError::fromErrno(target, Op::Stat);
        FileOps::renameNoReplace(temporary, target);
        partial.release();
        return;
    }
    struct stat made;
    if (::lstat(encoded(temporary).constData(), &made) != 0)
        throw FileSystemError::fromErrno(target, Op::Stat);
    if (!S_ISDIR(old.st_mode) && !S_ISDIR(made.st_mode)) {
        if (::rename(encoded(temporary).constData(), encoded(target).constData()) != 0)
            throw FileSystemError::fromErrno(target, Op::Move);
        partial.release();
        return;
    }
    PartialJournal::Item aside(PartialJournal::ofFiles(), FileOps::temporarySiblingPath(target), target);
    FileOps::renameNoReplace(target, aside.path());
    try {
        FileOps::renameNoReplace(temporary, target);
    } catch (...) {
        try {
            FileOps::renameNoReplace(aside.path(), target);
            aside.release();
        } catch (...) {
            // The old item stays under its hidden name, noted, rather than being lost.
            qCWarning(lcRemotes) << "a replaced item could not be put back, it stays under its hidden name:" << droppedFailure();
            aside.leave();
        }
        throw;
    }
    partial.release();
    // The new item is in place; a leftover of the old one is no failure of the copy (its
    // entry stays for the next start).
    aside.settle();
}

// The copy's progress, and its bound: a file read through the mount that gives more than the
// size the share announced for it (and a margin) stops the copy, with `past` set.
FileOps::CopyProgress reporter(const TransferProgress &progress, const QString &source, std::optional<qint64> announced,
                               std::shared_ptr<std::atomic_bool> past)
{
    if (!progress && !announced)
        return {};
    struct stat st;
    const qint64 total = ::stat(encoded(source).constData(), &st) == 0 && S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
    const qint64 limit = announced ? RemoteDownloadLimit::forAnnounced(*announced) : -1;
    auto done = std::make_shared<qint64>(0);
    return [progress, total, done, limit, past](qint64 written) {
        *done += written;
        if (limit >= 0 && *done > limit) {
            *past = true;
            return false;
        }
        if (progress)
            progress(*done, total);
        return true;
    };
}

// Copies source to target as the options say. Failures of the copy itself are mapped with
// `errorPath`; those of clearing the way keep the platform's error. `announced`: the size of
// the file a download reads, which it may not pass (by more than a margin).
void copyItem(const QString &source, const QString &target, const RemoteTransferOptions &options,
              const QString &errorPath, std::optional<qint64> announced = std::nullopt)
{
    const auto past = std::make_shared<std::atomic_bool>(false);
    const FileOps::CopyProgress progress = reporter(options.progress, source, announced, past);
    const auto copy = [&](const QString &to) {
        try {
            FileOps::copyNoReplace(source, to, options.token, progress);
        } catch (const FileSystemError &error) {
            throw SMBErrorClassifier::classifyFileError(error, errorPath);
        } catch (const CancelledError &) {
            if (*past)
                throw RemoteDownloadError::pastAnnouncedSize(*announced);
            throw;
        }
    };
    if (!options.replaceExisting) {
        struct stat st;
        if (::lstat(encoded(target).constData(), &st) == 0)
            throw FileSystemError(EEXIST, target, Op::Copy);
        copy(target);
        return;
    }
    // Built under a noted hidden name; removed again unless it took the target's place.
    const QString item = RemotePath::withoutTrailingSlashes(target);
    PartialJournal::Item partial(PartialJournal::ofFiles(), FileOps::temporarySiblingPath(item));
    copy(partial.path());
    placeReplacing(partial, item);
}

// The size the share announces for a file (through the mount), or for a folder the sizes of
// all the files below it (links not followed): a file in a folder may no more give more than it
// announced than a file alone. None for anything else, whose copy goes as it is.
std::optional<qint64> announcedSize(const QString &source)
{
    const QString item = RemotePath::withoutTrailingSlashes(source);
    struct stat st;
    if (::stat(encoded(item).constData(), &st) != 0)
        return std::nullopt;
    if (S_ISREG(st.st_mode))
        return qint64(st.st_size);
    if (!S_ISDIR(st.st_mode))
        return std::nullopt;
    try {
        return TransferPaths::measure(item).bytes;
    } catch (const FileSystemError &) {
        return std::nullopt; // the copy reports what cannot be read
    }
}

void removeItem(const QString &local)
{
    const QString item = RemotePath::withoutTrailingSlashes(local);
    try {
        struct stat st;
        if (::lstat(encoded(item).constData(), &st) != 0)
            throw FileSystemError::fromErrno(item, Op::Remove);
        FileOps::removeTree(item);
    } catch (const FileSystemError &error) {
        throw SMBErrorClassifier::classifyFileError(error, item);
    }
}

} // namespace

QList<RemoteEntry> SMBMountFiles::readFolder(const QString &local, const QString &folder, const QDeadlineTimer &deadline)
{
    return readFolderMembers(local, folder, deadline);
}

void SMBMountFiles::download(const QString &source, const QString &target, const RemoteTransferOptions &options)
{
    copyItem(source, target, options, RemotePath::withoutTrailingSlashes(source), announcedSize(source));
}

void SMBMountFiles::upload(const QString &source, const QString &target, const RemoteTransferOptions &options)
{
    makeFolders(RemotePath::parent(target));
    copyItem(source, target, options, RemotePath::withoutTrailingSlashes(target));
}

void SMBMountFiles::makeFolder(const QString &local)
{
    try {
        makeFolders(local);
    } catch (const FileSystemError &error) {
        throw SMBErrorClassifier::classifyFileError(error, local);
    }
}

void SMBMountFiles::remove(const QString &local)
{
    removeItem(local);
}

bool SMBMountFiles::exists(const QString &local)
{
    struct stat st;
    return ::lstat(encoded(RemotePath::withoutTrailingSlashes(local)).constData(), &st) == 0;
}

bool SMBMountFiles::hasMembers(const QString &local)
{
    try {
        const UniqueFd fd(::open(encoded(local).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd.isValid())
            throw FileSystemError::fromErrno(local, Op::List);
        return !FileOps::folderNames(fd.get(), local).isEmpty();
    } catch (const FileSystemError &error) {
        throw SMBErrorClassifier::classifyFileError(error, local);
    }
}

} // namespace Pelk
