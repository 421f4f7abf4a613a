#include "FolderRowDrop.h"

#include "Filesystem/FilesystemDrivers.h"
#include "Models/AppState/LocalURL.h"

#include <QDir>
#include <QFileInfo>

namespace Pelk::FolderRowDrop {

namespace {
// The clean path of a local URL through the codec, so that a name that is not UTF-8 is
// compared as its bytes; nothing for other URLs.
QString standardisedPath(const QUrl &url)
{
    return LocalURL::cleanPath(url).value_or(QString());
}
} // namespace

bool accepts(const FileEntry &entry)
{
    return entry.isDirectory() && FilesystemDrivers::capabilitiesOf(entry).testFlag(DriverCapability::LocalPaths);
}

Outcome outcome(const QList<QUrl> &dropped, const QUrl &folder)
{
    const QString destination = standardisedPath(folder);
    for (const QUrl &url : dropped) {
        const QString parent = QDir::cleanPath(QFileInfo(standardisedPath(url)).path());
        if (!FilesystemDrivers::capabilitiesOf(url).testFlag(DriverCapability::LocalPaths) || parent != destination)
            return Outcome::handOff;
    }
    return Outcome::alreadyHere;
}

} // namespace Pelk::FolderRowDrop
