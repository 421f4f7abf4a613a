/*
 * Builds the right-click menu of a file row or of the folder on show, choosing between two menus
 * by whether the entry's driver works with local paths. A local entry is packed into a context and
 * handed to FileContextMenu; a remote one gets a short menu built here. popup and popupForFolder
 * both end in popupFor, while make returns the menu without showing it.
 */
#include "FileRowContextMenu.h"

#include "FileListController.h"

#include "Views/ContextMenu/FileContextMenu.h"
#include "Models/AppState/SheetState.h"
#include "Filesystem/FilesystemDrivers.h"

#include <QMenu>

#include <memory>

namespace Pelk::FileRowContextMenu {

namespace {

// A row of a remote location: only what needs no local file.
QMenu *remoteMenu(const FileEntry &entry, FileListController &controller, QWidget *parent)
{
    // The controller is the context object of the connections, so Qt drops them when it is
    // destroyed and the captured reference is not used afterwards. The entry is copied, as the
    // caller's may be gone when an action is triggered.
    auto *menu = new QMenu(parent);
    const QList<QUrl> targets = controller.currentTargets(entry.url());
    QAction *open = menu->addAction(QObject::tr("Open"));
    open->setEnabled(targets.size() == 1 && entry.isDirectory());
    QObject::connect(open, &QAction::triggered, &controller, [&controller, entry] { controller.activate(entry); });
    if (!entry.isDirectory()) {
        QAction *preview = menu->addAction(QObject::tr("Quick Look"));
        QObject::connect(preview, &QAction::triggered, &controller,
                         [&controller, url = entry.url()] { controller.sheets().setQuickLookURL(url); });
    }
    return menu;
}

bool isLocal(const FileEntry &entry)
{
    return FilesystemDrivers::capabilitiesOf(entry).testFlag(DriverCapability::LocalPaths);
}

FileContextMenuContext contextFor(const FileEntry &entry, FileListController &controller, QWidget *parent, bool shownFolder = false)
{
    FileContextMenuContext context;
    context.entry = entry;
    context.shownFolder = shownFolder;
    // The folder on show is the one target of its own menu, whatever is selected.
    context.urls = shownFolder ? QList<QUrl>{entry.url()} : controller.currentTargets(entry.url());
    context.folder = controller.folderURL();
    context.sheets = &controller.sheets();
    context.app = controller.app();
    context.list = &controller;
    context.window = parent ? parent->window() : nullptr;
    return context;
}

void popupFor(const FileEntry &entry, bool shownFolder, FileListController &controller, QWidget *parent, const QPoint &at,
              std::function<void()> settled)
{
    // Whichever way the popup ends, the last copy of this goes with it and tells the caller.
    const std::shared_ptr<void> done(nullptr, [settled = std::move(settled)](void *) {
        // A shared_ptr runs its deleter even for a null pointer, which lets done serve as a plain
        // end-of-life hook.
        if (settled)
            settled();
    });
    if (isLocal(entry)) {
        // The callback does nothing itself: its copy of done puts settled off until the callback
        // is let go.
        FileContextMenu::popup(contextFor(entry, controller, parent, shownFolder), parent, at, [done](QMenu *) {});
        return;
    }
    QMenu *menu = remoteMenu(entry, controller, parent);
    // Set here and not in remoteMenu, since a menu from make is deleted by its caller.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}

} // namespace

QMenu *make(const FileEntry &entry, FileListController &controller, QWidget *parent, const FileContextMenuFacts &facts)
{
    if (!isLocal(entry))
        return remoteMenu(entry, controller, parent);
    return FileContextMenu::build(contextFor(entry, controller, parent), facts, parent);
}

void popup(const FileEntry &entry, FileListController &controller, QWidget *parent, const QPoint &at,
           std::function<void()> settled)
{
    popupFor(entry, false, controller, parent, at, std::move(settled));
}

void popupForFolder(FileListController &controller, QWidget *parent, const QPoint &at, std::function<void()> settled)
{
    const QUrl folder = controller.folderURL();
    // A folder /srv/data is named "data"; the root has no file name and falls back to its path,
    // "/".
    QString name = folder.fileName();
    if (name.isEmpty())
        name = folder.path();
    popupFor(FileEntry(folder, name, 0, true), true, controller, parent, at, std::move(settled));
}

} // namespace Pelk::FileRowContextMenu
