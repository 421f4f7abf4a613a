#include "FolderRowDrop.h"

#include "Transfers/DropRule.h"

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
    return entry.isDirectory && DropRule::isLocalLocation(entry.url);
}

Outcome outcome(const QList<QUrl> &dropped, const QUrl &folder)
{
    const QString destination = standardisedPath(folder.toLocalFile());
    for (const QUrl &url : dropped) {
        const QString parent = standardisedPath(QFileInfo(standardisedPath(url.toLocalFile())).path());
        if (!url.isLocalFile() || parent != destination)
            return Outcome::handOff;
    }
    return Outcome::alreadyHere;
}

} // namespace Pelk::FolderRowDrop
