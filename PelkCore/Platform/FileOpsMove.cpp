// The second half of a move across volumes: the source goes item by item, each only while it
// is still the item the copy read. Whatever was changed, saved anew or added since stays, with
// the folders that hold it, so a move never takes away what its copy lacks; so does an item
// whose copy lacks its tags, and one that cannot be removed, past which the removal goes on.
#include "FileOps.h"
#include "FileOpsPrivate.h"
#include "FileContents.h"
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

// Where a source item's copy stands: the folder and the name (a copy of the whole item may
// have a name of its own). An invalid folder: its copy could not be found.
struct Counterpart
{
    int folder;
    QByteArray name;
};

struct Removal
{
    const CopiedItems &copied;
    QList<KeptItem> kept;
    // Files with more names whose name this removal took away: that change of their link count
    // moved their change time, so their other names are held to the identity seen after it,
    // whose times are then this removal's own and prove nothing of a write made with it.
    std::map<std::pair<dev_t, ino_t>, ItemIdentity> unlinked;

    void keep(const std::string &relative, KeptItem::Why why, int code = 0)
    {
        kept << KeptItem{FileNameCodec::decode(QByteArray::fromStdString(relative)), why, code};
    }
};

std::string below(const std::string &folder, const QByteArray &name)
{
    return folder.empty() ? name.toStdString() : folder + '/' + name.toStdString();
}

// Whether the file name in dirFd, still the one identity names, holds the bytes of its copy.
bool sameAsCopy(int dirFd, const QByteArray &name, const Counterpart &copy, const ItemIdentity &identity)
{
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const UniqueFd item(::openat(dirFd, name.constData(), flags));
    const UniqueFd counterpart(copy.folder >= 0 ? ::openat(copy.folder, copy.name.constData(), flags) : -1);
    struct stat st;
    if (!item.isValid() || !counterpart.isValid() || ::fstat(item.get(), &st) != 0 || !identity.matches(st))
        return false;
    return FileContents::same(item.get(), counterpart.get());
}

void removeFolderAt(int dirFd, const QByteArray &name, const Counterpart &copy, const std::string &relative,
                    const QString &displayPath, const struct stat &checked, bool attributesLost, Removal &removal);

// The item name in dirFd: removed when it is still the one read, else kept. The look comes
// right before the removal, so an item saved anew since the copy read it is never the one
// that goes; a racy one is compared with its copy first.
void removeCopiedAt(int dirFd, const QByteArray &name, const Counterpart &copy, const std::string &relative,
                    const QString &displayPath, Removal &removal)
{
    struct stat st;
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            removal.keep(relative, KeptItem::Why::notRemoved, errno);
        return;
    }
    const CopiedItems::Item *item = removal.copied.find(relative);
    const ItemIdentity *identity = item ? &item->identity : nullptr;
    if (identity) {
        const auto earlier = removal.unlinked.find({st.st_dev, st.st_ino});
        if (earlier != removal.unlinked.end() && identity->device == st.st_dev && identity->inode == st.st_ino)
            identity = &earlier->second;
    }
    if (!identity || !identity->unchanged(st, [&] { return sameAsCopy(dirFd, name, copy, *identity); })) {
        removal.keep(relative, KeptItem::Why::changed);
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        removeFolderAt(dirFd, name, copy, relative, displayPath, st, item->attributesLost, removal);
        return;
    }
    if (item->attributesLost) {
        removal.keep(relative, KeptItem::Why::attributesNotKept);
        return;
    }
    // A file with other names is held, so its identity after this name goes can be read.
    const UniqueFd held(st.st_nlink > 1 ? ::openat(dirFd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1);
    if (::unlinkat(dirFd, name.constData(), 0) != 0 && errno != ENOENT) {
        removal.keep(relative, KeptItem::Why::notRemoved, errno);
        return;
    }
    struct stat after;
    if (held.isValid() && ::fstat(held.get(), &after) == 0)
        removal.unlinked.insert_or_assign({after.st_dev, after.st_ino}, ItemIdentity::of(after, true));
}

void removeFolderAt(int dirFd, const QByteArray &name, const Counterpart &copy, const std::string &relative,
                    const QString &displayPath, const struct stat &checked, bool attributesLost, Removal &removal)
{
    UniqueFd folder(::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isValid()) {
        if (errno != ENOENT)
            removal.keep(relative, KeptItem::Why::notRemoved, errno);
        return;
    }
    // The folder opened is the one looked at, not one put in its place in between.
    struct stat opened;
    if (::fstat(folder.get(), &opened) != 0 || opened.st_dev != checked.st_dev || opened.st_ino != checked.st_ino) {
        removal.keep(relative, KeptItem::Why::changed);
        return;
    }
    const UniqueFd copyFolder(copy.folder >= 0 ? ::openat(copy.folder, copy.name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                               : -1);
    const qsizetype keptBefore = removal.kept.size();
    try {
        for (const QByteArray &child : FileOps::folderNames(folder.get(), displayPath))
            removeCopiedAt(folder.get(), child, Counterpart{copyFolder.get(), child}, below(relative, child),
                           displayPath + QLatin1Char('/') + FileNameCodec::decode(child), removal);
    } catch (const FileSystemError &error) {
        removal.keep(relative, KeptItem::Why::notRemoved, error.code());
        return;
    }
    if (removal.kept.size() > keptBefore)
        return; // it holds what stays
    if (attributesLost) {
        removal.keep(relative, KeptItem::Why::attributesNotKept);
        return;
    }
    if (::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT)
        return;
    if (errno != ENOTEMPTY && errno != EEXIST) {
        removal.keep(relative, KeptItem::Why::notRemoved, errno);
        return;
    }
    // Items were added while it was emptied: they stay, and so does the folder.
    try {
        for (const QByteArray &child : FileOps::folderNames(folder.get(), displayPath))
            removal.keep(below(relative, child), KeptItem::Why::changed);
    } catch (const FileSystemError &error) {
        removal.keep(relative, KeptItem::Why::notRemoved, error.code());
    }
}

UniqueFd openParent(const QString &path)
{
    return UniqueFd(::open(FileOpsPrivate::encoded(FileOpsPrivate::parentPath(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

QList<KeptItem> removeCopiedSource(const QString &path, const CopiedItems &copied, const QString &copy)
{
    const QString trimmed = PathNames::withoutTrailingSlashes(path);
    const QString name = FileOpsPrivate::baseName(trimmed);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        throw FileSystemError(EINVAL, path, Op::Remove);
    const UniqueFd parent = openParent(trimmed);
    if (!parent.isValid()) {
        if (errno == ENOENT)
            return {};
        return {KeptItem{QString(), KeptItem::Why::notRemoved, errno}};
    }
    const QString copyPath = PathNames::withoutTrailingSlashes(copy);
    const UniqueFd copyParent = openParent(copyPath);
    Removal removal{copied, {}, {}};
    removeCopiedAt(parent.get(), FileOpsPrivate::encoded(name),
                   Counterpart{copyParent.get(), FileOpsPrivate::encoded(FileOpsPrivate::baseName(copyPath))}, std::string(),
                   trimmed, removal);
    return removal.kept;
}

} // namespace Pelk::FileOps
