/*
 * Builds the context menu of a file entry and carries out those of its actions that need the
 * clipboard, a confirmation or a background search. popup() gathers facts about the entry on a
 * worker pool, then build() puts the menu together section by section, in a shorter form when the
 * folder on show was clicked. Many entries do no work themselves but set a URL in SheetState, or
 * pass the selection to AppState. Cut, Copy and Paste meet at the system clipboard, and a paste
 * becomes jobs in the shared transfer queue. The handlers run long after the menu was built, so
 * they carry copies of URLs, and guarded pointers where they check that an object is still there.
 */
#include "FileContextMenu.h"

#include "FileContextMenuParts.h"
#include "OpenActions.h"

#include "Archives/ArchiveService.h"
#include "Models/AppState/AppState.h"
#include "Models/AppState/LocalURL.h"
#include "Models/AppState/PaneState.h"
#include "Models/FileActions/FileActions.h"
#include "Models/FileActions/FileMenuProbes.h"
#include "Models/FileActions/FilePasteboard.h"
#include "Models/FileActions/SelectSame.h"
#include "Models/Remotes/RemoteAddress.h"
#include "Models/Remotes/RemoteSession.h"
#include "Platform/DesktopApplications.h"
#include "Platform/DesktopOpener.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Transfers/TransferQueue.h"
#include "Models/Shortcuts/ShortcutStore.h"
#include "Views/Commands/ActionRegistry.h"
#include "Views/DesignSystem/PlainLabel.h"
#include "Views/FileList/FileListController.h"
#include "Models/AppState/SheetState.h"

#include <QCoro/QCoroFuture>
#include <QClipboard>
#include <QMimeData>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace Pelk {

using namespace FileContextMenuParts;

// The menu owns the entry and is also the context of the connection, so the action and everything
// it captured go when the menu is deleted. An empty key sequence leaves the entry without a
// shortcut.
QAction *FileContextMenuParts::addEntry(QMenu *menu, const QString &title, std::function<void()> action,
                                        const QKeySequence &keys)
{
    QAction *entry = menu->addAction(title);
    if (!keys.isEmpty()) {
        entry->setShortcut(keys);
        // Some platforms hide shortcuts in context menus unless each action asks for them.
        entry->setShortcutVisibleInContextMenu(true);
    }
    QObject::connect(entry, &QAction::triggered, menu, std::move(action));
    return entry;
}

QUrl FileContextMenuParts::entryFolder(const FileContextMenuContext &context)
{
    return FileMenuProbes::entryFolder(context.entry.url(), context.entry.isDirectory());
}

// The window's registered action comes first, so the menu shows the key that is in force there.
// Without a registry or such an action the fixed table answers, and value(0) turns an empty list
// of keys into an empty sequence, for which addEntry shows no key.
QKeySequence FileContextMenuParts::keyOf(const FileContextMenuContext &context, FixedCommand command)
{
    if (const ActionRegistry *registry = ActionRegistry::of(context.window)) {
        if (const QAction *action = registry->fixed(FixedCommands::name(command)))
            return action->shortcut();
    }
    return FixedCommands::keys(command).value(0);
}

// With a registry its action is used without a check, so each command passed here must be
// registered. Without one the shared store answers, and an unbound command gives an empty
// sequence.
QKeySequence FileContextMenuParts::keyOf(const FileContextMenuContext &context, CommandID command)
{
    if (const ActionRegistry *registry = ActionRegistry::of(context.window))
        return registry->action(command)->shortcut();
    const std::optional<KeyShortcut> binding = ShortcutStore::shared().binding(command);
    return binding ? ActionRegistry::keySequence(*binding) : QKeySequence();
}

// Waits in a nested event loop until the user answers, so other events are handled meanwhile and
// the caller's objects may have changed by the time it returns. Only the accept button gives true;
// Cancel, Escape and closing the box give false.
bool FileContextMenuParts::confirm(QWidget *window, const QString &message, const QString &informative,
                                   const QString &button)
{
    QMessageBox alert(QMessageBox::Warning, message, message, QMessageBox::NoButton, window);
    showPlainText(&alert, message, informative); // names and a server's words are never markup
    QPushButton *accept = alert.addButton(button, QMessageBox::AcceptRole);
    alert.addButton(QMessageBox::Cancel);
    alert.setDefaultButton(accept);
    alert.exec();
    return alert.clickedButton() == accept;
}

// For a URL without an extension the label reads "Same Extension (.)"; addSelectSame disables the
// entry in that case.
QString FileContextMenu::sameExtensionLabel(const QUrl &url)
{
    return QStringLiteral("Same Extension (.") + FileMenuProbes::lowercasedExtension(url) + QStringLiteral(")");
}

namespace {

// With a list, opening goes through the list's own activation, so the menu does the same as
// activating the row. Without one the desktop opens the URL.
void openEntry(const FileContextMenuContext &context)
{
    if (context.list)
        context.list->activate(context.entry);
    else
        DesktopOpener::open(context.entry.url());
}

} // namespace

// Two targets are in play: Open, Open With and the editors take the clicked URL, while tab,
// window, pane and terminal take the folder that entryFolder gives for it.
void FileContextMenuParts::addOpenSection(QMenu *menu, const FileContextMenuContext &c, const FileContextMenuFacts &facts)
{
    const QUrl url = c.entry.url();
    const QUrl folder = entryFolder(c);
    addEntry(menu, QObject::tr("Open"), [c] { openEntry(c); }, keyOf(c, FixedCommand::open));
    QMenu *openWith = menu->addMenu(QObject::tr("Open With"));
    OpenActions::fillOpenWith(openWith, url, facts.defaultApplication, facts.otherApplications, facts.allApplications, c.window);
    QPointer<AppState> app(c.app);
    // No key: Ctrl+T is New Tab, which opens the folder on show, not the one clicked.
    addEntry(menu, QObject::tr("Open in Tab"), [app, folder] {
        if (app)
            app->activePane()->newTab(folder);
    });
    addEntry(menu, QObject::tr("Open in New Window"), [folder] { OpenActions::openInNewWindow(folder); });
    // Counted when the menu is built, so the entry is missing, not disabled, while there is only
    // one pane.
    if (c.app && c.app->paneCount() >= 2) {
        addEntry(menu, QObject::tr("Open in Other Pane"), [app, folder] {
            if (app)
                OpenActions::openInOtherPane(*app, folder);
        });
    }
    addEntry(menu, QObject::tr("Open in Terminal"), [folder] { OpenActions::openInTerminal(folder); },
             keyOf(c, FixedCommand::openInTerminal));
    if (facts.vsCode) {
        // Copied into the handler because facts need not live as long as the menu; popup() holds
        // it only until the coroutine ends.
        const DesktopApplication application = *facts.vsCode;
        addEntry(menu, QObject::tr("Open in VS Code"), [application, url] { OpenActions::openWith(application, url); });
    }
    // An empty path means the editor was not found, and the entry is then left out; the same goes
    // for Vim below.
    if (const QString nvim = facts.neovim; !nvim.isEmpty())
        addEntry(menu, QObject::tr("Open in Neovim"), [nvim, url] { OpenActions::openInTerminalEditor(nvim, url); });
    if (const QString vim = facts.vim; !vim.isEmpty())
        addEntry(menu, QObject::tr("Open in Vim"), [vim, url] { OpenActions::openInTerminalEditor(vim, url); });
}

namespace {

// Local items as files; items of a remote connection as their addresses, which other programs
// can use (the session tells the address; without it, the remote path is all there is).
void putOnClipboard(const QList<QUrl> &urls, bool cut, const RemoteSession *session)
{
    QClipboard &clipboard = *QGuiApplication::clipboard();
    // A single remote URL makes the whole selection remote: file URLs alone would not describe it,
    // so a mixed selection is written as text addresses together with the URLs.
    const bool remote = std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return !url.isLocalFile(); });
    if (!remote) {
        FilePasteboard::writeFiles(clipboard, urls, cut);
        return;
    }
    QStringList addresses;
    for (const QUrl &url : urls) {
        // In a mixed selection a local item stands among the addresses as its plain path, in its
        // place in the order of urls.
        if (url.isLocalFile()) {
            addresses << FilePasteboard::pathsText({url}, false);
            continue;
        }
        // Falls back in steps: the full address if the session knows the path and an address can
        // be made from it, else the session's path, else the path part of the URL. With a null
        // session both optionals are empty and url.path() is used.
        const std::optional<QString> path = session ? session->path(url) : std::nullopt;
        const std::optional<QUrl> address = path ? RemoteAddress::of(session->connection(), *path) : std::nullopt;
        addresses << (address ? address->toString(QUrl::PrettyDecoded) : path.value_or(url.path()));
    }
    FilePasteboard::writeRemoteItems(clipboard, urls, addresses);
}

} // namespace

void FileContextMenu::cut(const QList<QUrl> &urls, const RemoteSession *session)
{
    putOnClipboard(urls, true, session);
}

void FileContextMenu::copy(const QList<QUrl> &urls, const RemoteSession *session)
{
    putOnClipboard(urls, false, session);
}

// Returns before the user has answered, unlike confirm(): the box is opened without a nested event
// loop, blocks only its window and deletes itself when closed.
void FileContextMenu::deleteImmediately(const QList<QUrl> &urls, QWidget *window)
{
    auto *ask = new QMessageBox(QMessageBox::Warning, FileActions::deleteImmediatelyMessage(urls),
                                FileActions::deleteImmediatelyMessage(urls), QMessageBox::NoButton, window);
    ask->setObjectName(QStringLiteral("deleteImmediatelyConfirmation"));
    showPlainText(ask, FileActions::deleteImmediatelyMessage(urls), FileActions::deleteImmediatelyInformative());
    QPushButton *remove = ask->addButton(QObject::tr("Delete"), QMessageBox::AcceptRole);
    ask->addButton(QMessageBox::Cancel);
    ask->setDefaultButton(remove);
    ask->setWindowModality(Qt::WindowModal);
    ask->setAttribute(Qt::WA_DeleteOnClose);
    // The handler keeps its own copy of the URLs, so a selection changed while the question is
    // open does not change what is deleted. A button other than Delete leaves the files alone.
    QObject::connect(ask, &QMessageBox::buttonClicked, ask, [remove, urls](QAbstractButton *button) {
        if (button == remove)
            FileActions::deleteImmediately(urls);
    });
    ask->open();
}

QString FileContextMenu::remoteItemsMessage()
{
    return FilePasteboard::remoteItemsMessage();
}

QString FileContextMenu::remoteFolderMessage()
{
    return FilePasteboard::remoteFolderMessage();
}

// Returns a message for the user when something on the clipboard cannot be pasted, and nothing
// when all went well or there was nothing to paste. If made is given, the destinations of the
// queued jobs are appended to it.
std::optional<QString> FileContextMenu::paste(const QUrl &folder, QList<QUrl> *made)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard->mimeData();
    // Items of a remote tab travel as their addresses and Pelk's own list, never file URLs.
    const bool remoteItems = FilePasteboard::holdsRemoteItems(data);
    // A remote folder has no local path: its jobs would land in the root folder.
    if (!LocalURL::cleanPath(folder))
        return data && (data->hasUrls() || remoteItems) ? std::optional<QString>(remoteFolderMessage()) : std::nullopt;
    const QList<QUrl> files = FilePasteboard::pastedFiles(data);
    if (!files.isEmpty()) {
        // Read before the clipboard is cleared below, since data belongs to the clipboard and must
        // not be used after that. remoteItems was read early enough for the same reason.
        const bool cut = FilePasteboard::isCut(data);
        const QList<TransferJob> jobs = FilePasteboard::pasteJobs(files, folder, cut);
        // This only queues the jobs, so the destinations reported through made need not exist yet
        // when paste() returns.
        TransferQueue::shared().enqueueAll(jobs);
        if (cut)
            clipboard->clear(); // a cut is pasted once
        for (const TransferJob &job : jobs) {
            if (made)
                *made << job.destination;
        }
    }
    return remoteItems ? std::optional<QString>(remoteItemsMessage()) : std::nullopt;
}

namespace {

// Both parameters are taken by value because the coroutine outlives the menu entry that starts it.
// Success is silent; a failure becomes a toast if the sheet state still exists.
QCoro::Task<> extractAndReport(QUrl archive, QPointer<SheetState> sheets)
{
    QCoro::Task<std::optional<QString>> extracting = FileActions::extractHere(archive, ArchiveService::shared());
    const std::optional<QString> failure = co_await std::move(extracting);
    if (failure && sheets)
        sheets->setToastMessage(*failure);
}

void selectSame(const FileContextMenuContext &c, SelectSame::Trait trait)
{
    QPointer<AppState> app(c.app);
    QFuture<std::optional<QSet<QUrl>>> selecting = SelectSame::select(trait, c.folder, c.entry.url(), c.entry.isDirectory());
    // The search runs apart from the menu, and its continuation is tied to c.app, so the selection
    // is changed in that object's thread. An empty optional leaves the selection as it was,
    // whereas an empty set would clear it.
    selecting.then(c.app, [app](const std::optional<QSet<QUrl>> &chosen) {
        if (app && chosen)
            app->setSelectedURLs(*chosen);
    });
}

void addSelectSame(QMenu *menu, const FileContextMenuContext &c)
{
    QMenu *same = menu->addMenu(QObject::tr("Select Same…"));
    QAction *extension = addEntry(same, FileContextMenu::sameExtensionLabel(c.entry.url()),
                                  [c] { selectSame(c, SelectSame::Trait::sameExtension); });
    // Without an extension there is nothing to match, so the entry stays visible but cannot be
    // chosen.
    extension->setEnabled(!FileMenuProbes::lowercasedExtension(c.entry.url()).isEmpty());
    addEntry(same, QObject::tr("Same Kind"), [c] { selectSame(c, SelectSame::Trait::sameKind); });
    addEntry(same, QObject::tr("Folders Only"), [c] { selectSame(c, SelectSame::Trait::foldersOnly); });
    addEntry(same, QObject::tr("Files Only"), [c] { selectSame(c, SelectSame::Trait::filesOnly); });
}

} // namespace

namespace {

// Shared by both menus: it pastes, shows the reason if something could not be pasted, and has the
// new items selected.
void pasteInto(const QUrl &folder, const QPointer<SheetState> &sheets, const QPointer<FileListController> &list)
{
    QList<QUrl> made;
    const std::optional<QString> why = FileContextMenu::paste(folder, &made);
    if (why && sheets)
        sheets->setToastMessage(*why);
    // The list may have moved to another folder since the menu was built, and the destinations
    // would mean nothing there. The selection waits for the listing because the queued transfers
    // may not have made the items yet.
    if (list && list->folderURL() == folder)
        list->selectWhenListed(made);
}

// What the menu of the folder on show offers of the edit entries: what makes items inside it.
// Nothing here may take the folder itself (Cut, Move to Trash, Delete, Rename, Duplicate,
// Compress): the user stands in it, and a click beside the rows names no item.
void addShownFolderEditSection(QMenu *menu, const FileContextMenuContext &c)
{
    const QUrl folder = c.entry.url();
    QPointer<SheetState> sheets(c.sheets);
    QPointer<FileListController> list(c.list);
    addEntry(menu, menuTitle(CommandID::newFile), [sheets, folder] {
        if (!sheets)
            return;
        // The folder is set before the sheet is presented, so it is already in place when the
        // presentation is announced.
        sheets->setNewFileFolder(folder);
        sheets->setNewFilePresented(true);
    }, keyOf(c, CommandID::newFile));
    QAction *paste = addEntry(menu, QObject::tr("Paste"), [folder, sheets, list] { pasteInto(folder, sheets, list); },
                              keyOf(c, FixedCommand::paste));
    // Decided once, from the clipboard as it is while the menu is being built.
    paste->setEnabled(FilePasteboard::canPaste(QGuiApplication::clipboard()->mimeData()));
}

// Puts the edit entries first and leaves out Tags and Send To, which the menu of an item has. The
// object name is the same as in build(), so a lookup by name finds either menu.
QMenu *buildForShownFolder(const FileContextMenuContext &context, const FileContextMenuFacts &facts, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("fileContextMenu"));
    addShownFolderEditSection(menu, context);
    menu->addSeparator();
    addOpenSection(menu, context, facts);
    menu->addSeparator();
    addInfoSection(menu, context);
    if (facts.repoRoot) {
        menu->addSeparator();
        addGitSection(menu->addMenu(QObject::tr("Git")), context, *facts.repoRoot);
    }
    menu->addSeparator();
    addCopyPathEntries(menu, context);
    menu->addSeparator();
    addViewSection(menu, context);
    return menu;
}

} // namespace

// Rename, Extract Here and Select Same start from the clicked entry, while Cut, Copy, Duplicate,
// both ways of deleting, Bulk Rename and Compress take the whole of c.urls. Paste goes into the
// context's folder, even when the clicked entry is a folder itself.
void FileContextMenuParts::addEditSection(QMenu *menu, const FileContextMenuContext &c)
{
    const QList<QUrl> urls = c.urls;
    const QUrl folder = c.folder;
    QPointer<AppState> app(c.app);
    QPointer<SheetState> sheets(c.sheets);
    QPointer<QWidget> window(c.window);
    addEntry(menu, QObject::tr("Cut"), [urls] { FileContextMenu::cut(urls); }, keyOf(c, FixedCommand::cut));
    addEntry(menu, QObject::tr("Copy"), [urls] { FileContextMenu::copy(urls); }, keyOf(c, FixedCommand::copy));
    QPointer<FileListController> list(c.list);
    QAction *pasteEntry = addEntry(menu, QObject::tr("Paste"), [folder, sheets, list] { pasteInto(folder, sheets, list); },
                                   keyOf(c, FixedCommand::paste));
    pasteEntry->setEnabled(FilePasteboard::canPaste(QGuiApplication::clipboard()->mimeData()));
    addEntry(menu, QObject::tr("Duplicate"), [app, urls] {
        if (app)
            app->duplicateInPlace(urls);
    }, keyOf(c, FixedCommand::duplicate));
    addEntry(menu, QObject::tr("Move to Trash"), [app, urls] {
        if (app)
            app->moveToTrash(urls);
    }, keyOf(c, FixedCommand::moveToTrash));
    addEntry(menu, QObject::tr("Delete Immediately…"), [window, urls] { FileContextMenu::deleteImmediately(urls, window); },
             keyOf(c, FixedCommand::deleteImmediately));
    const QUrl url = c.entry.url();
    // Uses the bulk rename state with a list of one, so only the clicked entry is renamed even if
    // more are selected.
    addEntry(menu, QObject::tr("Rename"), [sheets, url] {
        if (sheets)
            sheets->setBulkRenameURLs({url});
    }, QKeySequence(Qt::Key_Return));
    addEntry(menu, QObject::tr("Bulk Rename…"), [sheets, urls] {
        if (sheets)
            sheets->setBulkRenameURLs(urls);
    }, keyOf(c, CommandID::bulkRename))->setEnabled(!urls.isEmpty());
    addEntry(menu, QObject::tr("Compress…"), [sheets, urls] {
        if (sheets)
            sheets->setArchiveURLs(urls);
    }, keyOf(c, CommandID::compress));
    // Left out altogether for an entry that is not an archive.
    if (FileMenuProbes::isArchive(url))
        addEntry(menu, QObject::tr("Extract Here"), [url, sheets] { extractAndReport(url, sheets); });
    addSelectSame(menu, c);
}

void FileContextMenuParts::addInfoSection(QMenu *menu, const FileContextMenuContext &c)
{
    const QUrl url = c.entry.url();
    const QUrl folder = entryFolder(c);
    QPointer<SheetState> sheets(c.sheets);
    // Makes a handler out of a SheetState setter and a URL. Both are copied into it, as it runs
    // after this method has returned, and it does nothing if the sheet state has gone by then.
    const auto set = [sheets](void (SheetState::*setter)(const QUrl &), QUrl value) {
        return [sheets, setter, value] {
            if (sheets)
                (sheets->*setter)(value);
        };
    };
    // Get Info is what the rebindable "Show Permissions" opens: the sheet shows them.
    addEntry(menu, QObject::tr("Get Info"), set(&SheetState::setGetInfoURL, url), keyOf(c, CommandID::permissions));
    addEntry(menu, QObject::tr("Quick Look"), set(&SheetState::setQuickLookURL, url), keyOf(c, FixedCommand::quickLookItem));
    // Sizes and duplicates are searched below a folder, so these two take entryFolder's result
    // instead of the clicked URL.
    addEntry(menu, QObject::tr("Folder Sizes…"), set(&SheetState::setSizesRoot, folder));
    addEntry(menu, QObject::tr("Find Duplicates"), set(&SheetState::setDuplicatesRoot, folder));
    addEntry(menu, QObject::tr("Permissions…"), set(&SheetState::setPermissionsURL, url));
    // The list's own in-row size of a folder, shown in its size column (the folder on show
    // has no row there).
    if (c.list && c.entry.isDirectory() && !c.shownFolder) {
        QPointer<FileListController> list(c.list);
        QAction *size = addEntry(menu, QObject::tr("Calculate Size"), [list, url] {
            if (list)
                list->calculateFolderSize(url);
        });
        // While a calculation for this folder is running the entry is disabled, so a second one
        // cannot be started from this menu.
        size->setEnabled(!c.list->isFolderSizeInFlight(url));
    }
}

// popup() runs this on a worker, so it must not touch widgets or the context; the entry and the
// snapshot of the applications are all it is given.
FileContextMenuFacts FileContextMenu::gather(const FileEntry &entry, const DesktopEntryCatalog::Snapshot &applications)
{
    FileContextMenuFacts facts;
    const QUrl url = entry.url();
    facts.repoRoot = FileMenuProbes::repoRoot(url, entry.isDirectory());
    facts.mimeType = DesktopApplications::mimeTypeOf(url);
    facts.defaultApplication = applications.defaultFor(facts.mimeType);
    QList<DesktopApplication> others = applications.allFor(facts.mimeType);
    // The default application is handed over by itself, so it is taken out of the others. This
    // happens before the list is cut to openWithLimit; the other way round, the default could use
    // up one of the places.
    if (facts.defaultApplication)
        others.removeAll(*facts.defaultApplication);
    facts.otherApplications = others.mid(0, openWithLimit);
    facts.allApplications = applications.all();
    // Stays empty when the application is not installed, and addOpenSection then adds no entry for
    // it.
    facts.vsCode = applications.byId(QStringLiteral("code.desktop"));
    facts.neovim = OpenActions::neovimPath();
    facts.vim = OpenActions::vimPath();
    return facts;
}

// Context, parent and callback are taken by value because they are used after the coroutine has
// been suspended, when the caller's own may be gone.
QCoro::Task<> FileContextMenu::popup(FileContextMenuContext context, QPointer<QWidget> parent, QPoint globalPosition,
                                     std::function<void(QMenu *)> shown)
{
    // What the context points at may go while the facts are looked up: then nothing shows.
    const QPointer<AppState> app(context.app);
    const QPointer<SheetState> sheets(context.sheets);
    const QPointer<FileListController> list(context.list);
    const QPointer<QWidget> window(context.window);
    // A guarded pointer is null both when there was no list and when the list was deleted
    // meanwhile. These flags tell the two apart: a context without a list or window still gets its
    // menu, one that lost it does not.
    const bool hadList = context.list;
    const bool hadWindow = context.window;
    const std::shared_ptr<DesktopEntryCatalog::Source> catalog = DesktopEntryCatalog::shared().source();
    const FileEntry entry = context.entry;
    // The worker gets copies of the entry and of the shared pointer to the catalog, so it depends
    // on nothing the window owns, and the window stays responsive during the lookups.
    QFuture<FileContextMenuFacts> gathering = WorkPool::run(WorkPool::io(), [entry, catalog] {
        const DesktopEntryCatalog::SnapshotPtr applications = catalog->snapshot();
        return gather(entry, *applications);
    });
    const FileContextMenuFacts facts = co_await WorkPool::joining(gathering);
    // The raw pointers inside context are used again from here on, so this check has to come
    // before build(). App and sheets are required in each case, list and window only if they were
    // there at the start.
    if (!parent || !app || !sheets || (hadList && !list) || (hadWindow && !window))
        co_return;
    QMenu *menu = build(context, facts, parent);
    // Each popup builds a new menu; without this attribute the closed ones would pile up under the
    // parent until it is deleted.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup() returns at once, unlike exec(), so the callback below receives a menu that is
    // already open.
    menu->popup(globalPosition);
    if (shown)
        shown(menu);
}

// Only builds the menu and does not show it; the result belongs to parent. The facts must have
// been gathered beforehand, as nothing is looked up here for the applications or the repository.
QMenu *FileContextMenu::build(const FileContextMenuContext &context, const FileContextMenuFacts &facts, QWidget *parent)
{
    if (context.shownFolder)
        return buildForShownFolder(context, facts, parent);
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("fileContextMenu"));
    addOpenSection(menu, context, facts);
    menu->addSeparator();
    addEditSection(menu, context);
    menu->addSeparator();
    addInfoSection(menu, context);
    menu->addSeparator();
    addTagsSection(menu->addMenu(QObject::tr("Tags")), context);
    // Outside a repository the Git submenu is left out together with its separator.
    if (facts.repoRoot) {
        menu->addSeparator();
        addGitSection(menu->addMenu(QObject::tr("Git")), context, *facts.repoRoot);
    }
    menu->addSeparator();
    addSendToSection(menu->addMenu(QObject::tr("Send To")), context);
    menu->addSeparator();
    addViewSection(menu, context);
    return menu;
}

} // namespace Pelk
