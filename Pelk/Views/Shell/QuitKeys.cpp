#include "QuitKeys.h"

#include "Views/Commands/ActionRegistry.h"
#include "Views/Commands/FixedCommands.h"
#include "Views/DesignSystem/WindowKind.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace Pelk {

namespace {

constexpr char quitActionName[] = "pelkWindowQuit";

QAction *quitActionOf(const QWidget *window)
{
    for (QAction *action : window->actions()) {
        if (action->objectName() == QLatin1String(quitActionName))
            return action;
    }
    return nullptr;
}

} // namespace

QuitKeys::QuitKeys(std::function<void()> quit, QObject *parent) : QObject(parent), m_quit(std::move(quit))
{
    qApp->installEventFilter(this);
    // Windows already up (the settings window opened before the shell, in tests).
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            provide(window);
    }
}

QuitKeys::~QuitKeys()
{
    // The actions call back into the shell: none may outlive it.
    for (QWidget *window : QApplication::topLevelWidgets())
        delete quitActionOf(window);
}

void QuitKeys::provide(QWidget *window)
{
    // Windows that hold the keyboard: not menus, tooltips or splash screens.
    if (!WindowKind::isApplicationWindow(window) || ActionRegistry::of(window) || quitActionOf(window))
        return;
    auto *action = new QAction(FixedCommands::title(FixedCommand::quit), window);
    action->setObjectName(QLatin1String(quitActionName));
    action->setShortcuts(FixedCommands::keys(FixedCommand::quit));
    action->setShortcutContext(Qt::WindowShortcut);
    // After the key's event: quitting closes the very window whose shortcut this is.
    connect(action, &QAction::triggered, this, [this] { m_quit(); }, Qt::QueuedConnection);
    window->addAction(action);
}

bool QuitKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType())
        provide(static_cast<QWidget *>(watched));
    return false;
}

} // namespace Pelk
