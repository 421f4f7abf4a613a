/*
 * Moves items into the freedesktop.org trash of their own volume, finds them there, puts them back
 * and deletes them for good. An item under files and its record under info share one name:
 * moveToTrash creates the record first and then renames the item, while restore renames first and
 * drops the record last, so a failed move doesn't lose where an item came from. openRealFolder
 * decides what counts as a trash, and restore and empty accept only folders that trashFolders
 * lists at that moment. Nothing is cached between calls.
 */
#include "Trash.h"

#include "FileNameCodec.h"

#include "FileOps.h"
#include "FileSystemError.h"
#include "OpenFolder.h"
#include "Paths.h"
#include "UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace Pelk {

TrashError::TrashError(Kind kind, QString path) : m_kind(kind), m_path(std::move(path)) {}

QString TrashError::message() const
{
    const QString name = FileNameCodec::display(QFileInfo(m_path).fileName());
    switch (m_kind) {
    case Kind::NoTrash:
        return QStringLiteral("“%1” couldn’t be moved to the Trash because its volume has no Trash.").arg(name);
    case Kind::NotTrashInfo:
        return QStringLiteral("“%1” couldn’t be put back because it isn’t in the Trash.").arg(name);
    }
    return {};
}

namespace {

using Op = FileSystemError::Operation;

QByteArray encoded(const QString &path)
{
    return FileNameCodec::encode(path);
}

// Opens name (relative to parentFd) as a folder without following a final link, and keeps it
// only when it is a folder owned by us; with sticky, it must also carry the sticky bit.
UniqueFd openRealFolder(int parentFd, const QByteArray &name, bool requireOwner, bool requireSticky = false)
{
    // The folder is opened first and checked through its descriptor, so the answers belong to the
    // very folder later calls use. O_NOFOLLOW covers the last component only; links earlier in the
    // path are followed.
    UniqueFd fd(::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid())
        return fd;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || (requireOwner && st.st_uid != ::geteuid())
        || (requireSticky && !(st.st_mode & S_ISVTX))) {
        return UniqueFd();
    }
    return fd;
}

// Makes name inside parentFd as a private folder when it is missing, then opens it as above.
UniqueFd ensureRealFolder(int parentFd, const QByteArray &name)
{
    // EEXIST is no failure: whatever has the name already goes through openRealFolder, which turns
    // down a link, a plain file or another user's folder.
    if (::mkdirat(parentFd, name.constData(), 0700) != 0 && errno != EEXIST)
        return UniqueFd();
    return openRealFolder(parentFd, name, true);
}

QString uidText()
{
    return QString::number(::geteuid());
}

// A relative XDG_DATA_HOME counts as unset, as the XDG base directory rules ask.
QString dataHome()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return Paths::homeDir() + QStringLiteral("/.local/share");
}

bool isRealTrash(const QString &trash)
{
    return openRealFolder(AT_FDCWD, encoded(trash), true).isValid();
}

// The volume's own trash under topdir, made when missing, or empty when there is none usable.
QString volumeTrash(const QString &topdir, bool create)
{
    const QString admin = topdir + QStringLiteral("/.Trash");
    // The shared .Trash is an administrator's, so its owner isn't compared, but it needs the
    // sticky bit, which keeps users from removing each other's folders in it. When it or our
    // folder inside can't be used, the search goes on to .Trash-uid.
    UniqueFd adminFd = openRealFolder(AT_FDCWD, encoded(admin), false, true);
    if (adminFd.isValid()) {
        UniqueFd own = create ? ensureRealFolder(adminFd.get(), encoded(uidText()))
                        : openRealFolder(adminFd.get(), encoded(uidText()), true);
        if (own.isValid())
            return admin + QLatin1Char('/') + uidText();
    }
    const QString personal = topdir + QStringLiteral("/.Trash-") + uidText();
    if (create && ::mkdir(encoded(personal).constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return isRealTrash(personal) ? personal : QString();
}

// The top folder of the volume that holds path: the highest ancestor on the same device.
QString topdirOf(const QString &path, dev_t device)
{
    // Starts at the item's parent and climbs while the next folder up is on the same device. For
    // /mnt/usb/a/b.txt it goes from /mnt/usb/a to /mnt/usb and stops there when /mnt has another
    // device number.
    QString current = QFileInfo(path).absolutePath();
    for (;;) {
        if (current == QLatin1String("/"))
            return current;
        const QString parent = QFileInfo(current).absolutePath();
        struct stat st {};
        if (::stat(encoded(parent).constData(), &st) != 0 || st.st_dev != device)
            return current;
        current = parent;
    }
}

// Picks the trash for an item on device and makes sure its files and info folders exist.
QString trashFor(const QString &path, dev_t device)
{
    const QString home = Trash::homeTrashPath();
    // mkdir makes one level only, so the data folder has to be there first. Neither result is
    // looked at: the stat below finds out whether a home trash exists.
    QDir().mkpath(dataHome());
    ::mkdir(encoded(home).constData(), 0700);
    struct stat homeSt {};
    QString trash;
    // A rename can't cross file systems, so the home trash serves only items on its own device.
    // Such an item doesn't fall back to a volume trash: when the home trash is a link or not ours,
    // NoTrash is thrown.
    if (::stat(encoded(home).constData(), &homeSt) == 0 && homeSt.st_dev == device) {
        trash = isRealTrash(home) ? home : QString();
    } else {
        const QString topdir = topdirOf(path, device);
        trash = volumeTrash(topdir == QLatin1String("/") ? QString() : topdir, true);
    }
    if (trash.isEmpty())
        throw TrashError(TrashError::Kind::NoTrash, path);
    UniqueFd trashFd = openRealFolder(AT_FDCWD, encoded(trash), true);
    if (!trashFd.isValid() || !ensureRealFolder(trashFd.get(), "files").isValid()
        || !ensureRealFolder(trashFd.get(), "info").isValid()) {
        throw TrashError(TrashError::Kind::NoTrash, path);
    }
    return trash;
}

// The longest name of an item in the trash: its record is that name and ".trashinfo", and
// both must fit the file system's 255 bytes.
constexpr qsizetype longestTrashedName = 255 - qsizetype(sizeof(".trashinfo") - 1);

// The name cut, whole characters at a time, before its extension (a short one is kept), to at
// most maxBytes in the file system's encoding.
QString shortened(const QString &name, qsizetype maxBytes)
{
    // The limit is in encoded bytes, not characters: 100 characters of three bytes each are
    // already too long for 245.
    if (encoded(name).size() <= maxBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // An extension may have up to 16 characters with its dot. With a limit of 245 bytes, .txt
    // leaves 241 for the stem; a longer last part is cut like the rest of the name.
    const bool keepsExtension = dot > 0 && name.size() - dot <= 16;
    QString stem = keepsExtension ? name.left(dot) : name;
    const QString extension = keepsExtension ? name.mid(dot) : QString();
    const qsizetype room = maxBytes - encoded(extension).size();
    while (!stem.isEmpty() && encoded(stem).size() > room) {
        stem.chop(1);
        // Never half a surrogate pair.
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + extension;
}

// "notes.txt", then "notes.2.txt", "notes.3.txt"...; a leading dot is no extension. A name
// too long for its record is shortened first, so the trash-side name is unique and fits; the
// record keeps the original path whole.
QString candidateName(const QString &name, int n)
{
    // The counter's length is taken off the limit before shortening, so the finished name still
    // fits: for n = 2 the suffix .2 leaves 243 of the 245 bytes.
    const QString suffix = n < 2 ? QString() : QLatin1Char('.') + QString::number(n);
    const QString base = shortened(name, longestTrashedName - suffix.size());
    if (n < 2)
        return base;
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // With no dot, or one only at the start or at the very end, the counter goes last: .bashrc
    // becomes .bashrc.2. Otherwise it goes before the last dot, so a.tar.gz becomes a.tar.2.gz.
    if (dot <= 0 || dot == base.size() - 1)
        return base + suffix;
    return base.left(dot) + suffix + base.mid(dot);
}

// Encoding the name's raw bytes keeps the record one line per key: /home/a b.txt is recorded as
// /home/a%20b.txt, and a line break in a name becomes %0A. decodeInfoPath undoes it.
QByteArray infoText(const QString &originalPath, const QDateTime &when)
{
    return "[Trash Info]\nPath=" + encoded(originalPath).toPercentEncoding("/") + "\nDeletionDate="
        + when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "\n";
}

// Reserves a name in the trash by creating its .trashinfo exclusively; gives the name.
QString reserveName(const QString &trash, const QString &name, const QByteArray &info)
{
    for (int n = 1; n < 100000; ++n) {
        const QString candidate = candidateName(name, n);
        const QString infoPath = trash + QStringLiteral("/info/") + candidate + QStringLiteral(".trashinfo");
        // O_EXCL lets one caller succeed per name: of two programs trashing notes.txt at once, the
        // second gets EEXIST and goes on to notes.2.txt. Any other failure ends the search.
        UniqueFd fd(::open(encoded(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.isValid()) {
            if (errno == EEXIST)
                continue;
            throw FileSystemError::fromErrno(infoPath, Op::Create);
        }
        struct stat st {};
        const QString target = trash + QStringLiteral("/files/") + candidate;
        if (::lstat(encoded(target).constData(), &st) == 0) {
            ::unlink(encoded(infoPath).constData()); // a leftover without a record: keep it
            continue;
        }
        // A half-written record is removed before the error goes on, so the name is free again.
        // The fsync that follows comes before moveToTrash moves the item.
        try {
            FileOps::writeAll(fd.get(), info, infoPath);
        } catch (const FileSystemError &) {
            ::unlink(encoded(infoPath).constData());
            throw;
        }
        ::fsync(fd.get());
        return candidate;
    }
    throw FileSystemError(EEXIST, trash + QStringLiteral("/files/") + name, Op::Move);
}

} // namespace

QString Trash::homeTrashPath()
{
    return dataHome() + QStringLiteral("/Trash");
}

TrashedItem Trash::moveToTrash(const QString &rawPath)
{
    // Made absolute and cleaned as text, without resolving links. A trailing slash has to go, as
    // lstat would follow a link to a folder with it.
    const QString path = QDir::cleanPath(QDir(rawPath).absolutePath());
    struct stat st {};
    if (::lstat(encoded(path).constData(), &st) != 0)
        throw FileSystemError::fromErrno(path, Op::Stat);
    if (path == QLatin1String("/"))
        throw FileSystemError(EBUSY, path, Op::Move);

    const QString trash = trashFor(path, st.st_dev);
    TrashedItem item;
    item.originalPath = path;
    item.deletionDate = QDateTime::currentDateTime();
    // Milliseconds are cut off because the record has none, so the date returned equals the one
    // entriesOf reads back.
    item.deletionDate.setTime(QTime(item.deletionDate.time().hour(), item.deletionDate.time().minute(),
                                    item.deletionDate.time().second()));
    if (!S_ISDIR(st.st_mode))
        item.size = qint64(st.st_size);

    // From here the record exists without its item, so whatever the rename throws, the record has
    // to be removed again.
    const QString name = reserveName(trash, QFileInfo(path).fileName(), infoText(path, item.deletionDate));
    item.trashedPath = trash + QStringLiteral("/files/") + name;
    item.infoPath = trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
    try {
        FileOps::renameNoReplace(path, item.trashedPath);
    } catch (...) {
        ::unlink(encoded(item.infoPath).constData());
        throw;
    }
    return item;
}

namespace {

// Mount points from /proc/self/mountinfo (field 5, with its octal escapes undone).
QStringList mountPoints()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("/")};
    QStringList points;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        QByteArray point;
        const QByteArray &raw = fields.at(4);
        for (qsizetype i = 0; i < raw.size(); ++i) {
            // Blanks and backslashes in a mount point are written as a backslash and three octal
            // digits, since fields are split at spaces: /mnt/My\040Disk becomes /mnt/My Disk. The
            // index moves three further here and one in the loop.
            if (raw.at(i) == '\\' && i + 3 < raw.size()) {
                point.append(char(raw.mid(i + 1, 3).toInt(nullptr, 8)));
                i += 3;
            } else {
                point.append(raw.at(i));
            }
        }
        points << FileNameCodec::decode(point);
    }
    return points;
}

bool isPseudoMount(const QString &point)
{
    for (const char *prefix : {"/proc", "/sys", "/dev/pts"}) {
        const QString p = QString::fromLatin1(prefix);
        // The added slash keeps a folder such as /system from matching /sys.
        if (point == p || point.startsWith(p + QLatin1Char('/')))
            return true;
    }
    return false;
}

// One level of removeContents' walk. The name stays in bytes because the folder is removed by it,
// through the parent's descriptor, once its contents are done; the root frame has an empty name.
struct Frame
{
    std::unique_ptr<OpenFolder> dir;
    QByteArray name; // of this folder inside its parent frame
};

// Takes the cause from errno, so it has to run before another call changes it; callers whose error
// comes from an OpenFolder put it back into errno first. Later errors are dropped.
void noteError(std::optional<FileSystemError> &first, const QString &path, Op op)
{
    if (!first)
        first = FileSystemError::fromErrno(path, op);
}

// Deletes everything inside the folder open at rootFd, depth-first, working relative to open
// folders only, so a link (or a folder swapped for one meanwhile) is removed, never entered.
void removeContents(int rootFd, const QString &rootPath, const CancellationToken &token,
                    std::optional<FileSystemError> &firstError)
{
    std::vector<Frame> stack;
    auto root = std::make_unique<OpenFolder>(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    if (!root->isOpen()) {
        errno = root->error();
        noteError(firstError, rootPath, Op::List);
        return;
    }
    stack.push_back({std::move(root), {}});
    while (!stack.empty()) {
        token.throwIfCancelled();
        const int fd = stack.back().dir->fd();
        const dirent *entry = stack.back().dir->next();
        // The finished folder's frame goes first, then the folder is removed through its parent,
        // now on top. After the root frame the stack is empty, so files and info themselves stay.
        // The name is copied because pop_back destroys the frame holding it.
        if (!entry) {
            const QByteArray finished = stack.back().name;
            stack.pop_back();
            if (!stack.empty() && ::unlinkat(stack.back().dir->fd(), finished.constData(), AT_REMOVEDIR) != 0)
                noteError(firstError, rootPath + QLatin1Char('/') + FileNameCodec::decode(finished), Op::Remove);
            continue;
        }
        const QByteArray name(entry->d_name);
        struct stat st {};
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            noteError(firstError, rootPath + QLatin1Char('/') + FileNameCodec::decode(name), Op::Stat);
            continue;
        }
        // The fstatat above doesn't follow links, so a link to a folder lands here: the link goes
        // and its target stays.
        if (!S_ISDIR(st.st_mode)) {
            if (::unlinkat(fd, name.constData(), 0) != 0)
                noteError(firstError, rootPath + QLatin1Char('/') + FileNameCodec::decode(name), Op::Remove);
            continue;
        }
        // A folder we own but cannot enter or change is opened up first (without following links).
        if ((st.st_mode & S_IRWXU) != S_IRWXU)
            ::fchmodat(fd, name.constData(), (st.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
        auto sub = std::make_unique<OpenFolder>(fd, name.constData());
        // A folder that can't be opened is passed over. Removing its parent then fails too, but
        // firstError already holds this error or an earlier one.
        if (!sub->isOpen()) {
            errno = sub->error();
            noteError(firstError, rootPath + QLatin1Char('/') + FileNameCodec::decode(name), Op::List);
            continue;
        }
        stack.push_back({std::move(sub), name});
    }
}

// A missing or unreadable folder gives 0, so one bad volume doesn't spoil the sum in itemCount.
int countEntries(const QString &folder)
{
    const UniqueFd fd = openRealFolder(AT_FDCWD, encoded(folder), true);
    if (!fd.isValid())
        return 0;
    try {
        return int(FileOps::folderNames(fd.get(), folder).size());
    } catch (const FileSystemError &) {
        return 0;
    }
}

// A record is a few lines; anything longer is not read past this.
constexpr qint64 infoReadLimit = 64 * 1024;

// Gives the key's first value inside the [Trash Info] group, or nothing; the same key under
// another heading is ignored. For DeletionDate the value starts at position 13, after 12 letters
// and the equals sign.
QByteArray infoValue(const QByteArray &contents, const QByteArray &key)
{
    bool inGroup = false;
    for (const QByteArray &rawLine : contents.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            inGroup = line == "[Trash Info]";
            continue;
        }
        if (inGroup && line.startsWith(QByteArray(key + '=')))
            return line.mid(key.size() + 1);
    }
    return {};
}

// Trimming comes before the percent-decoding, so blanks at the end of a name, recorded as %20,
// survive. The codec gets the decoded bytes, since a name need not be UTF-8.
QString decodeInfoPath(const QByteArray &contents)
{
    bool inGroup = false;
    for (const QByteArray &rawLine : contents.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            inGroup = line == "[Trash Info]";
            continue;
        }
        if (inGroup && line.startsWith("Path="))
            return FileNameCodec::decode(QByteArray::fromPercentEncoding(line.mid(5)));
    }
    return {};
}

} // namespace

QStringList Trash::trashFolders()
{
    QStringList folders;
    QSet<QString> seen;
    const QString home = homeTrashPath();
    if (isRealTrash(home)) {
        folders << home;
        seen.insert(home);
    }
    for (const QString &point : mountPoints()) {
        if (isPseudoMount(point))
            continue;
        // The root volume's top folder is "/", written as "" so that its trash is "/.Trash-<uid>".
        const QString trash = volumeTrash(point == QLatin1String("/") ? QString() : QDir::cleanPath(point), false);
        // Mounts can be stacked on one mount point, which is then listed more than once; seen
        // keeps its trash from being counted twice.
        if (!trash.isEmpty() && !seen.contains(trash)) {
            folders << trash;
            seen.insert(trash);
        }
    }
    return folders;
}

int Trash::itemCount()
{
    return itemCount(trashFolders());
}

int Trash::itemCount(const QStringList &folders)
{
    int count = 0;
    for (const QString &trash : folders)
        count += countEntries(trash + QStringLiteral("/files"));
    return count;
}

void Trash::emptyAll(const CancellationToken &token)
{
    empty(trashFolders(), token);
}

void Trash::empty(const QStringList &folders, const CancellationToken &token)
{
    // Listed afresh at each call, and a given path has to be among these after cleaning, so a
    // stale or mistaken path deletes nothing.
    const QStringList real = trashFolders();
    std::optional<FileSystemError> firstError;
    for (const QString &given : folders) {
        const QString trash = QDir::cleanPath(given);
        if (!real.contains(trash))
            continue;
        UniqueFd trashFd = openRealFolder(AT_FDCWD, encoded(trash), true);
        if (!trashFd.isValid())
            continue;
        // Items go before their records: a cancel in between leaves records without items, which
        // entriesOf passes over, rather than items whose original path is lost.
        for (const char *part : {"files", "info"}) {
            UniqueFd partFd = openRealFolder(trashFd.get(), part, true);
            if (partFd.isValid())
                removeContents(partFd.get(), trash + QLatin1Char('/') + QLatin1String(part), token, firstError);
        }
        // directorysizes is the trash specification's cache of folder sizes, which describes
        // nothing once the folders are gone.
        struct stat st {};
        if (::fstatat(trashFd.get(), "directorysizes", &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            ::unlinkat(trashFd.get(), "directorysizes", 0);
    }
    if (firstError)
        throw *firstError;
}

namespace {

// The original path a record names, made absolute for a volume trash that records paths
// relative to the volume's top folder.
QString absoluteOriginal(const QString &trash, QString original)
{
    // Other programs may record relative paths. For docs/a.txt in /mnt/usb/.Trash-1000 the top
    // folder is the trash's parent, /mnt/usb; for /mnt/usb/.Trash/1000 it is one level higher,
    // again /mnt/usb.
    if (!QDir::isAbsolutePath(original)) {
        const QString parent = QFileInfo(trash).absolutePath();
        const QString topdir = QFileInfo(parent).fileName() == QLatin1String(".Trash") ? QFileInfo(parent).absolutePath()
                                                                                      : parent;
        original = topdir + QLatin1Char('/') + original;
    }
    return QDir::cleanPath(original);
}

} // namespace

QList<TrashEntry> Trash::entriesOf(const QStringList &folders, const QString &originalPath)
{
    const QString wanted = QDir::cleanPath(originalPath);
    QList<TrashEntry> entries;
    for (const QString &trash : folders) {
        const QString infoFolder = trash + QStringLiteral("/info");
        struct stat st {};
        // A trash without an info folder has no records and is skipped; other trouble shows up in
        // the open below and is thrown.
        if (::lstat(encoded(infoFolder).constData(), &st) != 0 && errno == ENOENT)
            continue;
        const UniqueFd fd(::open(encoded(infoFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.isValid())
            throw FileSystemError::fromErrno(infoFolder, Op::List);
        const QList<QByteArray> rawNames = FileOps::folderNames(fd.get(), infoFolder);
        for (const QByteArray &rawName : rawNames) {
            const QString name = FileNameCodec::decode(rawName);
            if (!name.endsWith(QLatin1String(".trashinfo")))
                continue;
            // Read through the name's own bytes: a name that is not UTF-8 is found as well.
            const QString infoPath = infoFolder + QLatin1Char('/') + name;
            QByteArray contents;
            try {
                contents = FileOps::readHead(infoPath, infoReadLimit);
            } catch (const FileSystemError &) {
                continue;
            }
            const QString recorded = decodeInfoPath(contents);
            if (recorded.isEmpty() || absoluteOriginal(trash, recorded) != wanted)
                continue;
            TrashEntry entry;
            entry.infoPath = infoPath;
            entry.name = name.chopped(int(qstrlen(".trashinfo")));
            if (::lstat(encoded(trash + QStringLiteral("/files/") + entry.name).constData(), &st) != 0)
                continue;
            if (!S_ISDIR(st.st_mode))
                entry.size = qint64(st.st_size);
            // A missing or malformed date gives an invalid QDateTime, which newestRecordOf ranks
            // below a valid one.
            entry.deletionDate = QDateTime::fromString(QString::fromLatin1(infoValue(contents, "DeletionDate")), Qt::ISODate);
            entries << entry;
        }
    }
    return entries;
}

QString Trash::newestRecordOf(const QStringList &folders, const QString &originalPath)
{
    QString best;
    QDateTime bestDate;
    for (const TrashEntry &entry : entriesOf(folders, originalPath)) {
        // The first entry is taken whatever its date; after that only valid dates win, and a tie
        // goes to the later entry. With dates 10:00, none and 10:05, the third is chosen.
        if (best.isEmpty() || (entry.deletionDate.isValid() && (!bestDate.isValid() || entry.deletionDate >= bestDate))) {
            best = entry.infoPath;
            bestDate = entry.deletionDate;
        }
    }
    return best;
}

QString Trash::restore(const QString &infoPath)
{
    const QFileInfo info(QDir::cleanPath(QDir(infoPath).absolutePath()));
    const QString infoFolder = info.absolutePath();
    const QString trash = QFileInfo(infoFolder).absolutePath();
    // The record's ending, its folder's name and a trash that is real now must all hold, or any
    // file could name the two ends of a move.
    if (!info.fileName().endsWith(QLatin1String(".trashinfo")) || QFileInfo(infoFolder).fileName() != QLatin1String("info")
        || !trashFolders().contains(trash)) {
        throw TrashError(TrashError::Kind::NotTrashInfo, infoPath);
    }
    const QString recorded = decodeInfoPath(FileOps::readHead(info.filePath(), infoReadLimit));
    if (recorded.isEmpty())
        throw TrashError(TrashError::Kind::NotTrashInfo, infoPath);
    const QString original = absoluteOriginal(trash, recorded);
    const QString name = info.fileName().chopped(int(qstrlen(".trashinfo")));
    // The record goes only after the move. When the move throws, as when the original place is
    // taken, the record stays and restore can be tried again.
    FileOps::renameNoReplace(trash + QStringLiteral("/files/") + name, original);
    ::unlink(encoded(info.filePath()).constData());
    return original;
}

} // namespace Pelk
