#include "ExtractionTarget.h"

#include "ArchiveError.h"

#include <Platform/FileOps.h>
#include <Platform/FileSystemError.h>
#include <Platform/UniqueFd.h>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Pelk {

namespace {

using Op = FileSystemError::Operation;

QByteArray nameBytes(const QString &name) { return QFile::encodeName(name); }

void writeAll(int fd, const ExtractionTarget::ChunkSource &nextChunk, const QString &path)
{
    for (QByteArrayView piece = nextChunk(); !piece.isEmpty(); piece = nextChunk())
        FileOps::writeAll(fd, piece, path);
}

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

} // namespace

ExtractionTarget::ExtractionTarget(const QString &destination, bool replaceExisting)
    : m_destination(QDir::cleanPath(destination)), m_replaceExisting(replaceExisting)
{
    if (!QDir().mkpath(m_destination))
        throw FileSystemError(errno ? errno : EACCES, m_destination, Op::Create);
    m_rootFd = ::open(nameBytes(m_destination).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_rootFd < 0)
        throw FileSystemError::fromErrno(m_destination, Op::Open);
}

ExtractionTarget::~ExtractionTarget()
{
    for (int fd : m_openFds)
        ::close(fd);
    if (m_rootFd >= 0)
        ::close(m_rootFd);
}

QStringList ExtractionTarget::safeComponents(const QString &memberPath)
{
    QString path = memberPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        throw ArchiveError::unsafeEntryPath(memberPath);
    QStringList components;
    for (const QString &piece : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String(".."))
            throw ArchiveError::unsafeEntryPath(memberPath);
        if (piece != QLatin1String("."))
            components.append(piece);
    }
    return components;
}

QString ExtractionTarget::safeJoin(const QString &destination, const QString &memberPath)
{
    const QStringList components = safeComponents(memberPath);
    QString joined = QDir::cleanPath(destination);
    for (const QString &component : components) {
        if (!joined.endsWith(QLatin1Char('/')))
            joined += QLatin1Char('/');
        joined += component;
    }
    return joined;
}

QString ExtractionTarget::pathOf(const QStringList &components, qsizetype count) const
{
    QString path = m_destination;
    for (qsizetype i = 0; i < count; ++i) {
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        path += components[i];
    }
    return path;
}

int ExtractionTarget::openChildFolder(int parentFd, const QString &name, const QString &pathSoFar,
                                      const QString &memberPath)
{
    const QByteArray encoded = nameBytes(name);
    if (::mkdirat(parentFd, encoded.constData(), 0777) != 0 && errno != EEXIST)
        throw FileSystemError::fromErrno(pathSoFar, Op::Create);
    const int fd = ::openat(parentFd, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        return fd;
    const int error = errno;
    struct stat st;
    if (::fstatat(parentFd, encoded.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        throw ArchiveError::unsafeEntryPath(memberPath); // the member would be placed through a link
    throw FileSystemError(error, pathSoFar, Op::Create);
}

int ExtractionTarget::folderFd(const QStringList &components, qsizetype count, const QString &memberPath)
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
        m_openFds.push_back(openChildFolder(parent, components[i], pathOf(components, i + 1), memberPath));
        m_openComponents.append(components[i]);
    }
    return m_openFds.empty() ? m_rootFd : m_openFds.back();
}

void ExtractionTarget::makeFolder(const QStringList &components, const QString &memberPath)
{
    folderFd(components, components.size(), memberPath);
}

QString ExtractionTarget::writeFile(const QStringList &components, const QString &memberPath, QByteArrayView contents,
                                    const std::optional<QDateTime> &modified)
{
    bool given = false;
    return writeFile(components, memberPath, [&given, contents]() -> QByteArrayView {
        if (given)
            return {};
        given = true;
        return contents;
    }, modified);
}

QString ExtractionTarget::writeFile(const QStringList &components, const QString &memberPath, const ChunkSource &nextChunk,
                                    const std::optional<QDateTime> &modified)
{
    const QString path = pathOf(components, components.size());
    if (components.isEmpty())
        throw FileSystemError(EISDIR, path, Op::Create);
    const int parent = folderFd(components, components.size() - 1, memberPath);
    const QByteArray name = nameBytes(components.last());
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd file(::openat(parent, name.constData(), flags, 0666));
    if (file.isValid()) {
        try {
            writeAll(file.get(), nextChunk, path);
        } catch (...) {
            ::unlinkat(parent, name.constData(), 0); // no half-written file under the member's name
            throw;
        }
        setModified(file.get(), modified);
        return path;
    }
    if (errno != EEXIST || !m_replaceExisting)
        throw FileSystemError::fromErrno(path, Op::Create);
    // Replace by renaming a new file over the name: a link there is replaced, never followed.
    const QByteArray temporary = nameBytes(FileOps::temporaryName());
    UniqueFd partial(::openat(parent, temporary.constData(), flags, 0666));
    if (!partial.isValid())
        throw FileSystemError::fromErrno(path, Op::Create);
    try {
        writeAll(partial.get(), nextChunk, path);
        setModified(partial.get(), modified);
        if (::renameat(parent, temporary.constData(), parent, name.constData()) != 0)
            throw FileSystemError::fromErrno(path, Op::Write);
    } catch (...) {
        ::unlinkat(parent, temporary.constData(), 0);
        throw;
    }
    return path;
}

} // namespace Pelk
