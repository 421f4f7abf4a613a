/*
 * Runs the application shell inside the test process, with the quit function and the tray check
 * replaced where a test depends on them. The shell keeps the main windows, and the AppState of the
 * window last active is the one that scripting, URLs and later launches act on and whose folders
 * and size are stored. Many effects arrive through the event loop, so checks after an open, a
 * close or an activation often poll. Further tests cover the sheet state of each window, the tray
 * menu built over small stores, the hot key mapping and the hand-over of a URL between two
 * launches.
 */
#include "TestRegistry.h"
#include "WindowModelStores.h"
#include "ShellTestSupport.h"

#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/AppState/WindowDefaults.h"
#include "Models/Connections/ConnectionStore.h"
#include "TempTree.h"
#include "Models/Launcher/GlobalHotkeyChord.h"
#include "Models/Launcher/RecentPathsStore.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Models/Sidebar/FavoritesStore.h"
#include "Platform/GlobalHotkey.h"
#include "Platform/SingleInstance.h"
#include "Platform/TerminationSignals.h"
#include "Platform/UserDefaults.h"
#include "Views/Commands/ActionRegistry.h"
#include "Views/Commands/WindowCommandBindings.h"
#include "Views/PaneContainerView.h"
#include "Views/ContextMenu/OpenActions.h"
#include "Models/Scripting/ScriptingSuite.h"
#include "Platform/ScriptingBus.h"
#include "Views/Shell/ApplicationShell.h"
#include "Views/Shell/MainMenu.h"
#include "Views/Shell/TrayMenu.h"
#include "Views/Launcher/LauncherCoordinator.h"
#include "Models/AppState/SheetState.h"
#include "Views/Sheets/SheetWindows.h"
#include "Views/Toolbar/ShortcutsTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace Pelk;

namespace {

// A separator reads "-", and an entry is cut at its tab, which drops the key text: "Quit\tCtrl+Q"
// gives "Quit".
QStringList menuTitles(const QMenu *menu)
{
    QStringList titles;
    for (const QAction *action : menu->actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text().section(QLatin1Char('\t'), 0, 0));
    return titles;
}

// A connection store of its own over a folder holding `saved` (no keychain item is touched:
// nothing is added).
struct LocalConnections
{
    explicit LocalConnections(const QList<Connection> &saved = {}) : written(write(tree, saved)) {}
    // Static, because it runs while the object is still being built: it may touch the tree handed
    // to it but none of the later members. An empty list still writes a file, holding an empty
    // array.
    static bool write(PelkTest::TempTree &tree, const QList<Connection> &saved)
    {
        QJsonArray array;
        for (const Connection &connection : saved)
            array.append(connection.toJson());
        return !tree.makeFile(QStringLiteral("store/connections.json"), QJsonDocument(array).toJson()).isEmpty();
    }
    PelkTest::TempTree tree;
    // Its place matters: members are initialised in the order declared, so the tree exists before
    // write fills it, and the file is there before the store below is made over that folder.
    // Moving it under store would let the store start without the saved connections.
    bool written;
    // Both discoveries look at paths in the temporary tree that are not created here, so the real
    // profiles and hosts of whoever runs the tests stay out of the menus.
    AWSProfileDiscovery aws{tree.path(QStringLiteral("aws/credentials")), tree.path(QStringLiteral("aws/config"))};
    SSHConfigDiscovery ssh{tree.path(QStringLiteral("ssh/config"))};
    // Takes pointers to aws and ssh, so it has to stay declared after them: it is then built last
    // and destroyed first.
    ConnectionStore store{tree.path(QStringLiteral("store")), QStringLiteral("dev.pelk.test"), &aws, &ssh};
};

// Each action appends one word to the log, so a test can see which ran and in what order. The log
// is captured as a pointer and has to outlive the menu that holds the actions.
TrayMenu::Actions countingActions(QStringList *log)
{
    TrayMenu::Actions actions;
    actions.showLauncher = [log] { log->append(QStringLiteral("launcher")); };
    actions.openWindow = [log] { log->append(QStringLiteral("window")); };
    actions.bringForward = [log] { log->append(QStringLiteral("forward")); };
    actions.showSettings = [log] { log->append(QStringLiteral("settings")); };
    actions.quit = [log] { log->append(QStringLiteral("quit")); };
    return actions;
}

} // namespace

class ApplicationShellTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so a pane count or window
    // size stored by one test does not shape the windows of the next.
    void init() { PelkTest::resetStandardDefaults(); }

    // Ctrl+Q and closing only end the windows; a later launch shows the same panes; only the
    // tray's quit ends the process.
    void quitClosesWindowsAndTheTrayQuitEnds()
    {
        ApplicationShell shell;
        // Does nothing, so that quitFromTray at the end can be followed without ending the test
        // process.
        shell.setQuitFunction([] {});
        shell.setTrayAvailability([] { return true; });
        QSignalSpy quitting(&shell, &ApplicationShell::quitRequested);
        MainWindow *window = shell.openMainWindow();
        shell.appState()->setPaneCount(2);
        // The pane's id tells the kept model from one rebuilt with the same folders and the same
        // number of panes.
        const QUuid firstPane = shell.appState()->panes().at(0)->id();
        window->actions()->fixed(QStringLiteral("quit"))->trigger();
        QTRY_VERIFY(shell.mainWindows().isEmpty());
        QCOMPARE(quitting.count(), 0);
        QVERIFY(!shell.userRequestedQuit());

        // An empty message is a launch that brought no URL. With no window open it has to make
        // one, over the AppState that outlived the first.
        shell.handleLaunchMessage(QString());
        QCOMPARE(shell.mainWindows().size(), 1);
        QCOMPARE(shell.mostRecentWindow()->appState(), shell.appState());
        QCOMPARE(shell.appState()->panes().at(0)->id(), firstPane);
        QCOMPARE(shell.appState()->paneCount(), 2);
        // The shared sheet state has to follow to the new window, not stay with the closed one.
        QCOMPARE(&SheetState::shared(), shell.mostRecentWindow()->sheetState());

        shell.quitFromTray();
        QVERIFY(shell.userRequestedQuit());
        QCOMPARE(quitting.count(), 1);
        shell.appState()->setPaneCount(1);
    }

    // A signal to end (a log-out's SIGHUP, kill's SIGTERM, Ctrl+C's SIGINT) quits as the tray's
    // "Quit Pelk" does, with its tray shown or not, so what the sessions started ends with it.
    void aSignalToEndQuitsAsTheTrayDoes_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void aSignalToEndQuitsAsTheTrayDoes()
    {
        QFETCH(int, signal);
        ApplicationShell shell;
        int ended = 0;
        shell.setQuitFunction([&ended] { ++ended; });
        shell.setTrayAvailability([] { return true; });
        QSignalSpy quitting(&shell, &ApplicationShell::quitRequested);
        shell.openMainWindow();
        // Has to exist before the kill below: by default each of these three signals ends the
        // process, and the test with it.
        TerminationSignals endSignals;
        connect(&endSignals, &TerminationSignals::received, &shell, &ApplicationShell::quitFromTray);
        // A real signal to the test's own process. It comes back as a Qt signal through the event
        // loop, so the effect is polled for.
        QVERIFY(::kill(::getpid(), signal) == 0);
        QTRY_COMPARE(ended, 1);
        // One signal gives one quit: the announcement and the quit function each run once.
        QCOMPARE(quitting.count(), 1);
        QVERIFY(shell.userRequestedQuit());
    }

    // Without a tray there is no "Quit Pelk" to reach later: Ctrl+Q ends the process.
    void quitEndsTheProcessWhereNoTrayIsShown()
    {
        ApplicationShell shell;
        bool ended = false;
        shell.setQuitFunction([&ended] { ended = true; });
        shell.setTrayAvailability([] { return false; });
        MainWindow *window = shell.openMainWindow();
        window->actions()->fixed(QStringLiteral("quit"))->trigger();
        // Checked without polling: the quit function runs while the action is being triggered.
        QVERIFY(ended);
    }

    void startUpRunsInOrderForEveryNewWindow()
    {
        ApplicationShell shell;
        shell.setTrayAvailability([] { return true; });
        QStringList ran;
        // Every step is replaced by one that records its name. The name is captured by copy, as
        // the step runs after this loop's variable has gone.
        for (const QString &name : StartupSequence::stepNames())
            shell.startup().setStep(name, [&ran, name](MainWindow *) { ran.append(name); });
        shell.openMainWindow();
        QTRY_COMPARE(ran, StartupSequence::stepNames());
        QCOMPARE(shell.startup().lastRun(), StartupSequence::stepNames());
        // With a tray available this closes the windows and leaves the shell running, so that
        // reopen can make another.
        shell.requestTermination();
        QTRY_VERIFY(shell.mainWindows().isEmpty());
        ran.clear();
        shell.reopen();
        // The steps belong to each new window, not to the process, so the full sequence runs a
        // second time.
        QTRY_COMPARE(ran, StartupSequence::stepNames());
    }

    // Bringing the window forward (a later launch, the window hot key, a launcher row that
    // opens a folder) keeps the state it is in; a minimised one comes back to the state it
    // was minimised from.
    void bringingForwardKeepsTheWindowsState_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("expected");
        const int maximized = Qt::WindowMaximized;
        const int fullScreen = Qt::WindowFullScreen;
        const int minimized = Qt::WindowMinimized;
        // Five states for each of the three ways to come forward, 15 rows in all. A way that does
        // not restore the state then fails under its own name.
        for (const char *way : {"later launch", "hot key", "launcher"}) {
            QTest::addRow("%s, maximised", way) << way << maximized << maximized;
            QTest::addRow("%s, full screen", way) << way << fullScreen << fullScreen;
            QTest::addRow("%s, neither", way) << way << 0 << 0;
            // Both flags are set at once: clearing the minimised one has to leave the maximised
            // one standing.
            QTest::addRow("%s, minimised from maximised", way) << way << (minimized | maximized) << maximized;
            QTest::addRow("%s, minimised", way) << way << minimized << 0;
        }
    }
    void bringingForwardKeepsTheWindowsState()
    {
        QFETCH(QString, way);
        QFETCH(int, state);
        QFETCH(int, expected);
        ApplicationShell shell;
        MainWindow *window = shell.openMainWindow();
        window->show();
        window->setWindowState(Qt::WindowStates::fromInt(state));
        // Makes sure the window really took the state; otherwise the check at the end would
        // compare against a starting point that was not reached.
        QCOMPARE(int(window->windowState()), state);
        if (way == QLatin1String("later launch"))
            shell.handleLaunchMessage(QString());
        else if (way == QLatin1String("hot key"))
            shell.summon();
        else
            shell.launcher()->summon();
        // The existing window has to come forward; a second one in the right state would not do.
        QCOMPARE(shell.mainWindows().size(), 1);
        QVERIFY(window->isVisible());
        // The active flag is masked out, since being brought forward may set it and it is no part
        // of the state under test.
        QCOMPARE(int(window->windowState() & ~Qt::WindowActive), expected);
    }

    void urlFromALaterLaunchOpensTheFolder()
    {
        ApplicationShell shell;
        shell.openMainWindow();
        // The folder has to lie in the home folder, because the URL below names it with "~".
        PelkTest::HomeFolders folders;
        const QString folder = folders.make(QStringLiteral("Handed Over"));
        // Two things are undone on the way: "%20" becomes a space and "~" the home folder. The
        // result opens in the active tab of the window already there.
        shell.handleLaunchMessage(QStringLiteral("pelk://open?path=~/Handed%20Over"));
        QCOMPARE(shell.appState()->activePane()->activeTab()->url(), QUrl::fromLocalFile(folder));
        QVERIFY(UserDefaults::standard().stringValue(WindowDefaults::lastPanePathsKey()).contains(QStringLiteral("Handed Over")));
        QCOMPARE(shell.mainWindows().size(), 1);
    }

    // "Open in New Window" makes a window of its own: the two navigate apart and the first
    // keeps its place; the stored folders follow the window last active; a URL from outside
    // and scripting act on the active window; closing a window leaves the other as it was,
    // and the last one's panes wait for the next window.
    void eachWindowHasItsOwnPanes()
    {
        ApplicationShell shell;
        shell.setTrayAvailability([] { return true; });
        PelkTest::TempTree tree;
        const auto folder = [&tree](const char *name) { return QUrl::fromLocalFile(tree.makeDir(QString::fromLatin1(name))); };
        const QUrl one = folder("one"), two = folder("two"), three = folder("three");
        const auto shownIn = [](MainWindow *window) { return window->appState()->activePane()->activeTab()->url(); };
        // The folders of the window's panes in one string, separated by commas; the tests below
        // look at the first.
        const auto stored = [] { return UserDefaults::standard().stringValue(WindowDefaults::lastPanePathsKey()); };

        MainWindow *first = shell.openMainWindow();
        first->appState()->setPaneCount(2);
        first->appState()->activePane()->activeTab()->navigate(one);
        first->appState()->persistPanePaths();
        OpenActions::openInNewWindow(two);
        QCOMPARE(shell.mainWindows().size(), 2);
        MainWindow *second = shell.mostRecentWindow();
        QVERIFY(second != first);
        QVERIFY(second->appState() != first->appState());
        QCOMPARE(shownIn(second), two);
        QCOMPARE(shownIn(first), one);
        // No pane is in both windows.
        QCOMPARE(second->appState()->paneCount(), 2);
        for (PaneState *pane : second->appState()->panes()) {
            for (PaneState *other : first->appState()->panes())
                QVERIFY(pane->id() != other->id());
        }

        second->appState()->activePane()->activeTab()->navigate(three);
        second->appState()->persistPanePaths();
        QCOMPARE(shownIn(first), one);
        QCOMPARE(stored().split(QLatin1Char(',')).first(), three.toLocalFile());
        // Scripting follows the window last active, so a script acts on the window just opened
        // from here on.
        QCOMPARE(shell.scripting()->suite()->app(), second->appState());
        // The first window comes to the front: the stored folders are its own now.
        QApplication::setActiveWindow(first);
        QTRY_COMPARE(shell.mostRecentWindow(), first);
        // Nothing was persisted by hand since the first window came forward, so the activation
        // alone has to write its folders again.
        QCOMPARE(stored().split(QLatin1Char(',')).first(), one.toLocalFile());
        QCOMPARE(shell.appState(), first->appState());
        QCOMPARE(shell.scripting()->suite()->app(), first->appState());
        // A change in the window behind writes nothing.
        second->appState()->setPaneCount(3);
        // The window behind now has 3 panes, but the stored count is still the 2 of the window in
        // front.
        QCOMPARE(UserDefaults::standard().intValue(WindowDefaults::paneCountKey(), 0), 2);

        // The path is percent-encoded as a whole, so a character with a meaning in URLs would
        // still arrive as part of the path.
        shell.handleURL(QStringLiteral("pelk://open?path=") + QString::fromUtf8(QUrl::toPercentEncoding(two.toLocalFile())));
        QCOMPARE(shownIn(first), two);
        QCOMPARE(shownIn(second), three);

        // Held on its own because it is still compared after second has closed, when the window
        // may no longer be asked for it.
        AppState *secondModel = second->appState();
        first->close();
        QTRY_COMPARE(shell.mainWindows().size(), 1);
        // Closing the active window passes its role to the one left, with the 3 panes it was given
        // while behind.
        QCOMPARE(shell.appState(), secondModel);
        QCOMPARE(shownIn(second), three);
        QCOMPARE(secondModel->paneCount(), 3);
        second->close();
        QTRY_VERIFY(shell.mainWindows().isEmpty());
        QCOMPARE(shell.appState(), secondModel); // kept for the next window
        MainWindow *again = shell.openMainWindow();
        QCOMPARE(again->appState(), secondModel);
        QCOMPARE(shownIn(again), three);
    }

    // Ctrl+Q with two windows open: the one last active comes back, with its tabs, its size and
    // its state, both in the running process (a later launch) and after a restart (a model
    // made from what is stored); the other window's state, written while it was in front, is
    // not what stays. Each window is titled by its folder (so the Window menu tells them
    // apart), and a new window stands off the one it came from, as large as it.
    void theWindowLastActiveComesBack_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<bool>("tray");
        QTest::newRow("normal") << false << true;
        QTest::newRow("maximised") << true << true;
        // Ctrl+Q ends the process: the application's quit closes the windows, and the desktop
        // activates the one left meanwhile.
        QTest::newRow("no tray") << false << false;
    }
    void theWindowLastActiveComesBack()
    {
        QFETCH(bool, maximised);
        QFETCH(bool, tray);
        ApplicationShell shell;
        // Stands in for the application's quit and runs in the row without a tray, where Ctrl+Q
        // ends the process. Each close activates the next window, which is just when that window
        // could overwrite what the first one stored.
        shell.setQuitFunction([&shell] {
            // The one in front first, so that the other one becomes active before it goes.
            const QList<MainWindow *> windows = shell.mainWindows();
            // Walks a list taken before the first close, since the shell's own list shrinks as the
            // windows go.
            for (qsizetype i = 0; i < windows.size(); ++i) {
                windows.at(i)->close();
                if (i + 1 < windows.size())
                    QApplication::setActiveWindow(windows.at(i + 1));
            }
        });
        shell.setTrayAvailability([tray] { return tray; });
        PelkTest::TempTree tree;
        const auto folder = [&tree](const char *name) { return QUrl::fromLocalFile(tree.makeDir(QString::fromLatin1(name))); };
        const QUrl one = folder("one"), two = folder("two"), three = folder("three");
        UserDefaults &defaults = UserDefaults::standard();
        // Reads the defaults anew at each call, so it can be polled while a resize is still on its
        // way to them.
        const auto storedSize = [&defaults] {
            return QSize(defaults.intValue(WindowDefaults::windowWidthKey()), defaults.intValue(WindowDefaults::windowHeightKey()));
        };
        const auto tabsOf = [](MainWindow *window) {
            QList<QUrl> urls;
            for (const TabState *tab : window->appState()->activePane()->tabs())
                urls << tab->url();
            return urls;
        };

        MainWindow *first = shell.openMainWindow();
        PaneState *pane = first->appState()->activePane();
        pane->activeTab()->navigate(one);
        first->appState()->persistPanePaths();
        pane->newTab(two);
        // Goes back to the first tab, so the restore has to bring back which tab was active and
        // not just the list {one, two}.
        pane->setActiveTabID(pane->tabs().at(0)->id());
        first->resize(1000, 700);
        QTRY_COMPARE(storedSize(), QSize(1000, 700));
        if (maximised) {
            first->showMaximized();
            QTRY_VERIFY(defaults.boolValue(WindowDefaults::windowMaximizedKey()));
        }
        // Maximising must not overwrite the stored size: 1000 x 700 is what the window returns to
        // when it is restored.
        QCOMPARE(storedSize(), QSize(1000, 700));
        QCOMPARE(first->windowTitle(), QStringLiteral("one \u2014 Pelk"));

        OpenActions::openInNewWindow(three);
        MainWindow *second = shell.mostRecentWindow();
        QVERIFY(second != first);
        QCOMPARE(second->windowTitle(), QStringLiteral("three \u2014 Pelk"));
        // The new window takes the first one's normal size but not its maximised state.
        QVERIFY(!second->isMaximized());
        QCOMPARE(second->size(), QSize(1000, 700));
        // The exact offset is checked against a window in its normal place; where the first one is
        // maximised, the two positions only have to differ.
        if (maximised)
            QVERIFY(second->pos() != first->pos());
        else
            QTRY_COMPARE(second->pos(), first->pos() + QPoint(ApplicationShell::newWindowOffset, ApplicationShell::newWindowOffset));
        QMenu *windowMenu = MainMenu::menu(second->menuBar(), QStringLiteral("Window"));
        // Sent by hand, as Qt would send it when the menu opens, so the list of windows is brought
        // up to date without showing the menu.
        Q_EMIT windowMenu->aboutToShow();
        const QStringList listed = MainMenu::itemTitles(windowMenu);
        QVERIFY(listed.contains(QStringLiteral("one \u2014 Pelk")));
        QVERIFY(listed.contains(QStringLiteral("three \u2014 Pelk")));
        // In the order opened, whichever is in front.
        QVERIFY(listed.indexOf(QStringLiteral("one \u2014 Pelk")) < listed.indexOf(QStringLiteral("three \u2014 Pelk")));
        second->resize(900, 650);
        QTRY_COMPARE(storedSize(), QSize(900, 650)); // the window in front writes
        // In the maximised row the flag was true until now, so the second window has to write its
        // own state over it, not just its size.
        QVERIFY(!defaults.boolValue(WindowDefaults::windowMaximizedKey()));

        // Back to the first window by its Window menu entry: it keeps its state.
        QAction *entry = nullptr;
        for (QAction *action : windowMenu->actions()) {
            if (action->text() == QStringLiteral("one \u2014 Pelk"))
                entry = action;
        }
        // Stops here if no entry has the title, before the pointer is used.
        QVERIFY(entry);
        // The entry asks for the window, and the activation a desktop would then give it is made
        // by hand on the next line.
        entry->trigger();
        QApplication::setActiveWindow(first);
        QTRY_COMPARE(shell.mostRecentWindow(), first);
        QCOMPARE(first->isMaximized(), maximised);
        // From 900 x 650 back to 1000 x 700 with no resize: coming to the front is enough to write
        // a window's size again.
        QCOMPARE(storedSize(), QSize(1000, 700));
        // The two kinds of row part here. With a tray the shell closes the windows itself; without
        // one the quit function set above does.
        first->actions()->fixed(QStringLiteral("quit"))->trigger();
        QTRY_VERIFY(shell.mainWindows().isEmpty());
        // The second window was open until the end, yet neither its folder nor its size or state
        // may be what stays.
        QCOMPARE(defaults.stringValue(WindowDefaults::lastPanePathsKey()), one.toLocalFile());
        QCOMPARE(storedSize(), QSize(1000, 700));
        QCOMPARE(defaults.boolValue(WindowDefaults::windowMaximizedKey()), maximised);

        // Run twice, on the window of the running process and on the one rebuilt from the
        // defaults. A failed QCOMPARE in here leaves only the lambda, so the caller has to check
        // for it.
        const auto isTheFirst = [&](MainWindow *window) {
            QCOMPARE(tabsOf(window), (QList<QUrl>{one, two}));
            QCOMPARE(window->appState()->activePane()->activeTab()->url(), one);
            QCOMPARE(window->windowTitle(), QStringLiteral("one \u2014 Pelk"));
            QTRY_COMPARE(window->isMaximized(), maximised);
            // A maximised window has the size the screen gives it, so its own size is compared
            // only in the other rows.
            if (!maximised)
                QCOMPARE(window->size(), QSize(1000, 700));
            // The model keeps the normal size in both cases, so a maximised window still knows
            // what to shrink to.
            QCOMPARE(window->appState()->windowSize(), QSize(1000, 700));
        };
        // A later launch, with the process still running.
        if (tray) {
            shell.handleLaunchMessage(QString());
            QCOMPARE(shell.mainWindows().size(), 1);
            isTheFirst(shell.mostRecentWindow());
            // Without this the test would go on after a failure inside the lambda.
            if (QTest::currentTestFailed())
                return;
            // The window just reopened is still alive; it must not write to the defaults while the
            // restart below is read from them.
            shell.mostRecentWindow()->appState()->setWritesDefaults(false);
        }
        // A restart: what is stored.
        AppState restarted(PelkTest::windowStores());
        // Made without the shell, so nothing but the stored values can have shaped it. It is
        // declared after its model and therefore destroyed before it.
        MainWindow rebuilt(&restarted);
        rebuilt.show();
        isTheFirst(&rebuilt);
    }

    // Writers outside a window address the most recently active one; the launcher flag is one.
    void sheetStateIsPerWindow()
    {
        ApplicationShell shell;
        MainWindow *first = shell.openMainWindow();
        MainWindow *second = shell.openMainWindow();
        QVERIFY(first->sheetState() != second->sheetState());
        // The window opened last counts as the most recent, without an activation.
        QCOMPARE(&SheetState::shared(), second->sheetState());
        // Finds the sheet state from a widget inside the window, which has to give the same object
        // as asking the window itself.
        QCOMPARE(&SheetWindows::of(first->paneContainer()), first->sheetState());
        SheetState::shared().setClipboardHistoryPresented(true);
        QVERIFY(!first->sheetState()->isClipboardHistoryPresented());
        second->sheetState()->setClipboardHistoryPresented(false);

        // The launcher flag is the exception to the separation above: set on one window it shows
        // on the other, in both directions, and the listener hears one change, not an echo.
        QSignalSpy firstHears(first->sheetState(), &SheetState::globalLauncherVisibleChanged);
        second->sheetState()->setGlobalLauncherVisible(true);
        QVERIFY(first->sheetState()->globalLauncherVisible());
        QCOMPARE(firstHears.count(), 1);
        first->sheetState()->setGlobalLauncherVisible(false);
        QVERIFY(!second->sheetState()->globalLauncherVisible());

        // Destroyed rather than closed: the shared state has to move to the window left, or it
        // would refer to an object that is gone.
        delete second;
        QCOMPARE(&SheetState::shared(), first->sheetState());
    }

    void everySheetFieldStartsEmpty()
    {
        SheetState sheets;
        const QStringList partFields{
            "bulkRenameURLs", "archiveURLs", "permissionsURL", "searchScopeURL", "duplicatesRoot", "sizesRoot",
            "quickLookURL", "commitRepo", "getInfoURL", "toastMessage", "isQueuePanelPresented",
            "isAddConnectionPresented", "globalLauncherVisible", "terminalVisible", "terminalTabs", "activeTerminalID",
            "openConnectionURL", "historyURL", "diffURL", "diffRepo", "diffStaged", "blameURL", "stagingRepo",
            "branchPickerRepo", "stashRepo", "isClipboardHistoryPresented", "isSaveWorkspacePresented",
            "isLoadWorkspacePresented", "isSnippetsPresented", "isTrashHistoryPresented", "isSyncPresented", "syncLeft",
            "syncRight", "isSymlinkPresented", "symlinkSource", "symlinkPrefersHardLink", "isNewFromTemplatePresented",
            "newFileFolder", "isNewFilePresented", "isNewFolderWithSelectionPresented", "nfwsURLs"};
        // Guards the list above against a name lost in editing, which the loop would not notice.
        QCOMPARE(partFields.size(), 41);
        const QStringList fields = SheetState::fieldNames();
        const QMetaObject *meta = sheets.metaObject();
        for (const QString &name : partFields) {
            // Looks one way only: a listed name missing from SheetState fails, while a further
            // field there does not.
            QVERIFY2(fields.contains(name), qPrintable(name));
            // An unknown name gives index -1 and with it an invalid property, which the next check
            // reports by name.
            const QMetaProperty property = meta->property(meta->indexOfProperty(name.toLatin1().constData()));
            QVERIFY2(property.isValid(), qPrintable(name));
            const QVariant value = property.read(&sheets);
            // A QVariant made from the type alone holds that type's default value, such as false
            // or an empty string, so one comparison serves fields of every type.
            QVERIFY2(value == QVariant(property.metaType()), qPrintable(name));
        }
        QVERIFY(sheets.terminalTabs().isEmpty());
        QVERIFY(sheets.activeTerminalID().isNull());
    }

    void trayMenuWithNoDataReadsTheFixedEntries()
    {
        PelkTest::TempTree tree;
        FavoritesStore favorites(tree.makeFile(QStringLiteral("favorites.json"), "[]"));
        LocalConnections connections;
        RecentPathsStore recents{UserDefaults::standard(), PreferencesStore::shared()};
        QStringList log;
        AppState app(PelkTest::windowStores());
        // The tray gets a function for the application state, not a pointer, so it can ask for the
        // current one each time.
        TrayMenu tray([&app] { return &app; }, &favorites, &connections.store, &recents, countingActions(&log));
        // A section without entries leaves out its heading and its separator as well, so no two
        // separators meet.
        QCOMPARE(menuTitles(tray.menu()),
                 (QStringList{"Show Launcher", "Open Pelk Window", "-", "Settings…", "-", "Quit Pelk"}));
        tray.menu()->actions().last()->trigger();
        QCOMPARE(log, QStringList{"quit"});
    }

    // The tray names the keys bound now, as the shortcuts popover and the toolbar do: the
    // global hot keys as stored (none while one is off) and the settings command's binding.
    void trayKeysAreTheBindings()
    {
        PelkTest::TempTree tree;
        FavoritesStore favorites(tree.makeFile(QStringLiteral("favorites.json"), "[]"));
        LocalConnections connections;
        RecentPathsStore recents{UserDefaults::standard(), PreferencesStore::shared()};
        QStringList log;
        AppState app(PelkTest::windowStores());
        TrayMenu tray([&app] { return &app; }, &favorites, &connections.store, &recents, countingActions(&log));
        // The part after the tab, empty where an entry has none. Separators count in the index: 0
        // is the launcher, 1 the window, 2 a separator and 3 the settings.
        const auto key = [&tray](int index) { return tray.menu()->actions().at(index)->text().section(QLatin1Char('\t'), 1); };
        using Role = GlobalHotkeyChord::Role;
        QCOMPARE(key(0), GlobalHotkeyChord::stored(Role::launcher).displayText());
        QCOMPARE(key(0), QStringLiteral("Ctrl+Shift+Space"));
        QCOMPARE(key(1), GlobalHotkeyChord::stored(Role::window).displayText());
        QCOMPARE(key(3), WindowCommandBindings::chordText(CommandID::openSettings));
        const QList<ShortcutSection> popover = ShortcutsTable::sections();
        // The popover and the tray have to show the same text for the window hot key, so both must
        // read the stored chord.
        QCOMPARE(popover.first().rows.at(1).keys, key(1));

        // Changing the defaults is all it takes: the menu has to notice and drop the key text
        // while the entry stays.
        UserDefaults::standard().setBool(GlobalHotkeyChord::disabledDefaultsKey(Role::window), true);
        QTRY_COMPARE(key(1), QString());
        UserDefaults::standard().remove(GlobalHotkeyChord::disabledDefaultsKey(Role::window));
    }

    void trayMenuListsTheFirstEightOfEachSection()
    {
        PelkTest::TempTree tree;
        FavoritesStore favorites(tree.makeFile(QStringLiteral("favorites.json"), "[]"));
        // Given to the constructor, as the file has to be written before the store is made.
        LocalConnections connections({Connection{QUuid::createUuid(), QStringLiteral("Box"), ConnectionKind::webdav}});
        RecentPathsStore recents{UserDefaults::standard(), PreferencesStore::shared()};
        QList<Favorite> many;
        // Twelve, so that the limit of eight shows: "Fav 9" to "Fav 12" must be missing from the
        // titles.
        for (int i = 1; i <= 12; ++i)
            many.append({QUuid::createUuid(), QStringLiteral("Fav %1").arg(i), QStringLiteral("folder"),
                         QUrl::fromLocalFile(QStringLiteral("/tmp/fav%1").arg(i))});
        favorites.setFavorites(many);
        // The two awkward paths for a name: with a trailing slash the last part is empty, yet the
        // entry reads "projects", and the root has no name and reads "/".
        recents.setPaths({QUrl::fromLocalFile(QStringLiteral("/srv/projects/")), QUrl::fromLocalFile(QStringLiteral("/"))});
        QStringList log;
        AppState app(PelkTest::windowStores());
        TrayMenu tray([&app] { return &app; }, &favorites, &connections.store, &recents, countingActions(&log));
        const QStringList titles = menuTitles(tray.menu());
        QStringList expected{"Show Launcher", "Open Pelk Window", "-", "Favourites"};
        for (int i = 1; i <= 8; ++i)
            expected.append(QStringLiteral("Fav %1").arg(i));
        expected << "-" << "Recent" << "projects" << "/" << "-" << "Connections" << "Box" << "-" << "Settings…" << "-"
                 << "Quit Pelk";
        QCOMPARE(titles, expected);
        // The tooltip keeps the path as stored, with its trailing slash, where the title shows the
        // name alone.
        QCOMPARE(tray.menu()->actions().at(titles.indexOf(QStringLiteral("projects")))->toolTip(),
                 QStringLiteral("/srv/projects/"));
        QCOMPARE(TrayMenu::connectionSymbol(ConnectionKind::webdav), QStringLiteral("globe"));

        // A favourite moves the active tab and stores the pane folders; no window is needed.
        tray.menu()->actions().at(titles.indexOf(QStringLiteral("Fav 3")))->trigger();
        // One word in the log: the entry moves the tab itself and leaves just the bringing forward
        // to the actions.
        QCOMPARE(log, QStringList{"forward"});
        QCOMPARE(app.activePane()->activeTab()->url(), QUrl::fromLocalFile(QStringLiteral("/tmp/fav3")));
        QVERIFY(UserDefaults::standard().stringValue(WindowDefaults::lastPanePathsKey()).contains(QStringLiteral("/tmp/fav3")));
    }

    void hotKeysMapToX11AndNeverCollide()
    {
        using Role = GlobalHotkeyChord::Role;
        const auto launcher = GlobalHotkey::grabFor(GlobalHotkeyChord::defaultChord(Role::launcher));
        const auto window = GlobalHotkey::grabFor(GlobalHotkeyChord::defaultChord(Role::window));
        QVERIFY(launcher && window);
        // 0x20 is the X11 keysym of the space bar, the key the tray shows as "Ctrl+Shift+Space".
        QCOMPARE(launcher->keysym, 0x20u);
        QCOMPARE(launcher->modifiers, quint16(GlobalHotkey::controlMask | GlobalHotkey::shiftMask));
        QCOMPARE(window->modifiers, quint16(GlobalHotkey::mod4Mask | GlobalHotkey::shiftMask));
        QVERIFY(launcher->modifiers != window->modifiers);
        // The keysym is that of the small letter "k"; Shift would be a matter for the modifiers.
        QCOMPARE(GlobalHotkey::grabFor(GlobalHotkeyChord{GlobalHotkeyChord::optionMask, 40})->keysym, quint32('k'));
        // A key code without an X11 counterpart gives an empty optional, so a caller has to check
        // before using the grab.
        QVERIFY(!GlobalHotkey::grabFor(GlobalHotkeyChord{256, 93}));
        // An X11 grab matches the modifiers exactly, so a hot key needs one for each state of the
        // locks. With Caps Lock as 2 and Num Lock given as 16, base 4 yields 4, 4 + 2 = 6, 4 + 16
        // = 20 and 4 + 2 + 16 = 22.
        const QList<quint16> variants = GlobalHotkey::lockVariants(4, 16);
        QCOMPARE(variants, (QList<quint16>{4, 6, 20, 22}));

        // A stored value that cannot be read as a chord falls back to the default, so the launcher
        // keeps a key.
        UserDefaults::standard().setString(GlobalHotkeyChord::defaultsKey(Role::launcher), QStringLiteral("letters"));
        QCOMPARE(GlobalHotkeyChord::stored(Role::launcher), GlobalHotkeyChord::defaultChord(Role::launcher));
        // No X11 here: nothing is grabbed, nothing fails.
        GlobalHotkey hotkey(1);
        QVERIFY(!hotkey.install(GlobalHotkeyChord::defaultChord(Role::launcher), [] {}));
        QVERIFY(!hotkey.isInstalled());
    }

    void aLaterLaunchHandsItsURLOver()
    {
        SingleInstance running(QStringLiteral("pelk-test-instance"));
        // Before anyone listens the send reports false, which is how a launch learns that it is
        // the first.
        QVERIFY(!running.sendToRunning({QStringLiteral("pelk://open?path=/tmp")}, 200));
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::messageReceived);
        // The same name in the same process is enough to play the later launch: the two find each
        // other by the name.
        SingleInstance later(QStringLiteral("pelk-test-instance"));
        QVERIFY(later.sendToRunning({QStringLiteral("pelk://open?path=/tmp")}));
        // An empty list still has to arrive, as an empty message: it is the plain launch that just
        // brings the window forward.
        QVERIFY(later.sendToRunning({}));
        QTRY_COMPARE(received.count(), 2);
        // The messages arrive in the order sent and one by one; two launches are not joined into
        // one.
        QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("pelk://open?path=/tmp"));
        QCOMPARE(received.at(1).at(0).toString(), QString());
    }
};

PELK_TEST_CLASS(ApplicationShellTest)
#include "ApplicationShellTest.moc"
