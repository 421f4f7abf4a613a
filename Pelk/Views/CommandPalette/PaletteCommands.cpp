/*
 * Builds the palette's rows as closures over the window's state, then narrows, orders and heads
 * them. all() passes one Rows collector through the add functions, so their call order is the
 * built order. Titles, hints and subtitles are computed while building, whereas effects that need
 * the current folder, the selection or the pinned root read them when the row runs. Each effect
 * goes through Rows::add, which adds the closing of the palette. shouldShowCategoryHeader() gives
 * a category a single header only if the rows went through grouped() first.
 */
#include "PaletteCommands.h"
#include "Platform/PathNames.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Navigation/StandardLocation.h"
#include "Platform/FileNameCodec.h"
#include "Views/Commands/ActionRegistry.h"
#include "Views/Commands/FixedCommands.h"
#include "Views/Commands/WindowCommandBindings.h"
#include "Views/Sheets/SearchSheet/SearchCommand.h"
#include "Models/AppState/SheetState.h"

#include <QAction>
#include <QPointer>

#include <algorithm>
#include <variant>

namespace Pelk::PaletteCommands {

namespace {

// A command of the window's registry: a rebindable one or a fixed one.
using WindowCommand = std::variant<CommandID, FixedCommand>;

// Picks the registry lookup by the kind of command held: a CommandID is looked up directly, a
// FixedCommand by its name. The variant has just these two alternatives, so the std::get after the
// failed get_if cannot throw.
QAction *actionOf(const ActionRegistry &registry, WindowCommand command)
{
    if (const auto *id = std::get_if<CommandID>(&command))
        return registry.action(*id);
    return registry.fixed(FixedCommands::name(std::get<FixedCommand>(command)));
}

// The key the command has now, in this desktop's form; empty when it has none.
QString keyOf(WindowCommand command)
{
    if (const auto *id = std::get_if<CommandID>(&command))
        return WindowCommandBindings::chordText(*id);
    return FixedCommands::chordText(std::get<FixedCommand>(command));
}

// An absent hint is nullopt rather than an empty string, so the model returns an invalid QVariant
// for it and the delegate leaves the whole row width to the title.
std::optional<QString> keyHint(WindowCommand command)
{
    const QString key = keyOf(command);
    return key.isEmpty() ? std::nullopt : std::optional(key);
}

// "Ctrl+1 · Single pane"; the description alone when the command has no key.
std::optional<QString> keyHint(WindowCommand command, const QString &description)
{
    const QString key = keyOf(command);
    return key.isEmpty() ? description : key + QStringLiteral(" \u00B7 ") + description;
}

// The command that takes the window to a standard place: the Go menu's item.
WindowCommand locationCommand(StandardLocation location)
{
    // There is no default label, so a compiler with switch warnings on can point out a location
    // added later without a case here.
    switch (location) {
    case StandardLocation::desktop: return FixedCommand::goDesktop;
    case StandardLocation::documents: return CommandID::goDocuments;
    case StandardLocation::downloads: return CommandID::goDownloads;
    case StandardLocation::applications: return FixedCommand::goApplications;
    case StandardLocation::home: return CommandID::goHome;
    case StandardLocation::computer: return FixedCommand::goComputer;
    case StandardLocation::iCloudDrive: return FixedCommand::goICloudDrive;
    case StandardLocation::utilities: return FixedCommand::goUtilities;
    case StandardLocation::network: return FixedCommand::goNetwork;
    case StandardLocation::airDrop: return FixedCommand::goAirDrop;
    }
    // Reached only by a value that matches no case above; the function still has to return some
    // command.
    return CommandID::goHome;
}

// A path as people see it (a name that is not UTF-8 shows with U+FFFD), and its last name.
QString shownPath(const QUrl &url)
{
    // A local path goes through the codec because its bytes need not be UTF-8. Other URLs show
    // their path with percent-escapes decoded, so "/a%20b" reads "/a b".
    return url.isLocalFile() ? FileNameCodec::display(FileNameCodec::localPath(url)) : url.path(QUrl::FullyDecoded);
}

QString shownName(const QUrl &url)
{
    return PathNames::lastComponent(shownPath(url));
}

// Collects rows for one build. The closures stored in the rows outlive this object, so they must
// hold copies or QPointers of what they use and never capture the collector or its Environment by
// reference.
class Rows
{
public:
    // The environment is kept by reference and must outlive the collector; all() meets this by
    // holding the collector as a local.
    explicit Rows(const Environment &environment) : m_env(environment), m_app(environment.app) {}

    // Moves the list out, so it is meant to be the last call on the collector.
    QList<PaletteCommand> take() { return std::move(m_rows); }

    // The common end of the row builders. An empty effect is allowed and gives a row that just
    // closes the palette.
    void add(const QString &title, const std::optional<QString> &subtitle, const QString &icon, const QString &category,
             std::function<void()> effect)
    {
        const QPointer<AppState> app = m_app;
        // The effect runs before the palette is told to close. The application state is held by
        // QPointer and tested after the effect, since the row may run long after the build and the
        // effect itself could end that object's life.
        m_rows.append({QUuid::createUuid(), title, subtitle, icon, category, [effect = std::move(effect), app] {
                           if (effect)
                               effect();
                           if (app)
                               app->setCommandPaletteVisible(false);
                       }});
    }

    // A row that runs a window command, titled by the caller, its key the command's.
    void command(const QString &title, WindowCommand command, const QString &icon, const QString &category,
                 const std::optional<QString> &subtitle)
    {
        // Without a registry, or without an action for the command, the pointer is null: the row
        // is still listed, and running it only closes the palette. The QPointer also covers an
        // action deleted between build and run.
        const QPointer<QAction> action = m_env.actions ? actionOf(*m_env.actions, command) : nullptr;
        add(title, subtitle, icon, category, [action] {
            if (action)
                action->trigger(); // does nothing while the menu's item is disabled
        });
    }
    void command(const QString &title, WindowCommand command, const QString &icon, const QString &category)
    {
        // The parameter named command hides the method of the same name, so this-> is needed to
        // reach the overload.
        this->command(title, command, icon, category, keyHint(command));
    }

    // A row that works on the window: its sheet state, its panes.
    void onWindow(const QString &title, const std::optional<QString> &subtitle, const QString &icon,
               const QString &category, std::function<void(SheetState &, AppState &)> write)
    {
        // Both pointers are guarded copies, and the write runs only if both objects still exist.
        // Callers can therefore take plain references in their lambdas without checks of their
        // own.
        const QPointer<SheetState> sheets = m_env.sheets;
        const QPointer<AppState> app = m_app;
        add(title, subtitle, icon, category, [sheets, app, write = std::move(write)] {
            if (sheets && app)
                write(*sheets, *app);
        });
    }

    const Environment &environment() const { return m_env; }
    AppState *app() const { return m_app; }

private:
    const Environment &m_env;
    AppState *m_app;
    QList<PaletteCommand> m_rows;
};

// Dereferences the active pane and its active tab unchecked, so the application state must have
// both whenever a row using this is built or run.
QUrl currentFolder(const AppState &app)
{
    return app.activePane()->activeTab()->url();
}

// Persisting comes after navigate(), so the pane paths are written once the tab has been sent to
// the new folder.
void moveActiveTab(AppState &app, const QUrl &folder)
{
    app.activePane()->activeTab()->navigate(folder);
    app.persistPanePaths();
}

// grouped() and the header test compare categories as text, so each name is spelled once here; a
// row with a differing spelling would get a group of its own.
const QString tabs = QStringLiteral("Tabs");
const QString layout = QStringLiteral("Layout");
const QString files = QStringLiteral("Files");
const QString navigation = QStringLiteral("Navigation");
const QString git = QStringLiteral("Git");

void addTabsAndLayout(Rows &rows)
{
    rows.command(QStringLiteral("New Tab"), CommandID::newTab, QStringLiteral("plus.rectangle.on.rectangle"), tabs);
    rows.command(QStringLiteral("Close Tab"), CommandID::closeTab, QStringLiteral("xmark.rectangle"), tabs);
    rows.command(QStringLiteral("Add Pane"), FixedCommand::addPane, QStringLiteral("rectangle.badge.plus"), layout);
    rows.command(QStringLiteral("Remove Pane"), FixedCommand::removePane, QStringLiteral("rectangle.badge.minus"), layout);
    // The order of this table matters: the number in each title is the entry's position, not
    // something read from the command.
    const struct
    {
        FixedCommand command;
        const char16_t *description;
        const char *icon;
    } counts[] = {{FixedCommand::onePane, u"Single pane", "rectangle"},
                  {FixedCommand::twoPanes, u"Side-by-side", "rectangle.split.2x1"},
                  {FixedCommand::threePanes, u"Tall left, two right", "rectangle.split.3x1"},
                  {FixedCommand::fourPanes, u"2x2 grid", "rectangle.split.2x2"}};
    // Runs from 1 in step with the table, so the third entry, threePanes, becomes "Set Pane Count
    // to 3".
    int count = 1;
    for (const auto &entry : counts) {
        rows.command(QStringLiteral("Set Pane Count to %1").arg(count++), entry.command, QString::fromLatin1(entry.icon),
                     layout, keyHint(entry.command, QString::fromUtf16(entry.description)));
    }
    rows.command(QStringLiteral("Toggle Inspector"), CommandID::toggleInspector, QStringLiteral("sidebar.right"), layout);
    // The sidebar's command; the hint names the sidebar's own fixed key, which reaches it too.
    rows.command(QStringLiteral("Toggle Sidebar"), CommandID::toggleSidebar, QStringLiteral("sidebar.left"), layout,
                 keyHint(FixedCommand::toolbarToggleSidebar));
    rows.command(QStringLiteral("Swap Panes"), FixedCommand::swapPanes, QStringLiteral("rectangle.2.swap"), layout);
    rows.command(QStringLiteral("Clipboard History\u2026"), FixedCommand::clipboardHistory, QStringLiteral("doc.on.clipboard"),
                 files);
    // From here on the rows open sheets by raising a flag in the sheet state. Layout and Files
    // rows alternate, which grouped() later sorts out.
    rows.onWindow(QStringLiteral("Save Workspace\u2026"), QStringLiteral("Capture pane layout"), QStringLiteral("rectangle.3.group"),
               layout, [](SheetState &s, AppState &) { s.setSaveWorkspacePresented(true); });
    rows.onWindow(QStringLiteral("Load Workspace\u2026"), QStringLiteral("Restore a saved layout"),
               QStringLiteral("rectangle.3.group.fill"), layout, [](SheetState &s, AppState &) { s.setLoadWorkspacePresented(true); });
    rows.onWindow(QStringLiteral("Snippets\u2026"), QStringLiteral("Manage text expansions"), QStringLiteral("text.badge.plus"), files,
               [](SheetState &s, AppState &) { s.setSnippetsPresented(true); });
    rows.onWindow(QStringLiteral("Trash History\u2026"), QStringLiteral("Recover recently trashed items"),
               QStringLiteral("trash.circle"), files, [](SheetState &s, AppState &) { s.setTrashHistoryPresented(true); });
}

void addRoots(Rows &rows)
{
    // The project is copied, and the effect below uses that copy: the row jumps to the root its
    // title named, even if another one is found before it runs. Without a project the row stays
    // listed but moves nothing.
    const std::optional<WorkspaceDetection::Root> project = rows.environment().projectRoot;
    // Uses add() directly because the jump needs only the application state; onWindow() would also
    // make it depend on the sheet state being there.
    rows.add(jumpToRootTitle(project), QStringLiteral("Walk up to nearest project root"), QStringLiteral("arrow.up.to.line"),
             navigation, [app = QPointer<AppState>(rows.app()), project] {
                 if (app && project)
                     moveActiveTab(*app, project->url);
             });
    // The pane and folder are looked up when the row runs, so the pin lands on whichever pane is
    // active then.
    rows.onWindow(QStringLiteral("Set as Workspace Root"), QStringLiteral("Pin this folder as the active pane's root"),
               QStringLiteral("pin"), navigation,
               [](SheetState &, AppState &app) { app.activePane()->setWorkspaceRoot(currentFolder(app)); });
    // This value serves the title and subtitle only. A pin at /work/src gives "Jump to Workspace
    // Root (src)" with the full path at the right; with no pin the subtitle says so.
    const QUrl pinned = rows.app()->activePane()->workspaceRoot();
    const QString title = pinned.isEmpty() ? QStringLiteral("Jump to Workspace Root")
                                           : QStringLiteral("Jump to Workspace Root (%1)").arg(shownName(pinned));
    const QString subtitle = pinned.isEmpty() ? QStringLiteral("No workspace root pinned in this pane") : shownPath(pinned);
    rows.onWindow(title, subtitle, QStringLiteral("pin.fill"), navigation, [](SheetState &, AppState &app) {
        // Read again at run time, because the active pane or its pin may have changed since the
        // title was made. An empty URL means no pin, and the tab stays where it is.
        const QUrl root = app.activePane()->workspaceRoot();
        if (!root.isEmpty())
            moveActiveTab(app, root);
    });
    // An empty URL is how a pane's pin is removed, matching the isEmpty() tests above.
    rows.onWindow(QStringLiteral("Clear Workspace Root"), QStringLiteral("Unpin the active pane's root"),
               QStringLiteral("pin.slash"), navigation,
               [](SheetState &, AppState &app) { app.activePane()->setWorkspaceRoot(QUrl()); });
}

void addPlaces(Rows &rows)
{
    rows.command(QStringLiteral("Go to Folder\u2026"), FixedCommand::goToFolder, QStringLiteral("arrow.right.to.line"), navigation);
    // One row per enumerator that allCases gives. A new location thus appears here by itself, but
    // also needs its own case in locationCommand(), or its row would go home.
    for (StandardLocation location : allCases<StandardLocation>()) {
        rows.command(QStringLiteral("Go to ") + StandardLocations::displayName(location), locationCommand(location),
                     StandardLocations::iconName(location), navigation);
    }
}

// For sheets that take a single item. constFirst() requires a non-empty list, so
// selectionOrActive() has to yield at least one URL.
QUrl firstOfSelectionOrActive(const AppState &app)
{
    return app.selectionOrActive().constFirst();
}

void addSelectionSheets(Rows &rows)
{
    // Where a command of the window opens the same sheet, its key (when it has one) leads the
    // description.
    rows.onWindow(QStringLiteral("Rename Selected\u2026"), keyHint(CommandID::bulkRename, QStringLiteral("Bulk rename")),
               QStringLiteral("character.cursor.ibeam"), files,
               [](SheetState &s, AppState &app) { s.setBulkRenameURLs(app.selectionOrActive()); });
    rows.onWindow(QStringLiteral("Compress Selected\u2026"), keyHint(CommandID::compress, QStringLiteral("Create archive")),
               QStringLiteral("archivebox"), files, [](SheetState &s, AppState &app) { s.setArchiveURLs(app.selectionOrActive()); });
    rows.onWindow(QStringLiteral("Permissions\u2026"), QStringLiteral("chmod"), QStringLiteral("lock"), files,
               [](SheetState &s, AppState &app) { s.setPermissionsURL(firstOfSelectionOrActive(app)); });
    // The search sheet's own key; the Search command's (Ctrl+F) opens the list's filter bar.
    rows.onWindow(QStringLiteral("Search\u2026"), SearchCommand::chordText(), QStringLiteral("magnifyingglass"), files,
               [](SheetState &s, AppState &app) { SearchCommand::requestSearch(&app, s); });
    rows.onWindow(QStringLiteral("Find Duplicates\u2026"), keyHint(CommandID::findDuplicates, QStringLiteral("Scan")),
               QStringLiteral("doc.on.doc"), files, [](SheetState &s, AppState &app) { s.setDuplicatesRoot(currentFolder(app)); });
    rows.onWindow(QStringLiteral("Folder Sizes\u2026"), keyHint(CommandID::folderSizes, QStringLiteral("Disk usage by folder")),
               QStringLiteral("chart.pie"), files, [](SheetState &s, AppState &app) { s.setSizesRoot(currentFolder(app)); });
    rows.onWindow(QStringLiteral("Quick Look"), keyHint(CommandID::quickLook), QStringLiteral("eye"), files,
               [](SheetState &s, AppState &app) { s.setQuickLookURL(firstOfSelectionOrActive(app)); });
    rows.onWindow(QStringLiteral("Sync Folders\u2026"), QStringLiteral("Compare and copy"), QStringLiteral("arrow.triangle.2.circlepath"),
               files, [](SheetState &s, AppState &app) {
                   // The left side is the current folder and the right side is emptied, so a
                   // folder from an earlier sync does not linger. The presented flag is set last,
                   // once both sides are in place.
                   s.setSyncLeft(currentFolder(app));
                   s.setSyncRight(QUrl());
                   s.setSyncPresented(true);
               });
    // Makes the effect for both link rows, which differ in one flag. The inner lambda captures
    // hard by value, as the parameter is gone by the time a row runs.
    const auto link = [](bool hard) {
        return [hard](SheetState &s, AppState &app) {
            s.setSymlinkSource(firstOfSelectionOrActive(app));
            s.setSymlinkPrefersHardLink(hard);
            s.setSymlinkPresented(true);
        };
    };
    rows.onWindow(QStringLiteral("Create Symbolic Link\u2026"), QStringLiteral("ln -s"), QStringLiteral("link"), files, link(false));
    rows.onWindow(QStringLiteral("Create Hard Link\u2026"), QStringLiteral("ln"), QStringLiteral("link.badge.plus"), files, link(true));
}

void addNewItemSheets(Rows &rows)
{
    rows.onWindow(QStringLiteral("New File\u2026"), keyHint(CommandID::newFile), QStringLiteral("doc.badge.plus"), files,
               [](SheetState &s, AppState &app) {
                   // The folder is written before the flag that presents the sheet. The two rows
                   // below write the same field, so each must set it anew rather than rely on an
                   // earlier value.
                   s.setNewFileFolder(currentFolder(app));
                   s.setNewFilePresented(true);
               });
    // No key of this window makes a file from a template or a folder from the selection, so
    // these two rows name none.
    rows.onWindow(QStringLiteral("New File from Template\u2026"), std::nullopt, QStringLiteral("doc.badge.plus"), files,
               [](SheetState &s, AppState &app) {
                   s.setNewFileFolder(currentFolder(app));
                   s.setNewFromTemplatePresented(true);
               });
    rows.onWindow(QStringLiteral("New Folder with Selection"), std::nullopt, QStringLiteral("folder.badge.plus"), files,
               [](SheetState &s, AppState &app) {
                   s.setNewFileFolder(currentFolder(app));
                   // Takes the real selection, with no fallback to the active item: with nothing
                   // selected the list handed over is empty. A QSet has no defined order, so the
                   // order of the URLs must not be relied on.
                   const QSet<QUrl> &selected = app.selectedURLs();
                   s.setNfwsURLs(QList<QUrl>(selected.cbegin(), selected.cend()));
                   s.setNewFolderWithSelectionPresented(true);
               });
}

void addGit(Rows &rows)
{
    const Environment &env = rows.environment();
    // Decided at build time, so the Git rows come or go only when the list is built again.
    if (!env.activeURLIsRepo)
        return;
    // The repository the active list already knows: no git runs for these rows.
    const auto repoSheet = [repoRoot = env.repoRoot](void (SheetState::*set)(const QUrl &)) {
        // The setter to call arrives as a member pointer, so one factory serves both sheets. The
        // root is asked for when the row runs; if the function is unset or returns nothing, no
        // sheet field is written.
        return [repoRoot, set](SheetState &s, AppState &) {
            if (const std::optional<QUrl> root = repoRoot ? repoRoot() : std::nullopt)
                (s.*set)(*root);
        };
    };
    rows.onWindow(QStringLiteral("Stage and Commit\u2026"), keyHint(CommandID::stageAndCommit, QStringLiteral("git")),
               QStringLiteral("checkmark.seal"), git, repoSheet(&SheetState::setCommitRepo));
    rows.onWindow(QStringLiteral("Stashes\u2026"), QStringLiteral("git stash list"), QStringLiteral("tray.full"), git,
               repoSheet(&SheetState::setStashRepo));
}

} // namespace

QList<PaletteCommand> all(const Environment &environment)
{
    // Local to this call: the rows leave through take(), and nothing keeps the collector or the
    // environment afterwards.
    Rows rows(environment);
    addTabsAndLayout(rows);
    addRoots(rows);
    addPlaces(rows);
    addSelectionSheets(rows);
    addNewItemSheets(rows);
    addGit(rows);
    return rows.take();
}

QList<PaletteCommand> filtered(const QList<PaletteCommand> &rows, const QString &query)
{
    if (query.isEmpty())
        return rows;
    // Lowered once, outside the loop. "CHMOD" becomes "chmod" and finds the Permissions row
    // through its subtitle.
    const QString q = query.toLower();
    QList<PaletteCommand> kept;
    for (const PaletteCommand &row : rows) {
        // A missing subtitle counts as an empty string, which cannot contain the non-empty query,
        // so such a row is matched by its title alone.
        if (row.title.toLower().contains(q) || row.subtitle.value_or(QString()).toLower().contains(q))
            kept.append(row);
    }
    return kept;
}

QList<PaletteCommand> grouped(const QList<PaletteCommand> &rows)
{
    // First pass: the categories in order of first appearance. The full list gives Tabs, Layout,
    // Files, Navigation and, inside a work tree, Git.
    QStringList order;
    for (const PaletteCommand &row : rows) {
        if (!order.contains(row.category))
            order << row.category;
    }
    QList<PaletteCommand> shown;
    shown.reserve(rows.size());
    // Second pass: one scan of the rows per category, which keeps their relative order. With at
    // most five categories and 46 rows that is 230 comparisons at the most.
    for (const QString &category : std::as_const(order)) {
        for (const PaletteCommand &row : rows) {
            if (row.category == category)
                shown.append(row);
        }
    }
    return shown;
}

bool shouldShowCategoryHeader(int index, const QList<PaletteCommand> &rows)
{
    // An index outside the list is answered with false, which also covers an empty list.
    if (index < 0 || index >= rows.size())
        return false;
    // Only the row just before is compared. For Tabs, Tabs, Layout the answers are true, false,
    // true; on ungrouped rows a category would get a header for each of its runs.
    return index == 0 || rows.at(index).category != rows.at(index - 1).category;
}

QString jumpToRootTitle(const std::optional<WorkspaceDetection::Root> &root)
{
    if (!root)
        return QStringLiteral("Jump to Project Root");
    // Both values go into one arg() call, which replaces the markers in a single pass, so a "%1"
    // or "%2" inside a folder's name stays as it is.
    return QStringLiteral("Jump to %1 root (%2)").arg(root->description(), root->displayName());
}

} // namespace Pelk::PaletteCommands
