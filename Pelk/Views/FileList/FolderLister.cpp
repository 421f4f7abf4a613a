#include "FolderLister.h"

#include "Filesystem/FilesystemActor.h"
#include "Platform/UserDefaults.h"

namespace Pelk {

FolderLister defaultFolderLister()
{
    return [](const QUrl &folder, bool showHidden) {
        return FilesystemActor::shared().list(folder, showHidden, true);
    };
}

bool showsHiddenFiles()
{
    return UserDefaults::standard().boolValue(QStringLiteral("showHidden"), false);
}

} // namespace Pelk
