#include "FileRowContextMenu.h"

#include "FileListController.h"

#include "Views/Sheets/SheetState.h"
#include "Filesystem/FilesystemDrivers.h"

#include <QMenu>

namespace Pelk::FileRowContextMenu {

QMenu *make(const FileEntry &entry, FileListController &controller, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const QList<QUrl> targets = controller.currentTargets(entry.url());
    const DriverCapabilities offered = FilesystemDrivers::capabilitiesOf(entry);
    const bool local = offered.testFlag(DriverCapability::LocalPaths);

    QAction *open = menu->addAction(QObject::tr("Open"));
    open->setEnabled(targets.size() == 1 && (entry.isDirectory() || local));
    QObject::connect(open, &QAction::triggered, &controller, [&controller, entry] { controller.activate(entry); });
    if (!entry.isDirectory()) {
        QAction *preview = menu->addAction(QObject::tr("Quick Look"));
        QObject::connect(preview, &QAction::triggered, &controller,
                         [&controller, url = entry.url()] { controller.sheets().setQuickLookURL(url); });
    }
    if (entry.isDirectory() && offered.testFlag(DriverCapability::Sizes)) {
        menu->addSeparator();
        QAction *size = menu->addAction(QObject::tr("Calculate Size"));
        size->setEnabled(!controller.isFolderSizeInFlight(entry.url()));
        QObject::connect(size, &QAction::triggered, &controller,
                         [&controller, url = entry.url()] { controller.calculateFolderSize(url); });
    }
    return menu;
}

void popup(const FileEntry &entry, FileListController &controller, QWidget *parent, const QPoint &at)
{
    QMenu *menu = make(entry, controller, parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}

} // namespace Pelk::FileRowContextMenu
