/*
 * Places, shows and hides the launcher panel and sends a chosen folder to the active tab or,
 * without one, to the desktop. toggle asks the panel itself whether it is visible, while show and
 * hide keep the shared SheetState flag in step with it. The window model and the two hooks may be
 * absent, so they are checked before use.
 */
#include "LauncherCoordinator.h"

#include "LauncherPanel.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Launcher/RecentPathsStore.h"
#include "Platform/DesktopOpener.h"
#include "Models/AppState/SheetState.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace Pelk {

LauncherCoordinator::LauncherCoordinator(Hooks hooks, QObject *parent) : QObject(parent), m_hooks(std::move(hooks)) {}

LauncherCoordinator::~LauncherCoordinator()
{
    // The panel is a top-level widget with no parent, so nothing else in the object tree deletes
    // it.
    delete m_panel;
}

AppState *LauncherCoordinator::appState() const
{
    return m_appState;
}

void LauncherCoordinator::setAppState(AppState *app)
{
    m_appState = app;
}

QPoint LauncherCoordinator::panelOrigin(const QRect &available, const QSize &panel)
{
    const double middleX = available.x() + available.width() / 2.0;
    const double middleY = available.y() + available.height() / 2.0;
    // A 720 by 440 panel on a 1920 by 1080 area at 0,0 goes to x = 960 - 360 = 600 and y = 540 -
    // 220 - 88 = 232.
    return QPoint(qRound(middleX - 0.5 * panel.width()), qRound(middleY - 0.5 * panel.height() - 0.2 * panel.height()));
}

void LauncherCoordinator::show()
{
    if (!m_panel)
        m_panel = new LauncherPanel(this);
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        m_panel->move(panelOrigin(screen->availableGeometry(), m_panel->size()));
    m_panel->present();
    SheetState::shared().setGlobalLauncherVisible(true);
}

void LauncherCoordinator::hide()
{
    if (m_panel && m_panel->isVisible())
        m_panel->hide();
    // Cleared even when the panel is hidden already or was not made yet.
    SheetState::shared().setGlobalLauncherVisible(false);
}

void LauncherCoordinator::toggle()
{
    if (isVisible())
        hide();
    else
        show();
}

bool LauncherCoordinator::isVisible() const
{
    return m_panel && m_panel->isVisible();
}

void LauncherCoordinator::navigate(const QUrl &url)
{
    RecentPathsStore::shared().record(url);
    PaneState *pane = m_appState ? m_appState->activePane() : nullptr;
    if (TabState *tab = pane ? pane->activeTab() : nullptr) {
        tab->navigate(url);
        m_appState->persistPanePaths();
    } else {
        DesktopOpener::open(url);
    }
    hide();
}

void LauncherCoordinator::summon()
{
    if (m_hooks.summon)
        m_hooks.summon();
}

void LauncherCoordinator::showSettings()
{
    if (m_hooks.showSettings)
        m_hooks.showSettings();
}

} // namespace Pelk
