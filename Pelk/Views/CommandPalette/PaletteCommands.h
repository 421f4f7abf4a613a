#pragma once

#include "PaletteCommand.h"

#include "WorkspaceDetection/WorkspaceDetection.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <optional>

namespace Pelk {

class ActionRegistry;
class AppState;
class SheetState;

// The rows of the command palette, built from the window's state in one fixed order: tabs,
// layout, the sheets of the window, navigation (project and workspace roots, Go to Folder and
// the standard places), the file sheets and, inside a git work tree, the two Git rows.
//
// A row whose work is a window command triggers that command's action from the window's
// registry, so its enabled state and effect are the menu's and its key hint is the key bound
// now. Every other row only writes its field of the window's sheet state. Each row's action
// ends by closing the palette.
namespace PaletteCommands {

// What the rows read of the window when they are built.
struct Environment
{
    AppState *app = nullptr;
    ActionRegistry *actions = nullptr;
    SheetState *sheets = nullptr;
    // The project around the current folder, as found off the main thread so far; the
    // project-root row names it and jumps there.
    std::optional<WorkspaceDetection::Root> projectRoot;
    // The active list's repository, read when a Git row runs; the Git rows are offered only
    // while the list shows a folder inside a work tree.
    bool activeURLIsRepo = false;
    std::function<std::optional<QUrl>()> repoRoot;
};

// Every row the window offers now, in order (44, or 46 inside a work tree).
QList<PaletteCommand> all(const Environment &environment);
// The rows whose title or subtitle, lower-cased, contains the query lower-cased, in their
// order. The query is taken as it is: blanks and symbols count; an empty query keeps all.
QList<PaletteCommand> filtered(const QList<PaletteCommand> &rows, const QString &query);
// The rows as the palette shows them: each category once, where it first comes, holding its
// rows in their order (the built order runs Layout and Files twice).
QList<PaletteCommand> grouped(const QList<PaletteCommand> &rows);
// Whether the row at index starts a run of its category (and so gets a header).
bool shouldShowCategoryHeader(int index, const QList<PaletteCommand> &rows);

// "Jump to git root (app)" for a project found, "Jump to Project Root" before or without one.
QString jumpToRootTitle(const std::optional<WorkspaceDetection::Root> &root);

} // namespace PaletteCommands

} // namespace Pelk
