#pragma once

#include "KeyShortcut.h"
#include "Models/ChoiceEnum.h"

#include <optional>

namespace Pelk {

// The rebindable commands: X(case, title, category, default key, default modifier bits). The
// raw value is the case name; an empty key means the command has no default shortcut. No
// default is the key of another command of the window (Bulk Rename and Stage and Commit take
// Alt where Ctrl+Shift+R and Ctrl+Shift+G are AirDrop's and Go to Folder's).
#define PELK_COMMANDS(X)                                                                           \
    X(newTab, "New Tab", "Navigation", "t", 1)                                                     \
    X(closeTab, "Close Tab", "Navigation", "w", 1)                                                 \
    X(reopenClosedTab, "Reopen Closed Tab", "Navigation", "t", 3)                                  \
    X(openCommandPalette, "Command Palette", "Commands", "k", 1)                                   \
    X(toggleInspector, "Toggle Inspector", "View", "i", 5)                                         \
    X(toggleSidebar, "Toggle Sidebar", "View", "s", 9)                                             \
    X(modeSimple, "Simple Mode", "View", "1", 5)                                                   \
    X(modeDual, "Dual Mode", "View", "2", 5)                                                       \
    X(modePro, "Pro Mode", "View", "4", 5)                                                         \
    X(goBack, "Go Back", "Navigation", "[", 1)                                                     \
    X(goForward, "Go Forward", "Navigation", "]", 1)                                               \
    X(goHome, "Go Home", "Navigation", "h", 3)                                                     \
    X(goDownloads, "Go to Downloads", "Navigation", "l", 5)                                        \
    X(goDocuments, "Go to Documents", "Navigation", "o", 3)                                        \
    X(openAddressBar, "Open Address Bar", "Navigation", "l", 1)                                    \
    X(quickLook, "Quick Look", "Selection", " ", 0)                                                \
    X(newFile, "New File", "Files", "n", 5)                                                        \
    X(bulkRename, "Bulk Rename", "Files", "r", 5)                                                  \
    X(compress, "Compress", "Files", "", 0)                                                        \
    X(permissions, "Show Permissions", "Files", "i", 1)                                            \
    X(search, "Search", "Files", "f", 1)                                                           \
    X(findDuplicates, "Find Duplicates", "Files", "", 0)                                           \
    X(folderSizes, "Folder Sizes", "Files", "", 0)                                                 \
    X(stageAndCommit, "Stage and Commit", "Files", "g", 5)                                         \
    X(toggleHidden, "Toggle Hidden Files", "View", ".", 3)                                         \
    X(openSettings, "Open Settings", "Commands", ",", 1)

#define PELK_COMMAND_ENUMERATOR(ident, title, category, key, mods) ident,
#define PELK_COMMAND_CASE(ident, title, category, key, mods) {Enum::ident, u"" #ident, u"" title},
PELK_DECLARE_CHOICE_TABLE(CommandID, PELK_COMMANDS, PELK_COMMAND_ENUMERATOR, PELK_COMMAND_CASE)

// rawValue(), fromRawValue<CommandID>() and allCases<CommandID>() come from ChoiceEnum.h.
// The command's stored name.
QString displayName(CommandID command);
// The one name a user meets the command by: the title of the menu item that runs it or shows
// its key ("Back" in the Go menu, the place's name for a Go command, "Settings…", the list's
// filter bar as "Filter", the file menu's "Get Info" and "Show Hidden Files"), else its stored
// name. The window's action carries it; Settings ▸ Shortcuts and the messages about bindings
// show shownTitle, the same without the closing "…" of a command that asks for more.
QString menuTitle(CommandID command);
QString shownTitle(CommandID command);
QString category(CommandID command);
std::optional<KeyShortcut> defaultShortcut(CommandID command);
// Whether Pelk does the command: Reopen Closed Tab is not done (closed tabs are not kept), so
// wherever its key is shown it is shown greyed, and its action stays off.
bool isOffered(CommandID command);

inline size_t qHash(CommandID command, size_t seed = 0)
{
    return ::qHash(static_cast<int>(command), seed);
}

} // namespace Pelk
