#include "FileOps.h"
#include "FileOpsPrivate.h"
#include "PathNames.h"
#include "FileNameCodec.h"
#include "OpenFolder.h"
#include "PartialJournal.h"

#include <QFile>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace Pelk {

using Op = FileSystemError::Operation;

namespace FileOpsPrivate {

QByteArray encoded(const QString &path)
{
    return FileNameCodec::encode(path);
}

QString parentPath(const QString &path)
{
    const QString trimmed = PathNames::withoutTrailingSlashes(path);
    const int slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
}

QString baseName(const QString &path)
{
    const QString trimmed = PathNames::withoutTrailingSlashes(path);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

namespace {

int renameat2NoReplace(const char *src, const char *dst)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
    return ::renameat2(AT_FDCWD, src, AT_FDCWD, dst, RENAME_NOREPLACE);
#else
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, src, AT_FDCWD, dst, RENAME_NOREPLACE));
#endif
}

// For file systems that refuse RENAME_NOREPLACE: a hard link fails when the name is taken,
// which gives the same promise for anything that is not a folder.
int linkThenUnlink(const QByteArray &src, const QByteArray &dst)
{
    if (::linkat(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), 0) != 0) {
        const int code = errno;
        if (code == EPERM || code == EOPNOTSUPP || code == EMLINK || code == ENOSYS)
            return EOPNOTSUPP;
        return code;
    }
    if (::unlink(src.constData()) != 0) {
        const int code = errno;
        ::unlink(dst.constData());
        return code;
    }
    return 0;
}

} // namespace

int renameNoReplaceRaw(const QByteArray &src, const QByteArray &dst)
{
    if (renameat2NoReplace(src.constData(), dst.constData()) == 0)
        return 0;
    const int code = errno;
    if (code != EINVAL && code != ENOSYS)
        return code;
    struct stat st;
    if (::lstat(src.constData(), &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode)) {
        // EINVAL is also the kernel's answer to moving a folder into itself.
        if (isInsideFolder(FileNameCodec::decode(src), FileNameCodec::decode(dst)))
            return EINVAL;
        return EOPNOTSUPP;
    }
    return linkThenUnlink(src, dst);
}

bool isInsideFolder(const QString &src, const QString &dst)
{
    struct stat srcStat;
    if (::lstat(encoded(src).constData(), &srcStat) != 0 || !S_ISDIR(srcStat.st_mode))
        return false;
    // Walk up from the destination's folder, as the kernel resolves it, comparing identities.
    char resolved[PATH_MAX];
    if (!::realpath(encoded(parentPath(dst)).constData(), resolved))
        return false;
    QString current = FileNameCodec::decode(resolved);
    for (;;) {
        struct stat st;
        if (::stat(encoded(current).constData(), &st) == 0 && st.st_dev == srcStat.st_dev
            && st.st_ino == srcStat.st_ino)
            return true;
        if (current == QLatin1String("/") || current.isEmpty())
            return false;
        current = parentPath(current);
    }
}

void throwTransferError(int code, const QString &src, const QString &dst, Op operation)
{
    if (code == ENOENT) {
        struct stat st;
        if (::lstat(encoded(src).constData(), &st) == 0)
            throw FileSystemError(ENOENT, parentPath(dst), Op::List);
    }
    throw FileSystemError(code, src, operation);
}

namespace {

constexpr mode_t kOwnerRights = S_IRUSR | S_IWUSR | S_IXUSR;

// Adds the owner's rights to the folder name in dirFd; false when it is not ours to change.
bool grantOwnerRights(int dirFd, const QByteArray &name)
{
    struct stat st;
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)
        || (st.st_mode & kOwnerRights) == kOwnerRights)
        return false;
    return ::fchmodat(dirFd, name.constData(), (st.st_mode & 07777) | kOwnerRights, 0) == 0;
}

} // namespace

void removeTreeAt(int dirFd, const QByteArray &name, const QString &displayPath, const CancellationToken &token,
                  bool ownOutput)
{
    token.throwIfCancelled();
    if (::unlinkat(dirFd, name.constData(), 0) == 0)
        return;
    int code = errno;
    if (code == ENOENT)
        return;
    if (code != EISDIR)
        throw FileSystemError(code, displayPath, Op::Remove);

    // Emptying a folder takes write and search rights on it, listing it read rights.
    if (ownOutput)
        grantOwnerRights(dirFd, name);
    UniqueFd folder(::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isValid()) {
        code = errno;
        if (code == ENOENT)
            return;
        if (code == ENOTDIR || code == ELOOP) {
            // Replaced by a file or link meanwhile: remove that, never what it points to.
            if (::unlinkat(dirFd, name.constData(), 0) == 0 || errno == ENOENT)
                return;
            code = errno;
        }
        throw FileSystemError(code, displayPath, Op::Remove);
    }
    for (const QByteArray &child : FileOps::folderNames(folder.get(), displayPath))
        removeTreeAt(folder.get(), child, displayPath + QLatin1Char('/') + FileNameCodec::decode(child), token, ownOutput);
    folder.reset();
    if (::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        throw FileSystemError::fromErrno(displayPath, Op::Remove);
}

} // namespace FileOpsPrivate

using namespace FileOpsPrivate;

namespace FileOps {

void requireLocalFile(const QUrl &url)
{
    const QString host = url.host();
    const bool local = url.scheme() == QLatin1String("file") && !url.path().isEmpty()
        && (host.isEmpty() || host == QLatin1String("localhost"));
    if (!local)
        throw NotLocalFileError(url.toDisplayString(QUrl::RemoveUserInfo));
}

QString localPath(const QUrl &url)
{
    requireLocalFile(url);
    return FileNameCodec::localPath(url);
}

bool isFolder(const QString &path)
{
    struct stat st {};
    return ::stat(encoded(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

void renameNoReplace(const QString &src, const QString &dst)
{
    const int code = renameNoReplaceRaw(encoded(src), encoded(dst));
    if (code != 0)
        throwTransferError(code, src, dst, Op::Move);
}

void moveNoReplace(const QString &src, const QString &dst, const CancellationToken &token, const CopyProgress &progress)
{
    const int code = renameNoReplaceRaw(encoded(src), encoded(dst));
    if (code == 0)
        return;
    if (code != EXDEV)
        throwTransferError(code, src, dst, Op::Move);

    // Across volumes: refuse before copying anything if the source could not be removed after.
    if (::faccessat(AT_FDCWD, encoded(parentPath(src)).constData(), W_OK | X_OK, AT_EACCESS) != 0)
        throw FileSystemError::fromErrno(src, Op::Move);
    CopiedItems copied;
    copyItem(src, dst, token, progress, CopyPurpose::Move, &copied);
    // The copy is complete and in place; finish the move even if cancelled meanwhile, so the
    // source is never left half removed by a cancellation. Only what the copy read goes.
    QList<KeptItem> kept = removeCopiedSource(src, copied, dst);
    if (!kept.isEmpty())
        throw SourceKeptError(src, std::move(kept));
}

void copyNoReplace(const QString &src, const QString &dst, const CancellationToken &token, const CopyProgress &progress)
{
    copyItem(src, dst, token, progress, CopyPurpose::Copy);
}

QString temporaryName(const QString &prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString temporarySiblingPath(const QString &finalPath, const QString &prefix)
{
    const QString name = temporaryName(prefix);
    const QString trimmed = PathNames::withoutTrailingSlashes(finalPath);
    if (!trimmed.contains(QLatin1Char('/')))
        return name;
    QString folder = parentPath(trimmed);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + name;
}

QList<QByteArray> folderNames(int dirFd, const QString &displayPath)
{
    // A descriptor of its own: the caller's stays open, and its reading position is not ours.
    const int copy = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        throw FileSystemError::fromErrno(displayPath, Op::List);
    OpenFolder dir(copy);
    if (!dir.isOpen())
        throw FileSystemError(dir.error(), displayPath, Op::List);
    dir.rewind();
    QList<QByteArray> names;
    while (const dirent *entry = dir.next())
        names.append(QByteArray(entry->d_name));
    if (errno != 0)
        throw FileSystemError::fromErrno(displayPath, Op::List);
    return names;
}

void writeAll(int fd, QByteArrayView data, const QString &path)
{
    const char *p = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileSystemError::fromErrno(path, Op::Write);
        }
        p += n;
        left -= n;
    }
}

UniqueFd openRegularFile(const QString &path)
{
    const QByteArray name = encoded(path);
    // Looked at before it is opened: opening a device can do something by itself (a tape
    // rewinds, a modem line comes up).
    struct stat st;
    if (::stat(name.constData(), &st) != 0)
        throw FileSystemError::fromErrno(path, Op::Read);
    if (!S_ISREG(st.st_mode))
        throw FileSystemError(EINVAL, path, Op::Read);
    // O_NONBLOCK: a FIFO put in its place meanwhile would otherwise wait for a writer for ever.
    UniqueFd fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isValid())
        throw FileSystemError::fromErrno(path, Op::Read);
    if (::fstat(fd.get(), &st) != 0)
        throw FileSystemError::fromErrno(path, Op::Read);
    if (!S_ISREG(st.st_mode))
        throw FileSystemError(EINVAL, path, Op::Read);
    // A regular file reads blocking again: some network file systems honour the flag.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

QByteArray readRegularFile(const QString &path, qint64 maxBytes)
{
    const UniqueFd fd = openRegularFile(path);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        throw FileSystemError::fromErrno(path, Op::Read);
    if (st.st_size > maxBytes)
        throw FileSystemError(EINVAL, path, Op::Read);
    QByteArray data;
    data.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileSystemError::fromErrno(path, Op::Read);
        }
        if (n == 0)
            return data;
        if (data.size() + n > maxBytes) // grew since it was looked at
            throw FileSystemError(EINVAL, path, Op::Read);
        data.append(buffer, n);
    }
}

QByteArray readHead(const QString &path, qint64 maxBytes, const CancellationToken &token)
{
    token.throwIfCancelled();
    const UniqueFd fd = openRegularFile(path);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        throw FileSystemError::fromErrno(path, Op::Read);
    const qint64 wanted = std::max<qint64>(0, maxBytes);
    QByteArray data;
    // The recorded size only guides the first allocation: files under /proc say 0 and have
    // more, and a file may grow while it is read. A byte past it finds the end without
    // doubling the buffer (and copying the whole file into the new one) to look for more.
    data.resize(qsizetype(std::min(wanted, std::max<qint64>(st.st_size, 0) + 1)));
    qsizetype filled = 0;
    constexpr qint64 slice = 1 << 20;
    while (filled < wanted) {
        token.throwIfCancelled();
        if (filled == data.size())
            data.resize(qsizetype(std::min(wanted, qint64(data.size()) * 2)));
        const qint64 room = std::min<qint64>(slice, data.size() - filled);
        const ssize_t n = ::read(fd.get(), data.data() + filled, size_t(room));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileSystemError::fromErrno(path, Op::Read);
        }
        if (n == 0)
            break;
        filled += n;
    }
    data.truncate(filled);
    return data;
}

void writeFileAtomically(const QString &path, const QByteArray &data, std::optional<unsigned> givenMode)
{
    const QByteArray target = encoded(path);
    // Noted before it is made: a process killed while it writes leaves nothing hidden for good.
    PartialJournal::Item partial(PartialJournal::ofFiles(), temporarySiblingPath(path));
    const QByteArray temp = encoded(partial.path());

    // A replaced file keeps its permissions; a new one gets the usual ones (umask applies). A
    // given mode is the file's from its start, so no other reader ever finds it open.
    struct stat existing;
    const bool keepMode = givenMode || (::stat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode));
    const mode_t mode = givenMode ? mode_t(*givenMode & 0777) : keepMode ? (existing.st_mode & 0777) : 0666;

    UniqueFd fd(::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.isValid())
        throw FileSystemError::fromErrno(path, Op::Write);
    try {
        if (keepMode && ::fchmod(fd.get(), mode) != 0)
            throw FileSystemError::fromErrno(path, Op::Write);
        writeAll(fd.get(), data, path);
        if (::fsync(fd.get()) != 0 || fd.closeChecked() != 0)
            throw FileSystemError::fromErrno(path, Op::Write);
        if (::rename(temp.constData(), target.constData()) != 0)
            throw FileSystemError::fromErrno(path, Op::Write);
    } catch (...) {
        fd.reset();
        partial.settle();
        throw;
    }
    partial.release();
    // Make the new name durable too; a folder that cannot be synced is no reason to fail.
    UniqueFd folder(::open(encoded(parentPath(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.isValid())
        ::fsync(folder.get());
}

void writeNewFile(const QString &path, const QByteArray &data)
{
    // Noted before it is made, as every partial of the engine.
    PartialJournal::Item partial(PartialJournal::ofFiles(), temporarySiblingPath(path));
    const QByteArray temp = encoded(partial.path());
    UniqueFd fd(::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.isValid())
        throw FileSystemError::fromErrno(path, Op::Create);
    try {
        writeAll(fd.get(), data, path);
        if (fd.closeChecked() != 0)
            throw FileSystemError::fromErrno(path, Op::Write);
        // Named as the file asked for, never as the hidden one (EEXIST: taken meanwhile).
        const int code = renameNoReplaceRaw(temp, encoded(path));
        if (code != 0)
            throw FileSystemError(code, path, Op::Create);
    } catch (...) {
        fd.reset();
        partial.settle();
        throw;
    }
    partial.release();
}

namespace {

void removeTreeOf(const QString &path, const CancellationToken &token, bool ownOutput)
{
    const QString trimmed = PathNames::withoutTrailingSlashes(path);
    const QString name = baseName(trimmed);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        throw FileSystemError(EINVAL, path, Op::Remove);
    UniqueFd parent(::open(encoded(parentPath(trimmed)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isValid()) {
        if (errno == ENOENT)
            return;
        throw FileSystemError::fromErrno(path, Op::Remove);
    }
    removeTreeAt(parent.get(), encoded(name), trimmed, token, ownOutput);
}

} // namespace

void removeTree(const QString &path, const CancellationToken &token)
{
    removeTreeOf(path, token, false);
}

void removeOwnTree(const QString &path, const CancellationToken &token)
{
    removeTreeOf(path, token, true);
}

} // namespace FileOps

} // namespace Pelk
