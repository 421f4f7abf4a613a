#include "FolderRowDrop.h"

#include "Filesystem/FilesystemDrivers.h"

#include <QDir>
#include <QFileInfo>

namespace Pelk::FolderRowDrop {

namespace {
QString standardisedPath(const QString &path)
{
    return QDir::cleanPath(path);
}
} // namespace

bool accepts(const FileEntry &entry)
{
    return entry.isDirectory() && FilesystemDrivers::capabilitiesOf(entry).testFlag(DriverCapability::LocalPaths);
}

Outcome outcome(const QList<QUrl> &dropped, const QUrl &folder)
{
    const QString destination = standardisedPath(folder.toLocalFile());
    for (const QUrl &url : dropped) {
        const QString parent = standardisedPath(QFileInfo(standardisedPath(url.toLocalFile())).path());
        if (!FilesystemDrivers::capabilitiesOf(url).testFlag(DriverCapability::LocalPaths) || parent != destination)
            return Outcome::handOff;
    }
    return Outcome::alreadyHere;
}

} // namespace Pelk::FolderRowDrop
