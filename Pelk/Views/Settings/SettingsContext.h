#pragma once

#include "Models/Launcher/GlobalHotkeyChord.h"
#include "Platform/FolderChooser.h"

#include <functional>

namespace Pelk {

// What the settings panes need of the application around them; everything else they take
// from the shared stores (PreferencesStore::shared(), ShortcutStore::shared(), ...).
struct SettingsContext
{
    // Installs or removes a global hot key as the user defaults say now
    // (ApplicationShell::applyHotkey); empty: the hot keys are left alone.
    std::function<void(GlobalHotkeyChord::Role)> applyHotkey;
    // How a pane asks for a folder: the desktop's chooser (tests answer in its place).
    FolderChooser::Function chooseFolder = &FolderChooser::chooseFolder;
};

} // namespace Pelk
