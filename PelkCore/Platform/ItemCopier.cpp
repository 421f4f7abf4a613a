#include "ItemCopier.h"
#include "CopyTree.h"

#include "FileContents.h"
#include "FileNameCodec.h"
#include "FileSystemError.h"
#include "OpenFolder.h"
#include "UniqueFd.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/sendfile.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace Pelk {

namespace {

using Op = FileSystemError::Operation;

constexpr mode_t copiedModeBits = 01777;

[[noreturn]] void fail(const std::string &path, Op operation, int code = errno)
{
    throw FileSystemError(code, FileNameCodec::decode(path), operation);
}

std::string joined(const std::string &folder, const char *name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

// The names of the extended attributes of the file open at fd; empty when it has none or
// they cannot be listed (its file system keeps none).
std::vector<char> attributeNames(int fd)
{
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size <= 0)
            return {};
        std::vector<char> names(static_cast<size_t>(size));
        const ssize_t got = ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(size_t(got));
            return names;
        }
        if (errno != ERANGE) // else the list grew between the two calls
            return {};
    }
}

// Extended attributes carry tags and comments (the user's namespace) and others, such as
// labels of the system's own, which the target file system may not take: those are copied as
// far as it does. Whether every one of the user's namespace was copied.
bool copyAttributes(int in, int out)
{
    const std::vector<char> names = attributeNames(in);
    std::vector<char> value;
    bool kept = true;
    for (size_t at = 0; at < names.size();) {
        const std::string name(names.data() + at, strnlen(names.data() + at, names.size() - at));
        at += name.size() + 1;
        const bool users = name.rfind("user.", 0) == 0;
        const ssize_t length = ::fgetxattr(in, name.c_str(), nullptr, 0);
        if (length < 0) {
            kept = kept && (!users || errno == ENODATA); // gone meanwhile
            continue;
        }
        value.resize(size_t(length) + 1);
        const ssize_t read = ::fgetxattr(in, name.c_str(), value.data(), value.size());
        if (read < 0 || ::fsetxattr(out, name.c_str(), value.data(), size_t(read), 0) != 0)
            kept = kept && !users;
    }
    return kept;
}

// A file whose contents changed while they were read has a copy that matches neither what it
// was nor what it is (truncated mid-copy, it leaves more bytes than it now holds; grown, fewer):
// its identity says so (ItemIdentity, also where the modification time was put back), or where
// its times prove nothing, its copy's bytes do. A file saved anew under its name meanwhile
// (written beside it, renamed over it) leaves the copy holding a version the name no longer
// has. A folder's entries are not held to this: a folder that holds live files (the
// application's own data among them, replaced whole by renames) could then never be copied;
// only each file, for the moment it is read.
void requireUnchanged(const ItemIdentity &identity, int in, int out, int dir, const char *name, const std::string &path)
{
    if (!identity.unchangedAt(in, dir, name, [in, out] { return FileContents::same(in, out); }))
        throw SourceChangedError(FileNameCodec::decode(path));
}

// A file is opened without blocking, so that a FIFO put in its place never holds the open. A
// regular file is read the same on a local file system; a network or FUSE one may honour the
// flag and answer EAGAIN, and is then read blocking. Whether to try again.
bool readBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

} // namespace

ItemCopier::ItemCopier(CancellationToken token, qint64 stepBytes, AfterStep afterStep)
    : m_token(std::move(token))
    , m_stepBytes(std::max<qint64>(stepBytes, 4096))
    , m_afterStep(std::move(afterStep))
    , m_uid(::geteuid())
    , m_gid(::getegid())
{
}

void ItemCopier::copy(const QString &source, const QString &destination)
{
    const std::string srcPath = FileNameCodec::encode(source).toStdString();
    const std::string dstPath = FileNameCodec::encode(destination).toStdString();
    m_srcRoot = srcPath;
    struct stat st;
    if (::lstat(srcPath.c_str(), &st) != 0)
        fail(srcPath, Op::Stat);
    if (m_threads > 1 && S_ISDIR(st.st_mode)) {
        CopyTree(*this, srcPath, dstPath).copy();
        return;
    }
    copyEntry(AT_FDCWD, srcPath.c_str(), srcPath, IFTODT(st.st_mode), AT_FDCWD, dstPath.c_str(), dstPath, true);
}

std::string ItemCopier::relativeOf(const std::string &srcPath) const
{
    if (srcPath.size() <= m_srcRoot.size())
        return {};
    return srcPath.substr(m_srcRoot.size() + (m_srcRoot.back() == '/' ? 0 : 1));
}

void ItemCopier::noteRead(const std::string &srcPath, const ItemIdentity &identity)
{
    if (!m_record)
        return;
    if (m_threads == 1) {
        m_record->add(relativeOf(srcPath), identity);
        return;
    }
    const std::lock_guard lock(m_recordMutex);
    m_record->add(relativeOf(srcPath), identity);
}

void ItemCopier::noteAttributesLost(const std::string &srcPath)
{
    if (!m_record)
        return;
    const std::lock_guard lock(m_recordMutex);
    m_record->noteAttributesLost(relativeOf(srcPath));
}

void ItemCopier::stepDone(qint64 bytes)
{
    if (!m_afterStep)
        return;
    if (m_threads == 1) {
        m_afterStep(bytes);
        return;
    }
    const std::lock_guard lock(m_stepMutex);
    m_afterStep(bytes);
}

void ItemCopier::copyEntry(int srcDir, const char *srcName, const std::string &srcPath, unsigned char type,
                           int dstDir, const char *dstName, const std::string &dstPath, bool top)
{
    m_token.throwIfCancelled();
    if (type == DT_REG) {
        copyFile(srcDir, srcName, srcPath, dstDir, dstName, dstPath, top);
        return;
    }
    if (type == DT_DIR) {
        copyFolder(srcDir, srcName, srcPath, dstDir, dstName, dstPath, top);
        return;
    }
    struct stat st;
    if (::fstatat(srcDir, srcName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        fail(srcPath, Op::Stat);
    if (S_ISREG(st.st_mode))
        copyFile(srcDir, srcName, srcPath, dstDir, dstName, dstPath, top);
    else if (S_ISDIR(st.st_mode))
        copyFolder(srcDir, srcName, srcPath, dstDir, dstName, dstPath, top);
    else if (S_ISLNK(st.st_mode))
        copyLink(srcDir, srcName, srcPath, st, dstDir, dstName, dstPath, top);
    else if (m_refuseSpecialNodes)
        fail(srcPath, Op::Copy, EOPNOTSUPP);
    else
        copyNode(srcPath, st, dstDir, dstName, dstPath);
}

// Owner first (changing it clears set-id bits), then mode, then times, which any later
// change would disturb.
bool ItemCopier::applyMetadata(int in, int out, const struct stat &st, const std::string &dstPath, bool top)
{
    // Inside the copy every new item already belongs to us (its folder is ours and has no
    // set-group bit yet); only another owner, or the top item, needs a change.
    if (top || st.st_uid != m_uid || st.st_gid != m_gid) {
        if (::fchown(out, st.st_uid, st.st_gid) != 0) {
            // Not permitted unless privileged: the copy belongs to whoever makes it.
        }
    }
    // Set-id bits are never carried over: a copy must not hand out anyone's privileges. A file
    // system that keeps no modes (a GVfs FUSE share, for one) refuses to set them; the copy is
    // whole all the same.
    if (::fchmod(out, st.st_mode & copiedModeBits) != 0 && errno != EOPNOTSUPP)
        fail(dstPath, Op::SetAttributes);
    const bool attributesKept = in < 0 || copyAttributes(in, out);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    return attributesKept;
}

void ItemCopier::copyFile(int srcDir, const char *srcName, const std::string &srcPath,
                          int dstDir, const char *dstName, const std::string &dstPath, bool top)
{
    const timespec start = ItemIdentity::readStart();
    UniqueFd in(::openat(srcDir, srcName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!in.isValid())
        fail(srcPath, Op::Open);
    struct stat st;
    if (::fstat(in.get(), &st) != 0)
        fail(srcPath, Op::Stat);
    // The name may have been swapped for something else since it was listed; O_NONBLOCK keeps
    // such a FIFO from blocking the open.
    if (!S_ISREG(st.st_mode))
        fail(srcPath, Op::Open, EINVAL);
    const ItemIdentity identity = ItemIdentity::read(st, start, in.get());
    // Read and write: a racy file's copy is read back to be compared with it.
    UniqueFd out(::openat(dstDir, dstName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.isValid())
        fail(dstPath, Op::Create);
    copyContents(in.get(), srcPath, out.get(), dstPath, st);
    requireUnchanged(identity, in.get(), out.get(), srcDir, srcName, srcPath);
    noteRead(srcPath, identity);
    if (!applyMetadata(in.get(), out.get(), st, dstPath, top))
        noteAttributesLost(srcPath);
    if (out.closeChecked() != 0)
        fail(dstPath, Op::Write);
}

void ItemCopier::copyContents(int in, const std::string &srcPath, int out, const std::string &dstPath, const struct stat &st)
{
    const qint64 size = qint64(st.st_size);
    if (FileContents::mayHaveHoles(st)) {
        copySparse(in, srcPath, out, dstPath, size);
        return;
    }
    // In-kernel copies first (same file system: copy_file_range; otherwise sendfile); plain
    // reads and writes where neither is offered.
    bool useCopyRange = true;
    qint64 done = 0;
    for (;;) {
        m_token.throwIfCancelled();
        ssize_t n;
        if (useCopyRange)
            n = ::copy_file_range(in, nullptr, out, nullptr, size_t(m_stepBytes), 0);
        else
            n = ::sendfile(out, in, nullptr, size_t(m_stepBytes));
        if (n < 0) {
            if (errno == EINTR || (errno == EAGAIN && readBlocking(in)))
                continue;
            const bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP
                || errno == EBADF;
            if (unsupported && useCopyRange) {
                useCopyRange = false;
                continue;
            }
            if (unsupported) {
                readWriteContents(in, srcPath, out, dstPath);
                return;
            }
            // Read and write errors look alike here; name the one that fits the errno.
            if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)
                fail(dstPath, Op::Write);
            fail(srcPath, Op::Read);
        }
        if (n == 0) {
            // Some files (in /proc, on FUSE) report no data to in-kernel copies.
            if (done == 0 && size > 0)
                readWriteContents(in, srcPath, out, dstPath);
            return;
        }
        done += n;
        stepDone(n);
        // The size seen at open is reached: no need to ask again for the end.
        if (useCopyRange && done >= size && size > 0)
            return;
    }
}

void ItemCopier::readWriteContents(int in, const std::string &srcPath, int out, const std::string &dstPath)
{
    const size_t bufferSize = size_t(std::min<qint64>(m_stepBytes, 1 << 20));
    std::unique_ptr<char[]> buffer(new char[bufferSize]);
    for (;;) {
        m_token.throwIfCancelled();
        const ssize_t n = ::read(in, buffer.get(), bufferSize);
        if (n < 0) {
            if (errno == EINTR || (errno == EAGAIN && readBlocking(in)))
                continue;
            fail(srcPath, Op::Read);
        }
        if (n == 0)
            return;
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::write(out, buffer.get() + written, size_t(n - written));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                fail(dstPath, Op::Write);
            }
            written += w;
        }
        stepDone(n);
    }
}

// A file with holes: its data stretches only (SEEK_DATA, SEEK_HOLE), each at its own place,
// and its length set at the end, so its holes stay holes and take no room in the copy.
void ItemCopier::copySparse(int in, const std::string &srcPath, int out, const std::string &dstPath, qint64 size)
{
    qint64 offset = 0;
    qint64 holes = 0;
    while (const std::optional<FileContents::Extent> data = FileContents::nextData(in, offset, size)) {
        holes += data->begin - offset;
        copyRange(in, srcPath, out, dstPath, data->begin, data->end);
        offset = data->end;
    }
    holes += std::max<qint64>(size - offset, 0);
    if (::ftruncate(out, off_t(size)) != 0)
        fail(dstPath, Op::Write);
    m_holeBytes.fetch_add(holes, std::memory_order_relaxed);
}

// Bytes [begin, end) of in to the same place in out: in the kernel where it can, else read and
// written. A file that ends early stops it (its changed identity fails the copy).
void ItemCopier::copyRange(int in, const std::string &srcPath, int out, const std::string &dstPath, qint64 begin, qint64 end)
{
    loff_t from = begin;
    loff_t to = begin;
    bool inKernel = true;
    std::unique_ptr<char[]> buffer;
    const size_t bufferSize = size_t(std::min<qint64>(m_stepBytes, 1 << 20));
    while (from < end) {
        m_token.throwIfCancelled();
        const size_t wanted = size_t(std::min<qint64>(inKernel ? m_stepBytes : qint64(bufferSize), end - from));
        ssize_t n;
        if (inKernel) {
            n = ::copy_file_range(in, &from, out, &to, wanted, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)) {
                inKernel = false;
                continue;
            }
        } else {
            if (!buffer)
                buffer.reset(new char[bufferSize]);
            n = ::pread(in, buffer.get(), wanted, from);
            for (ssize_t written = 0; n > 0 && written < n;) {
                const ssize_t w = ::pwrite(out, buffer.get() + written, size_t(n - written), to + written);
                if (w < 0 && errno != EINTR)
                    fail(dstPath, Op::Write);
                written += std::max<ssize_t>(w, 0);
            }
            from += std::max<ssize_t>(n, 0);
            to += std::max<ssize_t>(n, 0);
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Read and write errors look alike here; name the one that fits the errno.
            const bool full = errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
            fail(full ? dstPath : srcPath, full ? Op::Write : Op::Read);
        }
        if (n == 0)
            return;
        stepDone(n);
    }
}

void ItemCopier::copyFolder(int srcDir, const char *srcName, const std::string &srcPath,
                            int dstDir, const char *dstName, const std::string &dstPath, bool top)
{
    UniqueFd in(::openat(srcDir, srcName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.isValid())
        fail(srcPath, Op::List);
    struct stat st;
    if (::fstat(in.get(), &st) != 0)
        fail(srcPath, Op::Stat);
    if (::mkdirat(dstDir, dstName, 0700) != 0)
        fail(dstPath, Op::Create);
    noteRead(srcPath, ItemIdentity::of(st, false));
    UniqueFd out(::openat(dstDir, dstName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!out.isValid())
        fail(dstPath, Op::Open);

    // Close-on-exec like every other descriptor here: a process started meanwhile on another
    // thread must not inherit it.
    OpenFolder dir(::fcntl(in.get(), F_DUPFD_CLOEXEC, 0));
    if (!dir.isOpen())
        fail(srcPath, Op::List, dir.error());
    for (;;) {
        dirent *entry = dir.next();
        if (!entry) {
            if (errno != 0)
                fail(srcPath, Op::List);
            break;
        }
        const char *name = entry->d_name;
        copyEntry(in.get(), name, joined(srcPath, name), entry->d_type, out.get(), name, joined(dstPath, name), false);
    }
    if (!applyMetadata(in.get(), out.get(), st, dstPath, top))
        noteAttributesLost(srcPath);
}

void ItemCopier::copyLink(int srcDir, const char *srcName, const std::string &srcPath, const struct stat &st,
                          int dstDir, const char *dstName, const std::string &dstPath, bool top)
{
    std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
    for (;;) {
        const ssize_t n = ::readlinkat(srcDir, srcName, target.data(), target.size());
        if (n < 0)
            fail(srcPath, Op::Read);
        if (size_t(n) < target.size()) {
            target[size_t(n)] = 0;
            break;
        }
        target.resize(target.size() * 2);
    }
    if (::symlinkat(target.data(), dstDir, dstName) != 0)
        fail(dstPath, Op::Link);
    noteRead(srcPath, ItemIdentity::of(st, false));
    if (top || st.st_uid != m_uid || st.st_gid != m_gid)
        ::fchownat(dstDir, dstName, st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(dstDir, dstName, times, AT_SYMLINK_NOFOLLOW);
}

void ItemCopier::copyNode(const std::string &srcPath, const struct stat &st, int dstDir, const char *dstName,
                          const std::string &dstPath)
{
    // FIFOs, sockets and devices inside a folder are made anew; their contents are never read.
    if (::mknodat(dstDir, dstName, st.st_mode & (S_IFMT | 0600), st.st_rdev) != 0)
        fail(dstPath, Op::Create);
    noteRead(srcPath, ItemIdentity::of(st, false));
    ::fchownat(dstDir, dstName, st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
    ::fchmodat(dstDir, dstName, st.st_mode & copiedModeBits, 0);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(dstDir, dstName, times, AT_SYMLINK_NOFOLLOW);
}

} // namespace Pelk
