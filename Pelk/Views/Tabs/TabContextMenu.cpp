/*
 * Builds the menu from a set of callbacks; an entry whose callback is empty is shown disabled.
 */
#include "TabContextMenu.h"

#include <QMenu>

namespace Pelk::TabContextMenu {

namespace {
void addEntry(QMenu *menu, const QString &title, const std::function<void()> &action)
{
    QAction *entry = menu->addAction(title);
    // The connection keeps its own copy of the action, so the caller's Actions may go once make()
    // returns.
    if (action)
        QObject::connect(entry, &QAction::triggered, menu, action);
    else
        entry->setEnabled(false);
}
} // namespace

QMenu *make(const Actions &actions, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    addEntry(menu, QStringLiteral("Close Tab"), actions.onClose);
    addEntry(menu, QStringLiteral("Close Other Tabs"), actions.onCloseOthers);
    addEntry(menu, QStringLiteral("Close Tabs to the Right"), actions.onCloseToRight);
    menu->addSeparator();
    addEntry(menu, QStringLiteral("Reopen Closed Tab"), {});
    // The title is fixed when the menu is built; one callback serves both pinning and unpinning.
    addEntry(menu, actions.isPinned ? QStringLiteral("Unpin Tab") : QStringLiteral("Pin Tab"), actions.onTogglePin);
    menu->addSeparator();
    addEntry(menu, QStringLiteral("Duplicate Tab"), actions.onDuplicate);
    addEntry(menu, QStringLiteral("Move to New Window"), {});
    return menu;
}

} // namespace Pelk::TabContextMenu
