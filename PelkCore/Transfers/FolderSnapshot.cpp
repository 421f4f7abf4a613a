/*
 * Walks a folder tree depth-first and sorts its entries into files, folders, other nodes and
 * unreadable folders, each under its path relative to the root. The entry point checks and opens
 * the root, then hands the descriptor to a walker whose two methods call each other once per
 * folder level. Children are looked up through the parent's open descriptor, not by full path.
 * Trouble below the root is recorded in the result; trouble with the root itself throws.
 */
#include "FolderSnapshot.h"

#include "SyncError.h"

#include "Platform/FileNameCodec.h"
#include "Platform/OpenFolder.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk {

namespace {

// Inode numbers are unique only within one device, so both together identify a folder.
struct Identity
{
    dev_t device;
    ino_t inode;
    bool operator<(const Identity &other) const
    {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

class Walker
{
public:
    explicit Walker(FolderSnapshot &snapshot) : m_snapshot(snapshot) { m_snapshot.files.reserve(4096); }

    void walk(int dirFd, const std::string &prefix);
    void visitFolderIdentity(const struct stat &st) { m_seen.insert({st.st_dev, st.st_ino}); }

private:
    void visitEntry(int dirFd, const std::string &prefix, const char *name, unsigned char type);

    // Filled in place, so the snapshot must outlive the walker.
    FolderSnapshot &m_snapshot;
    std::set<Identity> m_seen;
};

void Walker::walk(int dirFd, const std::string &prefix)
{
    OpenFolder dir(dirFd);
    if (!dir.isOpen()) {
        m_snapshot.unreadableFolders.push_back(prefix);
        return;
    }
    for (;;) {
        dirent *entry = dir.next();
        if (!entry) {
            // A listing that broke off part-way leaves the rest of the folder unknown.
            if (errno != 0)
                m_snapshot.unreadableFolders.push_back(prefix);
            break;
        }
        // Hidden entries take no part.
        if (entry->d_name[0] == '.')
            continue;
        visitEntry(dir.fd(), prefix, entry->d_name, entry->d_type);
    }
}

void Walker::visitEntry(int dirFd, const std::string &prefix, const char *name, unsigned char type)
{
    // Prefix "a/b" and name "c" give "a/b/c"; the root's empty prefix gives just "c", with no
    // leading slash.
    std::string relative = prefix.empty() ? std::string(name) : prefix + '/' + name;
    struct stat st;
    // Without following links, a link is recorded as itself among the others. If the call fails,
    // the type from the listing decides; an entry of unknown type is then left out.
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (type == DT_DIR) {
            m_snapshot.folders.insert(relative);
            m_snapshot.unreadableFolders.push_back(relative);
        } else if (type == DT_REG) {
            m_snapshot.files[relative] = FolderSnapshot::Meta{}; // details unknown: size 0, no time
        } else if (type != DT_UNKNOWN) {
            m_snapshot.others[std::move(relative)] = SyncItemIdentity::unreadableItem();
        }
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        m_snapshot.folders.insert(relative);
        // A folder reached again (a bind mount) is not entered twice.
        if (!m_seen.insert({st.st_dev, st.st_ino}).second)
            return;
        // If a link has replaced the folder since the check above, O_NOFOLLOW makes this fail and
        // the folder counts as unreadable.
        const int child = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            m_snapshot.unreadableFolders.push_back(relative);
            return;
        }
        walk(child, relative);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        m_snapshot.others[std::move(relative)] = SyncItemIdentity::of(st);
        return;
    }
    // Every name of a file with several names is listed: each is a name the other side must
    // have too, and which name a walk reaches first differs between file systems.
    FolderSnapshot::Meta meta;
    meta.size = st.st_size;
    // Whole nanoseconds: 5 s and 20 ns give 5000000020.
    meta.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    meta.hasTime = true;
    meta.identity = SyncItemIdentity::of(st);
    m_snapshot.files[std::move(relative)] = meta;
}

} // namespace

FolderSnapshot FolderSnapshot::take(const QString &root)
{
    const QByteArray path = FileNameCodec::encode(root);
    struct stat st;
    if (::stat(path.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw SyncError::rootMissing(root);
        throw SyncError::rootUnreadable(root);
    }
    if (!S_ISDIR(st.st_mode))
        throw SyncError::rootMissing(root);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw SyncError::rootUnreadable(root);
    FolderSnapshot snapshot;
    Walker walker(snapshot);
    // Entered before the walk, so the root mounted again below itself is not walked a second time.
    walker.visitFolderIdentity(st);
    walker.walk(fd, {});
    // The root itself must have been listed to the end.
    for (const std::string &folder : snapshot.unreadableFolders) {
        // The empty path is the root's own prefix; unreadable subfolders stay listed for the
        // caller.
        if (folder.empty())
            throw SyncError::rootUnreadable(root);
    }
    return snapshot;
}

bool FolderSnapshot::isUnderUnreadable(const std::string &relativePath) const
{
    for (const std::string &folder : unreadableFolders) {
        // The slash test keeps siblings apart: "a/b" covers "a/b/c" but not "a/bc".
        if (relativePath.size() > folder.size() && relativePath.compare(0, folder.size(), folder) == 0
            && relativePath[folder.size()] == '/')
            return true;
        if (relativePath == folder)
            return true;
    }
    return false;
}

} // namespace Pelk
