#pragma once

#include "Models/Connections/Connection.h"
#include "Models/Launcher/GlobalHotkeyChord.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QAction;
class QMenu;

namespace Pelk {

class AppState;
class ConnectionStore;
class FavoritesStore;
class RecentPathsStore;

// The menu of the application's tray icon, there for the whole life of the process and its
// only way to end: "Show Launcher", "Open Pelk Window", then the sections Favourites, Recent
// and Connections (each with at most its first 8 entries, shown only when not empty),
// "Settings…" and "Quit Pelk". Rebuilt whenever a store changes.
class TrayMenu : public QObject
{
    Q_OBJECT
public:
    static constexpr int sectionLimit = 8;

    // What the items ask of the application.
    struct Actions
    {
        std::function<void()> showLauncher;
        std::function<void()> openWindow; // summons a main window
        std::function<void()> bringForward; // activates the application; no window is made
        std::function<void()> showSettings;
        std::function<void()> quit;
    };

    // app: the window model the items act on when chosen (the most recently active window's).
    TrayMenu(std::function<AppState *()> app, FavoritesStore *favorites, ConnectionStore *connections, RecentPathsStore *recents,
             Actions actions, QObject *parent = nullptr);
    ~TrayMenu() override;

    QMenu *menu() const { return m_menu; }
    void rebuild();

    // A recent folder's title: its last path component, the whole path when that is empty.
    static QString recentTitle(const QUrl &url);
    // "Title<tab>Chord", the menu's form of an item with a key; the title alone without one.
    static QString withKey(const QString &title, const QString &chord);
    // A global hot key as the user has it now: empty while it is switched off.
    static QString hotkeyText(GlobalHotkeyChord::Role role);
    static QString connectionSymbol(ConnectionKind kind);
    // The icon of a symbol name, from the desktop's icon theme.
    static QIcon symbolIcon(const QString &symbol);

private:
    void addSectionHeader(const QString &title);
    void addFavorites();
    void addRecents();
    void addConnections();
    void navigate(const QUrl &url);
    void scheduleRebuild();

    std::function<AppState *()> m_app;
    FavoritesStore *m_favorites;
    ConnectionStore *m_connections;
    RecentPathsStore *m_recents;
    Actions m_actions;
    QMenu *m_menu;
    bool m_rebuildPending = false;
};

} // namespace Pelk
