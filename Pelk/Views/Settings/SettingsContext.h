#pragma once

#include "Models/Launcher/GlobalHotkeyChord.h"
#include "Platform/ApplicationChooser.h"
#include "Platform/FileManagerReveal.h"
#include "Platform/FolderChooser.h"

#include <QList>
#include <QUrl>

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
    // How a pane asks for applications (desktop entries, executables).
    ApplicationChooser::Function chooseApplications = &ApplicationChooser::choose;
    // How a pane shows items in the desktop's file manager (FileManagerReveal on the session
    // bus; tests reveal on a bus of their own).
    std::function<void(const QList<QUrl> &)> reveal = [](const QList<QUrl> &items) { FileManagerReveal::reveal(items); };
};

} // namespace Pelk
