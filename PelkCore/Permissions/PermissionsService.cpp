#include "PermissionsService.h"

#include "Platform/OpenFolder.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk {

namespace {

QUrl childUrl(const QString &folderPath, const char *name)
{
    return FileNameCodec::fileUrl(folderPath + QLatin1Char('/') + FileNameCodec::decode(name));
}

// Changes everything inside the open folder, depth first, each folder after its contents.
// Every call is relative to an open descriptor and refuses to follow links, so an entry
// replaced by a link between listing and changing is never followed out of the tree.
void applyInside(OpenFolder &folder, const QString &folderPath, mode_t mode)
{
    while (dirent *entry = folder.next()) {
        const char *name = entry->d_name;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(folder.fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                throw PermissionsError::listFailed(FileNameCodec::fileUrl(folderPath), errno);
            type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        if (type == DT_LNK)
            continue;
        if (type == DT_DIR) {
            OpenFolder child(folder.fd(), name);
            if (!child.isOpen() && child.error() == ELOOP)
                continue; // became a link after it was listed
            const QString childPath = folderPath + QLatin1Char('/') + FileNameCodec::decode(name);
            if (!child.isOpen())
                throw PermissionsError::listFailed(FileNameCodec::fileUrl(childPath), child.error());
            applyInside(child, childPath, mode);
            if (::fchmod(child.fd(), mode) != 0)
                throw PermissionsError::chmodFailed(FileNameCodec::fileUrl(childPath), errno);
        } else if (::fchmodat(folder.fd(), name, mode, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == EOPNOTSUPP)
                continue; // a link swapped in after listing: links are never changed
            throw PermissionsError::chmodFailed(childUrl(folderPath, name), errno);
        }
    }
    if (errno != 0)
        throw PermissionsError::listFailed(FileNameCodec::fileUrl(folderPath), errno);
}

} // namespace

PosixPermissions PermissionsService::read(const QUrl &url) const
{
    const QByteArray path = FileNameCodec::encode(FileOps::localPath(url));
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        throw PermissionsError::statFailed(url, errno);
    return PosixPermissions::parseMode(quint16(st.st_mode));
}

void PermissionsService::apply(const PosixPermissions &permissions, const QUrl &url, bool recursive) const
{
    const QString localPath = FileOps::localPath(url);
    const QByteArray path = FileNameCodec::encode(localPath);
    const mode_t mode = permissions.mode();
    struct stat st;
    // The top item itself is changed through links, as the user chose it by that name.
    if (!recursive || ::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (::chmod(path.constData(), mode) != 0)
            throw PermissionsError::chmodFailed(url, errno);
        return;
    }
    OpenFolder top(AT_FDCWD, path.constData());
    if (!top.isOpen())
        throw PermissionsError::listFailed(url, top.error());
    applyInside(top, localPath, mode);
    if (::fchmod(top.fd(), mode) != 0)
        throw PermissionsError::chmodFailed(url, errno);
}

} // namespace Pelk
