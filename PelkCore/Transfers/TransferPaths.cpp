/*
 * Answers questions about items on disk before and after a copy or move: which name is free,
 * whether two paths overlap, how much there is to transfer, and how far a copy matches what
 * remains of its source. Apart from makeFolders(), nothing here writes to disk. Paths are encoded
 * to file-name bytes for system calls and links are mostly examined as links, not followed. The
 * folder comparisons share one walk, which goes through both trees by open descriptors and leaves
 * the judgement of each pair to a callback.
 */
#include "TransferPaths.h"

#include "Platform/FileContents.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileSystemError.h"
#include "Platform/OpenFolder.h"
#include "Platform/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <functional>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace Pelk::TransferPaths {

QByteArray encoded(const QString &path)
{
    return FileNameCodec::encode(path);
}

// Looks at the item itself, so a link whose target is gone still counts as present. Each failure
// gives none, not just a missing item; errno is what callers build their error from.
std::optional<struct stat> itemStat(const QString &path)
{
    struct stat st;
    if (::lstat(encoded(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

// Follows a link at the end of the path, unlike itemStat().
std::optional<struct stat> targetStat(const QString &path)
{
    struct stat st;
    if (::stat(encoded(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

// With n = 2, "report.txt" becomes "report (2).txt" and ".profile" becomes ".profile (2)". Only
// the last extension is split off: "a.tar.gz" gives "a.tar (2).gz".
QString numberedName(const QString &fileName, int n)
{
    // The extension is what follows the last dot; a leading dot alone (".profile") or a
    // trailing dot gives none.
    const int dot = int(fileName.lastIndexOf(QLatin1Char('.')));
    const bool hasExtension = dot > 0 && dot < fileName.size() - 1;
    const QString base = hasExtension ? fileName.left(dot) : fileName;
    QString name = base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
    if (hasExtension)
        name += fileName.mid(dot);
    return name;
}

// Returns the path unchanged when nothing stands there, else the first free numbered name beside
// it: with "a.txt" and "a (1).txt" taken, "a (2).txt". None means that all numbers up to limit are
// taken. The name is only found, not reserved, so another process can still take it before it is
// used.
std::optional<QString> freeName(const QString &path, int limit)
{
    if (!itemStat(path))
        return path;
    const QFileInfo info(path);
    const QString folder = info.path();
    const QString fileName = info.fileName();
    for (int n = 1; n <= limit; ++n) {
        const QString candidate = folder + QLatin1Char('/') + numberedName(fileName, n);
        if (!itemStat(candidate))
            return candidate;
    }
    return std::nullopt;
}

// For an item that doesn't exist yet, the answer is the device of the folder it would be made in.
// That folder is looked up through links, because a new item lands where the link leads.
std::optional<dev_t> deviceOf(const QString &path)
{
    if (auto st = itemStat(path))
        return st->st_dev;
    if (auto st = targetStat(QFileInfo(path).path()))
        return st->st_dev;
    return std::nullopt;
}

static QString resolvedFolder(const QString &folder)
{
    // Resolve the deepest existing ancestor, then put back the components that do not exist.
    QString existing = QDir::cleanPath(QDir::isAbsolutePath(folder) ? folder : QDir::current().absoluteFilePath(folder));
    // Filled from the deepest component upwards, hence read backwards below. If /data links to
    // /mnt/d and holds no "new", "/data/new/sub" collects "sub", then "new", and comes out as
    // "/mnt/d/new/sub".
    QStringList missing;
    for (;;) {
        char resolved[PATH_MAX];
        if (::realpath(encoded(existing).constData(), resolved)) {
            QString result = FileNameCodec::decode(resolved);
            for (auto it = missing.crbegin(); it != missing.crend(); ++it)
                result = QDir::cleanPath(result + QLatin1Char('/') + *it);
            return result;
        }
        const QFileInfo info(existing);
        // Not even the top could be resolved, so the cleaned path is returned as given; without
        // this stop the loop would not end.
        if (info.fileName().isEmpty() || existing == QLatin1String("/"))
            return QDir::cleanPath(folder);
        missing.push_back(info.fileName());
        existing = info.path();
    }
}

// Resolves links in the folder part but keeps the last component as it is, so a link is named by
// its own place and not by its target's.
QString canonicalItemPath(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    const QFileInfo info(clean);
    if (info.fileName().isEmpty())
        return clean;
    const QString folder = resolvedFolder(info.path());
    // Joining with another slash would give "//name", which equals no other spelling of the path.
    if (folder == QLatin1String("/"))
        return QString(folder + info.fileName());
    return QString(folder + QLatin1Char('/') + info.fileName());
}

// Compares text only, so both paths must already be in canonical form. The slash check keeps
// siblings apart: "/a/bc" starts with "/a/b", but the character at index 4 is "c", so it isn't
// inside. A path is not inside itself.
bool isInside(const QString &inner, const QString &outer)
{
    if (outer == QLatin1String("/"))
        return inner != outer;
    return inner.startsWith(outer) && inner.size() > outer.size() && inner.at(outer.size()) == QLatin1Char('/');
}

// Works on canonical paths, so two spellings of one place through a linked folder are recognised.
// The destination need not exist: copying /a to /a/new/b is still found to lie inside the source.
Overlap overlap(const QString &source, const QString &destination)
{
    const QString src = canonicalItemPath(source);
    const QString dst = canonicalItemPath(destination);
    if (src == dst)
        return Overlap::samePath;
    // A folder reached through a link at the source is copied as the link, so only a real
    // folder can hold its own destination.
    const auto srcStat = itemStat(source);
    if (srcStat && S_ISDIR(srcStat->st_mode) && isInside(dst, src))
        return Overlap::destinationInSource;
    const auto dstStat = itemStat(destination);
    if (dstStat && S_ISDIR(dstStat->st_mode) && isInside(src, dst))
        return Overlap::sourceInDestination;
    return Overlap::none;
}

// A link has no bytes to copy: done, a job of links is whole, as one of empty files is.
static qint64 contentBytes(const struct stat &st)
{
    return S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
}

// Adds up everything below the folder, not the folder itself: one holding a 10-byte file and a
// subfolder with a 5-byte file adds 3 items and 15 bytes. The descriptor is handed to OpenFolder,
// and each level stays open while its subfolders are measured.
static void measureFolder(int dirFd, const QString &path, Extent &extent)
{
    OpenFolder dir(dirFd);
    if (!dir.isOpen())
        throw FileSystemError(dir.error(), path, FileSystemError::Operation::List);
    while (const dirent *entry = dir.next()) {
        const char *name = entry->d_name;
        struct stat st;
        if (::fstatat(dir.fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            throw FileSystemError::fromErrno(path + QLatin1Char('/') + FileNameCodec::decode(name), FileSystemError::Operation::Stat);
        ++extent.items;
        // Links count as items but are not entered, so a link to a parent folder can't make the
        // walk go round.
        if (!S_ISDIR(st.st_mode)) {
            extent.bytes += contentBytes(st);
            continue;
        }
        const int child = OpenFolder::openDescriptor(dir.fd(), name);
        if (child < 0)
            throw FileSystemError::fromErrno(path + QLatin1Char('/') + FileNameCodec::decode(name), FileSystemError::Operation::List);
        measureFolder(child, path + QLatin1Char('/') + FileNameCodec::decode(name), extent);
    }
    // next() gives null at the end and on a failed read alike; errno tells them apart, so a
    // partial count isn't returned as the whole.
    if (errno != 0)
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::List);
}

Extent measure(const QString &path)
{
    const auto st = itemStat(path);
    if (!st)
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::Stat);
    Extent extent;
    if (!S_ISDIR(st->st_mode)) {
        extent.bytes = contentBytes(*st);
        extent.items = 1;
        return extent;
    }
    // If a link took the folder's place since the lstat, O_NOFOLLOW makes the open fail instead of
    // measuring the link's target.
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::List);
    measureFolder(fd, path, extent);
    return extent;
}

static bool sameKind(const struct stat &copy, const struct stat &item)
{
    if ((copy.st_mode & S_IFMT) != (item.st_mode & S_IFMT))
        return false;
    // Sizes are compared for regular files only; a folder's size depends on the file system and
    // says nothing about its contents.
    return !S_ISREG(item.st_mode) || copy.st_size == item.st_size;
}

namespace {

// One entry of `remains` met by the walk, beside its counterpart of the same name in `copy`.
struct Beside
{
    int copyFolder;
    int itemsFolder;
    const char *name;
    const QString &path;       // the item's, for errors
    const std::string &relative; // below the walk's top
    const struct stat &item;
    const struct stat *counterpart; // none when the copy has nothing of that name
};

// What the walk does next: the next entry, into a folder on both sides, or an end (false).
enum class Step { next, descend, stop };

// The items below a folder of `remains` beside the same places in `copy`, each side's folders
// held open as owned descriptors. A folder the walk cannot open on the copy's side ends it
// (stops) or is passed over (skip); one on the items' side throws, or is passed over.
class BesideWalk
{
public:
    enum class Unopened { stop, skip };
    using Visit = std::function<Step(const Beside &)>;

    // The visit judges each pair, while unopened settles what a folder that can't be opened means
    // for the whole walk.
    BesideWalk(Visit visit, Unopened unopened) : m_visit(std::move(visit)), m_unopened(unopened) {}

    // False when the visit stopped it. Throws FileSystemError when remains can't be read.
    bool walk(UniqueFd copy, UniqueFd items, const QString &path, const std::string &relative) const
    {
        // The walk lists the items' side and looks up each name in the copy, so extra entries in
        // the copy go unnoticed. release() passes the descriptor on to the listing; the copy's
        // stays owned by this call.
        OpenFolder listing(items.release());
        if (!listing.isOpen())
            throw FileSystemError(listing.error(), path, FileSystemError::Operation::List);
        while (const dirent *entry = listing.next()) {
            const char *name = entry->d_name;
            const QString itemPath = path + QLatin1Char('/') + FileNameCodec::decode(name);
            const std::string below = relative.empty() ? std::string(name) : relative + '/' + name;
            struct stat item;
            if (::fstatat(listing.fd(), name, &item, AT_SYMLINK_NOFOLLOW) != 0)
                throw FileSystemError::fromErrno(itemPath, FileSystemError::Operation::Stat);
            struct stat counterpart;
            // Any failed lookup counts as no counterpart, whereas a failed look at the item itself
            // throws.
            const bool found = ::fstatat(copy.get(), name, &counterpart, AT_SYMLINK_NOFOLLOW) == 0;
            const Step step = m_visit(Beside{copy.get(), listing.fd(), name, itemPath, below, item, found ? &counterpart : nullptr});
            if (step == Step::stop)
                return false;
            // A false from a deeper level is passed up through each caller, so one stop ends the
            // whole walk.
            if (step == Step::descend && !descend(copy.get(), listing.fd(), name, itemPath, below))
                return false;
        }
        if (errno != 0)
            throw FileSystemError::fromErrno(path, FileSystemError::Operation::List);
        return true;
    }

private:
    bool descend(int copy, int items, const char *name, const QString &path, const std::string &relative) const
    {
        UniqueFd inner(OpenFolder::openDescriptor(copy, name));
        // With stop this false looks to the caller just like a stop by the visit; with skip the
        // walk goes on with the next entry.
        if (!inner.isValid())
            return m_unopened == Unopened::skip;
        UniqueFd innerItems(OpenFolder::openDescriptor(items, name));
        if (!innerItems.isValid()) {
            if (m_unopened == Unopened::skip)
                return true;
            throw FileSystemError::fromErrno(path, FileSystemError::Operation::List);
        }
        return walk(std::move(inner), std::move(innerItems), path, relative);
    }

    Visit m_visit;
    Unopened m_unopened;
};

UniqueFd openFolder(const QString &path)
{
    return UniqueFd(::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

} // namespace

// True when each item in remains has a counterpart in copy of the same type and, for regular
// files, the same size. Contents aren't read, which keeps it quick for large trees; sameItems() is
// the one that compares bytes. The copy may hold more than remains does.
bool holds(const QString &copy, const QString &remains)
{
    const auto item = itemStat(remains);
    if (!item)
        throw FileSystemError::fromErrno(remains, FileSystemError::Operation::Stat);
    const auto counterpart = itemStat(copy);
    if (!counterpart || !sameKind(*counterpart, *item))
        return false;
    if (!S_ISDIR(item->st_mode))
        return true;
    UniqueFd copyFolder = openFolder(copy);
    // A copy that can't be opened can't be shown to hold anything, so the answer is no; the same
    // trouble on the remains side throws.
    if (!copyFolder.isValid())
        return false;
    UniqueFd itemsFolder = openFolder(remains);
    if (!itemsFolder.isValid())
        throw FileSystemError::fromErrno(remains, FileSystemError::Operation::List);
    const BesideWalk walk(
        [](const Beside &entry) {
            // One missing or differing entry settles the answer, so the walk ends there.
            if (!entry.counterpart || !sameKind(*entry.counterpart, entry.item))
                return Step::stop;
            return S_ISDIR(entry.item.st_mode) ? Step::descend : Step::next;
        },
        BesideWalk::Unopened::stop);
    return walk.walk(std::move(copyFolder), std::move(itemsFolder), remains, std::string());
}

static bool sameBytes(int copyFolder, const char *copyName, int itemFolder, const char *itemName, const QString &itemPath)
{
    // O_NONBLOCK keeps the open from hanging if a pipe has taken the file's place since it was
    // examined, and O_NOFOLLOW refuses a link put there.
    const UniqueFd copy(::openat(copyFolder, copyName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const UniqueFd item(::openat(itemFolder, itemName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // The item is opened last, so errno still belongs to it here. An unreadable item is an error,
    // an unreadable copy merely not the same.
    if (!item.isValid())
        throw FileSystemError::fromErrno(itemPath, FileSystemError::Operation::Read);
    return copy.isValid() && FileContents::same(item.get(), copy.get());
}

static QByteArray linkText(int folder, const char *name)
{
    QByteArray text(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlinkat(folder, name, text.data(), size_t(text.size()));
    // readlinkat() adds no terminating zero, so the buffer is cut to the length it returned.
    return n < 0 ? QByteArray() : text.left(n);
}

// Whether item, standing at itemName in itemFolder, is held whole by its counterpart at
// copyName in copyFolder.
static bool heldWhole(int copyFolder, const char *copyName, int itemFolder, const char *itemName, const QString &path,
                      const struct stat &item, const struct stat &counterpart)
{
    if ((counterpart.st_mode & S_IFMT) != (item.st_mode & S_IFMT))
        return false;
    // The size check comes first and spares reading files that can't be equal.
    if (S_ISREG(item.st_mode))
        return counterpart.st_size == item.st_size && sameBytes(copyFolder, copyName, itemFolder, itemName, path);
    if (S_ISLNK(item.st_mode))
        return linkText(copyFolder, copyName) == linkText(itemFolder, itemName);
    // Folders and special files match by type alone; what a folder holds is compared entry by
    // entry in the walk of sameItems().
    return true;
}

// Collects the items of remains that copy holds with equal content, keyed by their path below the
// top, "" being the top itself. Differing items are left out without ending the search: if "a" and
// "sub/c" match but "b" differs, the result has "", "a", "sub" and "sub/c". A missing copy gives
// an empty result, a missing remains throws.
CopiedItems sameItems(const QString &copy, const QString &remains)
{
    CopiedItems found;
    // Each item is read here: one written again in the tick of this look is racy as after a copy.
    const timespec start = ItemIdentity::readStart();
    const auto item = itemStat(remains);
    if (!item)
        throw FileSystemError::fromErrno(remains, FileSystemError::Operation::Stat);
    const auto counterpart = itemStat(copy);
    if (!counterpart)
        return found;
    if (!S_ISDIR(item->st_mode)) {
        const QByteArray copyName = encoded(copy);
        const QByteArray itemName = encoded(remains);
        // With AT_FDCWD in place of a folder, the whole paths can serve as names, so a single item
        // goes through the same check as an entry of the walk.
        if (heldWhole(AT_FDCWD, copyName.constData(), AT_FDCWD, itemName.constData(), remains, *item, *counterpart))
            found.add(std::string(), ItemIdentity::read(*item, start));
        return found;
    }
    if (!S_ISDIR(counterpart->st_mode))
        return found;
    UniqueFd copyFolder = openFolder(copy);
    if (!copyFolder.isValid())
        return found;
    UniqueFd itemsFolder = openFolder(remains);
    if (!itemsFolder.isValid())
        throw FileSystemError::fromErrno(remains, FileSystemError::Operation::List);
    // The top folder is recorded before its contents are looked at, so its presence doesn't mean
    // that everything below it matched.
    found.add(std::string(), ItemIdentity::read(*item, start));
    const BesideWalk walk(
        [&found, &start](const Beside &entry) {
            // Going on to the next entry also passes over all that lies below an unmatched folder.
            if (!entry.counterpart
                || !heldWhole(entry.copyFolder, entry.name, entry.itemsFolder, entry.name, entry.path, entry.item, *entry.counterpart))
                return Step::next;
            found.add(entry.relative, ItemIdentity::read(entry.item, start));
            return S_ISDIR(entry.item.st_mode) ? Step::descend : Step::next;
        },
        BesideWalk::Unopened::skip);
    // The result needs no check: this visit never stops, and skip turns folders that can't be
    // opened into a plain continuation.
    walk.walk(std::move(copyFolder), std::move(itemsFolder), remains, std::string());
    return found;
}

// Creates the missing folders from the top down: the recursion climbs until something exists, then
// each return makes one level. Whatever stands at a path ends the climb, be it a file or a link.
// No failure is reported, so a caller has to find out for itself whether the folder is there.
void makeFolders(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty() || clean == QLatin1String("/") || itemStat(clean))
        return;
    makeFolders(QFileInfo(clean).path());
    ::mkdir(encoded(clean).constData(), 0777);
}

} // namespace Pelk::TransferPaths
