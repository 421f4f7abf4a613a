#include "ExtractionTarget.h"

#include "ArchiveError.h"
#include "ArchiveNames.h"
#include "OutputSpace.h"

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

void setModified(int fd, const std::optional<QDateTime> &modified)
{
    if (!modified)
        return;
    const qint64 ms = modified->toMSecsSinceEpoch();
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    times[1].tv_nsec = long((ms - qint64(times[1].tv_sec) * 1000) * 1000000);
    ::futimens(fd, times); // a date that cannot be set is no reason to fail the member
}

// mkdir -p on bytes.
void makePath(const QByteArray &path, const QString &shown)
{
    QByteArray sofar;
    for (const QByteArray &piece : path.split('/')) {
        sofar += piece;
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
}

ExtractionTarget::~ExtractionTarget()
{
    for (int fd : m_openFds)
        ::close(fd);
    if (m_rootFd >= 0)
        ::close(m_rootFd);
}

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

int ExtractionTarget::openChildFolder(int parentFd, const QByteArray &name, const QString &pathSoFar,
                                      const QString &memberPath)
{
    if (::mkdirat(parentFd, name.constData(), 0777) != 0 && errno != EEXIST)
        throw FileSystemError::fromErrno(pathSoFar, Op::Create);
    const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        return fd;
    const int error = errno;
    struct stat st;
    if (::fstatat(parentFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        throw ArchiveError::unsafeEntryPath(memberPath); // the member would be placed through a link
    throw FileSystemError(error, pathSoFar, Op::Create);
}

int ExtractionTarget::folderFd(const QByteArrayList &components, qsizetype count, const QString &memberPath)
{
    // Keep the open chain of the common prefix with the previous member; open the rest.
    qsizetype common = 0;
    while (common < count && common < m_openComponents.size() && m_openComponents[common] == components[common])
        ++common;
    while (m_openFds.size() > size_t(common)) {
        ::close(m_openFds.back());
        m_openFds.pop_back();
        m_openComponents.removeLast();
    }
    for (qsizetype i = common; i < count; ++i) {
        const int parent = m_openFds.empty() ? m_rootFd : m_openFds.back();
        m_openFds.push_back(openChildFolder(parent, components[i], displayPathOf(components, i + 1), memberPath));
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
    const QString shown = displayPathOf(components);
    if (components.isEmpty())
        throw FileSystemError(EISDIR, shown, Op::Create);
    const int parent = folderFd(components, components.size() - 1, memberPath);
    writeInto(parent, components.last(), shown, nextChunk, modified);
}

void ExtractionTarget::writeInto(int parent, const QByteArray &name, const QString &shown, const ChunkSource &nextChunk,
                                 const std::optional<QDateTime> &modified)
{
    const auto write = [this, &nextChunk, &shown](int fd) {
        for (QByteArrayView piece = nextChunk(); !piece.isEmpty(); piece = nextChunk()) {
            if (m_space)
                m_space->spend(piece.size());
            FileOps::writeAll(fd, piece, shown);
        }
    };
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd file(::openat(parent, name.constData(), flags, 0666));
    if (file.isValid()) {
        try {
            write(file.get());
        } catch (...) {
            ::unlinkat(parent, name.constData(), 0); // no half-written file under the member's name
            throw;
        }
        setModified(file.get(), modified);
        return;
    }
    if (errno != EEXIST || !m_replaceExisting)
        throw FileSystemError::fromErrno(shown, Op::Create);
    // Replace by renaming a new file over the name: a link there is replaced, never followed.
    const QByteArray temporary = FileNameCodec::encode(FileOps::temporaryName());
    UniqueFd partial(::openat(parent, temporary.constData(), flags, 0666));
    if (!partial.isValid())
        throw FileSystemError::fromErrno(shown, Op::Create);
    try {
        write(partial.get());
        setModified(partial.get(), modified);
        if (::renameat(parent, temporary.constData(), parent, name.constData()) != 0)
            throw FileSystemError::fromErrno(shown, Op::Write);
    } catch (...) {
        ::unlinkat(parent, temporary.constData(), 0);
        throw;
    }
}

void ExtractionTarget::copyFile(const QByteArrayList &from, const QByteArrayList &to, const QString &memberPath,
                                const std::optional<QDateTime> &modified)
{
    const QString shownFrom = displayPathOf(from);
    if (from.isEmpty())
        throw FileSystemError(EISDIR, shownFrom, Op::Read);
    UniqueFd source(::openat(folderFd(from, from.size() - 1, memberPath), from.last().constData(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!source.isValid() || ::fstat(source.get(), &st) != 0)
        throw FileSystemError::fromErrno(shownFrom, Op::Read);
    if (!S_ISREG(st.st_mode))
        throw FileSystemError(EISDIR, shownFrom, Op::Read);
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
    writeFile(to, memberPath, next, modified);
}

} // namespace Pelk
