#include "MainMenu.h"

#include "Models/Navigation/StandardLocation.h"
#include "Views/Commands/ActionRegistry.h"
#include "Views/Commands/FixedCommands.h"
#include "Views/Commands/WindowCommandBindings.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace Pelk::MainMenu {

namespace {

// Each window built gets the next number, which orders the Window menu's list.
constexpr char openedOrderProperty[] = "pelkOpenedOrder";
qulonglong windowsBuilt = 0;

// An item of the menus: a rebindable command (titled as its action is, menuTitle), a fixed
// one, or a divider.
struct Item
{
    enum class Kind { command, fixed, divider } kind;
    CommandID command = CommandID::newTab;
    FixedCommand fixed = FixedCommand::goToFolder;
};

Item command(CommandID id)
{
    return {Item::Kind::command, id, FixedCommand::goToFolder};
}

Item fixed(FixedCommand id)
{
    return {Item::Kind::fixed, CommandID::newTab, id};
}

Item divider()
{
    return {Item::Kind::divider};
}

QAction *actionFor(ActionRegistry &registry, const Item &item)
{
    if (item.kind == Item::Kind::command)
        return registry.action(item.command);
    return FixedCommands::install(registry, item.fixed);
}

// The key a command's action has now in this desktop's form, as the palette and the shortcuts
// lists show it ("Ctrl++", not Qt's "Ctrl+="); empty for an action of no command.
QString shownChord(const QAction *action)
{
    const QString name = action->objectName();
    if (const std::optional<CommandID> id = fromRawValue<CommandID>(name))
        return WindowCommandBindings::chordText(*id);
    for (FixedCommand command : FixedCommands::all()) {
        if (FixedCommands::name(command) == name)
            return FixedCommands::chordText(command);
    }
    return {};
}

// A menu of the bar that writes each command's key as ChordText does.
class ChordMenu : public QMenu
{
public:
    ChordMenu(const QString &title, QWidget *parent) : QMenu(title, parent) {}

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override
    {
        QMenu::initStyleOption(option, action);
        const qsizetype tab = option->text.indexOf(u'\t');
        const QString chord = tab < 0 ? QString() : shownChord(action);
        if (!chord.isEmpty())
            option->text = option->text.left(tab + 1) + chord;
    }
};

QMenu *addMenu(QMenuBar *bar, const QString &title)
{
    auto *menu = new ChordMenu(title, bar);
    bar->addMenu(menu);
    return menu;
}

void fill(QMenu *menu, ActionRegistry &registry, const QList<Item> &items)
{
    for (const Item &item : items) {
        if (item.kind == Item::Kind::divider)
            menu->addSeparator();
        else
            menu->addAction(actionFor(registry, item));
    }
}

QList<Item> goItems()
{
    QList<Item> items{fixed(FixedCommand::goToFolder), divider()};
    // The standard places, in their fixed order; three of them are rebindable commands.
    for (StandardLocation location : allCases<StandardLocation>()) {
        switch (location) {
        case StandardLocation::desktop: items.append(fixed(FixedCommand::goDesktop)); break;
        case StandardLocation::documents: items.append(command(CommandID::goDocuments)); break;
        case StandardLocation::downloads: items.append(command(CommandID::goDownloads)); break;
        case StandardLocation::applications: items.append(fixed(FixedCommand::goApplications)); break;
        case StandardLocation::home: items.append(command(CommandID::goHome)); break;
        case StandardLocation::computer: items.append(fixed(FixedCommand::goComputer)); break;
        case StandardLocation::iCloudDrive: items.append(fixed(FixedCommand::goICloudDrive)); break;
        case StandardLocation::utilities: items.append(fixed(FixedCommand::goUtilities)); break;
        case StandardLocation::network: items.append(fixed(FixedCommand::goNetwork)); break;
        case StandardLocation::airDrop: items.append(fixed(FixedCommand::goAirDrop)); break;
        }
    }
    items << divider() << command(CommandID::goBack) << command(CommandID::goForward)
          << fixed(FixedCommand::enclosingFolder) << fixed(FixedCommand::openSelection);
    return items;
}

QList<Item> viewItems()
{
    return {command(CommandID::openCommandPalette), fixed(FixedCommand::showGlobalLauncher),
            command(CommandID::toggleInspector), fixed(FixedCommand::toggleTerminal), divider(),
            fixed(FixedCommand::addPane), fixed(FixedCommand::removePane), divider(),
            fixed(FixedCommand::onePane), fixed(FixedCommand::twoPanes), fixed(FixedCommand::threePanes),
            fixed(FixedCommand::fourPanes), divider(),
            fixed(FixedCommand::focusNextPane), fixed(FixedCommand::focusPreviousPane),
            fixed(FixedCommand::focusPaneBelow), fixed(FixedCommand::focusPaneAbove), divider(),
            fixed(FixedCommand::copyToOtherPane), fixed(FixedCommand::moveToOtherPane), fixed(FixedCommand::swapPanes)};
}

// The standard part of the Window menu: the open main windows, the one in front checked.
void listWindows(QMenu *menu, QAction *before)
{
    for (QAction *action : menu->actions()) {
        if (action->property("pelkWindowItem").toBool()) {
            menu->removeAction(action);
            action->deleteLater();
        }
    }
    // In the order they were opened: the application's list of windows has no order of its
    // own, and entries that swap places between two openings of the menu mislead the keys.
    QList<QMainWindow *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<QMainWindow *>(widget);
        if (window && window->isVisible())
            windows.append(window);
    }
    std::stable_sort(windows.begin(), windows.end(), [](const QMainWindow *a, const QMainWindow *b) {
        return a->property(openedOrderProperty).toULongLong() < b->property(openedOrderProperty).toULongLong();
    });
    for (QMainWindow *window : std::as_const(windows)) {
        auto *item = new QAction(window->windowTitle(), menu);
        item->setProperty("pelkWindowItem", true);
        item->setCheckable(true);
        item->setChecked(window->isActiveWindow());
        QObject::connect(item, &QAction::triggered, window, [window] {
            // Out of the minimised state only: a maximised window stays maximised.
            if (window->isMinimized())
                window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            window->show();
            window->raise();
            window->activateWindow();
        });
        menu->insertAction(before, item);
    }
}

} // namespace

void build(QMainWindow *window, ActionRegistry &registry)
{
    window->setProperty(openedOrderProperty, ++windowsBuilt);
    QMenuBar *bar = window->menuBar();
    fill(addMenu(bar, QStringLiteral("&Pelk")), registry,
         {fixed(FixedCommand::checkForUpdates), divider(), command(CommandID::openSettings), divider(),
          fixed(FixedCommand::quit)});
    fill(addMenu(bar, QStringLiteral("&File")), registry,
         {command(CommandID::newTab), command(CommandID::closeTab), fixed(FixedCommand::newPane),
          command(CommandID::newFile)});
    // The standard pasteboard group first, then the window's own Edit items.
    fill(addMenu(bar, QStringLiteral("&Edit")), registry,
         {fixed(FixedCommand::cut), fixed(FixedCommand::copy), fixed(FixedCommand::paste), divider(),
          fixed(FixedCommand::selectAll), fixed(FixedCommand::clipboardHistory), fixed(FixedCommand::duplicate),
          fixed(FixedCommand::moveToTrash), fixed(FixedCommand::emptyTrash)});
    fill(addMenu(bar, QStringLiteral("&View")), registry, viewItems());
    QMenu *windowMenu = addMenu(bar, QStringLiteral("&Window"));
    windowMenu->setToolTipsVisible(true); // the places shown off say why
    fill(windowMenu, registry, {fixed(FixedCommand::minimize), divider()});
    QAction *afterList = windowMenu->addSeparator();
    fill(windowMenu, registry, goItems());
    QObject::connect(windowMenu, &QMenu::aboutToShow, windowMenu, [windowMenu, afterList] { listWindows(windowMenu, afterList); });
}

QMenu *menu(const QMenuBar *bar, const QString &title)
{
    for (QAction *action : bar->actions()) {
        if (action->menu() && action->text().remove(QLatin1Char('&')) == title)
            return action->menu();
    }
    return nullptr;
}

QStringList itemTitles(const QMenu *menu)
{
    QStringList titles;
    for (const QAction *action : menu->actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return titles;
}

} // namespace Pelk::MainMenu
