/*
 * Declares the closed sets of values that preferences can take, each from a list macro whose rows
 * give the case, its stored text and its label. PELK_DECLARE_CHOICE receives the type name and the
 * list, so a choice is extended by adding a row. The preference table names these types together
 * with their defaults, and the preferences store turns cases into stored text and back. Two
 * functions at the end translate the theme and accent choices into what drawing code can use.
 */
#pragma once

#include "Models/ChoiceEnum.h"

#include <QColor>

#include <optional>

namespace Pelk {

// The choice values of the preferences. Raw values are the case names and are what the user
// defaults hold; labels are what the settings window shows.

#define PELK_DENSITY_CASES(X)                                                                      \
    X(comfortable, "comfortable", "Comfortable")                                                   \
    X(cozy, "cozy", "Cozy")                                                                        \
    X(compact, "compact", "Compact")
// The second column is the storage format, so changing it orphans saved values: were "cozy"
// renamed, a saved "cozy" would match no case and read as the preference's default, comfortable.
// The label can change without touching saved data. The columns may differ, as in EditorChoice,
// where the case autoDetect is stored as "auto", and in MaxResultPref, where twoHundred is stored
// as "twoHundred" but shown as "200". A new row in AccentChoice also needs its own colour in
// accentColor().
PELK_DECLARE_CHOICE(Density, PELK_DENSITY_CASES)

#define PELK_THEME_CASES(X)                                                                        \
    X(system, "system", "System")                                                                  \
    X(light, "light", "Light")                                                                     \
    X(dark, "dark", "Dark")
PELK_DECLARE_CHOICE(Theme, PELK_THEME_CASES)

#define PELK_ACCENT_CASES(X)                                                                       \
    X(systemBlue, "systemBlue", "System Blue")                                                     \
    X(teal, "teal", "Teal")                                                                        \
    X(purple, "purple", "Purple")                                                                  \
    X(pink, "pink", "Pink")                                                                        \
    X(orange, "orange", "Orange")                                                                  \
    X(green, "green", "Green")
PELK_DECLARE_CHOICE(AccentChoice, PELK_ACCENT_CASES)

#define PELK_DEFAULT_SORT_CASES(X)                                                                 \
    X(name, "name", "Name")                                                                        \
    X(date, "date", "Date")                                                                        \
    X(size, "size", "Size")                                                                        \
    X(kind, "kind", "Kind")
PELK_DECLARE_CHOICE(DefaultSortPref, PELK_DEFAULT_SORT_CASES)

#define PELK_DEFAULT_VIEW_CASES(X)                                                                 \
    X(list, "list", "List")                                                                        \
    X(columns, "columns", "Columns")                                                               \
    X(icons, "icons", "Icons")
PELK_DECLARE_CHOICE(DefaultViewPref, PELK_DEFAULT_VIEW_CASES)

#define PELK_LAUNCH_FOLDER_CASES(X)                                                                \
    X(home, "home", "Home")                                                                        \
    X(lastVisited, "lastVisited", "Last Visited")                                                  \
    X(custom, "custom", "Custom Path…")
PELK_DECLARE_CHOICE(LaunchFolderPref, PELK_LAUNCH_FOLDER_CASES)

#define PELK_SHOW_EXTENSIONS_CASES(X)                                                              \
    X(always, "always", "Always")                                                                  \
    X(smart, "smart", "Smart (hide common)")                                                       \
    X(never, "never", "Never")
PELK_DECLARE_CHOICE(ShowExtensionsPref, PELK_SHOW_EXTENSIONS_CASES)

#define PELK_TEXT_ENCODING_CASES(X)                                                                \
    X(utf8, "utf8", "UTF-8")                                                                       \
    X(system, "system", "System Default")                                                          \
    X(utf16, "utf16", "UTF-16")                                                                    \
    X(ascii, "ascii", "ASCII")                                                                     \
    X(latin1, "latin1", "ISO Latin-1")                                                             \
    X(shiftJIS, "shiftJIS", "Shift JIS")                                                           \
    X(gb18030, "gb18030", "GB 18030")
PELK_DECLARE_CHOICE(TextEncodingPref, PELK_TEXT_ENCODING_CASES)

#define PELK_SIDEBAR_STYLE_CASES(X)                                                                \
    X(translucent, "translucent", "Translucent")                                                   \
    X(solid, "solid", "Solid")
PELK_DECLARE_CHOICE(SidebarStylePref, PELK_SIDEBAR_STYLE_CASES)

#define PELK_FOLDER_ICON_STYLE_CASES(X)                                                            \
    X(system, "system", "System")                                                                  \
    X(filled, "filled", "Filled")                                                                  \
    X(outline, "outline", "Outline")
PELK_DECLARE_CHOICE(FolderIconStylePref, PELK_FOLDER_ICON_STYLE_CASES)

#define PELK_ANIMATION_SPEED_CASES(X)                                                              \
    X(normal, "normal", "Normal")                                                                  \
    X(reduced, "reduced", "Reduced")
PELK_DECLARE_CHOICE(AnimationSpeedPref, PELK_ANIMATION_SPEED_CASES)

#define PELK_CONFLICT_POLICY_CASES(X)                                                              \
    X(skip, "skip", "Skip")                                                                        \
    X(replace, "replace", "Replace")                                                               \
    X(keepBoth, "keepBoth", "Keep Both")                                                           \
    X(ask, "ask", "Ask")
PELK_DECLARE_CHOICE(ConflictPolicyPref, PELK_CONFLICT_POLICY_CASES)

#define PELK_ARCHIVE_FORMAT_CASES(X)                                                               \
    X(zip, "zip", "zip")                                                                           \
    X(targz, "targz", "tar.gz")                                                                    \
    X(sevenZ, "sevenZ", "7z")
PELK_DECLARE_CHOICE(ArchiveFormatPref, PELK_ARCHIVE_FORMAT_CASES)

// The Tools pane's default applications are this desktop's. Where a case was one of another
// desktop's applications, its name and stored value stay and it now stands for the
// counterpart here (`bbedit` is Kate, `fileMerge` Meld, `preview` the desktop's image
// viewer, ...), so a value written before still reads; docs/platform.md lists the pairs.
#define PELK_EDITOR_CASES(X)                                                                       \
    X(autoDetect, "auto", "Auto-detect")                                                           \
    X(vscode, "vscode", "Visual Studio Code")                                                      \
    X(sublime, "sublime", "Sublime Text")                                                          \
    X(bbedit, "bbedit", "Kate")                                                                    \
    X(nova, "nova", "GNOME Text Editor")                                                           \
    X(zed, "zed", "Zed")                                                                           \
    X(custom, "custom", "Custom Path…")
PELK_DECLARE_CHOICE(EditorChoice, PELK_EDITOR_CASES)

#define PELK_TERMINAL_CASES(X)                                                                     \
    X(terminal, "terminal", "Terminal")                                                            \
    X(iterm, "iterm", "Konsole")                                                                   \
    X(warp, "warp", "Warp")                                                                        \
    X(kitty, "kitty", "Kitty")                                                                     \
    X(alacritty, "alacritty", "Alacritty")                                                         \
    X(ghostty, "ghostty", "Ghostty")                                                               \
    X(custom, "custom", "Custom Path…")
PELK_DECLARE_CHOICE(TerminalChoice, PELK_TERMINAL_CASES)

#define PELK_MERGE_TOOL_CASES(X)                                                                   \
    X(kaleidoscope, "kaleidoscope", "KDiff3")                                                      \
    X(fileMerge, "fileMerge", "Meld")                                                              \
    X(vscode, "vscode", "Visual Studio Code")                                                      \
    X(beyondCompare, "beyondCompare", "Beyond Compare")                                            \
    X(custom, "custom", "Custom Path…")
PELK_DECLARE_CHOICE(MergeToolChoice, PELK_MERGE_TOOL_CASES)

#define PELK_IMAGE_VIEWER_CASES(X)                                                                 \
    X(preview, "preview", "Image Viewer")                                                          \
    X(xee, "xee", "Gwenview")                                                                      \
    X(retroBatch, "retroBatch", "gThumb")                                                          \
    X(lightroom, "lightroom", "darktable")                                                         \
    X(custom, "custom", "Custom Path…")
PELK_DECLARE_CHOICE(ImageViewerChoice, PELK_IMAGE_VIEWER_CASES)

#define PELK_SEARCH_SCOPE_CASES(X)                                                                 \
    X(currentFolder, "currentFolder", "Current Folder")                                            \
    X(allOpenTabs, "allOpenTabs", "All Open Tabs")                                                 \
    X(everywhere, "everywhere", "Everywhere")
PELK_DECLARE_CHOICE(SearchScopePref, PELK_SEARCH_SCOPE_CASES)

#define PELK_MAX_RESULT_CASES(X)                                                                   \
    X(fifty, "fifty", "50")                                                                        \
    X(twoHundred, "twoHundred", "200")                                                             \
    X(oneThousand, "oneThousand", "1000")                                                          \
    X(unlimited, "unlimited", "Unlimited")
PELK_DECLARE_CHOICE(MaxResultPref, PELK_MAX_RESULT_CASES)

#define PELK_UPDATE_CHANNEL_CASES(X)                                                               \
    X(stable, "stable", "Stable")                                                                  \
    X(beta, "beta", "Beta")
PELK_DECLARE_CHOICE(UpdateChannelPref, PELK_UPDATE_CHANNEL_CASES)

enum class ColorScheme { light, dark };

// No scheme for `system`: the window follows the desktop.
std::optional<ColorScheme> colorScheme(Theme theme);
// Gives one fixed colour per accent, whatever the theme, since the scheme is not an argument. A
// case without its own branch would come out as the system blue.
QColor accentColor(AccentChoice accent);

} // namespace Pelk
