#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QUrl>

#include <functional>

namespace Pelk {

class AppState;
class LauncherPanel;

// Owns the one launcher panel (made on the first show and kept, so the launcher's text and
// rows survive between showings), places it on the screen under the pointer, shows and hides
// it, and carries a chosen folder into the main window. The application shell owns it, links
// it to the window model while a main window is open and gives it what only the shell can do.
//
// SheetState::globalLauncherVisible mirrors the panel: set when it shows, cleared whenever it
// hides, also when it hides by itself because another window took the focus.
class LauncherCoordinator : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<void()> summon;       // the main window to the front (or a new one)
        std::function<void()> showSettings; // the settings window
    };

    static constexpr int panelWidth = 720;
    static constexpr int panelHeight = 440;

    explicit LauncherCoordinator(Hooks hooks, QObject *parent = nullptr);
    ~LauncherCoordinator() override;

    // The model of the open main windows; none while no main window is open.
    AppState *appState() const;
    void setAppState(AppState *app);

    void show();
    void hide();
    void toggle();
    bool isVisible() const;
    LauncherPanel *panel() const { return m_panel; }

    // Records the folder as recent, shows it in the active tab of the main window (or opens it
    // through the desktop while none is open) and hides the launcher.
    void navigate(const QUrl &url);
    void summon();
    void showSettings();

    // Where the panel's top-left corner goes on a screen's available area: centred across,
    // its centre a fifth of its height above the area's middle.
    static QPoint panelOrigin(const QRect &available, const QSize &panel);

private:
    Hooks m_hooks;
    QPointer<AppState> m_appState;
    LauncherPanel *m_panel = nullptr;
};

} // namespace Pelk
