/*
 * Carries out the terminal key: a preference decides between opening an external terminal on the
 * active tab's folder and flipping the panel's visibility in the sheet state.
 */
#include "TerminalToggle.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/LocalURL.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Platform/FileNameCodec.h"
#include "Platform/Paths.h"
#include "Views/ContextMenu/OpenActions.h"
#include "Models/AppState/SheetState.h"

namespace Pelk::TerminalToggle {

void toggle(AppState &app, SheetState &sheets)
{
    if (PreferencesStore::shared().terminalOpenInExternalApp()) {
        openExternalTerminal(app.activePane()->activeTab()->url());
        return;
    }
    sheets.setTerminalVisible(!sheets.terminalVisible());
}

QUrl localFolder(const QUrl &folder)
{
    // The result serves only as a test: a folder that passes is returned exactly as it came.
    if (LocalURL::cleanPath(folder))
        return folder;
    return FileNameCodec::fileUrl(Paths::homeDir());
}

void openExternalTerminal(const QUrl &folder)
{
    OpenActions::openInTerminal(localFolder(folder));
}

} // namespace Pelk::TerminalToggle
