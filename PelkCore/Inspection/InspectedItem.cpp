/*
 * Reads from the file system what can be told of one item: size, dates, whether it is a folder or
 * a volume, and what lies directly inside it. The item's own status is read first and decides what
 * else is asked, since the volume checks and the count are made for folders alone. Facts that
 * cannot be read stay empty or zero. Both ways of going through a folder share forEachEntry(),
 * which looks at the token on the way.
 */
#include "InspectedItem.h"

#include "Platform/FileNameCodec.h"
#include "Platform/OpenFolder.h"

#include <QDir>
#include <QStorageInfo>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk {

namespace {

// Entries read between two looks at the token.
constexpr qint64 cancellationStride = 1024;

QDateTime timeOf(const struct statx_timestamp &t)
{
    // Cuts to whole milliseconds: 5 s and 1999999 ns give 5001. The nanoseconds count forward
    // before 1970 too, so -1 s and 500000000 ns give -500.
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000);
}

std::optional<struct statx> statFollowing(const QByteArray &path)
{
    struct statx st {};
    if (::statx(AT_FDCWD, path.constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return std::nullopt;
    return st;
}

QString userName()
{
    const uid_t uid = ::getuid();
    char buffer[4096];
    struct passwd entry {};
    struct passwd *found = nullptr;
    // A result of 0 with found still null means there is no account entry for the id; then the
    // environment is asked. The name lies in buffer, so it is copied before returning.
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return qEnvironmentVariable("USER");
}

bool isMountPoint(const MountTable &mounts, const QByteArray &encodedPath)
{
    char resolved[PATH_MAX];
    // The path is resolved before the comparison, so a link to a mount point counts as one; a path
    // that cannot be resolved does not.
    if (!::realpath(encodedPath.constData(), resolved))
        return false;
    const QString canonical = FileNameCodec::decode(resolved);
    for (const MountTable::Mount &mount : mounts.mounts())
        if (mount.mountPoint == canonical)
            return true;
    return false;
}

// Directly inside one of the parents and on another device than that parent.
bool isInsideVolumeParent(const VolumeRules &rules, const QString &cleanPath, const struct statx &item)
{
    // Relies on a path without a trailing slash: "/mnt/usb" gives the parent "/mnt". An item
    // directly under the root has its last slash at 0 and is turned down.
    const qsizetype slash = cleanPath.lastIndexOf(u'/');
    if (slash <= 0)
        return false;
    const QString parent = cleanPath.left(slash);
    if (!rules.parents.contains(parent))
        return false;
    const auto parentStatus = statFollowing(FileNameCodec::encode(parent));
    return parentStatus && (parentStatus->stx_dev_major != item.stx_dev_major || parentStatus->stx_dev_minor != item.stx_dev_minor);
}

template<typename Visit>
bool forEachEntry(const QString &path, const CancellationToken &token, Visit visit)
{
    OpenFolder folder(AT_FDCWD, FileNameCodec::encode(path).constData());
    if (!folder.isOpen())
        return false;
    qint64 seen = 0;
    while (const dirent *entry = folder.next()) {
        // The token is looked at on entries 1024, 2048 and so on, which keeps the cost per entry
        // low; a folder of 1000 entries is listed without a look.
        if (++seen % cancellationStride == 0)
            token.throwIfCancelled();
        visit(folder.fd(), entry);
    }
    // The loop ends the same way after a full listing and after a failed one; errno tells them
    // apart. On false the callers drop what they gathered so far, so a partial count is not passed
    // off as the whole.
    return errno == 0;
}

} // namespace

VolumeRules VolumeRules::system()
{
    const QString user = userName();
    QStringList parents{QStringLiteral("/mnt")};
    // A name with a slash in it would make these paths point at other folders, so then "/mnt"
    // stays the only parent.
    if (!user.isEmpty() && !user.contains(u'/'))
        parents << QStringLiteral("/media/") + user << QStringLiteral("/run/media/") + user;
    return {MountTable::read(), parents};
}

bool InspectedItem::isDirectory(const QString &path)
{
    const auto status = statFollowing(FileNameCodec::encode(path));
    return status && S_ISDIR(status->stx_mode);
}

InspectedMetadata InspectedItem::readMetadata(const QString &path, const VolumeRules &rules, const CancellationToken &token)
{
    InspectedMetadata facts;
    const QString cleanPath = QDir::cleanPath(path);
    const QByteArray encoded = FileNameCodec::encode(cleanPath);
    const auto status = statFollowing(encoded);
    if (status) {
        facts.isDirectory = S_ISDIR(status->stx_mode);
        if (!facts.isDirectory)
            facts.size = qint64(status->stx_size);
        facts.modified = timeOf(status->stx_mtime);
        if (status->stx_mask & STATX_BTIME)
            facts.created = timeOf(status->stx_btime);
    }
    if (status && facts.isDirectory) {
        const QStorageInfo storage(cleanPath);
        const bool reportsCapacity = storage.isValid() && storage.bytesTotal() > 0;
        // A mount point counts even with a capacity of 0, as pseudo file systems report; a folder
        // inside a volume parent needs a capacity above 0 as well.
        facts.isVolume = (storage.isValid() && isMountPoint(rules.mounts, encoded))
            || (reportsCapacity && isInsideVolumeParent(rules, cleanPath, *status));
        if (facts.isVolume) {
            if (storage.bytesTotal() >= 0)
                facts.volumeTotalBytes = storage.bytesTotal();
            if (storage.bytesAvailable() >= 0)
                facts.volumeAvailableBytes = storage.bytesAvailable();
        }
    }
    if (facts.isDirectory)
        facts.folderItemCount = countEntries(cleanPath, token);
    return facts;
}

std::optional<qint64> InspectedItem::countEntries(const QString &path, const CancellationToken &token)
{
    qint64 count = 0;
    if (!forEachEntry(path, token, [&count](int, const dirent *) { ++count; }))
        return std::nullopt;
    return count;
}

FolderFigures InspectedItem::folderFigures(const QString &path, const CancellationToken &token)
{
    FolderFigures figures;
    const bool listed = forEachEntry(path, token, [&figures](int folderFd, const dirent *entry) {
        ++figures.itemCount;
        // Saves the fstatat for entries known to be folders. Some file systems report DT_UNKNOWN
        // instead; those entries go on, and the S_ISDIR test below keeps folders among them out of
        // the sum.
        if (entry->d_type == DT_DIR)
            return;
        struct stat st {};
        if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            figures.totalBytes += qint64(st.st_size);
    });
    return listed ? figures : FolderFigures{};
}

} // namespace Pelk
