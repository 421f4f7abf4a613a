#include "ArchiveSourcePlanner.h"

#include "ArchiveError.h"
#include "ArchiveNames.h"

#include <Platform/FileOps.h>
#include <Platform/FileSystemError.h>
#include <Platform/ItemIdentity.h>
#include <Platform/ReadCheck.h>
#include <Platform/UniqueFd.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <set>
#include <utility>

namespace Pelk {

namespace {

using FolderId = std::pair<dev_t, ino_t>;
const QString kRefusal = QStringLiteral("only files and folders can be archived: ");

struct Walk
{
    QList<ArchiveEntryPlan> *plans;
    std::vector<QByteArray> roots; // the real paths of the chosen sources
    std::set<FolderId> ancestors;
    QStringList refused;
    const CancellationToken *token;
    int depth = 0; // folders held open
};

QByteArray realPath(const QByteArray &path)
{
    char *resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return {};
    QByteArray result(resolved);
    std::free(resolved);
    return result;
}

bool insideRoots(const Walk &walk, const QByteArray &real)
{
    return std::any_of(walk.roots.begin(), walk.roots.end(), [&real](const QByteArray &root) {
        return real == root || (real.startsWith(root) && (root.endsWith('/') || real.at(root.size()) == '/'));
    });
}

QString kindName(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("device");
    return QStringLiteral("special file");
}

void refuse(Walk &walk, const QByteArray &shownPath, const QString &why)
{
    walk.refused.append(ArchiveNames::display(shownPath) + QStringLiteral(" (") + why + QLatin1Char(')'));
}

// Where an item is reached: the folder being walked and the item's name in it, looked up by
// that name alone; or, for a source and a followed link's target, its whole path.
struct At
{
    int dir;
    const char *name;
};

// Folders held open while their children are walked, one per level; below this depth the
// children are reached by their whole paths, so a deep tree cannot use up the descriptors.
constexpr int kHeldFolders = 32;

// The folder's children's names in code-point order of their NFC form (UTF-16 unit order
// differs past the surrogates); names that are not UTF-8 sort by their Latin-1 reading, then
// their bytes. *opened receives the folder, open.
QList<QByteArray> sortedChildren(At at, const QString &shown, UniqueFd *opened)
{
    UniqueFd fd(::openat(at.dir, at.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isValid())
        throw FileSystemError::fromErrno(shown, FileSystemError::Operation::List);
    std::vector<std::pair<QList<uint>, QByteArray>> keyed;
    for (QByteArray &name : FileOps::folderNames(fd.get(), shown)) {
        QList<uint> key = ArchiveNames::display(name).normalized(QString::NormalizationForm_C).toUcs4();
        keyed.emplace_back(std::move(key), std::move(name));
    }
    std::stable_sort(keyed.begin(), keyed.end());
    QList<QByteArray> sorted;
    sorted.reserve(qsizetype(keyed.size()));
    for (auto &pair : keyed)
        sorted.append(std::move(pair.second));
    *opened = std::move(fd);
    return sorted;
}

void addPlan(Walk &walk, const QByteArray &physical, const QByteArray &member, const struct stat &st)
{
    ArchiveEntryPlan plan;
    plan.sourcePath = physical;
    plan.isDirectory = S_ISDIR(st.st_mode);
    plan.archivePath = plan.isDirectory && !member.endsWith('/') ? member + '/' : member;
    // In UTC: a date in local time read the time zone's file again for every item.
    plan.modifiedDate = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC);
    plan.size = plan.isDirectory ? 0 : qint64(st.st_size);
    walk.plans->append(std::move(plan));
}

void walkFolder(Walk &walk, At at, const QByteArray &physical, const QByteArray &member, const QByteArray &shown,
                const struct stat &st);

// The link's own text; none when the link went away meanwhile.
std::optional<QByteArray> readLink(At link, const QByteArray &shown, qsizetype expected)
{
    QByteArray target(std::max<qsizetype>(expected, 64) + 1, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlinkat(link.dir, link.name, target.data(), size_t(target.size()));
        if (n < 0 && errno == ENOENT)
            return std::nullopt;
        if (n < 0)
            throw FileSystemError::fromErrno(ArchiveNames::display(shown), FileSystemError::Operation::Read);
        if (n < target.size()) {
            target.truncate(n);
            return target;
        }
        target.resize(target.size() * 2); // it grew since lstat: the whole text, never a cut one
    }
}

// A link stored as itself: its text is all the archive holds of it.
void addLinkPlan(Walk &walk, At at, const QByteArray &physical, const QByteArray &member, const QByteArray &shown,
                 const struct stat &st)
{
    std::optional<QByteArray> target = readLink(at, shown, qsizetype(st.st_size));
    if (!target)
        return; // gone meanwhile: nothing to pack
    addPlan(walk, physical, member, st);
    ArchiveEntryPlan &plan = walk.plans->last();
    plan.isSymbolicLink = true;
    plan.linkTarget = std::move(*target);
    plan.size = 0;
}

// One item below a folder (or a source): packed, walked, stored as a link, skipped or refused.
void visit(Walk &walk, At at, const QByteArray &physical, const QByteArray &member, const QByteArray &shown)
{
    walk.token->throwIfCancelled();
    struct stat st;
    if (::fstatat(at.dir, at.name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return; // gone meanwhile: nothing to pack
        throw FileSystemError::fromErrno(ArchiveNames::display(shown), FileSystemError::Operation::Stat);
    }
    QByteArray readFrom = physical;
    if (S_ISLNK(st.st_mode)) {
        // Only a link that leads inside the chosen items is followed: what lies outside them
        // (or nowhere) is never read, and the link itself stands for it in the archive.
        readFrom = realPath(physical);
        struct stat target;
        if (readFrom.isEmpty() || ::stat(readFrom.constData(), &target) != 0 || !insideRoots(walk, readFrom)) {
            addLinkPlan(walk, at, physical, member, shown, st);
            return;
        }
        st = target;
        at = At{AT_FDCWD, readFrom.constData()};
    }
    if (S_ISREG(st.st_mode))
        addPlan(walk, readFrom, member, st);
    else if (S_ISDIR(st.st_mode))
        walkFolder(walk, at, readFrom, member, shown, st);
    else
        refuse(walk, shown, kindName(st.st_mode));
}

void walkFolder(Walk &walk, At at, const QByteArray &physical, const QByteArray &member, const QByteArray &shown,
                const struct stat &st)
{
    const FolderId id{st.st_dev, st.st_ino};
    if (walk.ancestors.count(id))
        return; // a link back up the tree: following it would never end
    addPlan(walk, physical, member, st);
    walk.ancestors.insert(id);
    const QByteArray memberPrefix = member.endsWith('/') ? member : member + '/';
    const QByteArray physicalPrefix = physical.endsWith('/') ? physical : physical + '/';
    const QByteArray shownPrefix = shown.endsWith('/') ? shown : shown + '/';
    UniqueFd folder;
    const QList<QByteArray> children = sortedChildren(at, ArchiveNames::display(shown), &folder);
    const bool held = walk.depth < kHeldFolders;
    if (!held)
        folder.reset();
    ++walk.depth;
    for (const QByteArray &child : children) {
        const QByteArray childPath = physicalPrefix + child;
        visit(walk, held ? At{folder.get(), child.constData()} : At{AT_FDCWD, childPath.constData()}, childPath,
              memberPrefix + child, shownPrefix + child);
    }
    --walk.depth;
    walk.ancestors.erase(id);
}

} // namespace

QString ArchiveEntryPlan::shownPath() const
{
    return ArchiveNames::display(sourcePath);
}

QList<ArchiveEntryPlan> ArchiveSourcePlanner::buildEntries(const QList<QUrl> &sources, const CancellationToken &token)
{
    QList<ArchiveEntryPlan> plans;
    Walk walk{&plans, {}, {}, {}, &token};
    QList<QByteArray> paths;
    for (const QUrl &source : sources) {
        paths.append(ArchiveNames::cleanPath(ArchiveNames::localPath(source)));
        const QByteArray real = realPath(paths.last());
        if (!real.isEmpty())
            walk.roots.push_back(real);
    }
    for (const QByteArray &path : std::as_const(paths)) {
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray member = path.mid(slash + 1);
        if (member.isEmpty())
            continue; // the root folder has no name to store it under
        // The user chose this item: a link is followed to a file or folder wherever it leads
        // (its target is among the roots), and one that leads nowhere is stored as the link.
        struct stat st;
        QByteArray physical = path;
        if (::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
            const QByteArray real = realPath(path);
            if (!real.isEmpty())
                physical = real;
        }
        visit(walk, At{AT_FDCWD, physical.constData()}, physical, member, path);
    }
    if (!walk.refused.isEmpty())
        throw ArchiveError::io(kRefusal + walk.refused.join(QStringLiteral(", ")));
    return plans;
}

ArchiveSourceFile ArchiveSourcePlanner::openFile(const ArchiveEntryPlan &plan, const ArchiveSourcePlace &place)
{
    UniqueFd fd(::openat(place.folder(), place.name().constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!fd.isValid() && errno == ELOOP)
        throw ArchiveError::io(kRefusal + plan.shownPath() + QStringLiteral(" (link)"));
    if (!fd.isValid())
        throw FileSystemError::fromErrno(plan.shownPath(), FileSystemError::Operation::Read);
    // Taken before the stat the check is made from: a file rewritten within its timestamp tick
    // is then told by its bytes.
    const timespec start = ItemIdentity::readStart();
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        throw FileSystemError::fromErrno(plan.shownPath(), FileSystemError::Operation::Read);
    if (!S_ISREG(st.st_mode))
        throw ArchiveError::io(kRefusal + plan.shownPath() + QStringLiteral(" (") + kindName(st.st_mode) + QLatin1Char(')'));
    const int opened = fd.get();
    return {std::move(fd), qint64(st.st_size), ReadCheck(opened, st, start, place.folder(), place.name(), plan.shownPath())};
}

namespace {

ArchiveError changed(const ArchiveEntryPlan &plan)
{
    return ArchiveError::io(QStringLiteral("file changed while archived: ") + plan.shownPath());
}

} // namespace

QByteArrayView ArchiveSourcePlanner::readFile(const ArchiveEntryPlan &plan, const ArchiveSourcePlace &place,
                                              QByteArray &buffer, qint64 limit)
{
    ArchiveSourceFile file = openFile(plan, place);
    if (file.size >= limit)
        throw changed(plan);
    return readOpened(file, plan, buffer);
}

QByteArrayView ArchiveSourcePlanner::readOpened(ArchiveSourceFile &file, const ArchiveEntryPlan &plan, QByteArray &buffer)
{
    // One spare byte shows growth.
    if (buffer.size() < file.size + 1)
        buffer = QByteArray(qsizetype(std::max(file.size + 1, 2 * qint64(buffer.size()))), Qt::Uninitialized);
    return readOpenedInto(file, plan, buffer.data());
}

QByteArrayView ArchiveSourcePlanner::readOpenedInto(ArchiveSourceFile &file, const ArchiveEntryPlan &plan, char *into)
{
    const int fd = file.fd.get();
    const qint64 size = file.size;
    ReadCheck &check = file.check;
    qsizetype got = 0;
    while (got <= size) {
        const size_t wanted = size_t(size + 1 - got);
        const ssize_t n = ::read(fd, into + got, wanted);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw FileSystemError::fromErrno(plan.shownPath(), FileSystemError::Operation::Read);
        got += n;
        // A regular file reads short only at its end: no read more to be told so.
        if (n == 0 || size_t(n) < wanted)
            break;
    }
    const QByteArrayView contents(into, got);
    check.feed(contents);
    if (got > size || !check.unchanged(fd))
        throw changed(plan);
    return contents;
}

} // namespace Pelk
