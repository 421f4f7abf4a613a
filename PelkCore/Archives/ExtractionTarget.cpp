/*
 * Puts folders, files and second names into one destination folder, working from open directory
 * descriptors. A member's path is first split into components, folderFd walks to its parent
 * folder, and writeInto creates the file there; the writeFile forms and copyFile all end in that
 * one route through writeSparseFile. The chain of open folders is shared by the calls, so a
 * descriptor from folderFd is borrowed and may be closed by the next call to it. Contents come
 * from a callback that can be read only once.
 */
#include "ExtractionTarget.h"

#include "ArchiveError.h"
#include "ArchiveNames.h"
#include "OutputSpace.h"
#include "SparseFileWriter.h"

#include <Platform/FileNameCodec.h>
#include <Platform/FileOps.h>
#include <Platform/FileSystemError.h>
#include <Platform/UniqueFd.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Pelk {

namespace {

using Op = FileSystemError::Operation;

// Has to run after the last write, since writing sets the modification time again. The access time
// is left as it is.
void setModified(int fd, const std::optional<QDateTime> &modified)
{
    if (!modified)
        return;
    const qint64 ms = modified->toMSecsSinceEpoch();
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    // Rounds down, so that the nanoseconds are not negative for dates before 1970: -1 ms gives -1
    // s and 999000000 ns, where plain division would give 0 s and -1000000 ns.
    times[1].tv_sec = time_t(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    times[1].tv_nsec = long((ms - qint64(times[1].tv_sec) * 1000) * 1000000);
    ::futimens(fd, times); // a date that cannot be set is no reason to fail the member
}

// The error of a call that failed with error; the path is made only now (making it may change
// errno, so error is taken first).
FileSystemError failure(int error, const std::function<QString()> &shown, Op operation)
{
    return FileSystemError(error, shown(), operation);
}

// mkdir -p on bytes.
void makePath(const QByteArray &path, const QString &shown)
{
    QByteArray sofar;
    for (const QByteArray &piece : path.split('/')) {
        sofar += piece;
        // An absolute path starts with an empty piece, which adds only the slash. EEXIST also lets
        // a plain file pass here; the constructor's open with O_DIRECTORY then refuses it.
        if (!piece.isEmpty() && ::mkdir(sofar.constData(), 0777) != 0 && errno != EEXIST)
            throw FileSystemError::fromErrno(shown, Op::Create);
        sofar += '/';
    }
}

} // namespace

ExtractionTarget::ExtractionTarget(const QByteArray &root, const QString &displayRoot, bool replaceExisting,
                                   OutputSpace *space)
    : m_root(ArchiveNames::cleanPath(root)), m_displayRoot(displayRoot), m_replaceExisting(replaceExisting),
      m_space(space)
{
    makePath(m_root, m_displayRoot);
    m_rootFd = ::open(m_root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_rootFd < 0)
        throw FileSystemError::fromErrno(m_displayRoot, Op::Open);
    struct stat st;
    // The size is only a hint for the holes, so a failed fstat or a value outside 512 bytes to 1
    // MiB leaves the default of 4096.
    if (::fstat(m_rootFd, &st) == 0 && st.st_blksize >= 512 && st.st_blksize <= (1 << 20))
        m_blockSize = st.st_blksize;
}

ExtractionTarget::~ExtractionTarget()
{
    for (int fd : m_openFds)
        ::close(fd);
    if (m_rootFd >= 0)
        ::close(m_rootFd);
}

// Backslashes are turned before the checks, so "..\x" is refused like "../x". "a\.\b//c" gives a,
// b, c; "./" gives an empty list, which makeFolder takes as the root and the file writers refuse.
QByteArrayList ExtractionTarget::safeComponents(QByteArrayView memberPath, const QString &shownPath)
{
    QByteArray path = memberPath.toByteArray();
    path.replace('\\', '/');
    if (path.startsWith('/') || path.contains('\0'))
        throw ArchiveError::unsafeEntryPath(shownPath);
    QByteArrayList components;
    for (const QByteArray &piece : path.split('/')) {
        if (piece == "..")
            throw ArchiveError::unsafeEntryPath(shownPath);
        if (!piece.isEmpty() && piece != ".")
            components.append(piece);
    }
    return components;
}

// A negative count means all components; a smaller one names a parent folder, so that an error can
// show the folder that failed.
QString ExtractionTarget::displayPathOf(const QByteArrayList &components, qsizetype count) const
{
    if (count < 0)
        count = components.size();
    QString path = m_displayRoot;
    for (qsizetype i = 0; i < count; ++i) {
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        path += ArchiveNames::display(components[i]);
    }
    return path;
}

// Returns a new descriptor that the caller must close. A folder that appears between the failed
// open and the mkdir is accepted, but made then stays false, since it may already have contents.
int ExtractionTarget::openChildFolder(int parentFd, const QByteArray &name, const QString &pathSoFar,
                                      const QString &memberPath, bool &made)
{
    // A folder met again (workers come back to their folders time and again) is opened
    // without trying to make it first; below one just made, it is made without trying to
    // open it first.
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = made ? -1 : ::openat(parentFd, name.constData(), flags);
    if (fd >= 0)
        return fd;
    if (made || errno == ENOENT) {
        made = ::mkdirat(parentFd, name.constData(), 0777) == 0;
        if (!made && errno != EEXIST)
            throw FileSystemError::fromErrno(pathSoFar, Op::Create);
        fd = ::openat(parentFd, name.constData(), flags);
        if (fd >= 0)
            return fd;
    }
    // Kept before fstatat, which may overwrite errno. The open also fails on a link because of
    // O_NOFOLLOW, and the lookup tells that case from an ordinary failure.
    const int error = errno;
    struct stat st;
    if (::fstatat(parentFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        throw ArchiveError::unsafeEntryPath(memberPath); // the member would be placed through a link
    throw FileSystemError(error, pathSoFar, Op::Create);
}

// Returns the descriptor of the folder named by the first count components, making what is
// missing. It belongs to the chain, so it must not be closed by the caller or used after another
// call that may leave that folder.
int ExtractionTarget::folderFd(const QByteArrayList &components, qsizetype count, const QString &memberPath)
{
    // Keep the open chain of the common prefix with the previous member; open the rest.
    qsizetype common = 0;
    // After a/b, a request for a/d has one component in common: b is closed, a stays open and d is
    // opened below it.
    while (common < count && common < m_openComponents.size() && m_openComponents[common] == components[common])
        ++common;
    while (m_openFds.size() > size_t(common)) {
        ::close(m_openFds.back());
        m_openFds.pop_back();
        m_openComponents.removeLast();
    }
    bool made = false;
    for (qsizetype i = common; i < count; ++i) {
        const int parent = m_openFds.empty() ? m_rootFd : m_openFds.back();
        // The descriptor is pushed only once the open has succeeded, and its name right after, so
        // when a folder fails both lists still describe the same, shorter chain.
        m_openFds.push_back(openChildFolder(parent, components[i], displayPathOf(components, i + 1), memberPath, made));
        m_openComponents.append(components[i]);
    }
    return m_openFds.empty() ? m_rootFd : m_openFds.back();
}

void ExtractionTarget::makeFolder(const QByteArrayList &components, const QString &memberPath)
{
    folderFd(components, components.size(), memberPath);
}

void ExtractionTarget::writeFile(const QByteArrayList &components, const QString &memberPath, QByteArrayView contents,
                                 const std::optional<QDateTime> &modified)
{
    // Hands out the whole view once and then the empty one that ends the file. Empty contents end
    // at the first call and still leave an empty file.
    bool given = false;
    writeFile(components, memberPath, [&given, contents]() -> QByteArrayView {
        if (given)
            return {};
        given = true;
        return contents;
    }, modified);
}

void ExtractionTarget::writeFile(const QByteArrayList &components, const QString &memberPath, const ChunkSource &nextChunk,
                                 const std::optional<QDateTime> &modified)
{
    // With no hole before it, an empty chunk is a piece with both parts empty, which is the end
    // mark.
    writeSparseFile(components, memberPath, [&nextChunk] { return Piece{0, nextChunk()}; }, modified);
}

void ExtractionTarget::writeSparseFile(const QByteArrayList &components, const QString &memberPath,
                                       const PieceSource &nextPiece, const std::optional<QDateTime> &modified)
{
    // The path is put together only if an error needs it, which spares the work for each member
    // that succeeds.
    const SparseFileWriter::ShownPath shown = [this, &components] { return displayPathOf(components); };
    // No components means the root itself, which is a folder and cannot be written as a file.
    if (components.isEmpty())
        throw FileSystemError(EISDIR, shown(), Op::Create);
    const int parent = folderFd(components, components.size() - 1, memberPath);
    writeInto(parent, components.last(), shown, nextPiece, modified);
}

void ExtractionTarget::writePieces(int fd, const SparseFileWriter::ShownPath &shown, const PieceSource &nextPiece)
{
    SparseFileWriter writer(fd, m_blockSize, m_space, shown);
    // A piece with a hole and no bytes does not end the loop, so a member may finish with a run of
    // zeros.
    for (Piece piece = nextPiece(); piece.holeBefore > 0 || !piece.bytes.isEmpty(); piece = nextPiece()) {
        writer.skip(piece.holeBefore);
        writer.write(piece.bytes);
    }
    writer.finish();
}

// Tries the name itself first and goes by way of a temporary file only when it is taken. The
// contents are not touched until a file is open, so the failed first attempt uses up nothing of
// nextPiece.
void ExtractionTarget::writeInto(int parent, const QByteArray &name, const SparseFileWriter::ShownPath &shown,
                                 const PieceSource &nextPiece, const std::optional<QDateTime> &modified)
{
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd file(::openat(parent, name.constData(), flags, 0666));
    if (file.isValid()) {
        try {
            writePieces(file.get(), shown, nextPiece);
        } catch (...) {
            ::unlinkat(parent, name.constData(), 0); // no half-written file under the member's name
            throw;
        }
        setModified(file.get(), modified);
        return;
    }
    // Only a taken name leads on to replacing; other errors, such as a full disk or a denied
    // folder, are reported as they are.
    if (errno != EEXIST || !m_replaceExisting)
        throw failure(errno, shown, Op::Create);
    // Replace by renaming a new file over the name: a link there is replaced, never followed.
    const QByteArray temporary = FileNameCodec::encode(FileOps::temporaryName());
    UniqueFd partial(::openat(parent, temporary.constData(), flags, 0666));
    if (!partial.isValid())
        throw failure(errno, shown, Op::Create);
    try {
        writePieces(partial.get(), shown, nextPiece);
        setModified(partial.get(), modified);
        // The temporary file is in the same folder, hence on the same file system, and gets its
        // contents and date first, so the name goes from the old file to the complete new one in
        // one step.
        if (::renameat(parent, temporary.constData(), parent, name.constData()) != 0)
            throw failure(errno, shown, Op::Write);
    } catch (...) {
        ::unlinkat(parent, temporary.constData(), 0);
        throw;
    }
}

void ExtractionTarget::linkFile(const QByteArrayList &from, const QByteArrayList &to, const QString &memberPath)
{
    const QString shownFrom = displayPathOf(from);
    const QString shown = displayPathOf(to);
    if (from.isEmpty() || to.isEmpty())
        throw FileSystemError(EISDIR, shown, Op::Create);
    // Both are names inside this target, reached through its own folders without following a
    // link; the file linked to must be a regular file written there before.
    const UniqueFd fromFolder(::fcntl(folderFd(from, from.size() - 1, memberPath), F_DUPFD_CLOEXEC, 0));
    struct stat source;
    if (!fromFolder.isValid() || ::fstatat(fromFolder.get(), from.last().constData(), &source, AT_SYMLINK_NOFOLLOW) != 0)
        throw FileSystemError::fromErrno(shownFrom, Op::Read);
    // Folders, links and devices are refused alike, all with EISDIR.
    if (!S_ISREG(source.st_mode))
        throw FileSystemError(EISDIR, shownFrom, Op::Read);
    const int parent = folderFd(to, to.size() - 1, memberPath);
    struct stat existing;
    const bool taken = ::fstatat(parent, to.last().constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    // Renaming one link over another of the same file does nothing and keeps both names, so
    // without this the temporary name would be left behind.
    if (taken && existing.st_dev == source.st_dev && existing.st_ino == source.st_ino)
        return; // the same file already holds the name
    if (taken && !m_replaceExisting)
        throw FileSystemError(EEXIST, shown, Op::Create);
    // A name that is taken is replaced by renaming the new link over it, never written through.
    const QByteArray name = taken ? FileNameCodec::encode(FileOps::temporaryName()) : to.last();
    if (::linkat(fromFolder.get(), from.last().constData(), parent, name.constData(), 0) != 0) {
        // These errors mean that the link cannot be had here although the file can still be
        // written; the others fail the member.
        if (errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP)
            throw FileSystemError::fromErrno(shown, Op::Create);
        copyFile(from, to, memberPath); // no hard links here (FAT, some network file systems)
        return;
    }
    if (taken && ::renameat(parent, name.constData(), parent, to.last().constData()) != 0) {
        // Kept before unlinkat, which may change errno.
        const int error = errno;
        ::unlinkat(parent, name.constData(), 0);
        throw FileSystemError(error, shown, Op::Create);
    }
}

// Stands in for a hard link. It writes through writeFile, so a taken name is treated as for any
// other member, and the source's date goes along.
void ExtractionTarget::copyFile(const QByteArrayList &from, const QByteArrayList &to, const QString &memberPath)
{
    const QString shownFrom = displayPathOf(from);
    // The type is checked only after opening, and O_NONBLOCK keeps the open from waiting if the
    // name is a FIFO. The open file does not depend on the folder chain, which writeFile moves on.
    UniqueFd source(::openat(folderFd(from, from.size() - 1, memberPath), from.last().constData(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!source.isValid() || ::fstat(source.get(), &st) != 0)
        throw FileSystemError::fromErrno(shownFrom, Op::Read);
    if (!S_ISREG(st.st_mode))
        throw FileSystemError(EISDIR, shownFrom, Op::Read);
    // One byte more than the size keeps the buffer from being empty: for an empty file a buffer of
    // 1 byte lets read report the end. Larger files go through in pieces of at most 1 MiB.
    QByteArray buffer(qsizetype(std::min<qint64>(st.st_size + 1, qint64(1) << 20)), Qt::Uninitialized);
    const auto next = [&source, &buffer, &shownFrom]() -> QByteArrayView {
        for (;;) {
            const ssize_t n = ::read(source.get(), buffer.data(), size_t(buffer.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw FileSystemError::fromErrno(shownFrom, Op::Read);
            return QByteArrayView(buffer.constData(), n);
        }
    };
    const timespec modified = st.st_mtim;
    writeFile(to, memberPath, next, QDateTime::fromMSecsSinceEpoch(qint64(modified.tv_sec) * 1000 + modified.tv_nsec / 1000000, Qt::UTC));
}

} // namespace Pelk
