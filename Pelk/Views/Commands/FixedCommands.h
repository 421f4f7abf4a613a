#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

class QAction;

namespace Pelk {

class ActionRegistry;

// The fixed (not rebindable) commands of the window that navigation, the toolbar and the
// shortcuts list offer or name, each with its one key. Rebindable commands are CommandIDs,
// whose keys live in the shortcut store. This table is the one place these keys are written.
enum class FixedCommand {
    goToFolder,
    toolbarToggleSidebar, // the toolbar's own key for the sidebar
    addPane,
    removePane,
    onePane,
    twoPanes,
    threePanes,
    fourPanes,
    toggleTerminal,
    clipboardHistory,
    // The main menu's and the application's own commands.
    newPane,
    goDesktop,
    goApplications,
    goComputer,
    goICloudDrive,
    goUtilities,
    goNetwork,
    goAirDrop,
    enclosingFolder,
    openSelection,
    cut,
    copy,
    paste,
    selectAll,
    duplicate,
    moveToTrash,
    emptyTrash,
    checkForUpdates,
    showGlobalLauncher,
    focusNextPane,
    focusPreviousPane,
    focusPaneBelow,
    focusPaneAbove,
    copyToOtherPane,
    moveToOtherPane,
    swapPanes,
    minimize,
    quit,
    // The repository strip's Commit button (the active list's strip).
    repositoryCommit,
    // The file context menu's entries, as keys on the active list's selection.
    open,
    quickLookItem,
    openInTerminal,
    deleteImmediately,
    copyPath,
};

namespace FixedCommands {
QList<FixedCommand> all();
QString name(FixedCommand command);  // the registry's name, e.g. "goToFolder"
QString title(FixedCommand command); // e.g. "Go to Folder…"
// The key as this desktop writes it, e.g. "Ctrl+Shift+G".
QString chordText(FixedCommand command);
// The key sequences that trigger it (a key reached with Shift on common layouts is listed in
// both forms).
QList<QKeySequence> keys(FixedCommand command);
// The command's action in the window's registry, made with its keys on first use.
QAction *install(ActionRegistry &registry, FixedCommand command);
} // namespace FixedCommands

} // namespace Pelk
