#pragma once

#include <QList>
#include <QString>

class QMainWindow;
class QMenu;
class QMenuBar;

namespace Pelk {

class ActionRegistry;

// The main window's menu bar, made of the window's registered actions (one QAction per
// command, so a menu item, its key and the command palette are one): the application menu
// ("Check for Updates…" in place of an About item, Settings, Quit), File, Edit, View and
// Window, whose Go items follow the list of open windows.
namespace MainMenu {
void build(QMainWindow *window, ActionRegistry &registry);

// The menu titled title in the bar (without its "&" marks); null when there is none.
QMenu *menu(const QMenuBar *bar, const QString &title);
// The items of a menu as they read: titles, "-" for a divider.
QStringList itemTitles(const QMenu *menu);
} // namespace MainMenu

} // namespace Pelk
