#include "ApplicationShell.h"
#include "WindowAppearance.h"

#include "QuitKeys.h"
#include "QuitQuestion.h"
#include "TrayMenu.h"

#include "AppServices.h"
#include "Models/AI/AIPreferences.h"
#include "Models/Connections/Discovery/AWSProfileDiscovery.h"
#include "Models/AppState/AppState.h"
#include "Models/ClipboardHistory/ClipboardHistory.h"
#include "Models/Connections/ConnectionStore.h"
#include "Models/Launcher/GlobalHotkeyChord.h"
#include "Models/AppState/TabState.h"
#include "Models/Launcher/RecentPathsStore.h"
#include "Models/Queue/QueueViewModel.h"
#include "Models/Repositories/RepoDiscovery.h"
#include "Models/Scripting/ScriptingSuite.h"
#include "Models/Sidebar/FavoritesStore.h"
#include "Models/URLScheme/URLSchemeActions.h"
#include "Views/Onboarding/FirstRunSheets.h"
#include "Views/Updates/UpdateAlerts.h"
#include "Views/ContextMenu/OpenActions.h"
#include "Platform/GlobalHotkey.h"
#include "Platform/ScriptingBus.h"
#include "Platform/UserDefaults.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/Launcher/LauncherCoordinator.h"
#include "Views/MainWindow.h"
#include "Views/Settings/PelkSettingsView.h"
#include "Views/ToolbarContent/ActiveTabTracker.h"
#include "Models/AppState/SheetState.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QScreen>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>

Q_LOGGING_CATEGORY(pelkShell, "pelk.shell")

namespace Pelk {

namespace {

constexpr int launcherHotkeyID = 1;
constexpr int windowHotkeyID = 2;

QIcon trayIconImage()
{
    const QString resource = QStringLiteral(":/MenuBarIcon.png");
    QIcon icon;
    if (QFile::exists(resource))
        icon = QIcon(resource);
    if (icon.isNull())
        icon = PelkSymbol::icon(PelkSymbol::Name::magnifyingGlass, QApplication::palette().color(QPalette::WindowText), 22);
    icon.setIsMask(true);
    return icon;
}

// Whether a top-level window is one Ctrl+Q closes: the main windows and the settings window.
bool canBecomeMain(const QWidget *widget)
{
    return qobject_cast<const MainWindow *>(widget) || widget->property("pelkCanBecomeMain").toBool();
}

} // namespace

ApplicationShell::ApplicationShell(QObject *parent)
    : QObject(parent)
    , m_kept(new AppState(AppServices::current().windowStores(), this))
    , m_launcherHotkey(new GlobalHotkey(launcherHotkeyID, this))
    , m_windowHotkey(new GlobalHotkey(windowHotkeyID, this))
    , m_scripting(new ScriptingBus(AppServices::current().sheets(), this))
    , m_launcher(new LauncherCoordinator({[this] { summonForLauncher(); }, [this] { showSettings(); }}, this))
{
    // The windows may all close; the process stays with its tray icon and hot keys.
    QApplication::setQuitOnLastWindowClosed(false);
    // One palette for every window the process shows: main windows, settings, the launcher.
    WindowAppearance::followApplication();
    // Nothing is saved on the way out (everything is written as it changes), and a log-out is
    // never cancelled.
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [](QSessionManager &) { qCInfo(pelkShell, "the desktop session ends; letting it through"); });
    fillStartupSteps();
    // Ctrl+Q from the settings window, a sheet or the launcher as from a main window.
    new QuitKeys([this] { requestTermination(); }, this);
    OpenActions::setURLHandler([this](const QUrl &url) { openInNewWindow(url); });
}

// Repository discovery hears of every folder a window's active tab shows, from the one it
// starts with: a folder outside its roots is scanned for repositories on its own.
void ApplicationShell::noteFoldersShown(MainWindow *window)
{
    auto *shown = new ActiveTabTracker(window->appState(), window);
    const auto note = [shown] {
        if (TabState *tab = shown->tab())
            RepoDiscovery::shared().noteNavigation(tab->url());
    };
    connect(shown, &ActiveTabTracker::activeTabChanged, window, note);
    connect(shown, &ActiveTabTracker::locationChanged, window, note);
    QTimer::singleShot(0, window, note);
}

ApplicationShell::~ApplicationShell()
{
    OpenActions::setURLHandler({});
    const QList<MainWindow *> windows = mainWindows();
    m_windows.clear();
    for (MainWindow *window : windows) {
        window->disconnect(this);
        delete window;
    }
    delete m_settings;
    delete m_tray;
}

ShellHooks ApplicationShell::hooks()
{
    ShellHooks hooks;
    hooks.showLauncher = [this] { showLauncher(); };
    hooks.showSettings = [this] { showSettings(); };
    hooks.requestTermination = [this] { requestTermination(); };
    hooks.checkForUpdates = [this] {
        if (MainWindow *window = mostRecentWindow())
            UpdateAlerts::checkNow(window);
    };
    return hooks;
}

// "Open in New Window": a main window of its own, then the URL handled for it alone.
void ApplicationShell::openInNewWindow(const QUrl &url)
{
    MainWindow *window = openMainWindow();
    URLSchemeActions::handle(url, URLSchemeActions::windowTarget(*window->appState(), *window->sheetState()));
}

AppState *ApplicationShell::appState() const
{
    MainWindow *window = mostRecentWindow();
    return window ? window->appState() : m_kept;
}

SheetState *ApplicationShell::windowSheets() const
{
    MainWindow *window = mostRecentWindow();
    return window ? window->sheetState() : nullptr;
}

void ApplicationShell::fillStartupSteps()
{
    m_startup.setStep(QStringLiteral("activate"), [](MainWindow *window) {
        window->show();
        window->raise();
        window->activateWindow();
    });
    m_startup.setStep(QStringLiteral("automation"), [this](MainWindow *) { m_scripting->install(appState(), windowSheets()); });
    m_startup.setStep(QStringLiteral("clipboardHistory"), [](MainWindow *) { ClipboardHistory::shared().start(); });
    // The folder-access onboarding, then the walkthrough, once each is due.
    m_startup.setStep(QStringLiteral("folderAccess"), [](MainWindow *window) { FirstRunSheets::presentWhenDue(window); });
    // Once: later windows find it set. The provider is rebuilt with the keys it can now find.
    m_startup.setStep(QStringLiteral("aiCredentials"), [](MainWindow *) {
        if (AIPreferences::bedrockCredentialResolver)
            return;
        AIPreferences::bedrockCredentialResolver = AIPreferences::resolverOver(AWSProfileDiscovery::shared());
        AIPreferences::shared().setBedrockProfile(AIPreferences::shared().bedrockProfile());
    });
    m_startup.setStep(QStringLiteral("launcherLink"), [this](MainWindow *) {
        m_launcherLinked = true;
        m_launcher->setAppState(appState());
    });
    m_startup.setStep(QStringLiteral("launcherHotkey"), [this](MainWindow *) { applyHotkey(GlobalHotkeyChord::Role::launcher); });
    m_startup.setStep(QStringLiteral("windowHotkey"), [this](MainWindow *) { applyHotkey(GlobalHotkeyChord::Role::window); });
}

void ApplicationShell::applyHotkey(GlobalHotkeyChord::Role role)
{
    const bool launcher = role == GlobalHotkeyChord::Role::launcher;
    GlobalHotkey *hotkey = launcher ? m_launcherHotkey : m_windowHotkey;
    if (UserDefaults::standard().boolValue(GlobalHotkeyChord::disabledDefaultsKey(role))) {
        hotkey->uninstall();
        return;
    }
    std::function<void()> action = [this] { summon(); };
    if (launcher)
        action = [this] { toggleLauncher(); };
    hotkey->install(GlobalHotkeyChord::stored(role), std::move(action));
}

QList<MainWindow *> ApplicationShell::mainWindows() const
{
    return m_windows;
}

MainWindow *ApplicationShell::mostRecentWindow() const
{
    const QList<MainWindow *> windows = mainWindows();
    return windows.isEmpty() ? nullptr : windows.first();
}

MainWindow *ApplicationShell::openMainWindow()
{
    MainWindow *from = m_kept ? nullptr : mostRecentWindow();
    AppState *app = m_kept ? std::exchange(m_kept, nullptr) : new AppState(AppServices::current().windowStores(), AppState::Start::anotherWindow, this);
    if (from)
        app->setWindowSize(from->appState()->windowSize());
    auto *window = new MainWindow(app, hooks());
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (from)
        placeAfter(window, from);
    m_states.insert(window, app);
    m_windows.prepend(window);
    followActiveWindow();
    noteFoldersShown(window);
    connect(window, &MainWindow::activated, this, [this, window] { windowActivated(window); });
    connect(window, &QObject::destroyed, this, [this, window] { windowGone(window); });
    window->show();
    // Once the content is on screen.
    QTimer::singleShot(0, window, [this, window] { m_startup.run(window); });
    return window;
}

// A further window stands below and right of the one it came from, never exactly over it; one
// whose corner would leave the screen (or come near its edge) starts again at the top left.
void ApplicationShell::placeAfter(MainWindow *window, const MainWindow *from)
{
    constexpr int edge = 120; // room kept for the title bar to be grabbed
    QPoint at = from->pos() + QPoint(newWindowOffset, newWindowOffset); // the frame's corner
    if (const QScreen *screen = from->screen()) {
        const QRect room = screen->availableGeometry();
        if (!room.adjusted(0, 0, -edge, -edge).contains(at))
            at = room.topLeft() + QPoint(newWindowOffset / 2, newWindowOffset / 2);
    }
    window->move(at);
}

void ApplicationShell::windowActivated(MainWindow *window)
{
    // A window on its way out is no window to follow.
    if (m_closing.contains(window))
        return;
    m_windows.removeAll(window);
    m_windows.prepend(window);
    followActiveWindow();
}

// Outside writers move on to the next most recent window. The last window's model stays for
// the next window; any other goes with its window.
void ApplicationShell::windowGone(MainWindow *window)
{
    // Only compared, never read: the object is a bare QObject by now.
    m_windows.removeAll(window);
    AppState *app = m_states.take(window);
    if (m_closing.removeAll(window) > 0) {
        // Closed by Ctrl+Q: the window last active keeps its model (and its stored state) for
        // the next window; no other window writes in between.
        if (window == m_keeper)
            m_keptOnClose = app;
        else
            delete app;
        if (m_closing.isEmpty())
            allClosed();
        return;
    }
    MainWindow *next = mostRecentWindow();
    AppServices::current().setActiveWindowSheets(next ? next->sheetState() : nullptr);
    if (next) {
        delete app;
        followActiveWindow();
        return;
    }
    m_kept = app;
    // With no main window the launcher's window commands only hide it, and folders open
    // through the desktop.
    m_launcher->setAppState(nullptr);
}

// The windows Ctrl+Q closed are gone. A window that stayed (none should) takes over as after any
// close; otherwise the last active one's model waits for the next window.
void ApplicationShell::allClosed()
{
    m_keeper = nullptr;
    AppState *kept = std::exchange(m_keptOnClose, nullptr);
    MainWindow *next = mostRecentWindow();
    AppServices::current().setActiveWindowSheets(next ? next->sheetState() : nullptr);
    if (next) {
        delete kept;
        followActiveWindow();
        return;
    }
    if (kept) {
        delete m_kept;
        m_kept = kept;
    }
    m_launcher->setAppState(nullptr);
}

// The most recent window's model writes the window's defaults and is what the launcher and
// scripting act on; the others keep theirs to themselves.
void ApplicationShell::followActiveWindow()
{
    AppState *active = appState();
    for (AppState *app : std::as_const(m_states)) {
        if (app != active)
            app->setWritesDefaults(false);
    }
    active->setWritesDefaults(true);
    if (m_launcherLinked)
        m_launcher->setAppState(active);
    m_scripting->suite()->install(active, windowSheets());
}

void ApplicationShell::requestTermination()
{
    const bool trayShown = m_trayAvailable ? m_trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
    if (!trayShown && !m_userRequestedQuit && askBeforeStoppingTransfers())
        return;
    if (!trayShown)
        m_userRequestedQuit = true;
    // The windows go in one step: whatever order the desktop activates them in meanwhile (the
    // application's quit closes them too), the one last active stays the one whose state is
    // stored and kept.
    // The launcher goes with the windows (a Ctrl+Q typed into it included).
    m_launcher->hide();
    MainWindow *keeper = mostRecentWindow();
    m_keeper = nullptr;
    for (MainWindow *window : std::as_const(m_windows)) {
        if (!m_closing.contains(window))
            m_closing.append(window);
        if (window == keeper)
            m_keeper = keeper;
    }
    if (m_userRequestedQuit) {
        Q_EMIT quitRequested();
        if (m_quit)
            m_quit();
        else
            QCoreApplication::quit();
        return;
    }
    QList<QWidget *> closing;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && canBecomeMain(widget))
            closing.append(widget);
    }
    for (QWidget *widget : std::as_const(closing)) {
        if (!widget->close()) {
            if (auto *window = qobject_cast<MainWindow *>(widget))
                m_closing.removeAll(window);
        }
    }
}

// Without a tray the request ends the process: transfers under way are asked about first, as
// the terminal asks before it ends a running program. True while the question stands.
bool ApplicationShell::askBeforeStoppingTransfers()
{
    if (m_quitQuestion) {
        m_quitQuestion->activateWindow();
        return true;
    }
    const QuitQuestion::UnderWay transfers = QuitQuestion::transfersUnderWay(QueueViewModel::shared());
    if (transfers.count == 0)
        return false;
    m_quitQuestion = QuitQuestion::ask(mostRecentWindow(), transfers, [this] {
        m_userRequestedQuit = true;
        requestTermination();
    });
    return true;
}

QMessageBox *ApplicationShell::quitQuestion() const
{
    return m_quitQuestion;
}

void ApplicationShell::quitFromTray()
{
    m_userRequestedQuit = true;
    requestTermination();
}

void ApplicationShell::reopen()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (canBecomeMain(widget) && widget->isVisible()) {
            // Forward as it was: a minimised window comes back to the state it was minimised
            // from (maximised, full screen or neither); any other keeps its state.
            if (widget->isMinimized())
                widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
            widget->raise();
            widget->activateWindow();
            return;
        }
    }
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (canBecomeMain(widget) && !widget->isVisible()) {
            widget->show();
            widget->raise();
            widget->activateWindow();
            return;
        }
    }
    openMainWindow();
}

void ApplicationShell::summon()
{
    reopen();
}

void ApplicationShell::handleLaunchMessage(const QString &message)
{
    reopen();
    if (!message.isEmpty())
        handleURL(message);
}

void ApplicationShell::handleURL(const QString &text)
{
    MainWindow *window = mostRecentWindow();
    if (!window)
        return; // a launch message brings a window first
    // The task runs on by itself; the shell does not wait for an action's copies to end.
    URLSchemeActions::handle(text, URLSchemeActions::windowTarget(*window->appState(), *window->sheetState()));
}

void ApplicationShell::showLauncher()
{
    m_launcher->show();
}

void ApplicationShell::toggleLauncher()
{
    m_launcher->toggle();
}

// The launcher asks for the main window: the window it acts on is linked at once, not only
// once the new window's start-up steps have run.
void ApplicationShell::summonForLauncher()
{
    summon();
    if (mostRecentWindow()) {
        m_launcherLinked = true;
        m_launcher->setAppState(appState());
    }
}

PelkSettingsView *ApplicationShell::settingsWindow() const
{
    return static_cast<PelkSettingsView *>(m_settings.data());
}

void ApplicationShell::showSettings()
{
    if (!m_settings) {
        SettingsContext context;
        context.applyHotkey = [this](GlobalHotkeyChord::Role role) { applyHotkey(role); };
        m_settings = new PelkSettingsView(context);
        m_settings->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (m_settings->isMinimized())
        m_settings->showNormal();
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
}

void ApplicationShell::installTray()
{
    TrayMenu::Actions actions;
    actions.showLauncher = [this] { showLauncher(); };
    actions.openWindow = [this] { summon(); };
    // Nothing here fronts or makes a window: the desktop has no application to activate.
    actions.bringForward = [] {};
    actions.showSettings = [this] { showSettings(); };
    actions.quit = [this] { quitFromTray(); };
    m_trayMenu = new TrayMenu([this] { return appState(); }, &AppServices::current().favorites(), &ConnectionStore::shared(),
                              &RecentPathsStore::shared(), actions, this);
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        qCInfo(pelkShell, "no system tray here; a later launch brings the window back");
    m_tray = new QSystemTrayIcon(trayIconImage());
    m_tray->setToolTip(QStringLiteral("Pelk"));
    m_tray->setContextMenu(m_trayMenu->menu());
    m_tray->show();
}

} // namespace Pelk
