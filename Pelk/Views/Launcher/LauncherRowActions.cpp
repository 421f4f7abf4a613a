/*
 * Gives launcher rows something to do. commands builds the fixed command list, wire swaps an
 * action chosen by category into rows already found, and aiRow turns the planner's single verb
 * into a row. The actions are closures that run later, when a row is chosen: they hold the
 * coordinator through a QPointer and ask it for the window model at that moment, so a coordinator
 * or window that has gone in between is noticed. They reach the rest of the program through the
 * coordinator and through the shared sheet, clipboard and connection state.
 */
#include "LauncherRowActions.h"

#include "LauncherCoordinator.h"

#include "Launcher/WebSearchSource.h"
#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/ClipboardHistory/ClipboardHistory.h"
#include "Models/Connections/ConnectionStore.h"
#include "Models/Launcher/GlobalHotkeyChord.h"
#include "Platform/ChordText.h"
#include "Platform/DesktopOpener.h"
#include "Platform/DesktopTerms.h"
#include "Platform/FileManagerReveal.h"
#include "Platform/FileNameCodec.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"
#include "Models/AppState/SheetState.h"
#include "Views/Sidebar/SidebarSmartFoldersSection.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>

namespace Pelk {

namespace {

using Category = LauncherResultCategory;

// The stored modifier bits of ChordText.
constexpr qint64 ctrl = 1;
constexpr qint64 alt = 4;

QUrl homeFolder()
{
    return FileNameCodec::fileUrl(Paths::homeDir());
}

QUrl inHome(const QString &name)
{
    return FileNameCodec::fileUrl(QDir(Paths::homeDir()).filePath(name));
}

// cleanPath drops a trailing slash first, so "/srv/data/" gives "data". The root has no last
// component and comes back as "/".
QString lastComponent(const QString &path)
{
    const QString name = QDir::cleanPath(path).section(QLatin1Char('/'), -1);
    return name.isEmpty() ? path : name;
}

// The id is made anew on each call, so the same command has another id in the next list.
// globalSafe is true for the folder jumps and for opening the window, which do not need a main
// window to be open.
LauncherCommand command(QString title, std::optional<QString> hint, QString icon, bool globalSafe, std::function<void()> action)
{
    return LauncherCommand{QUuid::createUuid(), std::move(title), std::move(hint), std::move(icon), globalSafe, std::move(action)};
}

// A command that changes the main window: while none is open it only hides the launcher.
std::function<void()> inWindow(QPointer<LauncherCoordinator> coordinator, std::function<void(AppState &)> change)
{
    return [coordinator, change = std::move(change)] {
        if (!coordinator)
            return;
        // The model is looked up when the command runs, not when the list is built, since windows
        // may open or close in between.
        if (AppState *app = coordinator->appState())
            change(*app);
        coordinator->hide();
    };
}

// What a web row opens: the address or search of the whole text the row stands for (its key;
// the title shows only its start), else of its title: the address after "Open ", or the search
// of the text after "Search the web for " under the user's template; only http and https
// addresses.
std::optional<QUrl> webDestination(const LauncherResult &row)
{
    static const QString open = QStringLiteral("Open ");
    static const QString search = QStringLiteral("Search the web for ");
    const QString &title = row.title;
    std::optional<QUrl> url;
    // A key decides alone: if it matches nothing there is no address, and the title is not tried,
    // because it may be cut short.
    if (!row.key.isEmpty()) {
        if (const std::optional<WebSearchSource::Match> match = WebSearchSource::match(row.key))
            url = WebSearchSource::destination(*match, WebSearchSource::searchEngineTemplate());
    } else if (title.startsWith(open)) {
        url = WebSearchSource::destination(WebSearchSource::Match::forURL(QUrl(title.mid(open.size()))), {});
    } else if (title.startsWith(search)) {
        // "Search the web for blue paint" searches for "blue paint".
        url = WebSearchSource::searchURL(title.mid(search.size()), WebSearchSource::searchEngineTemplate());
    }
    // The last gate for all three ways above, so text that parses as a file or mail address gives
    // no destination. QUrl keeps schemes in lower case, which makes the plain comparison enough.
    if (!url || (url->scheme() != QLatin1String("http") && url->scheme() != QLatin1String("https")))
        return std::nullopt;
    return url;
}

// Picks the action for a row by its category. An empty function is a result of its own: it tells
// wire to leave the row exactly as it came. Whatever an action needs is copied into it, since the
// row may be gone by the time it runs.
std::function<void()> categoryAction(const LauncherResult &row, QPointer<LauncherCoordinator> coordinator,
                                     const QList<SmartFolder> &smartFolders)
{
    const auto hide = [coordinator] {
        if (coordinator)
            coordinator->hide();
    };
    switch (row.category) {
    case Category::calculator:
        // The key, where there is one, is copied in place of the shown title.
        return [hide, value = row.key.isEmpty() ? row.title : row.key] {
            QGuiApplication::clipboard()->setText(value, QClipboard::Clipboard);
            hide();
        };
    case Category::web: {
        // A row with nothing to open (its subtitle says why) cannot be chosen: the launcher
        // stays, with the text to change.
        const std::optional<QUrl> url = webDestination(row);
        if (!url)
            return {};
        return [hide, url = *url] {
            DesktopOpener::open(url);
            hide();
        };
    }
    case Category::clipboard:
        // The row's own entry, by id: two entries can share the 60 characters the row shows.
        return [hide, id = QUuid::fromString(row.key)] {
            // The history is searched when the row is chosen. An entry removed since then copies
            // nothing, and the launcher still hides.
            ClipboardHistory &history = ClipboardHistory::shared();
            for (const ClipboardHistory::Entry &entry : history.entries()) {
                // A key that is no valid id parses to a null id, which must not match an entry.
                if (!id.isNull() && entry.id == id) {
                    history.copyBack(entry.text);
                    // Leaves the loop straight after the copy, so it does not walk on through a
                    // list that copying back may have changed.
                    break;
                }
            }
            hide();
        };
    case Category::remote:
        return [coordinator, id = QUuid::fromString(row.key)] {
            if (!coordinator)
                return;
            ConnectionStore &store = ConnectionStore::shared();
            const auto &connections = store.connections();
            // Looked up by id at the time of choosing, so an edited connection opens with its
            // present settings and a deleted one opens nothing.
            const auto found = std::find_if(connections.begin(), connections.end(), [&](const Connection &c) { return c.id == id; });
            if (found != connections.end()) {
                // With no main window, one is asked for first. The model is then fetched again,
                // because summoning may have supplied it; if there still is none, the connection
                // is not opened.
                if (!coordinator->appState())
                    coordinator->summon();
                if (AppState *app = coordinator->appState())
                    app->openRemote(*found, &store); // runs on; the tab follows once the session is made
            }
            coordinator->hide();
        };
    case Category::recent:
    case Category::favorite:
    case Category::repo:
        // A row without a subtitle gets no action, even if it has a key.
        if (!row.subtitle)
            return {};
        // The key holds the folder's URL (a name that is not UTF-8 keeps its bytes there; the
        // subtitle shows it).
        return [coordinator, url = row.key.isEmpty() ? FileNameCodec::fileUrl(*row.subtitle) : QUrl(row.key, QUrl::StrictMode)] {
            if (coordinator)
                coordinator->navigate(url);
        };
    case Category::smartFolder: {
        // Searched now, while the rows are wired: the list is only borrowed for this call, so the
        // action keeps the target URL and not the folder.
        const auto found = std::find_if(smartFolders.begin(), smartFolders.end(), [&](const SmartFolder &folder) {
            // The key is compared as text and has to be the id without braces.
            return folder.id.toString(QUuid::WithoutBraces) == row.key;
        });
        // A folder that is not in the list leaves a row that just closes the launcher.
        if (found == smartFolders.end())
            return hide;
        return [coordinator, url = SidebarSmartFoldersSection::targetURL(*found)] {
            if (coordinator)
                coordinator->navigate(url);
        };
    }
    case Category::file:
        // A folder hit opens in Pelk's window (made or brought to the front), never in the
        // desktop's file manager. The key holds the folder's URL.
        if (!row.action && !row.key.isEmpty()) {
            return [coordinator, url = QUrl(row.key, QUrl::StrictMode)] {
                if (!coordinator)
                    return;
                // Summoned before navigating: without an active tab to use, navigate would hand
                // the folder to the desktop.
                coordinator->summon();
                coordinator->navigate(url);
            };
        }
        [[fallthrough]];
    case Category::app:
        // The reveal or the start, then the launcher steps aside.
        return [hide, run = row.action] {
            // A row without an action is still wired, and choosing it only hides the launcher;
            // calling an empty std::function would throw.
            if (run)
                run();
            hide();
        };
    case Category::ai:
    case Category::command:
        // Nothing is put in for these two, so wire keeps the action they came with.
        return {};
    }
    return {};
}

} // namespace

// Builds the list afresh on each call. Commands that change the window model go through inWindow
// and do nothing but hide while there is none; the folder jumps go through navigate, which copes
// without a window and hides the launcher itself.
QList<LauncherCommand> LauncherRowActions::commands(LauncherCoordinator *owner)
{
    const QPointer<LauncherCoordinator> coordinator(owner);
    const auto paneCount = [coordinator](int count) {
        return inWindow(coordinator, [count](AppState &app) { app.setPaneCount(count); });
    };
    const auto go = [coordinator](QUrl url) {
        return [coordinator, url] {
            if (coordinator)
                coordinator->navigate(url);
        };
    };
    const GlobalHotkeyChord::Role window = GlobalHotkeyChord::Role::window;
    std::optional<QString> windowChord;
    // The hint shows the chord as stored at this moment and stays empty while the hotkey is
    // disabled. A later change appears once the list is built again.
    if (!UserDefaults::standard().boolValue(GlobalHotkeyChord::disabledDefaultsKey(window)))
        windowChord = GlobalHotkeyChord::stored(window).displayText();

    return {
        command(QStringLiteral("Set Pane Count to 1"), ChordText::chord(ctrl, QStringLiteral("1")), QStringLiteral("rectangle"), false,
                paneCount(1)),
        command(QStringLiteral("Set Pane Count to 2"), ChordText::chord(ctrl, QStringLiteral("2")),
                QStringLiteral("rectangle.split.2x1"), false, paneCount(2)),
        command(QStringLiteral("Set Pane Count to 4"), ChordText::chord(ctrl, QStringLiteral("4")),
                QStringLiteral("rectangle.split.2x2"), false, paneCount(4)),
        command(QStringLiteral("New Tab"), ChordText::chord(ctrl, QStringLiteral("T")), QStringLiteral("plus.rectangle.on.rectangle"),
                false, inWindow(coordinator, [](AppState &app) {
                    PaneState *pane = app.activePane();
                    // The new tab starts in the folder of the tab that is active now.
                    pane->newTab(pane->activeTab()->url());
                })),
        command(QStringLiteral("Toggle Inspector"), ChordText::chord(ctrl | alt, QStringLiteral("I")), QStringLiteral("sidebar.right"),
                false, inWindow(coordinator, [](AppState &app) { app.setInspectorVisible(!app.inspectorVisible()); })),
        command(QStringLiteral("Toggle Terminal"), ChordText::chord(ctrl, QStringLiteral("`")), QStringLiteral("terminal"), false,
                [coordinator] {
                    // This flag lives in the shared sheet state and not in the window model, so it
                    // is flipped with or without a main window, and inWindow is not used.
                    SheetState &sheets = SheetState::shared();
                    sheets.setTerminalVisible(!sheets.terminalVisible());
                    if (coordinator)
                        coordinator->hide();
                }),
        command(QStringLiteral("Go Home"), QStringLiteral("~"), QStringLiteral("house"), true, go(homeFolder())),
        command(QStringLiteral("Go to Downloads"), QStringLiteral("~/Downloads"), QStringLiteral("arrow.down.circle"), true,
                go(inHome(QStringLiteral("Downloads")))),
        command(QStringLiteral("Go to Documents"), QStringLiteral("~/Documents"), QStringLiteral("doc.text"), true,
                go(inHome(QStringLiteral("Documents")))),
        command(QStringLiteral("Open Pelk Window"), windowChord, QStringLiteral("macwindow"), true,
                [coordinator] {
                    if (!coordinator)
                        return;
                    coordinator->summon();
                    coordinator->hide();
                }),
        // The palette shows in the main window, so that window comes to the front with it.
        command(QStringLiteral("Show Command Palette"), ChordText::chord(ctrl, QStringLiteral("K")), QStringLiteral("command"), false,
                inWindow(coordinator,
                         [coordinator](AppState &app) {
                             // inWindow runs this only when a model exists and hides the launcher
                             // afterwards, so neither is repeated here.
                             coordinator->summon();
                             app.setCommandPaletteVisible(true);
                         })),
    };
}

// Returns the rows in the same order and number, with actions filled in by categoryAction. The
// input is not changed: a row that gets an action is copied first.
QList<LauncherResult> LauncherRowActions::wire(const QList<LauncherResult> &rows, LauncherCoordinator *owner,
                                               const QList<SmartFolder> &smartFolders)
{
    const QPointer<LauncherCoordinator> coordinator(owner);
    QList<LauncherResult> wired;
    wired.reserve(rows.size());
    for (const LauncherResult &row : rows) {
        std::function<void()> action = categoryAction(row, coordinator, smartFolders);
        if (!action) {
            // Kept whole, id and action included.
            wired << row;
            continue;
        }
        LauncherResult replaced = row;
        // A rewired row gets a new id every time, so ids cannot be used to match such rows between
        // two calls.
        replaced.id = QUuid::createUuid();
        replaced.action = std::move(action);
        wired << std::move(replaced);
    }
    return wired;
}

// Makes the one row for a plan: icon, category and score are the same for each verb, and the
// switch adds title, subtitle and action. Nothing is carried out here; the action waits until the
// row is chosen.
LauncherResult LauncherRowActions::aiRow(const LauncherAIPlanner::Plan &plan, LauncherCoordinator *owner)
{
    using Kind = LauncherAIPlanner::Verb::Kind;
    const QPointer<LauncherCoordinator> coordinator(owner);
    static const QString suggestion = QStringLiteral("✨ AI suggestion — ");
    const auto hide = [coordinator] {
        if (coordinator)
            coordinator->hide();
    };
    const LauncherAIPlanner::Verb &verb = plan.verb;
    LauncherResult row;
    row.icon = QStringLiteral("sparkles");
    row.category = Category::ai;
    row.score = 9999.0;
    switch (verb.kind) {
    case Kind::open: {
        const QUrl url = FileNameCodec::fileUrl(verb.path);
        // The title is kept short and the subtitle has the full path: "/srv/data/reports" gives
        // "Open reports" above the whole path.
        row.title = QStringLiteral("Open ") + lastComponent(verb.path);
        row.subtitle = suggestion + verb.path;
        row.action = [coordinator, url] {
            if (coordinator)
                coordinator->navigate(url);
        };
        break;
    }
    case Kind::search: {
        row.title = QStringLiteral("Search for ") + verb.filter;
        row.subtitle = suggestion + verb.scope.value_or(QStringLiteral("all of disk"));
        const QUrl scope = verb.scope ? FileNameCodec::fileUrl(*verb.scope) : homeFolder();
        // The search sheet shows in the main window: it comes forward, and the filter goes
        // with the scope.
        row.action = [coordinator, scope, filter = verb.filter] {
            if (!coordinator)
                return;
            // Comes before the model is asked for below, since summoning may be what supplies it.
            coordinator->summon();
            SheetState &sheets = SheetState::shared();
            // Set before the scope, so that whatever reacts to the scope finds the filter in
            // place.
            sheets.setSearchQuery(filter);
            sheets.setSearchScopeURL(scope);
            // Closes the command palette in that window, if a window is there.
            if (AppState *app = coordinator->appState())
                app->setCommandPaletteVisible(false);
            coordinator->hide();
        };
        break;
    }
    case Kind::reveal: {
        const QUrl url = FileNameCodec::fileUrl(verb.path);
        row.title = QStringLiteral("Reveal ") + lastComponent(verb.path) + DesktopTerms::text(QStringLiteral(" in Finder"));
        row.subtitle = suggestion + verb.path;
        row.action = [hide, url] {
            FileManagerReveal::reveal({url});
            hide();
        };
        break;
    }
    case Kind::snippet:
        row.title = QStringLiteral("Run snippet '") + verb.name + QLatin1Char('\'');
        row.subtitle = suggestion + QStringLiteral("opens snippets sheet to confirm");
        row.action = [hide] {
            // Choosing the row runs no snippet: it shows the snippets sheet, and the name appears
            // in the title alone.
            SheetState::shared().setSnippetsPresented(true);
            hide();
        };
        break;
    case Kind::connection:
        row.title = QStringLiteral("Open connection '") + verb.name + QLatin1Char('\'');
        row.subtitle = QStringLiteral("✨ AI suggestion");
        row.action = [hide] {
            SheetState::shared().setAddConnectionPresented(true);
            hide();
        };
        break;
    case Kind::answer:
        row.title = verb.text;
        // The flag changes only this line; the answer's text is shown as the title either way.
        row.subtitle = plan.degradedFromHallucination ? QStringLiteral("✨ AI couldn't find that") : QStringLiteral("✨ AI");
        // An answer is there to be read, so choosing it just closes the launcher.
        row.action = hide;
        break;
    }
    return row;
}

} // namespace Pelk
