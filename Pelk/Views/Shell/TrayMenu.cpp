/*
 * Fills the tray icon's menu and keeps it current. Change signals from the stores, the shortcut
 * bindings and the hot key defaults meet in scheduleRebuild, which folds a burst of them into one
 * rebuild on a later pass of the event loop. A rebuild empties the menu and fills it again from
 * what the stores hold, so items are replaced and not updated in place. Items carry their own copy
 * of a URL or connection, but ask for the window model only when chosen.
 */
#include "TrayMenu.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Connections/ConnectionStore.h"
#include "Models/Launcher/RecentPathsStore.h"
#include "Models/Shortcuts/ShortcutStore.h"
#include "Models/Sidebar/FavoritesStore.h"
#include "Platform/PathNames.h"
#include "Platform/UserDefaults.h"
#include "Views/Commands/WindowCommandBindings.h"
#include "Views/DesignSystem/PlainLabel.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

namespace Pelk {

namespace {

// The lookup takes the first row whose symbol matches, so a symbol belongs here once. Theme names
// may repeat: two symbols share "network-server".
struct SymbolIcon
{
    const char *symbol;
    const char *themeName;
};

// The symbols the tray shows, as this desktop's icon theme names them.
constexpr SymbolIcon symbolIcons[] = {
    {"clock", "document-open-recent"},
    {"terminal", "utilities-terminal"},
    {"externaldrive.connected.to.line.below", "network-server"},
    {"tray.full", "drive-multidisk"},
    {"globe", "network-workgroup"},
    {"server.rack", "network-server"},
    {"icloud", "folder-cloud"},
    {"shippingbox", "package-x-generic"},
    {"cloud", "folder-remote"},
    {"house", "user-home"},
    {"folder", "folder"},
    {"doc.text", "folder-documents"},
    {"arrow.down.circle", "folder-download"},
    {"photo", "folder-pictures"},
    {"film", "folder-videos"},
    {"music.note", "folder-music"},
    {"menubar.dock.rectangle", "user-desktop"},
};

} // namespace

// The three stores are kept as plain pointers and read at each rebuild, so they must be non-null
// and outlive this object.
TrayMenu::TrayMenu(std::function<AppState *()> app, FavoritesStore *favorites, ConnectionStore *connections,
                   RecentPathsStore *recents, Actions actions, QObject *parent)
    : QObject(parent)
    , m_app(std::move(app))
    , m_favorites(favorites)
    , m_connections(connections)
    , m_recents(recents)
    , m_actions(std::move(actions))
    , m_menu(new QMenu)
{
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    connect(favorites, &FavoritesStore::favoritesChanged, this, &TrayMenu::scheduleRebuild);
    connect(connections, &ConnectionStore::connectionsChanged, this, &TrayMenu::scheduleRebuild);
    connect(recents, &RecentPathsStore::pathsChanged, this, &TrayMenu::scheduleRebuild);
    connect(&ShortcutStore::shared(), &ShortcutStore::bindingsChanged, this, &TrayMenu::scheduleRebuild);
    // Two roles with two keys each make four observers: the chord and its off switch both change
    // what hotkeyText returns.
    for (const GlobalHotkeyChord::Role role : {GlobalHotkeyChord::Role::launcher, GlobalHotkeyChord::Role::window}) {
        for (const QString &key : {GlobalHotkeyChord::defaultsKey(role), GlobalHotkeyChord::disabledDefaultsKey(role)})
            UserDefaults::standard().observe(key, this, [this] { scheduleRebuild(); });
    }
    // Filled directly, so the menu is complete when the constructor returns and does not wait for
    // the event loop.
    rebuild();
}

TrayMenu::~TrayMenu()
{
    // The menu is a widget and cannot have this plain QObject as its parent, so nothing else
    // deletes it.
    delete m_menu;
}

QString TrayMenu::recentTitle(const QUrl &url)
{
    return PathNames::lastComponent(url.path());
}

// An item's title and, after a tab (the menu's key column), its chord when it has one.
QString TrayMenu::withKey(const QString &title, const QString &chord)
{
    return chord.isEmpty() ? title : title + QLatin1Char('\t') + chord;
}

QString TrayMenu::hotkeyText(GlobalHotkeyChord::Role role)
{
    // The switch is read before the chord, so a stored chord is kept while it is off and merely
    // not shown. A switch with no stored value counts as on.
    if (UserDefaults::standard().boolValue(GlobalHotkeyChord::disabledDefaultsKey(role), false))
        return {};
    return GlobalHotkeyChord::stored(role).displayText();
}

QString TrayMenu::connectionSymbol(ConnectionKind kind)
{
    // Each name returned here needs a row in symbolIcons, or the connection gets the folder icon.
    // The return after the switch covers a value outside the listed kinds.
    switch (kind) {
    case ConnectionKind::sftp: return QStringLiteral("terminal");
    case ConnectionKind::ftp: return QStringLiteral("externaldrive.connected.to.line.below");
    case ConnectionKind::s3: return QStringLiteral("tray.full");
    case ConnectionKind::webdav: return QStringLiteral("globe");
    case ConnectionKind::smb: return QStringLiteral("server.rack");
    case ConnectionKind::googleDrive: return QStringLiteral("icloud");
    case ConnectionKind::dropbox: return QStringLiteral("shippingbox");
    case ConnectionKind::oneDrive: return QStringLiteral("cloud");
    }
    return QStringLiteral("terminal");
}

QIcon TrayMenu::symbolIcon(const QString &symbol)
{
    // An smb connection, for example, arrives as "server.rack" and leaves as the theme's
    // "network-server" icon. A symbol without a row falls through to "folder".
    for (const SymbolIcon &entry : symbolIcons) {
        if (symbol == QLatin1String(entry.symbol))
            return QIcon::fromTheme(QString::fromLatin1(entry.themeName));
    }
    return QIcon::fromTheme(QStringLiteral("folder"));
}

// Waiting for the event loop matters when a chosen item itself changes a store: clearing the menu
// at once would delete the action whose signal is still being delivered. Three changes in a row
// find the flag set twice and cause one rebuild.
void TrayMenu::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a change that arrives during it schedules another one and
        // is not lost.
        m_rebuildPending = false;
        rebuild();
    });
}

void TrayMenu::rebuild()
{
    // Deletes the actions added by the last rebuild, and with them their connections, so no
    // pointer to an item may be kept across this call.
    m_menu->clear();
    // The keys beside the items are the ones bound now (the global hot keys, the settings
    // command), written as every chord is; they are shown, not taken by the menu.
    m_menu->addAction(withKey(QStringLiteral("Show Launcher"), hotkeyText(GlobalHotkeyChord::Role::launcher)), this,
                      [this] { m_actions.showLauncher(); });
    m_menu->addAction(withKey(QStringLiteral("Open Pelk Window"), hotkeyText(GlobalHotkeyChord::Role::window)), this,
                      [this] { m_actions.openWindow(); });
    // Each section brings its own separator and title, and adds neither when its store is empty.
    addFavorites();
    addRecents();
    addConnections();
    m_menu->addSeparator();
    m_menu->addAction(withKey(QStringLiteral("Settings…"), WindowCommandBindings::chordText(CommandID::openSettings)), this,
                      [this] { m_actions.showSettings(); });
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Quit Pelk"), this, [this] { m_actions.quit(); });
}

void TrayMenu::addSectionHeader(const QString &title)
{
    m_menu->addSeparator();
    // A title row, not an item: every style shows its text, unlike a menu section.
    QAction *header = m_menu->addAction(title);
    // A disabled row cannot be triggered; the property tells it apart from an ordinary item that
    // happens to be disabled.
    header->setEnabled(false);
    header->setProperty("pelkSectionTitle", true);
}

void TrayMenu::addFavorites()
{
    // mid accepts a shorter list: 3 favourites give 3 items, 12 give the first 8.
    const QList<Favorite> favorites = m_favorites->favorites().mid(0, sectionLimit);
    if (favorites.isEmpty())
        return;
    addSectionHeader(QStringLiteral("Favourites"));
    for (const Favorite &favorite : favorites) {
        // Captured by value, because the list it comes from ends with this function while the item
        // lives on.
        const QUrl url = favorite.url;
        m_menu->addAction(symbolIcon(favorite.symbol), favorite.name, this, [this, url] { navigate(url); });
    }
}

void TrayMenu::addRecents()
{
    const QList<QUrl> recents = m_recents->paths().mid(0, sectionLimit);
    if (recents.isEmpty())
        return;
    addSectionHeader(QStringLiteral("Recent"));
    for (const QUrl &url : recents) {
        QAction *item = m_menu->addAction(symbolIcon(QStringLiteral("clock")), recentTitle(url), this, [this, url] { navigate(url); });
        // The title shows just the folder's name, so the tool tip is what tells two folders called
        // "src" apart. Qt tool tips treat text that looks like markup as rich text, hence the
        // conversion of the path.
        item->setToolTip(plainRichText(url.path()));
    }
    // A QMenu does not show its actions' tool tips by default.
    m_menu->setToolTipsVisible(true);
}

void TrayMenu::addConnections()
{
    const QList<Connection> connections = m_connections->connections().mid(0, sectionLimit);
    if (connections.isEmpty())
        return;
    addSectionHeader(QStringLiteral("Connections"));
    for (const Connection &connection : connections) {
        // The item holds the connection as it was at the last rebuild; an edit in the store
        // reaches it through connectionsChanged and a new item.
        m_menu->addAction(symbolIcon(connectionSymbol(connection.kind)), connection.name, this, [this, connection] {
            m_actions.bringForward();
            if (AppState *app = m_app())
                app->openRemote(connection);
        });
    }
}

// No window is opened for this: the active tab moves and the pane folders are stored.
void TrayMenu::navigate(const QUrl &url)
{
    // The application comes forward even when there is no window model; then nothing is navigated
    // or stored. The model is asked for afterwards, and the folders are stored last so that they
    // include the move.
    m_actions.bringForward();
    AppState *app = m_app();
    if (!app)
        return;
    app->activePane()->activeTab()->navigate(url);
    app->persistPanePaths();
}

} // namespace Pelk
