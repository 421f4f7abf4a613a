#pragma once

#include <QList>
#include <QUrl>

#include <functional>

class QWidget;

namespace Pelk {

class ActionRegistry;
class AppState;
class SheetState;

// What the window's commands ask of the application around the window: the launcher, the
// settings window, the update check and a termination request. The application shell fills
// these in; a command whose hook is empty tells the user its feature is not available yet.
struct ShellHooks
{
    std::function<void()> showLauncher;
    std::function<void()> showSettings;
    std::function<void()> checkForUpdates;
    std::function<void()> requestTermination;
};

namespace ShellCommands {
// Gives the main menu's commands their work on the window's model and sheet state and keeps
// each disabled condition up to date (New Pane at four panes, Back at the first history entry,
// Forward at the last, Open Selection, Duplicate, Move to Trash, Cut and Copy with nothing
// selected in the active list, Paste with no files on the clipboard, the other-pane commands
// with one pane). Select All, Cut, Copy and Paste are the active list's (FileListView).
void bind(ActionRegistry &registry, AppState &app, SheetState &sheets, QWidget *window, const ShellHooks &hooks);
} // namespace ShellCommands

} // namespace Pelk
