/*
 * Checks a main window's menu bar from the outside: what the menus hold, which keys the items
 * carry, when items are off and what triggering them does. Each test builds its own ShellWindow,
 * so state set in one window's model is not carried to the next test through that window. Actions
 * are looked up by their visible titles, and results are read back from AppState or SheetState,
 * from a picture of the drawn menu, or from files in the trash. A test with a _data partner runs
 * once for each of that partner's rows.
 */
#include "TestRegistry.h"
#include "DrawnText.h"
#include "ShellTestSupport.h"

#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/AppState/WindowItemActions.h"
#include "Models/Navigation/StandardLocation.h"
#include "Views/Commands/ActionRegistry.h"
#include "Views/Commands/FixedCommands.h"
#include "Views/CommandPalette/PaletteCommands.h"
#include "Views/Shell/MainMenu.h"
#include "Views/Shell/ShellCommands.h"
#include "Models/AppState/SheetState.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

using namespace Pelk;
using PelkTest::ShellWindow;

namespace {

// Finds an action by the exact text of its menu and item, ellipsis character included. Null means
// that either the menu or the item is missing; callers that use the result without a check rely on
// the title being there.
QAction *item(const MainWindow &window, const QString &menuTitle, const QString &title)
{
    QMenu *menu = MainMenu::menu(window.menuBar(), menuTitle);
    if (!menu)
        return nullptr;
    // The first match wins, so a title used twice in one menu would only ever give the upper item.
    for (QAction *action : menu->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

} // namespace

class MainMenuTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void menusHoldEveryItemInOrder_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("items");
        // The comparison is entry by entry, dashes included, so a dash added, dropped or moved
        // fails a row just as a missing item does. The Window row expects two dashes in a row
        // after Minimize.
        QTest::newRow("application") << "Pelk" << QStringList{"Check for Updates…", "-", "Settings…", "-", "Quit"};
        QTest::newRow("file") << "File" << QStringList{"New Tab", "Close Tab", "New Pane", "New File…"};
        QTest::newRow("edit") << "Edit"
                              << QStringList{"Cut", "Copy", "Paste", "-", "Select All", "Clipboard History…", "Duplicate", "Move to Trash", "Empty Trash…"};
        QTest::newRow("view") << "View"
                              << QStringList{"Command Palette", "Show Global Launcher", "Toggle Inspector", "Toggle Terminal", "-",
                                             "Add Pane", "Remove Pane", "-", "1 Pane", "2 Panes", "3 Panes", "4 Panes", "-",
                                             "Focus Next Pane", "Focus Previous Pane", "Focus Pane Below", "Focus Pane Above", "-",
                                             "Copy to Other Pane", "Move to Other Pane", "Swap Panes"};
        QTest::newRow("window") << "Window"
                                << QStringList{"Minimize", "-", "-", "Go to Folder…", "-", "Desktop", "Documents", "Downloads",
                                               "Applications", "Home", "Computer", "iCloud Drive", "Utilities", "Network",
                                               "AirDrop", "-", "Back", "Forward", "Enclosing Folder", "Open Selection"};
    }
    void menusHoldEveryItemInOrder()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, items);
        ShellWindow shell;
        QMenu *found = MainMenu::menu(shell.window->menuBar(), menu);
        QVERIFY(found);
        QStringList titles = MainMenu::itemTitles(found);
        // This desktop's names for the other platform's places stand in the Go items.
        for (QString &title : titles) {
            // The expected lists hold the labels from choiceLabel, while the menu shows
            // displayName. The search goes on after a match, so a label just written in is
            // compared with the later locations' display names too.
            for (StandardLocation location : allCases<StandardLocation>()) {
                if (title == StandardLocations::displayName(location))
                    title = choiceLabel(location);
            }
        }
        QCOMPARE(titles, items);
    }

    void itemsCarryTheirKeys_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QKeySequence>("key");
        // The title is both the row's name in the test output and the text the action is looked up
        // by. It is read as UTF-8 because some titles hold "…", which Latin-1 would break into
        // three characters.
        const auto row = [](const char *menu, const char *title, QKeySequence key) {
            QTest::newRow(title) << QString::fromUtf8(menu) << QString::fromUtf8(title) << key;
        };
        row("File", "New Tab", QKeySequence(Qt::CTRL | Qt::Key_T));
        row("File", "Close Tab", QKeySequence(Qt::CTRL | Qt::Key_W));
        row("File", "New Pane", QKeySequence(Qt::CTRL | Qt::Key_N));
        row("File", "New File…", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N));
        row("Window", "Go to Folder…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
        row("Window", "Back", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
        row("Window", "Forward", QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
        row("Window", "Enclosing Folder", QKeySequence(Qt::CTRL | Qt::Key_Up));
        row("Window", "Open Selection", QKeySequence(Qt::CTRL | Qt::Key_Down));
        row("Edit", "Cut", QKeySequence(Qt::CTRL | Qt::Key_X));
        row("Edit", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C));
        row("Edit", "Paste", QKeySequence(Qt::CTRL | Qt::Key_V));
        row("Edit", "Select All", QKeySequence(Qt::CTRL | Qt::Key_A));
        // Only Shift sets this key apart from Forward's Ctrl+] in the Window menu.
        row("Edit", "Clipboard History…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight));
        row("Edit", "Duplicate", QKeySequence(Qt::CTRL | Qt::Key_D));
        row("Edit", "Move to Trash", QKeySequence(Qt::CTRL | Qt::Key_Backspace));
        row("Edit", "Empty Trash…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backspace));
        // An empty sequence is an expectation too: the item must exist and carry no shortcut.
        row("Pelk", "Check for Updates…", QKeySequence());
        row("Pelk", "Quit", QKeySequence(Qt::CTRL | Qt::Key_Q));
        row("View", "Command Palette", QKeySequence(Qt::CTRL | Qt::Key_K));
        row("View", "Show Global Launcher", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space));
        row("View", "Toggle Inspector", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
        row("View", "Toggle Terminal", QKeySequence(Qt::CTRL | Qt::Key_QuoteLeft));
        row("View", "Add Pane", QKeySequence(Qt::CTRL | Qt::Key_Equal));
        row("View", "Remove Pane", QKeySequence(Qt::CTRL | Qt::Key_Minus));
        // Of the four pane-count items only this one has a row, and of the four focus items only
        // Focus Next Pane and Focus Pane Above.
        row("View", "3 Panes", QKeySequence(Qt::CTRL | Qt::Key_3));
        row("View", "Focus Next Pane", QKeySequence(Qt::META | Qt::ALT | Qt::Key_Right));
        row("View", "Focus Pane Above", QKeySequence(Qt::META | Qt::ALT | Qt::Key_Up));
        row("View", "Copy to Other Pane", QKeySequence(Qt::Key_F5));
        row("View", "Move to Other Pane", QKeySequence(Qt::Key_F6));
        row("View", "Swap Panes", QKeySequence(Qt::META | Qt::ALT | Qt::Key_S));
    }
    void itemsCarryTheirKeys()
    {
        QFETCH(QString, menu);
        QFETCH(QString, title);
        QFETCH(QKeySequence, key);
        ShellWindow shell;
        QAction *action = item(*shell.window, menu, title);
        QVERIFY2(action, qPrintable(title));
        // QAction::shortcut() gives the first of an action's shortcuts, so further ones are not
        // seen here. The other forms of Add Pane's key are pressed for real in
        // addPaneTakesEveryFormOfItsKey.
        QCOMPARE(action->shortcut(), key);
    }

    // The View menu draws each item's chord as the command palette shows it (Ctrl++ and Ctrl+−
    // for the pane count, not Qt's own "Ctrl+=" and "Ctrl+-"): one form of a chord wherever it
    // is shown.
    void viewMenuDrawsThePalettesChords_data()
    {
        QTest::addColumn<QString>("title");
        for (const char *title : {"Add Pane", "Remove Pane", "Toggle Inspector", "Swap Panes"})
            QTest::newRow(title) << QString::fromLatin1(title);
    }
    void viewMenuDrawsThePalettesChords()
    {
        QFETCH(QString, title);
        ShellWindow shell;
        // The palette's commands are built from the same window's state and actions as the menu,
        // so both sides of the comparison come from one shell.
        PaletteCommands::Environment environment;
        environment.app = shell.app.get();
        environment.actions = shell.window->actions();
        environment.sheets = shell.window->sheetState();
        // The expected chord is taken from the palette's row with the same title, not written out
        // here. It stays unset when no row matches, and the check below turns down both that and
        // an empty subtitle.
        std::optional<QString> hint;
        for (const PaletteCommand &row : PaletteCommands::all(environment)) {
            if (row.title == title)
                hint = row.subtitle;
        }
        QVERIFY(hint && !hint->isEmpty());

        QMenu *view = MainMenu::menu(shell.window->menuBar(), QStringLiteral("View"));
        QFont font = view->font();
        font.setStyleStrategy(QFont::NoAntialias); // each glyph pixel in the text's own colour
        view->setFont(font);
        // popup() returns at once where exec() would hold the test until the menu closed. The
        // picture may only be taken once the menu is exposed.
        view->popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QAction *action = item(*shell.window, QStringLiteral("View"), title);
        QVERIFY(action);
        const QImage picture = PelkTest::seenPicture(view);
        // The search is kept to this item's own rectangle, so a title or chord drawn in another
        // row can't satisfy it. For Add Pane, a menu that drew "Ctrl+=" would pass the title check
        // and fail the one for the palette's chord.
        const QRect row = view->actionGeometry(action);
        QVERIFY2(PelkTest::findDrawnText(picture, title, font, row), qPrintable(title));
        QVERIFY2(PelkTest::findDrawnText(picture, *hint, font, row), qPrintable(*hint));
        view->hide();
    }

    void locationItemsUseShiftCtrlButDownloads()
    {
        ShellWindow shell;
        QMenu *window = MainMenu::menu(shell.window->menuBar(), QStringLiteral("Window"));
        for (StandardLocation location : allCases<StandardLocation>()) {
            QAction *action = item(*shell.window, QStringLiteral("Window"), StandardLocations::displayName(location));
            QVERIFY2(action, qPrintable(rawValue(location)));
            // Downloads is the one place expected on Ctrl+Alt; the others are expected on
            // Ctrl+Shift. Only the modifiers of the first key combination are compared, so the
            // letters themselves are not pinned here.
            const Qt::KeyboardModifiers expected = location == StandardLocation::downloads
                                                       ? (Qt::ControlModifier | Qt::AltModifier)
                                                       : (Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(action->shortcut()[0].keyboardModifiers(), expected);
        }
        QVERIFY(window);
    }

    // The places this desktop has nothing for are shown off, with a tooltip that says why;
    // the others are on.
    void placesWithoutACounterpartAreOff()
    {
        ShellWindow shell;
        QMenu *window = MainMenu::menu(shell.window->menuBar(), QStringLiteral("Window"));
        // A QMenu doesn't show its actions' tooltips unless told to, so without this flag the
        // reason set on a disabled place would never be seen.
        QVERIFY(window->toolTipsVisible());
        for (StandardLocation location : allCases<StandardLocation>()) {
            QAction *action = item(*shell.window, QStringLiteral("Window"), StandardLocations::displayName(location));
            const bool available = StandardLocations::isAvailable(location);
            QCOMPARE(action->isEnabled(), available);
            // Checked both ways: an unavailable place must give the reason, and an available one
            // must not.
            QCOMPARE(action->toolTip().contains(QStringLiteral("no counterpart")), !available);
        }
        // The loop above takes its expectation from isAvailable, so it would still pass if that
        // called every place available. These three are named outright and must be off whatever it
        // says.
        for (const char *name : {"Cloud Drive", "Utilities", "Nearby Sharing"})
            QVERIFY(!item(*shell.window, QStringLiteral("Window"), QString::fromUtf8(name))->isEnabled());
    }

    // Every disabled condition follows the window model.
    void disabledConditionsFollowTheModel()
    {
        ShellWindow shell;
        AppState &app = *shell.app;
        // The action is looked up afresh on each call and used without a null check, so the titles
        // passed in must exist in the menu.
        const auto enabled = [&](const char *menu, const char *title) {
            return item(*shell.window, QString::fromUtf8(menu), QString::fromUtf8(title))->isEnabled();
        };
        // With a single pane there is no other pane to copy to, move to or swap with, yet Remove
        // Pane is expected to stay on.
        app.setPaneCount(1);
        QVERIFY(!enabled("View", "Copy to Other Pane"));
        QVERIFY(!enabled("View", "Move to Other Pane"));
        QVERIFY(!enabled("View", "Swap Panes"));
        QVERIFY(enabled("View", "Remove Pane"));
        // Nothing has been navigated or selected in this window yet, so there is no history to
        // step through and nothing to open, duplicate or trash. Empty Trash… doesn't depend on the
        // selection.
        QVERIFY(!enabled("Window", "Back"));
        QVERIFY(!enabled("Window", "Forward"));
        QVERIFY(!enabled("Window", "Open Selection"));
        QVERIFY(!enabled("Edit", "Duplicate"));
        QVERIFY(!enabled("Edit", "Move to Trash"));
        QVERIFY(enabled("Edit", "Empty Trash…"));
        // At four panes the two ways to add one differ: New Pane goes off while Add Pane stays on.
        // paneItemsActOnTheModel shows that triggering Add Pane at four leaves the count at four.
        app.setPaneCount(4);
        QVERIFY(!enabled("File", "New Pane"));
        QVERIFY(enabled("View", "Add Pane"));
        QVERIFY(enabled("View", "Swap Panes"));
        app.setSelectedURLs({QUrl::fromLocalFile(QStringLiteral("/tmp"))});
        QVERIFY(enabled("Window", "Open Selection"));
        QVERIFY(enabled("Edit", "Duplicate"));
        // Leaving the first folder gives Back somewhere to go, and going back in turn gives
        // Forward somewhere to go, so the two steps have to run in this order.
        app.activePane()->activeTab()->navigate(QUrl::fromLocalFile(QStringLiteral("/")));
        QVERIFY(enabled("Window", "Back"));
        app.activePane()->activeTab()->goBack();
        QVERIFY(enabled("Window", "Forward"));
        app.setPaneCount(1);
    }

    void paneItemsActOnTheModel()
    {
        ShellWindow shell;
        AppState &app = *shell.app;
        app.setPaneCount(3);
        // The ids are kept because positions change: the swap below moves panes in the list, and
        // only the id tells which pane is which afterwards.
        const QUuid first = app.panes().at(0)->id();
        const QUuid second = app.panes().at(1)->id();
        app.setActivePaneID(first);
        item(*shell.window, QStringLiteral("View"), QStringLiteral("Focus Pane Below"))->trigger();
        QCOMPARE(app.activePaneID(), second);
        item(*shell.window, QStringLiteral("View"), QStringLiteral("Focus Pane Above"))->trigger();
        QCOMPARE(app.activePaneID(), first);
        // The list starts as first, second, third with first active. After the swap second stands
        // at index 0, and first is still the active pane: being active follows the pane, not the
        // position.
        item(*shell.window, QStringLiteral("View"), QStringLiteral("Swap Panes"))->trigger();
        QCOMPARE(app.panes().at(0)->id(), second);
        QCOMPARE(app.activePaneID(), first);
        // Three panes become four with the first trigger, and the second changes nothing, so the
        // count ends at four and not five.
        item(*shell.window, QStringLiteral("View"), QStringLiteral("Add Pane"))->trigger();
        item(*shell.window, QStringLiteral("View"), QStringLiteral("Add Pane"))->trigger();
        QCOMPARE(app.paneCount(), 4);
        app.setPaneCount(1);
    }

    // Add Pane is shown as Ctrl++: every way the keys give it adds a pane, X11's
    // Shift-held "+" included (Ctrl+Shift+= on a US keyboard).
    void addPaneTakesEveryFormOfItsKey_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // keyClick sends the key and modifiers just as given, with no keyboard layout in between,
        // so each row spells out the event as Qt would deliver it.
        QTest::newRow("Ctrl+=") << int(Qt::Key_Equal) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl++") << int(Qt::Key_Plus) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+Shift++ as X11 reports it") << int(Qt::Key_Plus) << int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("Ctrl++ on the keypad") << int(Qt::Key_Plus) << int(Qt::ControlModifier | Qt::KeypadModifier);
    }
    void addPaneTakesEveryFormOfItsKey()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        ShellWindow shell;
        AppState &app = *shell.app;
        app.setPaneCount(1);
        // Shortcuts are matched for the active window, so a key sent before the window is active
        // could be lost.
        QVERIFY(QTest::qWaitForWindowActive(shell.window.get()));
        QTest::keyClick(shell.window.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE(app.paneCount(), 2);
        app.setPaneCount(1);
    }

    void newTabOpensOnTheSameFolderAndNewFileAsksForItsSheet()
    {
        ShellWindow shell;
        AppState &app = *shell.app;
        const QUrl folder = QUrl::fromLocalFile(PelkTest::HomeFolders::home());
        // Moving to a known folder first gives the new tab and the new file sheet a definite
        // folder to be compared with.
        app.activePane()->activeTab()->navigate(folder);
        const int tabs = int(app.activePane()->tabs().size());
        item(*shell.window, QStringLiteral("File"), QStringLiteral("New Tab"))->trigger();
        QCOMPARE(int(app.activePane()->tabs().size()), tabs + 1);
        QCOMPARE(app.activePane()->activeTab()->url(), folder);
        SheetState &sheets = *shell.window->sheetState();
        // The spy must exist before the item is triggered, or it would miss the signal. A count of
        // one also rules out the sheet being announced twice.
        QSignalSpy presented(&sheets, &SheetState::isNewFilePresentedChanged);
        item(*shell.window, QStringLiteral("File"), QStringLiteral("New File…"))->trigger();
        QCOMPARE(sheets.newFileFolder(), folder);
        QCOMPARE(presented.count(), 1);
    }

    // With nothing selected the shown folder itself is the source: never into itself or below it.
    void otherPaneTransferOfTheShownFolderNeverTargetsItself()
    {
        ShellWindow shell;
        AppState &app = *shell.app;
        PelkTest::HomeFolders folders;
        const QString outer = folders.make(QStringLiteral("outer"));
        const QString inner = folders.make(QStringLiteral("outer/inner"));
        const QString elsewhere = folders.make(QStringLiteral("elsewhere"));
        app.setPaneCount(2);
        app.setActivePaneID(app.panes().at(0)->id());
        app.panes().at(0)->activeTab()->navigate(QUrl::fromLocalFile(outer));
        // With the selection cleared, selectionOrActive falls back to the folder the active pane
        // shows, here outer. Copying outer into outer and moving it into outer/inner both give no
        // job; elsewhere, which lies beside it, gives one.
        app.setSelectedURLs({});
        const QList<QUrl> sources = app.selectionOrActive();
        QCOMPARE(sources, QList<QUrl>{QUrl::fromLocalFile(outer)});
        QVERIFY(WindowItemActions::transferJobs(sources, QUrl::fromLocalFile(outer), TransferKind::copy).isEmpty());
        QVERIFY(WindowItemActions::transferJobs(sources, QUrl::fromLocalFile(inner), TransferKind::move).isEmpty());
        QCOMPARE(WindowItemActions::transferJobs(sources, QUrl::fromLocalFile(elsewhere), TransferKind::copy).size(), 1);

        // Several selected go to the queue in one order every run, not the selection set's.
        QList<QUrl> named;
        // The names are added in alphabetical order and then put through a QSet, which keeps no
        // order. With eight names there are 40320 possible orders, so an unsorted result would
        // hardly ever match by chance.
        for (const char *name : {"a", "b", "c", "d", "e", "f", "g", "h"})
            named << QUrl::fromLocalFile(folders.make(QStringLiteral("outer/") + QLatin1String(name)));
        app.setSelectedURLs(QSet<QUrl>(named.cbegin(), named.cend()));
        QCOMPARE(app.selectionOrActive(), named);
        app.setPaneCount(1);
    }

    void emptyTrashAsksBeforeDeleting()
    {
        ShellWindow shell;
        // The trash is found through XDG_DATA_HOME, which must be set before this runs: unset, the
        // path would be /Trash at the root.
        const QString trash = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Trash");
        QDir().mkpath(trash + QStringLiteral("/files"));
        QDir().mkpath(trash + QStringLiteral("/info"));
        QFile file(trash + QStringLiteral("/files/old.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A trashed file is a pair in the desktop trash layout: files/old.txt holds the content,
        // and info/old.txt.trashinfo, named after it, records where it came from and when it was
        // deleted.
        QFile info(trash + QStringLiteral("/info/old.txt.trashinfo"));
        QVERIFY(info.open(QIODevice::WriteOnly));
        info.write("[Trash Info]\nPath=/tmp/old.txt\nDeletionDate=2026-01-01T00:00:00\n");
        info.close();

        QAction *empty = item(*shell.window, QStringLiteral("Edit"), QStringLiteral("Empty Trash…"));
        // The test goes on while the question is open, so triggering must not block. The box is
        // then found by its object name among the window's children.
        empty->trigger();
        QMessageBox *ask = nullptr;
        QTRY_VERIFY((ask = shell.window->findChild<QMessageBox *>(QStringLiteral("emptyTrashConfirmation"))));
        QVERIFY(QFile::exists(file.fileName()));
        ask->button(QMessageBox::Cancel)->click();
        // Lets events already queued run first, so a deletion posted by the click would show in
        // the check that follows.
        QTest::qWait(0);
        QVERIFY(QFile::exists(file.fileName()));

        empty->trigger();
        QTRY_VERIFY((ask = shell.window->findChild<QMessageBox *>(QStringLiteral("emptyTrashConfirmation"))));
        for (QAbstractButton *button : ask->buttons()) {
            // The button is picked by its role, so its wording can change without breaking this
            // test.
            if (ask->buttonRole(button) == QMessageBox::DestructiveRole)
                button->click();
        }
        QTRY_VERIFY(!QFile::exists(file.fileName()));
    }
};

// The .moc file is included after the class because Q_OBJECT is used in a .cpp file: the generated
// code needs the full class definition before it.
PELK_TEST_CLASS(MainMenuTest)
#include "MainMenuTest.moc"
