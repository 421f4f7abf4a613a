#include "FolderLister.h"

#include "Filesystem/FilesystemActor.h"
#include "Models/Preferences/PreferencesStore.h"

namespace Pelk {

FolderLister defaultFolderLister()
{
    return [](const QUrl &folder, bool showHidden) {
        return FilesystemActor::shared().list(folder, showHidden, true);
    };
}

bool showsHiddenFiles()
{
    return PreferencesStore::shared().showHiddenFiles();
}

} // namespace Pelk
