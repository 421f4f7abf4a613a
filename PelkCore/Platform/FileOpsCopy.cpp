// Copies that never replace: the whole item is built under a hidden sibling name, working
// relative to open folder descriptors so that no link on the way is ever followed, and only a
// complete copy is renamed (no-replace) to its final name.
#include "FileOps.h"
#include "FileOpsPrivate.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk::FileOpsPrivate {

using Op = FileSystemError::Operation;

namespace {

constexpr size_t kChunk = 8 * 1024 * 1024;
constexpr size_t kBufferSize = 1024 * 1024;

struct CopyContext
{
    const CancellationToken &token;
    const FileOps::CopyProgress &progress;
    Op operation;
};

[[noreturn]] void fail(int code, const QString &path, const CopyContext &context)
{
    throw FileSystemError(code, path, context.operation);
}

[[noreturn]] void failErrno(const QString &path, const CopyContext &context)
{
    fail(errno, path, context);
}

void reportProgress(qint64 bytes, const CopyContext &context)
{
    if (context.progress && !context.progress(bytes))
        throw CancelledError();
}

enum class Method { CopyFileRange, SendFile, ReadWrite };

// One step of the data copy: bytes copied, 0 at the end, -1 with errno on failure.
ssize_t copyStep(int in, int out, Method method, std::vector<char> &buffer)
{
    switch (method) {
    case Method::CopyFileRange:
        return ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
    case Method::SendFile:
        return ::sendfile(out, in, nullptr, kChunk);
    case Method::ReadWrite:
        break;
    }
    if (buffer.empty())
        buffer.resize(kBufferSize);
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got <= 0)
        return got;
    ssize_t written = 0;
    while (written < got) {
        const ssize_t n = ::write(out, buffer.data() + written, static_cast<size_t>(got - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        written += n;
    }
    return got;
}

bool refusedByFileSystem(int code)
{
    return code == EXDEV || code == EINVAL || code == ENOSYS || code == EOPNOTSUPP || code == EBADF || code == EPERM;
}

// The fast kernel paths first; each steps aside for the next one where the file systems
// involved refuse it. Both descriptors share their file offsets, so a switch mid-way is safe.
void copyData(int in, int out, const QString &path, const CopyContext &context)
{
    Method method = Method::CopyFileRange;
    std::vector<char> buffer;
    qint64 total = 0;
    for (;;) {
        context.token.throwIfCancelled();
        const ssize_t n = copyStep(in, out, method, buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (method != Method::ReadWrite && refusedByFileSystem(errno)) {
                method = method == Method::CopyFileRange ? Method::SendFile : Method::ReadWrite;
                continue;
            }
            failErrno(path, context);
        }
        if (n == 0) {
            // Files whose size the kernel does not know (procfs and the like) show nothing to
            // the fast paths: confirm the end with a plain read.
            if (total == 0 && method != Method::ReadWrite) {
                method = Method::ReadWrite;
                continue;
            }
            return;
        }
        total += n;
        reportProgress(n, context);
    }
}

void keepModeAndTimes(int fd, const struct stat &st, mode_t keptBits, const QString &path, const CopyContext &context)
{
    // A file system that keeps no modes (a GVfs FUSE share, for one) refuses to set them; the
    // copy is whole all the same.
    if (::fchmod(fd, st.st_mode & keptBits) != 0 && errno != EOPNOTSUPP)
        failErrno(path, context);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(fd, times) != 0)
        failErrno(path, context);
}

void copyFile(int srcDir, const char *srcName, int dstDir, const char *dstName, const QString &path,
              const CopyContext &context)
{
    // O_NONBLOCK: an item swapped for a pipe since it was examined must not hang the copy.
    UniqueFd in(::openat(srcDir, srcName, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!in.isValid())
        failErrno(path, context);
    struct stat st;
    if (::fstat(in.get(), &st) != 0)
        failErrno(path, context);
    if (!S_ISREG(st.st_mode))
        fail(EOPNOTSUPP, path, context);
    ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);

    UniqueFd out(::openat(dstDir, dstName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.isValid())
        failErrno(path, context);
    copyData(in.get(), out.get(), path, context);
    // Set-id bits are not carried over: the copy belongs to whoever made it.
    keepModeAndTimes(out.get(), st, 01777, path, context);
    if (out.closeChecked() != 0)
        failErrno(path, context);
}

void copyLink(int srcDir, const char *srcName, const struct stat &st, int dstDir, const char *dstName,
              const QString &path, const CopyContext &context)
{
    QByteArray target(qMax<qsizetype>(st.st_size, 64) + 1, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlinkat(srcDir, srcName, target.data(), static_cast<size_t>(target.size()));
        if (n < 0)
            failErrno(path, context);
        if (n < target.size()) {
            target.truncate(n);
            break;
        }
        target.resize(target.size() * 2);
    }
    if (::symlinkat(target.constData(), dstDir, dstName) != 0)
        failErrno(path, context);
    // Not every file system keeps times on links; the link itself is what matters.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(dstDir, dstName, times, AT_SYMLINK_NOFOLLOW);
}

void copyEntry(int srcDir, const char *srcName, const struct stat &st, int dstDir, const char *dstName,
               const QString &path, const CopyContext &context);

void copyFolder(int srcDir, const char *srcName, const struct stat &st, int dstDir, const char *dstName,
                const QString &path, const CopyContext &context)
{
    UniqueFd source(::openat(srcDir, srcName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.isValid())
        failErrno(path, context);
    if (::mkdirat(dstDir, dstName, 0700) != 0)
        failErrno(path, context);
    UniqueFd target(::openat(dstDir, dstName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!target.isValid())
        failErrno(path, context);

    for (const QByteArray &name : FileOps::folderNames(source.get(), path)) {
        const QString childPath = path + QLatin1Char('/') + QFile::decodeName(name);
        struct stat childStat;
        if (::fstatat(source.get(), name.constData(), &childStat, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue; // gone since the folder was read
            failErrno(childPath, context);
        }
        copyEntry(source.get(), name.constData(), childStat, target.get(), name.constData(), childPath, context);
    }
    // Mode and times last: the children's creation would change the times, and a read-only
    // folder would refuse them.
    keepModeAndTimes(target.get(), st, 03777, path, context);
}

void copyEntry(int srcDir, const char *srcName, const struct stat &st, int dstDir, const char *dstName,
               const QString &path, const CopyContext &context)
{
    context.token.throwIfCancelled();
    if (S_ISREG(st.st_mode))
        copyFile(srcDir, srcName, dstDir, dstName, path, context);
    else if (S_ISDIR(st.st_mode))
        copyFolder(srcDir, srcName, st, dstDir, dstName, path, context);
    else if (S_ISLNK(st.st_mode))
        copyLink(srcDir, srcName, st, dstDir, dstName, path, context);
    else
        fail(EOPNOTSUPP, path, context); // pipes, sockets and devices: opening them could block or worse
}

} // namespace

void copyItem(const QString &src, const QString &dst, const CancellationToken &token,
              const FileOps::CopyProgress &progress, CopyPurpose purpose)
{
    const CopyContext context{token, progress, purpose == CopyPurpose::Move ? Op::Move : Op::Copy};
    const QString source = stripTrailingSlashes(src);
    const QString destination = stripTrailingSlashes(dst);
    const QByteArray sourceName = encoded(source);

    struct stat st;
    if (::lstat(sourceName.constData(), &st) != 0)
        failErrno(source, context);
    struct stat taken;
    if (::lstat(encoded(destination).constData(), &taken) == 0)
        fail(EEXIST, source, context);
    if (S_ISDIR(st.st_mode) && isInsideFolder(source, destination))
        fail(EINVAL, source, context);

    const QString folder = parentPath(destination);
    UniqueFd dstDir(::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dstDir.isValid()) {
        if (errno == ENOENT)
            throw FileSystemError(ENOENT, folder, Op::List);
        failErrno(source, context);
    }
    const QString temporary = FileOps::temporarySiblingPath(destination);
    const QByteArray temporaryName = encoded(baseName(temporary));
    try {
        copyEntry(AT_FDCWD, sourceName.constData(), st, dstDir.get(), temporaryName.constData(), source, context);
        // A move removes its source next: the copy must be on disk first.
        if (purpose == CopyPurpose::Move && ::syncfs(dstDir.get()) != 0)
            failErrno(source, context);
        const int code = renameNoReplaceRaw(encoded(temporary), encoded(destination));
        if (code != 0)
            throwTransferError(code, source, destination, context.operation);
    } catch (...) {
        try {
            removeTreeAt(dstDir.get(), temporaryName, temporary, {});
        } catch (const FileSystemError &) {
            // The first failure is the one to report; what is left keeps its hidden name.
        }
        throw;
    }
}

} // namespace Pelk::FileOpsPrivate
