/*
 * Tests a window's toolbar from the outside: simulated clicks, emitted address submissions and
 * triggered commands go in, and the results are read back from the app state, the shared stores
 * and the toolbar's own texts. The shared defaults and shortcuts are put in a known state before
 * each test, with two panes on two fresh folders. A test then builds its own window, which starts
 * from those seeded values, so the seeding has to come first. The look test is the exception: it
 * needs no window of the app and compares two bare buttons by their pixels.
 */
#include "TestRegistry.h"
#include "TempTree.h"

#include "ToolbarTestSupport.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Models/Remotes/RemoteSession.h"
#include "Models/Shortcuts/ShortcutStore.h"
#include "Platform/UserDefaults.h"
#include "Views/AddressBarView/AddressBarView.h"
#include "Views/Commands/FixedCommands.h"
#include "Views/Toolbar/PaneCountStepper.h"
#include "Views/Shell/WindowAppearance.h"
#include "Views/Toolbar/ToolbarButton.h"

#include <QAction>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <cstdlib>

using namespace Pelk;
using PelkTest::TempTree;
using PelkTest::ToolbarWindow;

// Every entry of the window toolbar: its texts and keys, when it is enabled and what it does.
class PelkToolbarTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test function and again before each data row, so a
    // preference or key binding changed by one test does not leak into the next through the shared
    // stores.
    void init()
    {
        // The reset comes before the writes below, as it would otherwise undo the seeded values.
        PelkTest::resetStandardDefaults();
        ShortcutStore::shared().resetAll();
        m_tree = std::make_unique<TempTree>();
        // The folders are joined by a comma in pane order: the first pane opens on left and the
        // second on right, which the history and pane switching tests rely on.
        UserDefaults::standard().setString(QStringLiteral("lastPanePaths"),
                                           m_tree->makeDir(QStringLiteral("left")) + QLatin1Char(',') + m_tree->makeDir(QStringLiteral("right")));
        // Two is the count the tests start from: the stepper's label reads 2, one removal reaches
        // the lower bound and two additions reach the upper one.
        UserDefaults::standard().setInt(QStringLiteral("paneCount"), 2);
    }

    void entriesInOrderWithTheirTexts()
    {
        ToolbarWindow w;
        PelkToolbar *bar = w.toolbar;
        // The expected order from left to right; a new toolbar entry belongs here at its place
        // and, if it has texts, in the table below.
        const QList<QWidget *> order{bar->sidebarButton(), bar->backButton(), bar->forwardButton(), bar->addressBar(),
                                     bar->hiddenFilesButton(), bar->commandPaletteButton(), bar->paneStepper(),
                                     bar->addPaneButton(), bar->shortcutsButton(), bar->inspectorButton()};
        // QRect::right() is left + width - 1, so neighbours may touch but not overlap: an entry at
        // 0 with width 30 ends at 29, and the next may start at 30 but not at 29. The failure
        // message is the index of the right one of the pair.
        for (int i = 1; i < order.size(); ++i)
            QVERIFY2(order.at(i - 1)->geometry().right() < order.at(i)->geometry().left(), qPrintable(QString::number(i)));

        // An empty string is an expectation too: Back and Forward must have no tooltip, and
        // entries without a hint must have an empty description.
        const struct
        {
            QWidget *widget;
            const char *help;
            const char *label;
            const char *hint;
        } texts[] = {
            {bar->sidebarButton(), "Toggle sidebar (Ctrl+Alt+S)", "Toggle sidebar", ""},
            {bar->backButton(), "", "Back", "Go to the previous folder"},
            {bar->forwardButton(), "", "Forward", "Go to the next folder"},
            {bar->hiddenFilesButton(), "Show hidden files", "Show hidden files", "Toggles whether dotfiles are visible in the file list"},
            {bar->commandPaletteButton(), "Command Palette (Ctrl+K)", "Command palette", "Open the command palette to run actions"},
            {bar->paneStepper()->minusButton(), "Remove pane (Ctrl+\u2212)", "Remove pane", ""},
            {bar->paneStepper()->plusButton(), "Add pane (Ctrl++)", "Add pane", ""},
            {bar->addPaneButton(), "Add pane (Ctrl++)", "Add pane", "Adds a new file pane to the workspace"},
            {bar->shortcutsButton(), "Keyboard shortcuts", "Keyboard shortcuts", "Lists every keyboard shortcut available in Pelk"},
            {bar->inspectorButton(), "Show inspector (Ctrl+Alt+I)", "Show inspector", "Toggles the inspector column on the right"},
        };
        for (const auto &entry : texts) {
            // Decoding as UTF-8 matters for the minus sign in the Remove pane text, which is
            // U+2212 and takes several bytes, not the ASCII hyphen.
            QCOMPARE(entry.widget->toolTip(), QString::fromUtf8(entry.help));
            QCOMPARE(entry.widget->accessibleName(), QString::fromUtf8(entry.label));
            QCOMPARE(entry.widget->accessibleDescription(), QString::fromUtf8(entry.hint));
        }
        QCOMPARE(bar->hiddenFilesButton()->text(), QStringLiteral("Show hidden"));
        QCOMPARE(bar->commandPaletteButton()->text(), QStringLiteral("Commands"));
        QCOMPARE(bar->addPaneButton()->text(), QStringLiteral("Pane"));
        QCOMPARE(bar->paneStepper()->countLabel()->text(), QStringLiteral("2"));
        // The label shows a bare number, so its accessible name has to say what is counted.
        QCOMPARE(bar->paneStepper()->countLabel()->accessibleName(), QStringLiteral("2 panes"));
        // The one key the toolbar binds itself.
        const QAction *sidebarKey = w.commands->fixed(FixedCommands::name(FixedCommand::toolbarToggleSidebar));
        QVERIFY(sidebarKey);
        QCOMPARE(sidebarKey->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    }

    void keyTextsFollowRebinding()
    {
        ToolbarWindow w;
        // The binding changes after the window is built, so this covers the live update of tooltip
        // and action, not just their first setup. The command modifier comes out as Ctrl in both.
        ShortcutStore::shared().set(KeyShortcut{QStringLiteral("p"), Modifiers{Modifiers::command | Modifiers::shift}},
                                    CommandID::openCommandPalette);
        QCOMPARE(w.toolbar->commandPaletteButton()->toolTip(), QStringLiteral("Command Palette (Ctrl+Shift+P)"));
        QCOMPARE(w.commands->action(CommandID::openCommandPalette)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    }

    // Enabled and disabled buttons are apart at a glance, in light and dark, also when the
    // look changed while a button was off (Back and "−" are, at start).
    void enabledAndDisabledLookApart_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void enabledAndDisabledLookApart()
    {
        QFETCH(bool, dark);
        const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
        QWidget host;
        auto *on = new ToolbarButton(PelkSymbol::Name::chevronLeft, &host);
        // Both buttons carry the same symbol, so a difference in contrast can come only from their
        // state.
        auto *off = new ToolbarButton(PelkSymbol::Name::chevronLeft, &host);
        off->move(40, 0);
        // The order is the point of the test: this button is off while the palette changes and is
        // switched on afterwards, the other the reverse. A button that kept a picture drawn for
        // the old look would show up in the contrast below.
        on->setEnabled(false);
        const QPalette look = WindowAppearance::palette(scheme, QColor(0x0A, 0x84, 0xFF), host.palette());
        host.setPalette(look);
        on->setEnabled(true);
        off->setEnabled(false);
        host.resize(80, 30);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // How far the symbol's strongest pixel stands from the window's colour.
        const int background = qGray(look.color(QPalette::Window).rgb());
        // The absolute difference serves both schemes, dark symbol on light and light on dark. The
        // maximum is taken because most pixels may be plain background, which would drown the
        // symbol in an average.
        const auto contrast = [background](QWidget *button) {
            const QImage image = button->grab().toImage();
            int most = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    most = std::max(most, std::abs(qGray(image.pixel(x, y)) - background));
            }
            return most;
        };
        const int enabled = contrast(on);
        const int disabled = contrast(off);
        // Both conditions are needed, on a grey scale of 0 to 255. Contrasts of 200 and 110 pass
        // with a gap of 90; 200 and 130 fail with a gap of 70; 90 and 5 have the gap, but the
        // enabled symbol itself is too faint.
        QVERIFY2(enabled >= 150 && enabled - disabled >= 80,
                 qPrintable(QStringLiteral("enabled %1, disabled %2").arg(enabled).arg(disabled)));
    }

    void paneCountBounds()
    {
        ToolbarWindow w;
        PaneCountStepper *stepper = w.toolbar->paneStepper();
        // From two panes this click goes to one, the lower bound, where only removing is switched
        // off.
        QTest::mouseClick(stepper->minusButton(), Qt::LeftButton);
        QCOMPARE(w.app.paneCount(), 1);
        QVERIFY(!stepper->minusButton()->isEnabled());
        QVERIFY(stepper->plusButton()->isEnabled());
        // The toolbar's add button and the stepper's plus act on the same count: one click here
        // and two on the stepper go from 1 to 4, the upper bound, where both must be disabled
        // together.
        QTest::mouseClick(w.toolbar->addPaneButton(), Qt::LeftButton);
        QTest::mouseClick(stepper->plusButton(), Qt::LeftButton);
        QTest::mouseClick(stepper->plusButton(), Qt::LeftButton);
        QCOMPARE(w.app.paneCount(), 4);
        QCOMPARE(stepper->countLabel()->text(), QStringLiteral("4"));
        QVERIFY(!stepper->plusButton()->isEnabled());
        QVERIFY(!w.toolbar->addPaneButton()->isEnabled());
        QVERIFY(stepper->minusButton()->isEnabled());
    }

    void backAndForwardFollowTheHistory()
    {
        ToolbarWindow w;
        QVERIFY(!w.toolbar->backButton()->isEnabled());
        QVERIFY(!w.toolbar->forwardButton()->isEnabled());
        const QString left = m_tree->path(QStringLiteral("left"));
        const QString inner = m_tree->makeDir(QStringLiteral("left/inner"));
        // The tab is moved directly, not through the toolbar, so the path text and the buttons
        // have to follow the tab's own change.
        w.tab()->navigate(QUrl::fromLocalFile(inner));
        QCOMPARE(w.toolbar->pathText(), inner);
        QVERIFY(w.toolbar->backButton()->isEnabled());
        QTest::mouseClick(w.toolbar->backButton(), Qt::LeftButton);
        QCOMPARE(w.tab()->url(), QUrl::fromLocalFile(left));
        QCOMPARE(w.toolbar->pathText(), left);
        QVERIFY(w.toolbar->forwardButton()->isEnabled());
        // Left is the oldest entry of the history, so after one step back only Forward has
        // somewhere to go.
        QVERIFY(!w.toolbar->backButton()->isEnabled());
        QTest::mouseClick(w.toolbar->forwardButton(), Qt::LeftButton);
        QCOMPARE(w.toolbar->pathText(), inner);
    }

    void switchingPanesShowsTheirFolderWithoutMoving()
    {
        ToolbarWindow w;
        QCOMPARE(w.toolbar->pathText(), m_tree->path(QStringLiteral("left")));
        PaneState *second = w.app.panes().at(1);
        w.app.setActivePaneID(second->id());
        QCOMPARE(w.toolbar->pathText(), m_tree->path(QStringLiteral("right")));
        // If showing the pane's folder in the address bar counted as a navigation, the history
        // would have grown past its first entry.
        QCOMPARE(second->activeTab()->history().size(), 1);
        // A new tab in the active pane shows its folder too.
        const QString other = m_tree->makeDir(QStringLiteral("other"));
        second->newTab(QUrl::fromLocalFile(other));
        QCOMPARE(w.toolbar->pathText(), other);
    }

    void submittingNavigatesAndStoresThePaneFolders()
    {
        ToolbarWindow w;
        const QString target = m_tree->makeDir(QStringLiteral("left/target"));
        // Emitting the signal leaves out typing and parsing and tests only the way from a
        // submitted address to the active tab.
        Q_EMIT w.toolbar->addressBar()->submitted(QUrl::fromLocalFile(target));
        QCOMPARE(w.tab()->url(), QUrl::fromLocalFile(target));
        QCOMPARE(w.toolbar->pathText(), target);
        // The comma makes this match the whole first entry: without it a stored left/target2 would
        // pass as well. The check follows the emit without a wait, so the folders must be stored
        // by then.
        QVERIFY(UserDefaults::standard().stringValue(QStringLiteral("lastPanePaths")).startsWith(target + QLatin1Char(',')));
    }

    void switchesRunTheirCommands()
    {
        ToolbarWindow w;
        QTest::mouseClick(w.toolbar->hiddenFilesButton(), Qt::LeftButton);
        QVERIFY(PreferencesStore::shared().showHiddenFiles());
        // The button names what the next click will do, while its symbol shows the present state:
        // with hidden files visible it reads Hide hidden beside an open eye.
        QCOMPARE(w.toolbar->hiddenFilesButton()->text(), QStringLiteral("Hide hidden"));
        QCOMPARE(w.toolbar->hiddenFilesButton()->toolTip(), QStringLiteral("Hide hidden files"));
        QCOMPARE(w.toolbar->hiddenFilesButton()->symbol(), PelkSymbol::Name::eye);
        QTest::mouseClick(w.toolbar->hiddenFilesButton(), Qt::LeftButton);
        QVERIFY(!PreferencesStore::shared().showHiddenFiles());
        QCOMPARE(w.toolbar->hiddenFilesButton()->symbol(), PelkSymbol::Name::eyeSlash);

        QTest::mouseClick(w.toolbar->inspectorButton(), Qt::LeftButton);
        QVERIFY(w.app.inspectorVisible());
        QCOMPARE(w.toolbar->inspectorButton()->toolTip(), QStringLiteral("Hide inspector (Ctrl+Alt+I)"));
        QCOMPARE(w.toolbar->inspectorButton()->symbol(), PelkSymbol::Name::sidebarRightFill);

        QTest::mouseClick(w.toolbar->commandPaletteButton(), Qt::LeftButton);
        QVERIFY(w.app.commandPaletteVisible());

        // The sidebar button and the toolbar's own key both run the sidebar command.
        int toggles = 0;
        QObject sidebar;
        // A counting handler stands in for a real sidebar. The button and the key's action each
        // have to reach it once, so a route that bypassed the command would leave the count below
        // two.
        w.commands->handle(CommandID::toggleSidebar, &sidebar, [&toggles] { ++toggles; });
        QTest::mouseClick(w.toolbar->sidebarButton(), Qt::LeftButton);
        w.commands->fixed(FixedCommands::name(FixedCommand::toolbarToggleSidebar))->trigger();
        QCOMPARE(toggles, 2);
    }

    void goToFolderIsAskedOfTheSheetState()
    {
        ToolbarWindow w;
        SheetState &sheets = SheetState::shared();
        QVERIFY(!sheets.isGoToFolderPresented());
        QAction *go = w.commands->fixed(FixedCommands::name(FixedCommand::goToFolder));
        QCOMPARE(go->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
        go->trigger();
        QVERIFY(sheets.isGoToFolderPresented());
        // The sheet state is shared beyond this window, so it is put back to the closed state the
        // first check of this test expects.
        sheets.setGoToFolderPresented(false);
    }

    void remoteTabsNavigateWithinTheirConnection()
    {
        ToolbarWindow w;
        Connection connection;
        connection.id = QUuid::createUuid();
        connection.name = QStringLiteral("box");
        auto session = std::make_shared<RemoteSession>(connection);
        w.app.activePane()->newRemoteTab(session);
        // A remote tab starts at the root of its connection, and the toolbar shows only the path
        // within it, not the session's full URL.
        QCOMPARE(w.toolbar->pathText(), QStringLiteral("/"));
        QVERIFY(!w.toolbar->addressBar()->scope().isLocal());
        // The session turns a path into a URL of its own, so the submitted address stays within
        // the same connection.
        Q_EMIT w.toolbar->addressBar()->submitted(session->url(QStringLiteral("/etc")));
        QCOMPARE(w.tab()->url(), session->url(QStringLiteral("/etc")));
        QCOMPARE(w.toolbar->pathText(), QStringLiteral("/etc"));

        // A location no session serves stays where it is.
        w.app.activePane()->newTab(QUrl(QStringLiteral("pelk-error://0F0F0F0F-0000-0000-0000-000000000001/")));
        const QUrl before = w.tab()->url();
        QVERIFY(!w.toolbar->addressBar()->scope().isLocal());
        // The target differs from the tab's present URL only in its path, so any move would show
        // in the comparison below.
        w.toolbar->navigateActiveTab(QUrl(QStringLiteral("pelk-error://0F0F0F0F-0000-0000-0000-000000000001/etc")));
        QCOMPARE(w.tab()->url(), before);
    }

private:
    // Replaced by init before each test, so folders made in one test are not found under the next
    // one's tree. It outlives the windows, which are local to the test functions.
    std::unique_ptr<TempTree> m_tree;
};

PELK_TEST_CLASS(PelkToolbarTest)
#include "PelkToolbarTest.moc"
