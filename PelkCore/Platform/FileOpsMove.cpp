// The second half of a move across volumes: the source goes item by item, each only while it
// is still the item the copy read. Whatever was changed, saved anew or added since stays, with
// the folders that hold it, so a move never takes away what its copy lacks.
#include "FileOps.h"
#include "FileOpsPrivate.h"
#include "FileNameCodec.h"
#include "PathNames.h"

#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk::FileOps {

namespace {

using Op = FileSystemError::Operation;

struct Removal
{
    const CopiedItems &copied;
    QStringList kept;
    // Files with more names whose name this removal took away: that change of their link count
    // moved their change time, so their other names are held to the identity seen after it.
    std::map<std::pair<dev_t, ino_t>, CopiedItems::Identity> unlinked;

    void keep(const std::string &relative) { kept << FileNameCodec::decode(QByteArray::fromStdString(relative)); }
};

std::string below(const std::string &folder, const QByteArray &name)
{
    return folder.empty() ? name.toStdString() : folder + '/' + name.toStdString();
}

void removeFolderAt(int dirFd, const QByteArray &name, const std::string &relative, const QString &displayPath,
                    const struct stat &checked, Removal &removal);

// The item name in dirFd: removed when it is still the one read, else kept. The look comes
// right before the removal, so an item saved anew since the copy read it is never the one
// that goes.
void removeCopiedAt(int dirFd, const QByteArray &name, const std::string &relative, const QString &displayPath,
                    Removal &removal)
{
    struct stat st;
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return;
        throw FileSystemError::fromErrno(displayPath, Op::Remove);
    }
    const CopiedItems::Identity *identity = removal.copied.find(relative);
    if (identity) {
        const auto earlier = removal.unlinked.find({st.st_dev, st.st_ino});
        if (earlier != removal.unlinked.end() && identity->device == st.st_dev && identity->inode == st.st_ino)
            identity = &earlier->second;
    }
    if (!identity || !identity->matches(st)) {
        removal.keep(relative);
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        removeFolderAt(dirFd, name, relative, displayPath, st, removal);
        return;
    }
    // A file with other names is held, so its identity after this name goes can be read.
    const UniqueFd held(st.st_nlink > 1 ? ::openat(dirFd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1);
    if (::unlinkat(dirFd, name.constData(), 0) != 0 && errno != ENOENT)
        throw FileSystemError::fromErrno(displayPath, Op::Remove);
    struct stat after;
    if (held.isValid() && ::fstat(held.get(), &after) == 0)
        removal.unlinked.insert_or_assign({after.st_dev, after.st_ino}, CopiedItems::Identity::of(after));
}

void removeFolderAt(int dirFd, const QByteArray &name, const std::string &relative, const QString &displayPath,
                    const struct stat &checked, Removal &removal)
{
    UniqueFd folder(::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isValid()) {
        if (errno == ENOENT)
            return;
        throw FileSystemError::fromErrno(displayPath, Op::Remove);
    }
    // The folder opened is the one looked at, not one put in its place in between.
    struct stat opened;
    if (::fstat(folder.get(), &opened) != 0 || opened.st_dev != checked.st_dev || opened.st_ino != checked.st_ino) {
        removal.keep(relative);
        return;
    }
    const qsizetype keptBefore = removal.kept.size();
    for (const QByteArray &child : FileOps::folderNames(folder.get(), displayPath))
        removeCopiedAt(folder.get(), child, below(relative, child), displayPath + QLatin1Char('/') + FileNameCodec::decode(child),
                       removal);
    if (removal.kept.size() > keptBefore)
        return; // it holds what stays
    if (::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT)
        return;
    if (errno != ENOTEMPTY && errno != EEXIST)
        throw FileSystemError::fromErrno(displayPath, Op::Remove);
    // Items were added while it was emptied: they stay, and so does the folder.
    for (const QByteArray &child : FileOps::folderNames(folder.get(), displayPath))
        removal.keep(below(relative, child));
}

} // namespace

QStringList removeCopiedSource(const QString &path, const CopiedItems &copied)
{
    const QString trimmed = PathNames::withoutTrailingSlashes(path);
    const QString name = FileOpsPrivate::baseName(trimmed);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        throw FileSystemError(EINVAL, path, Op::Remove);
    UniqueFd parent(::open(FileOpsPrivate::encoded(FileOpsPrivate::parentPath(trimmed)).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isValid()) {
        if (errno == ENOENT)
            return {};
        throw FileSystemError::fromErrno(path, Op::Remove);
    }
    Removal removal{copied, {}};
    removeCopiedAt(parent.get(), FileOpsPrivate::encoded(name), std::string(), trimmed, removal);
    return removal.kept;
}

} // namespace Pelk::FileOps
