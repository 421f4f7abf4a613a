#pragma once

#include "ShellCommands.h"
#include "StartupSequence.h"

#include "Models/Launcher/GlobalHotkeyChord.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QMessageBox;
class QSystemTrayIcon;

namespace Pelk {

class AppState;
class GlobalHotkey;
class LauncherCoordinator;
class MainWindow;
class PelkSettingsView;
class SheetState;
class ScriptingBus;
class TrayMenu;

// The application around its windows: the main windows (most recently active first), each
// over a window model of its own, the tray icon and its menu, the two global hot keys and what
// runs each time a main window is shown. Writers outside a window (the tray, the launcher,
// scripting, URLs from outside) act on the most recently active window; its model is the one
// that writes the window's user defaults.
//
// Quitting: every termination request but the tray's "Quit Pelk" (Ctrl+Q in a window, closing
// the windows) only closes the windows; the process keeps running with its tray icon and hot
// keys, and the model of the window closed last is kept: a later launch or the tray's "Open
// Pelk Window" brings a main window back over it, unchanged. The tray's "Quit Pelk" ends the
// process. A desktop log-out is let through.
class ApplicationShell : public QObject
{
    Q_OBJECT
public:
    explicit ApplicationShell(QObject *parent = nullptr);
    ~ApplicationShell() override;

    // The model outside writers act on: the most recently active window's, else (no window
    // open) the one kept for the next window.
    AppState *appState() const;
    // That window's sheet state; null with no window open.
    SheetState *windowSheets() const;
    StartupSequence &startup() { return m_startup; }
    ShellHooks hooks();

    // Open main windows, the most recently active first.
    QList<MainWindow *> mainWindows() const;
    MainWindow *mostRecentWindow() const;
    // "Open in New Window": a window of its own, its active tab at the URL's folder; the
    // window it was asked from keeps its place.
    void openInNewWindow(const QUrl &url);
    // A new main window: over the kept model when no window is open, else over a model of its
    // own (Start::anotherWindow), as large as the most recently active window and a little
    // below and right of it; the start-up steps run once it is shown.
    MainWindow *openMainWindow();
    // How far a further window stands from the one it came from, right and down.
    static constexpr int newWindowOffset = 32;

    bool userRequestedQuit() const { return m_userRequestedQuit; }
    // Ctrl+Q and any other request to end: closes the windows that can become main and keeps
    // the process, unless the tray's quit asked first. The model kept for the next window is
    // that of the window last active, which keeps writing the stored window while the others
    // close. Where the desktop shows no tray there is no "Quit Pelk" to reach later, so the
    // request ends the process; while transfers are under way it asks first ("Quit and stop 3
    // transfers?", Cancel the default) and ends it only on Quit.
    void requestTermination();
    // That question while it is open.
    QMessageBox *quitQuestion() const;
    // The tray's "Quit Pelk": the one way to end the process.
    void quitFromTray();
    // How the process is ended (QCoreApplication::quit; tests keep their runner alive).
    void setQuitFunction(std::function<void()> quit) { m_quit = std::move(quit); }
    // Whether the desktop shows tray icons (QSystemTrayIcon::isSystemTrayAvailable; tests set it).
    void setTrayAvailability(std::function<bool()> available) { m_trayAvailable = std::move(available); }

    // A later launch (or the desktop) asks for the application: a shown window comes to the
    // front; with none, a new main window opens.
    void reopen();
    // The window hot key and "Open Pelk Window": the first main window to the front, else a
    // new one.
    void summon();
    // What a later launch handed over: a pelk:// URL, or an empty text for "a window".
    void handleLaunchMessage(const QString &message);
    // A URL of the pelk scheme from outside, acting on the most recent window.
    void handleURL(const QString &text);

    // The launcher panel, shown on the screen under the pointer (the launcher hot key toggles it).
    void showLauncher();
    void toggleLauncher();
    LauncherCoordinator *launcher() const { return m_launcher; }
    // The one settings window (Ctrl+, in a window, the tray's "Settings…", the launcher's
    // request): opened, or brought to the front when it is open already.
    void showSettings();
    PelkSettingsView *settingsWindow() const;

    // The tray icon and its menu (the menu is made even where no tray is available, so the
    // process keeps one way to be reached through a later launch).
    void installTray();
    TrayMenu *trayMenu() const { return m_trayMenu; }
    GlobalHotkey *launcherHotkey() const { return m_launcherHotkey; }
    GlobalHotkey *windowHotkey() const { return m_windowHotkey; }
    // Installs the role's hot key as the user defaults say, with the action the shell gives it
    // (the launcher toggle, summon()): the stored chord, or the role's default when the text
    // does not parse; removes it while the role is switched off. At start and after every
    // change made in the settings window.
    void applyHotkey(GlobalHotkeyChord::Role role);
    // The scripting suite on the session bus, installed by the "automation" start-up step.
    ScriptingBus *scripting() const { return m_scripting; }

Q_SIGNALS:
    // The process is about to end (the tray's quit).
    void quitRequested();

private:
    void fillStartupSteps();
    void noteFoldersShown(MainWindow *window);
    void windowActivated(MainWindow *window);
    void windowGone(MainWindow *window);
    void followActiveWindow();
    void summonForLauncher();
    void placeAfter(MainWindow *window, const MainWindow *from);
    void allClosed();
    bool askBeforeStoppingTransfers();

    StartupSequence m_startup;
    // Most recently active first. Plain pointers: each leaves the list as it is destroyed, and
    // by then it is no MainWindow any more, so a QPointer's typed read would be a wrong downcast.
    QList<MainWindow *> m_windows;
    // Each window's model, owned here: a window's goes with it unless it was the last one open,
    // whose model is kept for the next window.
    QHash<MainWindow *, AppState *> m_states;
    AppState *m_kept;
    // While Ctrl+Q closes the windows: those still to go, and which one's model stays.
    QList<MainWindow *> m_closing;
    MainWindow *m_keeper = nullptr;
    AppState *m_keptOnClose = nullptr;
    bool m_launcherLinked = false;
    bool m_userRequestedQuit = false;
    std::function<void()> m_quit;
    std::function<bool()> m_trayAvailable;
    GlobalHotkey *m_launcherHotkey;
    GlobalHotkey *m_windowHotkey;
    ScriptingBus *m_scripting;
    LauncherCoordinator *m_launcher;
    TrayMenu *m_trayMenu = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
    QPointer<QWidget> m_settings; // the PelkSettingsView, while open
    QPointer<QMessageBox> m_quitQuestion;
};

} // namespace Pelk
