/*
 * Ties the window's selection and folder commands to one file list. bind registers a handler per
 * command with the ActionRegistry, and the handlers read the list's selection, lead item or folder
 * when they run, not when they are bound. Commands that need local paths go through isLocal or
 * localSelection first and do nothing when no local item is left. The work itself then goes to the
 * list, its pane, its sheet state, or helpers such as OpenActions and FilePasteboard. Only
 * followRepository reaches beyond a single key press: it keeps the Stage and Commit action in step
 * with the list's git cache.
 */
#include "SelectionCommands.h"

#include "ActionRegistry.h"
#include "FixedCommands.h"

#include "Filesystem/FilesystemDrivers.h"
#include "Models/AppState/PaneState.h"
#include "Models/FileActions/FilePasteboard.h"
#include "Views/ContextMenu/FileContextMenu.h"
#include "Views/ContextMenu/OpenActions.h"
#include "Views/FileList/FileListController.h"
#include "Models/Git/GitStatusCache.h"
#include "Models/AppState/SheetState.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace Pelk::SelectionCommands {

namespace {

bool isLocal(const QUrl &url)
{
    return FilesystemDrivers::capabilitiesOf(url).testFlag(DriverCapability::LocalPaths);
}

// The selection in the list's order, local items only: what the local file actions take.
QList<QUrl> localSelection(const FileListController &list)
{
    // A mixed selection shrinks to its local part: three items with one remote give two, in the
    // same order. An all-remote selection gives an empty list, which the callers take as nothing
    // to do.
    QList<QUrl> urls;
    for (const QUrl &url : list.orderedSelection()) {
        if (isLocal(url))
            urls << url;
    }
    return urls;
}

// The item the keyboard goes by, else the folder shown: what Get Info describes.
QUrl leadOrFolder(const FileListController &list)
{
    const QUrl lead = list.leadSelectedURL();
    return lead.isEmpty() ? list.folderURL() : lead;
}

// The folder of the item the keyboard goes by (the item itself when it is a folder), else the
// folder shown: where a terminal opens, as the context menu's entry opens it for its row.
QUrl leadFolder(const FileListController &list)
{
    const QUrl lead = list.leadSelectedURL();
    // A lead the model has no entry for ends the same way as no lead at all: the shown folder is
    // used.
    const std::optional<FileEntry> entry = lead.isEmpty() ? std::nullopt : list.model()->entry(lead);
    if (!entry)
        return list.folderURL();
    return entry->isDirectory() ? lead : entry->folderURL();
}

// Takes the registry's parent as the window; null when there is no parent or it is not a widget.
QWidget *windowOf(const ActionRegistry &registry)
{
    return qobject_cast<QWidget *>(registry.parent());
}

// Stage and Commit acts inside a repository only: the key is off elsewhere. Followed once per
// list; only the active list's repository counts.
void followRepository(ActionRegistry &registry, FileListController *list)
{
    QAction *commit = registry.action(CommandID::stageAndCommit);
    // Set at once on every bind, because the connection below only reports later changes of the
    // repository.
    registry.setAvailable(commit, list->gitCache()->repo().has_value());
    constexpr const char *followed = "pelkCommitKeyFollowed";
    // The mark is kept on the list itself, so binding the same list again refreshes the state
    // above without adding a second connection.
    if (list->property(followed).toBool())
        return;
    list->setProperty(followed, true);
    // The list is the connection's context, so the connection ends with it. The registry may go
    // first, so it is held by a guarded pointer and checked before commit is used.
    QPointer<ActionRegistry> actions(&registry);
    QObject::connect(list->gitCache(), &GitStatusCache::repoChanged, list, [actions, list, commit] {
        if (actions && list->isActiveList())
            actions->setAvailable(commit, list->gitCache()->repo().has_value());
    });
}

} // namespace

void open(FileListController &list)
{
    const QList<QUrl> selection = list.orderedSelection();
    if (selection.size() == 1) {
        // The selection holds URLs but activate takes an entry; an item without one in the model
        // is passed over.
        if (const std::optional<FileEntry> entry = list.model()->entry(selection.constFirst()))
            list.activate(*entry);
        return;
    }
    // Two folders and a file selected give two new tabs and one activation. An empty selection
    // also comes here and does nothing.
    for (const QUrl &url : selection) {
        const std::optional<FileEntry> entry = list.model()->entry(url);
        if (!entry)
            continue;
        if (entry->isDirectory())
            list.pane()->newTab(url);
        else
            list.activate(*entry);
    }
}

void bind(ActionRegistry &registry, FileListController *list)
{
    // Keeps the two steps for a fixed command together: install its action, then attach the work
    // under its name. The CommandID commands further down are handled without an install here.
    const auto handle = [&registry, list](FixedCommand command, std::function<void()> work) {
        FixedCommands::install(registry, command);
        registry.handle(FixedCommands::name(command), list, std::move(work));
    };
    handle(FixedCommand::open, [list] { open(*list); });
    handle(FixedCommand::quickLookItem, [list] { list->handleSpace(); });
    handle(FixedCommand::openInTerminal, [list] {
        const QUrl folder = leadFolder(*list);
        if (isLocal(folder))
            OpenActions::openInTerminal(folder);
    });
    // Guarded, since the handler may run after the window has gone: it then passes null instead of
    // a dangling pointer.
    QPointer<QWidget> window(windowOf(registry));
    handle(FixedCommand::deleteImmediately, [list, window] {
        const QList<QUrl> urls = localSelection(*list);
        if (!urls.isEmpty())
            FileContextMenu::deleteImmediately(urls, window);
    });
    handle(FixedCommand::copyPath, [list] {
        const QList<QUrl> urls = localSelection(*list);
        if (!urls.isEmpty())
            FilePasteboard::writeText(*QGuiApplication::clipboard(), FilePasteboard::pathsText(urls, false));
    });

    registry.handle(CommandID::bulkRename, list, [list] {
        const QList<QUrl> urls = localSelection(*list);
        if (!urls.isEmpty())
            list->sheets().setBulkRenameURLs(urls);
    });
    registry.handle(CommandID::compress, list, [list] {
        const QList<QUrl> urls = localSelection(*list);
        if (!urls.isEmpty())
            list->sheets().setArchiveURLs(urls);
    });
    registry.handle(CommandID::permissions, list, [list] {
        // Works without a selection too, on the shown folder, and takes one item even when several
        // are selected.
        const QUrl item = leadOrFolder(*list);
        if (isLocal(item))
            list->sheets().setGetInfoURL(item);
    });
    // Goes by the shown folder alone, as Folder Sizes below does; what is selected makes no
    // difference.
    registry.handle(CommandID::findDuplicates, list, [list] {
        if (isLocal(list->folderURL()))
            list->sheets().setDuplicatesRoot(list->folderURL());
    });
    registry.handle(CommandID::folderSizes, list, [list] {
        if (isLocal(list->folderURL()))
            list->sheets().setSizesRoot(list->folderURL());
    });
    registry.handle(CommandID::stageAndCommit, list, [list] {
        // Asked again when the command runs, whatever the action's availability says, since the
        // sheet needs the root of a repository that is there now.
        if (const OptionalRepoInfo &repo = list->gitCache()->repo())
            list->sheets().setCommitRepo(repo->root);
    });
    followRepository(registry, list);
}

} // namespace Pelk::SelectionCommands
