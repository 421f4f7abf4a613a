#include "StagedExtraction.h"

#include "ArchiveError.h"

#include <Platform/FileOps.h>
#include <Platform/FileSystemError.h>
#include <Platform/UniqueFd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Pelk {

namespace {

using Op = FileSystemError::Operation;

int openFolder(int parentFd, const QByteArray &name, const QString &path)
{
    const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw FileSystemError::fromErrno(path, Op::Open);
    return fd;
}

// Moves (or, when dryRun, only checks) every item of from into to; relative is the path of
// from below the destination.
void merge(int fromFd, int toFd, const QString &toPath, const QString &relative, bool replace, bool dryRun)
{
    for (const QByteArray &name : FileOps::folderNames(fromFd, toPath)) {
        const QString path = toPath + QLatin1Char('/') + QFile::decodeName(name);
        const QString below = relative + QFile::decodeName(name);
        struct stat source;
        struct stat existing;
        if (::fstatat(fromFd, name.constData(), &source, AT_SYMLINK_NOFOLLOW) != 0)
            throw FileSystemError::fromErrno(path, Op::Stat);
        const bool taken = ::fstatat(toFd, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
        if (!taken && errno != ENOENT)
            throw FileSystemError::fromErrno(path, Op::Stat);
        if (taken && S_ISDIR(source.st_mode) && S_ISDIR(existing.st_mode)) {
            UniqueFd from(openFolder(fromFd, name, path));
            UniqueFd to(openFolder(toFd, name, path));
            merge(from.get(), to.get(), path, below + QLatin1Char('/'), replace, dryRun);
            if (!dryRun)
                ::unlinkat(fromFd, name.constData(), AT_REMOVEDIR);
            continue;
        }
        if (taken && S_ISDIR(source.st_mode) && S_ISLNK(existing.st_mode))
            throw ArchiveError::unsafeEntryPath(below + QLatin1Char('/')); // members would land through the link
        if (taken && S_ISDIR(source.st_mode))
            throw FileSystemError(ENOTDIR, path, Op::Create);
        if (taken && S_ISDIR(existing.st_mode))
            throw FileSystemError(EISDIR, path, Op::Create);
        if (taken && !replace)
            throw FileSystemError(EEXIST, path, Op::Create);
        if (dryRun)
            continue;
        // A file replaces a file or link by name; a link there is never followed.
        if (::renameat(fromFd, name.constData(), toFd, name.constData()) != 0)
            throw FileSystemError::fromErrno(path, Op::Move);
    }
}

} // namespace

StagedExtraction::StagedExtraction(const QString &destination, bool replaceExisting)
    : m_destination(destination), m_replaceExisting(replaceExisting)
{
    // The folders this extraction makes for the destination go again if it fails.
    for (QString missing = QDir::cleanPath(destination); !missing.isEmpty() && !QFileInfo::exists(missing);) {
        m_createdFolders.append(missing);
        const qsizetype slash = missing.lastIndexOf(QLatin1Char('/'));
        missing = slash > 0 ? missing.left(slash) : QString();
    }
    m_destinationTarget = std::make_unique<ExtractionTarget>(destination, replaceExisting);
    m_stagingName = FileOps::temporaryName();
    if (::mkdirat(m_destinationTarget->rootFd(), QFile::encodeName(m_stagingName).constData(), 0700) != 0)
        throw FileSystemError::fromErrno(m_destinationTarget->destination() + QLatin1Char('/') + m_stagingName, Op::Create);
    m_target = std::make_unique<ExtractionTarget>(m_destinationTarget->destination() + QLatin1Char('/') + m_stagingName, true);
}

StagedExtraction::~StagedExtraction()
{
    m_target.reset();
    if (m_committed)
        return;
    try {
        FileOps::removeTree(m_destinationTarget->destination() + QLatin1Char('/') + m_stagingName);
    } catch (...) {
        // Leftovers of a failed extraction stay hidden; the failure itself is what matters.
    }
    m_destinationTarget.reset();
    for (const QString &folder : std::as_const(m_createdFolders))
        ::rmdir(QFile::encodeName(folder).constData()); // only while still empty
}

QString StagedExtraction::finalPath(const QStringList &components) const
{
    QString path = m_destinationTarget->destination();
    for (const QString &component : components) {
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        path += component;
    }
    return path;
}

void StagedExtraction::commit()
{
    const int root = m_destinationTarget->rootFd();
    const QByteArray staging = QFile::encodeName(m_stagingName);
    UniqueFd from(openFolder(root, staging, m_destination));
    const QString shown = m_destinationTarget->destination();
    const QString base = shown == QLatin1String("/") ? QString() : shown;
    merge(from.get(), root, base, QString(), m_replaceExisting, true);
    merge(from.get(), root, base, QString(), m_replaceExisting, false);
    if (::unlinkat(root, staging.constData(), AT_REMOVEDIR) != 0)
        throw FileSystemError::fromErrno(shown + QLatin1Char('/') + m_stagingName, Op::Remove);
    m_committed = true;
}

} // namespace Pelk
