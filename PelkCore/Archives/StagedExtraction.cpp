/*
 * Builds an extraction in a hidden folder below the destination, then renames the result into
 * place. The constructor opens the destination, measures its free space, notes the hidden folder
 * and makes it, in that order; callers then write through target(). commit() walks the hidden tree
 * with merge() twice, first to look for clashes and then to move. Until m_committed is set, the
 * destructor clears away the hidden folder and those folders made for the destination that are
 * still empty.
 */
#include "StagedExtraction.h"

#include "ArchiveError.h"
#include "ArchiveNames.h"

#include <Platform/FileNameCodec.h>
#include <Platform/FileOps.h>
#include <Platform/FileSystemError.h>
#include <Platform/UniqueFd.h>
#include <Platform/PartialJournal.h>

#include <QDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Pelk {

namespace {

using Op = FileSystemError::Operation;

// A symbolic link under this name fails to open instead of being followed. The caller owns the
// returned descriptor.
int openFolder(int parentFd, const QByteArray &name, const QString &path)
{
    const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw FileSystemError::fromErrno(path, Op::Open);
    return fd;
}

// Moves (or, when dryRun, only checks) every item of from into to; relative is the path of
// from below the destination, for showing.
void merge(int fromFd, int toFd, const QString &toPath, const QString &relative, bool replace, bool dryRun)
{
    for (const QByteArray &name : FileOps::folderNames(fromFd, toPath)) {
        const QString shownName = ArchiveNames::display(name);
        const QString path = toPath + QLatin1Char('/') + shownName;
        const QString below = relative + shownName;
        struct stat source;
        struct stat existing;
        if (::fstatat(fromFd, name.constData(), &source, AT_SYMLINK_NOFOLLOW) != 0)
            throw FileSystemError::fromErrno(path, Op::Stat);
        const bool taken = ::fstatat(toFd, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
        if (!taken && errno != ENOENT)
            throw FileSystemError::fromErrno(path, Op::Stat);
        // Two folders of one name are joined item by item, while a folder the destination lacks is
        // renamed whole further down. With docs/a.txt staged and docs/b.txt in place, only a.txt
        // moves; the emptied staged docs is then removed, because commit() can remove the hidden
        // folder only once it is empty.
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
        // From here on, if the name is taken, the staged item is not a folder.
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

// The header only forward-declares PartialJournal, so its nested Item cannot be a direct member
// there.
struct StagedExtraction::Journal
{
    PartialJournal::Item item;
};

StagedExtraction::StagedExtraction(const QString &destination, bool replaceExisting,
                                   const std::shared_ptr<PartialJournal> &journal)
    : m_destination(QDir::cleanPath(destination)), m_destinationBytes(FileNameCodec::encode(m_destination)),
      m_replaceExisting(replaceExisting)
{
    // The folders this extraction makes for the destination go again if it fails.
    for (QByteArray missing = m_destinationBytes; !missing.isEmpty();) {
        // Looked up before the destination is opened, while missing folders can still be told from
        // existing ones. For /a/b/c with only /a there, the list becomes /a/b/c, /a/b, the order
        // in which rmdir can remove them.
        struct stat st;
        if (::lstat(missing.constData(), &st) == 0)
            break;
        m_createdFolders.append(missing);
        const qsizetype slash = missing.lastIndexOf('/');
        missing = slash > 0 ? missing.left(slash) : QByteArray();
    }
    m_destinationTarget = std::make_unique<ExtractionTarget>(m_destinationBytes, m_destination, replaceExisting);
    m_space = std::make_unique<OutputSpace>(m_destinationTarget->rootFd(), m_destination);
    m_stagingName = FileOps::temporaryName();
    const QString stagingPath = m_destination + QLatin1Char('/') + m_stagingName;
    m_journal.reset(new Journal{PartialJournal::Item(journal ? journal : PartialJournal::ofFiles(), stagingPath)});
    if (::mkdirat(m_destinationTarget->rootFd(), FileNameCodec::encode(m_stagingName).constData(), 0700) != 0)
        throw FileSystemError::fromErrno(m_destination, Op::Create);
    // Replacing is allowed inside the hidden folder whatever the caller chose, as merge() applies
    // m_replaceExisting against the destination itself.
    m_target = std::make_unique<ExtractionTarget>(m_destinationBytes + '/' + FileNameCodec::encode(m_stagingName),
                                                  m_destination, true, m_space.get());
}

StagedExtraction::~StagedExtraction()
{
    m_target.reset();
    if (m_committed)
        return;
    m_journal.reset(); // removes the hidden folder (or leaves its note for the next start)
    m_destinationTarget.reset();
    for (const QByteArray &folder : std::as_const(m_createdFolders))
        ::rmdir(folder.constData()); // only while still empty
}

// A root of "/" already ends in a slash, so a and b give /a/b, not //a/b; no components give the
// root itself.
QByteArray StagedExtraction::finalPath(const QByteArrayList &components) const
{
    QByteArray path = m_destinationTarget->root();
    for (const QByteArray &component : components) {
        if (!path.endsWith('/'))
            path += '/';
        path += component;
    }
    return path;
}

void StagedExtraction::commit()
{
    const int root = m_destinationTarget->rootFd();
    const QByteArray staging = FileNameCodec::encode(m_stagingName);
    UniqueFd from(openFolder(root, staging, m_destination));
    // merge() puts a slash before each name, so an empty base keeps paths below / from starting
    // with two.
    const QString base = m_destination == QLatin1String("/") ? QString() : m_destination;
    merge(from.get(), root, base, QString(), m_replaceExisting, true);
    merge(from.get(), root, base, QString(), m_replaceExisting, false);
    if (::unlinkat(root, staging.constData(), AT_REMOVEDIR) != 0)
        throw FileSystemError::fromErrno(m_destination, Op::Remove);
    // Released only now: a throw further up leaves the item in force and m_committed false, so the
    // destructor still cleans up.
    m_journal->item.release();
    m_committed = true;
}

} // namespace Pelk
