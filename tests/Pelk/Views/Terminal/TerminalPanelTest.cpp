/*
 * Drives a real terminal panel in a shell window through its tabs, keys, questions and header
 * buttons, and checks the outcome on both sides: the sheet state and widgets in the window, and
 * the shell processes in the system. A typical test opens a TerminalWindow, waits until the view
 * and its shell exist, acts by key click or menu entry, then compares. What the panel changes
 * itself is compared at once, while focus, painting and processes are waited for with the QTRY
 * macros, since they follow later. Preferences, user defaults and the clipboard are shared by the
 * whole application, so tests that change them also set them back.
 */
#include "TestRegistry.h"
#include "TempTree.h"
#include "TerminalViewTestSupport.h"

#include "../FileList/FileListTestSupport.h"

#include "Models/AppState/AppState.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"
#include "Platform/UserDefaults.h"
#include "Views/Commands/ActionRegistry.h"
#include "Views/FileList/FileListController.h"
#include "Views/FileList/FileListView.h"
#include "Views/PaneContainerView.h"
#include "Views/Panes/PaneView.h"
#include "Views/Shell/TerminalArea.h"
#include "Views/Shell/WorkArea.h"
#include "Views/Terminal/TerminalPanelHeader.h"
#include "Views/Terminal/TerminalTabChip.h"
#include "Views/Terminal/TerminalTabStrip.h"
#include "Views/Terminal/TerminalTabs.h"

#include <QAction>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

using namespace Pelk;
using PelkTest::kShellWait;
using PelkTest::showsLine;
using PelkTest::buttonNamed;
using PelkTest::TempTree;
using PelkTest::TerminalWindow;
using PelkTest::typeLine;

namespace {

// The sessions in strip order, as plain pointers. The shared pointers in the sheet state stay the
// owners, so the list is a snapshot: once a tab is closed, its pointer may serve for comparison
// but must not be followed.
QList<TerminalSession *> tabsOf(const SheetState &sheets)
{
    QList<TerminalSession *> tabs;
    for (const QSharedPointer<TerminalSession> &tab : sheets.terminalTabs())
        tabs.append(tab.data());
    return tabs;
}

// The tabs as letters: the first three are A, B and C, a new one "+".
QString lettersOf(const SheetState &sheets, const QList<TerminalSession *> &first)
{
    // Tabs are recognised by address in the earlier snapshot, so the string shows order, losses
    // and additions at once: a copy made after B in A, B, C reads "AB+C".
    QString letters;
    for (TerminalSession *tab : tabsOf(sheets)) {
        const qsizetype at = first.indexOf(tab);
        // Adding an index to u'A' gives a wide integer, hence the cast back: index 2 becomes 'C'.
        // A tab that the snapshot lacks has index -1 and becomes '+'.
        letters += at < 0 ? QChar(u'+') : QChar(char16_t(u'A' + at));
    }
    return letters;
}

// The keyboard is in the widget or inside it (an empty list keeps the keys in its body).
bool holdsFocus(const QWidget *widget)
{
    // There may be no focus widget, for instance while the window is inactive. That counts as not
    // holding the keyboard.
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

// Runs a chip's context menu entry without opening the menu. The text must match exactly; an entry
// that isn't there triggers nothing, and the caller notices by its own checks.
void triggerMenuEntry(TerminalTabChip *chip, const QString &entry)
{
    // The menu is built for this call and deleted below, after the loop, because its actions must
    // live until the last one has been compared. The chip is not touched again after the trigger,
    // which may have closed its tab.
    QMenu *menu = chip->makeMenu();
    for (QAction *action : menu->actions()) {
        if (action->text() == entry)
            action->trigger();
    }
    delete menu;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. A failed QVERIFY or QCOMPARE returns from the slot it stands in, so later
// steps can rely on what earlier ones checked.
class TerminalPanelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row starts from tabs A, B and C. The operation is a verb and its argument, either a tab
    // letter for the menu entries or a key name; the two last columns are the tabs expected
    // afterwards, written as lettersOf() writes them, and the letter of the active one.
    void tabOperations_data()
    {
        // Index of the tab made active before the operation: 0 is A, 2 is C.
        QTest::addColumn<int>("active");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("tabs");
        QTest::addColumn<QChar>("activeAfter");
        QTest::newRow("closing the active middle tab activates its right neighbour") << 1 << "close B" << "AC" << QChar(u'C');
        QTest::newRow("closing the active last tab activates the new last") << 2 << "close C" << "AB" << QChar(u'B');
        QTest::newRow("closing an inactive tab keeps the active one") << 0 << "close B" << "AC" << QChar(u'A');
        QTest::newRow("close others") << 0 << "others B" << "B" << QChar(u'B');
        QTest::newRow("duplicate goes right after its source") << 0 << "duplicate B" << "AB+C" << QChar(u'+');
        QTest::newRow("Ctrl+Shift+[ on the first wraps to the last") << 0 << "key [" << "ABC" << QChar(u'C');
        QTest::newRow("Ctrl+Shift+] on the last wraps to the first") << 2 << "key ]" << "ABC" << QChar(u'A');
        QTest::newRow("Ctrl+5 with three tabs does nothing") << 1 << "key 5" << "ABC" << QChar(u'B');
        QTest::newRow("Ctrl+3") << 0 << "key 3" << "ABC" << QChar(u'C');
        QTest::newRow("Ctrl+Shift+W") << 1 << "key w" << "AC" << QChar(u'C');
        QTest::newRow("Ctrl+Shift+T") << 0 << "key t" << "ABC+" << QChar(u'+');
    }
    // Keys are typed into the command line: they act on the terminal's tabs, never on the
    // window's file tabs or panes, whose commands share them.
    void tabOperations()
    {
        QFETCH(int, active);
        QFETCH(QString, operation);
        QFETCH(QString, tabs);
        QFETCH(QChar, activeAfter);
        TempTree tree;
        const QString sub = tree.makeDir(QStringLiteral("sub"));
        TerminalWindow w(tree.url());
        QTRY_VERIFY(w.view());
        w.panel->addTab();
        w.panel->addTab();
        // The window opens with one tab, so two more make three. This snapshot defines which
        // session is A, B or C for the rest of the test.
        const QList<TerminalSession *> first = tabsOf(w.sheets());
        QCOMPARE(first.size(), 3);
        // B gets a name and a folder that differ from its neighbours', so that the duplicate rows
        // can tell what is carried over: the folder is, the name is not.
        first.at(1)->setDisplayName(QStringLiteral("named"));
        blockingWait(first.at(1)->run(QStringLiteral("cd ") + sub));
        // A live shell's folder is followed from the shell once it has changed there.
        QTRY_COMPARE_WITH_TIMEOUT(first.at(1)->cwd(), FileNameCodec::fileUrl(sub), kShellWait);
        // The process ids are noted now, because a closed tab's session can't be asked for its
        // shell afterwards.
        QList<qint64> shells;
        for (TerminalSession *tab : first)
            shells.append(tab->shellPid());
        // Adding tabs moves the active one, so the row's starting tab is set last. The key rows
        // type into the line, which must have the keyboard first.
        w.sheets().setActiveTerminalID(first.at(active)->id());
        QTRY_VERIFY(w.line()->hasFocus());
        // Both counts are taken before the operation: a key that reached the window's own commands
        // would show up as a changed number of file tabs or panes.
        const int fileTabs = int(w.app->activePane()->tabs().size());
        const int panes = w.app->paneCount();

        // "close B" splits into "close" and "B", and 'B' - 'A' gives index 1. The key rows have no
        // tab letter, so their target stays a null id that no branch uses.
        const QString verb = operation.section(u' ', 0, 0);
        const QString what = operation.section(u' ', 1);
        const QUuid target = verb == QLatin1String("key") ? QUuid() : first.at(what.at(0).unicode() - u'A')->id();
        // The menu verbs go through the tab's chip, the keys through the command line. With Shift
        // held, the brackets are sent as braces, the key Qt reports for them on a US keyboard. A
        // digit is counted up from Key_0, so "key 5" sends Key_5.
        if (verb == QLatin1String("close"))
            triggerMenuEntry(w.panel->tabStrip()->chipFor(target), QStringLiteral("Close"));
        else if (verb == QLatin1String("others"))
            triggerMenuEntry(w.panel->tabStrip()->chipFor(target), QStringLiteral("Close Others"));
        else if (verb == QLatin1String("duplicate"))
            triggerMenuEntry(w.panel->tabStrip()->chipFor(target), QStringLiteral("Duplicate"));
        else if (what == QLatin1String("["))
            QTest::keyClick(w.line(), Qt::Key_BraceLeft, Qt::ControlModifier | Qt::ShiftModifier);
        else if (what == QLatin1String("]"))
            QTest::keyClick(w.line(), Qt::Key_BraceRight, Qt::ControlModifier | Qt::ShiftModifier);
        else if (what == QLatin1String("w"))
            QTest::keyClick(w.line(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
        else if (what == QLatin1String("t"))
            QTest::keyClick(w.line(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        else
            QTest::keyClick(w.line(), Qt::Key(Qt::Key_0 + what.toInt()), Qt::ControlModifier);

        // Compared without waiting: the list of tabs must be right as soon as the menu entry or
        // key returns. These shells sit idle, so no question comes between.
        QCOMPARE(lettersOf(w.sheets(), first), tabs);
        const QList<TerminalSession *> after = tabsOf(w.sheets());
        // The position in the expected string is also the position in the list, as the comparison
        // above has shown the two to agree. In "AC" with C active this gives 1, in "AB+C" with '+'
        // it gives 2.
        const qsizetype activeAt = activeAfter == u'+' ? tabs.indexOf(u'+') : tabs.indexOf(activeAfter);
        QCOMPARE(w.sheets().activeTerminalID(), after.at(activeAt)->id());
        QCOMPARE(w.panel->activeSession(), after.at(activeAt));
        // The sheet state and the panel must agree at once; the view that shows the session is
        // given time to follow.
        QTRY_COMPARE(w.view()->session(), after.at(activeAt));
        QCOMPARE(int(w.app->activePane()->tabs().size()), fileTabs);
        QCOMPARE(w.app->paneCount(), panes);
        QVERIFY(!w.sheets().isClipboardHistoryPresented());
        // Every shell of a closed tab ends; the others keep theirs.
        for (int i = 0; i < 3; ++i) {
            // For the result "AC" the letters A and C are found and B is not, so B's process must
            // be gone and the other two alive. A process needs a moment to end, hence the wait.
            const bool kept = tabs.contains(QChar(u'A' + i));
            QTRY_VERIFY_WITH_TIMEOUT(TerminalTest::exists(shells.at(i)) == kept, kShellWait);
        }
        // The copy stands at index 2, right behind B, as the row expects "AB+C". It must have a
        // shell of its own: two tabs on one process would share input and end together.
        if (verb == QLatin1String("duplicate")) {
            TerminalSession *copy = after.at(2);
            QCOMPARE(copy->cwd(), FileNameCodec::fileUrl(sub));
            QVERIFY(copy->displayName().isEmpty());
            QVERIFY(copy->hasShell());
            QVERIFY(copy->shellPid() != first.at(1)->shellPid());
        }
    }

    // Outside the panel the window's keys are the window's.
    void windowKeysActOutsideThePanel()
    {
        TerminalWindow w;
        QTRY_VERIFY(w.view());
        // The keyboard is moved to the file list by hand, as the panel's command line would
        // otherwise receive the keys.
        PaneView *pane = w.window->paneContainer()->activePaneView();
        pane->fileList()->currentBody()->setFocus();
        QTRY_VERIFY(holdsFocus(pane->fileList()));
        const qsizetype fileTabs = w.app->activePane()->tabs().size();
        // Sent to whichever widget really holds the keyboard, since that may be a child of the
        // list. The same Ctrl+T typed into the command line swaps characters instead.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(w.app->activePane()->tabs().size(), fileTabs + 1);
        // The new tab is a file tab; the terminal still has its one.
        QCOMPARE(w.sheets().terminalTabs().size(), 1);
    }

    // While the shell listens, the Ctrl chords of a shell's line editing are the line's (they
    // edit it as the shell's line editor does, or go to the shell), whatever the window binds
    // to them: a selected file is never trashed or opened from the line, no file tab closes.
    // A chord the shell has no use for is the window's (Quit, the inspector, the settings).
    void windowCommandsFromTheLine_data()
    {
        // Each key is pressed with the cursor behind "echo one two", which decides the text
        // expected afterwards: keys that work forwards from the cursor find nothing there to
        // change.
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<QString>("command"); // the window's command that runs, or none
        QTest::addColumn<QString>("lineAfter");
        const QString typed = QStringLiteral("echo one two");
        QTest::newRow("Ctrl+Q quits") << (Qt::CTRL | Qt::Key_Q) << "quit" << typed;
        QTest::newRow("Ctrl+Alt+I shows the inspector") << (Qt::CTRL | Qt::ALT | Qt::Key_I) << "toggleInspector" << typed;
        QTest::newRow("Ctrl+, opens the settings") << (Qt::CTRL | Qt::Key_Comma) << "openSettings" << typed;
        // The word goes and the space before it stays, so "echo one two" becomes "echo one " with
        // its trailing space. Ctrl+W below gives the same.
        QTest::newRow("Ctrl+Backspace deletes a word") << (Qt::CTRL | Qt::Key_Backspace) << QString()
                                                        << QStringLiteral("echo one ");
        QTest::newRow("Ctrl+W deletes a word") << (Qt::CTRL | Qt::Key_W) << QString() << QStringLiteral("echo one ");
        QTest::newRow("Ctrl+U deletes to the start") << (Qt::CTRL | Qt::Key_U) << QString() << QString();
        // At the end of the line the last two characters change places: "two" becomes "tow".
        QTest::newRow("Ctrl+T swaps two characters") << (Qt::CTRL | Qt::Key_T) << QString()
                                                      << QStringLiteral("echo one tow");
        // The cursor is already at the end, so nothing is left to delete and the text stays whole.
        QTest::newRow("Ctrl+K deletes to the end") << (Qt::CTRL | Qt::Key_K) << QString() << typed;
        QTest::newRow("Ctrl+N stays in the line") << (Qt::CTRL | Qt::Key_N) << QString() << typed;
        QTest::newRow("Ctrl+D goes to the shell") << (Qt::CTRL | Qt::Key_D) << QString() << typed;
        QTest::newRow("Ctrl+Down stays in the line") << (Qt::CTRL | Qt::Key_Down) << QString() << typed;
        QTest::newRow("Ctrl+Up stays in the line") << (Qt::CTRL | Qt::Key_Up) << QString() << typed;
        QTest::newRow("Ctrl+A goes to the start") << (Qt::CTRL | Qt::Key_A) << QString() << typed;
        QTest::newRow("Ctrl+L goes to the shell") << (Qt::CTRL | Qt::Key_L) << QString() << typed;
        QTest::newRow("Delete stays in the line") << QKeyCombination(Qt::Key_Delete) << QString() << typed;
        // The chord opens a terminal tab, so no command of the window is expected to run.
        QTest::newRow("Ctrl+Shift+T is the panel's") << (Qt::CTRL | Qt::SHIFT | Qt::Key_T) << QString() << typed;
    }
    // Logs the window's actions while one key is typed into the line. A file is selected first so
    // that the commands acting on a selection could really run; with nothing selected they would
    // be disabled and the test would prove little.
    void windowCommandsFromTheLine()
    {
        QFETCH(QKeyCombination, key);
        QFETCH(QString, command);
        QFETCH(QString, lineAfter);
        TempTree tree;
        const QUrl file = FileNameCodec::fileUrl(tree.makeFile(QStringLiteral("keep.txt"), "kept"));
        // Both lists are declared before the window, so they are destroyed after it and the
        // lambdas that write to them don't outlive them.
        QStringList quits;
        QStringList ran;
        ShellHooks hooks;
        // Stands in for ending the application: Ctrl+Q leaves a note here and the test run goes
        // on.
        hooks.requestTermination = [&quits] { quits << QStringLiteral("quit"); };
        TerminalWindow w(tree.url(), hooks);
        QTRY_VERIFY_WITH_TIMEOUT(w.view() && w.session()->hasShell(), kShellWait);
        w.app->setSelectedURLs({file});
        ActionRegistry *registry = w.window->actions();
        // A disabled action doesn't react to its shortcut, so the test waits until Move to Trash
        // could be triggered before it claims that a key doesn't do so.
        QTRY_VERIFY(registry->fixed(QStringLiteral("moveToTrash"))->isEnabled());
        // Connected after the setup, so that only what the key triggers is logged, by object name.
        for (QAction *action : registry->actions())
            connect(action, &QAction::triggered, this, [&ran, action] { ran << action->objectName(); });
        // The selection is taken up by the list, which may take the keyboard with it.
        w.view()->focusLine();
        QTRY_VERIFY(w.line()->hasFocus());
        QTest::keyClicks(w.line(), QStringLiteral("echo one two"));

        QTest::keyClick(w.line(), key.key(), key.keyboardModifiers());
        // The whole list is compared, so a command that runs twice fails as much as a wrong one.
        QCOMPARE(ran, command.isEmpty() ? QStringList() : QStringList{command});
        // Quitting must show in both logs, once as the window's action and once as the call to the
        // hook. For the other rows the hook stays silent.
        QCOMPARE(quits, command == QLatin1String("quit") ? QStringList{QStringLiteral("quit")} : QStringList());
        QCOMPARE(w.line()->text(), lineAfter);
        QVERIFY(QFileInfo::exists(FileNameCodec::localPath(file)));
        // The file tab still shows the folder it began with: the selected item was not opened and
        // no place was visited.
        QCOMPARE(w.app->activePane()->activeTab()->url(), tree.url());
    }

    // Wherever the keys are in the panel (the output, the strip's new-tab button, a tab's chip),
    // the shell's chords and the keys that type never run a window command: the selected file
    // stays, no file tab opens or closes, no pane is added, no rename starts.
    void noWindowCommandFromThePanel()
    {
        // Tries each key from each place in one and the same window. Nothing is reset in between,
        // so the counts, the selection and the empty log taken at the start must hold through the
        // whole run.
        TempTree tree;
        const QUrl file = FileNameCodec::fileUrl(tree.makeFile(QStringLiteral("keep.txt"), "kept"));
        TerminalWindow w(tree.url());
        QTRY_VERIFY_WITH_TIMEOUT(w.view() && w.session()->hasShell(), kShellWait);
        // Selected in the list once it is listed, as a click selects it.
        FileListController *list = w.window->paneContainer()->activePaneView()->fileList()->controller();
        // The selection is set through the list, which needs its rows first; the app's own
        // selection is then awaited, as the commands' enabled state depends on it.
        QVERIFY(PelkTest::waitListLoaded(*list, tree.url()));
        list->setSelection({file});
        QTRY_COMPARE(w.app->selectedURLs(), QSet<QUrl>{file});
        ActionRegistry *registry = w.window->actions();
        QTRY_VERIFY(registry->fixed(QStringLiteral("moveToTrash"))->isEnabled());
        QStringList ran;
        for (QAction *action : registry->actions())
            connect(action, &QAction::triggered, this, [&ran, action] { ran << action->objectName(); });
        const qsizetype fileTabs = w.app->activePane()->tabs().size();
        const int panes = w.app->paneCount();
        // The chips are made anew as the tab's folder and name change: each is looked up.
        const std::function<QWidget *()> places[] = {
            [&w] { return w.view()->outputView(); }, [&w] { return w.panel->tabStrip()->newTabButton(); },
            [&w] { return w.panel->tabStrip()->chipFor(w.session()->id()); }};
        // Twelve keys at three places make 36 presses. They mix the keys that act on a selected
        // file or the list with chords that shells use for line editing.
        const QKeyCombination keys[] = {
            QKeyCombination(Qt::Key_Delete), Qt::SHIFT | Qt::Key_Delete, QKeyCombination(Qt::Key_F2),
            QKeyCombination(Qt::Key_F5),     Qt::CTRL | Qt::Key_Backspace, Qt::CTRL | Qt::Key_Delete,
            Qt::CTRL | Qt::Key_W,            Qt::CTRL | Qt::Key_T,         Qt::CTRL | Qt::Key_A,
            Qt::CTRL | Qt::Key_N,            Qt::CTRL | Qt::Key_D,         Qt::CTRL | Qt::Key_BracketLeft,
        };
        for (const std::function<QWidget *()> &placed : places) {
            for (const QKeyCombination key : keys) {
                QWidget *place = nullptr;
                // The lookup is repeated inside the wait, so a chip replaced meanwhile is found
                // again. The null test comes first, as a place may be missing for a moment.
                QTRY_VERIFY((place = placed()) && place->isVisible());
                // The name of place and key is put together before the press, since it is needed
                // in any failure message that follows, when the widget may have been replaced.
                const QString what = QDebug::toString(place) + QLatin1Char(' ') + QKeySequence(key).toString();
                place->setFocus(Qt::TabFocusReason);
                QTRY_VERIFY2(place->hasFocus(), qPrintable(what));
                QTest::keyClick(place, key.key(), key.keyboardModifiers());
                // The log is not cleared between presses: it has to stay empty, so the first entry
                // names the culprit together with the place and key just used.
                QVERIFY2(ran.isEmpty(), qPrintable(what + QLatin1Char(' ') + ran.join(u' ')));
                QVERIFY2(QFileInfo::exists(FileNameCodec::localPath(file)), qPrintable(what));
                QCOMPARE(w.app->activePane()->tabs().size(), fileTabs);
                QCOMPARE(w.app->paneCount(), panes);
                // The panel's own tabs are counted as well, so a chord such as Ctrl+D or Ctrl+W
                // must not close the terminal tab either.
                QCOMPARE(w.sheets().terminalTabs().size(), 1);
                QCOMPARE(w.app->selectedURLs(), QSet<QUrl>{file});
            }
        }
    }

    // A program in the foreground keeps the Ctrl chords the window would take from the line:
    // Ctrl+Q, Ctrl+N and Ctrl+K (nano's cut) reach it as their control characters, and the
    // window neither quits, adds a pane nor opens the palette.
    void programsKeepTheWindowsChords()
    {
        TempTree tree;
        QStringList quits;
        ShellHooks hooks;
        hooks.requestTermination = [&quits] { quits << QStringLiteral("quit"); };
        TerminalWindow w(tree.url(), hooks);
        QTRY_VERIFY_WITH_TIMEOUT(w.view() && w.session()->hasShell(), kShellWait);
        // Raw mode makes the terminal hand control characters on as bytes; otherwise Ctrl+Q could
        // be taken for flow control. head ends after exactly three bytes, od prints them in
        // hexadecimal, and stty sane restores the terminal for the shell.
        typeLine(w.line(), QStringLiteral("stty raw -echo; head -c 3 | od -An -tx1; stty sane"));
        // Two waits are needed before the keys: head must be running to read them, and the session
        // must have noticed a foreground program, or the line would treat the chords as its own.
        QTRY_VERIFY_WITH_TIMEOUT(!PelkTest::childrenNamed(w.session()->shellPid(), "head").isEmpty(), kShellWait);
        QTRY_VERIFY_WITH_TIMEOUT(w.session()->programInForeground(), kShellWait);
        const int panes = w.app->paneCount();
        QTest::keyClick(w.line(), Qt::Key_Q, Qt::ControlModifier);
        QTest::keyClick(w.line(), Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(w.line(), Qt::Key_K, Qt::ControlModifier);
        // A control character is the letter's code with the upper bits dropped: Q is 0x51 and
        // gives 11, N is 0x4e and gives 0e, K is 0x4b and gives 0b. The order shows that the bytes
        // arrived as typed.
        QTRY_VERIFY2_WITH_TIMEOUT(w.shown().contains(QLatin1String("11 0e 0b")), qPrintable(w.shown()), kShellWait);
        QVERIFY(quits.isEmpty());
        QCOMPARE(w.app->paneCount(), panes);
        QVERIFY(!w.app->commandPaletteVisible());
    }

    // Closing the last tab hides the panel; it comes back with a fresh tab in the active file
    // tab's folder.
    void closingTheLastTabHidesThePanel()
    {
        TempTree tree;
        TerminalWindow w(tree.url());
        QTRY_VERIFY(w.view());
        // Kept as an address for the comparison below; after the tab is closed it must not be
        // followed.
        TerminalSession *only = w.session();
        QTest::keyClick(w.line(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
        // The state changes with the key, while the widget's disappearance is awaited.
        QVERIFY(!w.sheets().terminalVisible());
        QVERIFY(w.sheets().terminalTabs().isEmpty());
        QVERIFY(w.sheets().activeTerminalID().isNull());
        QTRY_VERIFY(!w.panel->isVisible());
        const QString other = tree.makeDir(QStringLiteral("other"));
        // The file tab moves on while the panel is hidden, so the fresh session's folder shows
        // that it is read when the panel opens and not remembered from the closed tab.
        w.app->activePane()->activeTab()->navigate(FileNameCodec::fileUrl(other));
        w.sheets().setTerminalVisible(true);
        QCOMPARE(w.sheets().terminalTabs().size(), 1);
        QVERIFY(w.session() != only);
        QCOMPARE(w.session()->cwd(), FileNameCodec::fileUrl(other));
        QCOMPARE(w.sheets().activeTerminalID(), w.session()->id());
        // Tabs without an active one: the first becomes active when the panel shows.
        w.panel->addTab();
        TerminalSession *first = tabsOf(w.sheets()).first();
        w.sheets().setTerminalVisible(false);
        // Cleared while the panel is hidden, so it is the showing that has to choose. The new tab
        // was the active one until here, so getting the first is a real choice.
        w.sheets().setActiveTerminalID(QUuid());
        w.sheets().setTerminalVisible(true);
        QCOMPARE(w.sheets().activeTerminalID(), first->id());
        // Tabs were there already, so showing the panel adds none.
        QCOMPARE(w.sheets().terminalTabs().size(), 2);
    }

    // Ctrl+Shift+C in the panel copies the selected output (and is not the window's Computer
    // place); the line keeps its text.
    void copyingTheOutput()
    {
        TempTree tree;
        TerminalWindow w(tree.url());
        QTRY_VERIFY_WITH_TIMEOUT(w.view() && w.session()->hasShell(), kShellWait);
        typeLine(w.line(), QStringLiteral("echo copy-me-please"));
        QTRY_VERIFY_WITH_TIMEOUT(showsLine(w.shown(), QStringLiteral("copy-me-please")), kShellWait);
        TerminalOutputView *output = w.view()->outputView();
        // The rows on screen from the top: the word is double-clicked where it is drawn.
        const QStringList rows = output->endText(output->visibleRows()).split(u'\n');
        // A whole row must match. The row with the typed command also contains the word, but has
        // the prompt and "echo" before it, so what is found is the output.
        const qsizetype row = rows.lastIndexOf(QStringLiteral("copy-me-please"));
        QVERIFY(row >= 0);
        const QSizeF cell = output->cellSize();
        // Aims three cells into the word and at half the row's height, to stay clear of the cell
        // edges: with rows of 16 pixels, row 4 is hit at 4.5 * 16 = 72 below the padding.
        QTest::mouseDClick(output->viewport(), Qt::LeftButton, {},
                           QPoint(TerminalOutputView::padding + int(cell.width() * 3),
                                  TerminalOutputView::padding + int(cell.height() * (row + 0.5))));
        QCOMPARE(output->selectedText(), QStringLiteral("copy-me-please"));
        // Typed after the selection was made, so the selection must survive it, and the copy must
        // take the output and not the draft.
        QTest::keyClicks(w.line(), QStringLiteral("draft"));
        QTest::keyClick(w.line(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("copy-me-please"));
        QCOMPARE(w.line()->text(), QStringLiteral("draft"));
        // Had the window taken the chord for its Computer place, the file tab would show another
        // location.
        QCOMPARE(w.app->activePane()->activeTab()->url(), tree.url());
        QGuiApplication::clipboard()->clear();
    }

    // Closing a tab whose shell runs a program asks first, naming it; Cancel keeps the tab and
    // the program. An idle shell's tab closes at once.
    void closingATabThatRunsAProgramAsks()
    {
        TempTree tree;
        TerminalWindow w(tree.url());
        QTRY_VERIFY_WITH_TIMEOUT(w.view() && w.session()->hasShell(), kShellWait);
        w.panel->addTab();
        QTRY_VERIFY_WITH_TIMEOUT(w.session()->hasShell(), kShellWait);
        // The tab just added is the active one, so the program below runs in the second tab and
        // the first stays idle.
        TerminalSession *busy = w.session();
        typeLine(w.line(), QStringLiteral("sleep 100"));
        QList<qint64> sleeping;
        // The assignment is repeated with each try, so the list ends up holding the process that
        // the checks further down look for.
        QTRY_VERIFY_WITH_TIMEOUT(!(sleeping = PelkTest::childrenNamed(busy->shellPid(), "sleep")).isEmpty(), kShellWait);
        // That the process exists doesn't mean the session has noticed it. The question takes its
        // name from the foreground program, so closing must wait for this too.
        QTRY_COMPARE_WITH_TIMEOUT(busy->foregroundProgram(), QStringLiteral("sleep"), kShellWait);

        QTest::keyClick(w.line(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
        QMessageBox *question = w.panel->question();
        QVERIFY(question);
        QTRY_VERIFY(question->isVisible());
        QCOMPARE(question->text(), QStringLiteral("\u201csleep\u201d is still running."));
        QCOMPARE(question->windowTitle(), QStringLiteral("Program Still Running"));
        QCOMPARE(question->textFormat(), Qt::PlainText);
        // Cancel is the default, so a stray Return keeps the program alive.
        QCOMPARE(question->defaultButton(), buttonNamed(question, QStringLiteral("Cancel")));
        buttonNamed(question, QStringLiteral("Cancel"))->click();
        QTRY_VERIFY(!w.panel->question());
        QCOMPARE(w.sheets().terminalTabs().size(), 2);
        QVERIFY(TerminalTest::exists(sleeping.first()));

        // "Close Others" from the idle tab names the program of the other.
        TerminalSession *idle = tabsOf(w.sheets()).first();
        // The idle tab's own menu is used: the question must come because of a tab that would be
        // closed, not because of the one clicked.
        triggerMenuEntry(w.panel->tabStrip()->chipFor(idle->id()), QStringLiteral("Close Others"));
        QTRY_VERIFY(w.panel->question() && w.panel->question()->isVisible());
        buttonNamed(w.panel->question(), QStringLiteral("Cancel"))->click();
        QTRY_VERIFY(!w.panel->question());
        QCOMPARE(w.sheets().terminalTabs().size(), 2);

        // Ctrl+Shift+W closes the active tab, so the busy one is made active again whatever the
        // menu entry left.
        w.sheets().setActiveTerminalID(busy->id());
        QTest::keyClick(w.line(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(w.panel->question() && w.panel->question()->isVisible());
        buttonNamed(w.panel->question(), QStringLiteral("Close"))->click();
        QCOMPARE(w.sheets().terminalTabs().size(), 1);
        // The tab is gone at once, but the program needs time to end after its shell is told to
        // go.
        QTRY_VERIFY_WITH_TIMEOUT(!TerminalTest::exists(sleeping.first()), kShellWait);

        // The remaining tab is idle. The keyboard must have reached its line before the chord can
        // close it, this time without a question.
        QTRY_VERIFY(w.line()->hasFocus());
        QTest::keyClick(w.line(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!w.panel->question());
        QVERIFY(w.sheets().terminalTabs().isEmpty());
    }

    // Closing the window (or quitting, which closes it first) while a tab runs a program asks
    // as well; Cancel keeps the window open.
    void closingTheWindowThatRunsAProgramAsks_data()
    {
        // Chooses between the two ways out; they share the question's text but name its confirming
        // button differently.
        QTest::addColumn<bool>("quitting");
        QTest::newRow("close") << false;
        QTest::newRow("quit") << true;
    }
    void closingTheWindowThatRunsAProgramAsks()
    {
        QFETCH(bool, quitting);
        TempTree tree;
        TerminalWindow w(tree.url());
        QTRY_VERIFY_WITH_TIMEOUT(w.view() && w.session()->hasShell(), kShellWait);
        typeLine(w.line(), QStringLiteral("sleep 100"));
        QTRY_COMPARE_WITH_TIMEOUT(w.session()->foregroundProgram(), QStringLiteral("sleep"), kShellWait);
        // The posted event belongs to Qt's queue, which deletes it after delivery, so it has to
        // come from the heap. The question therefore appears only once the event loop runs, which
        // the wait below lets happen.
        if (quitting) // what QCoreApplication::quit() sends while the application runs
            QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
        else
            w.window->close();
        QTRY_VERIFY(w.panel->question() && w.panel->question()->isVisible());
        QCOMPARE(w.panel->question()->text(), QStringLiteral("\u201csleep\u201d is still running."));
        // The button tells which way was taken: "Quit" for the application, "Close" for the window
        // alone.
        QVERIFY(buttonNamed(w.panel->question(), quitting ? QStringLiteral("Quit") : QStringLiteral("Close")));
        buttonNamed(w.panel->question(), QStringLiteral("Cancel"))->click();
        QTRY_VERIFY(!w.panel->question());
        QVERIFY(w.window->isVisible());
        QVERIFY(w.session()->hasShell());
        // Having been refused once, closing must ask again and then go through. The quit row ends
        // with Cancel.
        if (!quitting) {
            w.window->close();
            QTRY_VERIFY(w.panel->question() && w.panel->question()->isVisible());
            buttonNamed(w.panel->question(), QStringLiteral("Close"))->click();
            QTRY_VERIFY(!w.window->isVisible());
        }
    }

    // Ctrl+` with the preference off hides and shows the panel; hidden, it keeps its shells and
    // what they run.
    void hiddenPanelKeepsItsShells()
    {
        TempTree tree;
        TerminalWindow w(tree.url());
        // The preference is shared by all tests in the process and is on by default. It must be
        // off while the chord is pressed, or Ctrl+` would open an external terminal; the last line
        // of the test turns it on again.
        PreferencesStore::shared().setTerminalOpenInExternalApp(false);
        QTRY_VERIFY_WITH_TIMEOUT(w.view() && w.session()->hasShell(), kShellWait);
        TerminalSession *session = w.session();
        typeLine(w.line(), QStringLiteral("sleep 100"));
        QList<qint64> sleeping;
        QTRY_VERIFY_WITH_TIMEOUT(!(sleeping = PelkTest::childrenNamed(session->shellPid(), "sleep")).isEmpty(), kShellWait);
        QTRY_VERIFY(w.line()->hasFocus());
        QTest::keyClick(w.line(), Qt::Key_QuoteLeft, Qt::ControlModifier);
        QVERIFY(!w.sheets().terminalVisible());
        // Hiding the panel takes the keyboard's place away, so the file list has to receive it, or
        // the second Ctrl+` would have nowhere to go.
        QTRY_VERIFY(holdsFocus(w.window->paneContainer()->activePaneView()->fileList()));
        // Processes end with a delay, so checking at once would pass even if hiding had killed
        // them.
        QTest::qWait(200);
        QVERIFY(TerminalTest::exists(sleeping.first()));
        QVERIFY(session->hasShell());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_QuoteLeft, Qt::ControlModifier);
        QVERIFY(w.sheets().terminalVisible());
        // The same session must come back, not a fresh tab in its place.
        QCOMPARE(w.session(), session);
        QTRY_VERIFY(w.line()->hasFocus());
        // Ctrl+C ends the sleep, which shows that the shown-again panel is still connected to its
        // shell, and leaves no program running when the window closes.
        QTest::keyClick(w.line(), Qt::Key_C, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!TerminalTest::exists(sleeping.first()), kShellWait);
        PreferencesStore::shared().setTerminalOpenInExternalApp(true);
    }

    // What is typed into the rename field and the name stored from it. The label is expected to
    // show the name, or the folder's when there is none.
    void renaming_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name"); // empty: none, the folder's name shows
        QTest::newRow("white space around is dropped") << "  build box \t" << "build box";
        QTest::newRow("only spaces remove the name") << "   " << "";
        QTest::newRow("markup shows as typed") << "<b>x</b><img src=y>" << "<b>x</b><img src=y>";
    }
    void renaming()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        TempTree tree;
        const QString folder = tree.makeDir(QStringLiteral("project"));
        TerminalWindow w(FileNameCodec::fileUrl(folder));
        QTRY_VERIFY(w.view());
        // An earlier name gives the field something to start from, and lets the row of spaces show
        // that a name is really removed.
        w.session()->setDisplayName(QStringLiteral("old"));
        TerminalTabChip *chip = w.panel->tabStrip()->chipFor(w.session()->id());
        triggerMenuEntry(chip, QStringLiteral("Rename"));
        QVERIFY(chip->isRenaming());
        QCOMPARE(chip->renameField()->text(), QStringLiteral("old"));
        QTRY_VERIFY(chip->renameField()->hasFocus());
        // The field opens with "old" in it, so all is selected for the typing to replace it.
        chip->renameField()->selectAll();
        QTest::keyClicks(chip->renameField(), typed);
        QTest::keyClick(chip->renameField(), Qt::Key_Return);
        QVERIFY(!chip->isRenaming());
        QCOMPARE(w.session()->displayName(), name);
        // The session stores an empty name as it is; the fallback to the folder's name, here
        // "project", happens in the label.
        const QString shown = name.isEmpty() ? QStringLiteral("project") : name;
        QCOMPARE(chip->nameLabel()->text(), shown);
        QCOMPARE(chip->nameLabel()->textFormat(), Qt::PlainText);
        QTRY_VERIFY(w.line()->hasFocus());
    }

    // Escape in the rename field cancels the edit and leaves a maximised panel maximised; a
    // second rename abandons the first unsaved.
    void renameEscapeAndAbandon()
    {
        TerminalWindow w;
        QTRY_VERIFY(w.view());
        w.panel->addTab();
        const QList<TerminalSession *> tabs = tabsOf(w.sheets());
        // Set through the stored key, not the header's button: the area reads its state from
        // there.
        UserDefaults::standard().setBool(TerminalArea::maximizedKey(), true);
        TerminalTabChip *first = w.panel->tabStrip()->chipFor(tabs.at(0)->id());
        triggerMenuEntry(first, QStringLiteral("Rename"));
        QTest::keyClicks(first->renameField(), QStringLiteral("unsaved"));
        // The panel also uses Escape to leave the maximised state, so the field must keep the key
        // to itself. The end of the test presses it in the line, where it does restore the panel.
        QTest::keyClick(first->renameField(), Qt::Key_Escape);
        QVERIFY(!first->isRenaming());
        QVERIFY(tabs.at(0)->displayName().isEmpty());
        QVERIFY(TerminalArea::isMaximized());

        triggerMenuEntry(first, QStringLiteral("Rename"));
        QTest::keyClicks(first->renameField(), QStringLiteral("lost"));
        // The second tab gets a name of its own, so that the text found in the panel's rename
        // shows whose it is: neither empty nor "lost".
        tabs.at(1)->setDisplayName(QStringLiteral("second"));
        TerminalTabChip *second = w.panel->tabStrip()->chipFor(tabs.at(1)->id());
        triggerMenuEntry(second, QStringLiteral("Rename"));
        QVERIFY(!first->isRenaming());
        QVERIFY(second->isRenaming());
        QCOMPARE(w.panel->renameText(), QStringLiteral("second"));
        // Return confirms the second rename unchanged. The first tab must still have no name, so
        // its half-typed text was dropped and not stored along with this one.
        QTest::keyClick(second->renameField(), Qt::Key_Return);
        QVERIFY(tabs.at(0)->displayName().isEmpty());
        QCOMPARE(tabs.at(1)->displayName(), QStringLiteral("second"));
        QTRY_VERIFY(w.line()->hasFocus());
        // With no rename open, Escape reaches the panel and restores it, which also switches the
        // stored key off again.
        QTest::keyClick(w.line(), Qt::Key_Escape);
        QVERIFY(!TerminalArea::isMaximized());
    }

    // The header's buttons write the two keys (at most one true) and the window gives the
    // panel 28 points or the whole column; Escape restores a maximised panel.
    void minimiseAndMaximise()
    {
        TerminalWindow w;
        QTRY_VERIFY(w.view());
        TerminalPanelHeader *header = w.panel->header();
        TerminalArea *area = w.window->terminalArea();
        header->maximizeButton()->click();
        QVERIFY(TerminalArea::isMaximized());
        QTRY_VERIFY(!w.window->workArea()->isVisible());
        QCOMPARE(header->maximizeButton()->toolTip(), QStringLiteral("Restore terminal"));
        // Pressed while the panel is maximised: the two states exclude each other, so turning one
        // on must turn the other off.
        header->minimizeButton()->click();
        QVERIFY(TerminalArea::isMinimized());
        QVERIFY(!TerminalArea::isMaximized());
        QTRY_COMPARE(area->panel()->height(), 28);
        QVERIFY(!w.panel->tabStrip()->isVisible());
        QVERIFY(!header->clearButton()->isVisible());
        QCOMPARE(header->minimizeButton()->toolTip(), QStringLiteral("Restore terminal"));
        // Half the header's width is meant to miss the buttons, so the click lands on the bar
        // itself, which restores a minimised panel.
        QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() / 2, 10));
        QVERIFY(!TerminalArea::isMinimized());
        // Back to its ordinary height, and not to the full column it had before it was minimised.
        QTRY_COMPARE(area->panel()->height(), 240);
        header->maximizeButton()->click();
        QTRY_VERIFY(w.line()->isVisible());
        w.line()->setFocus();
        QTest::keyClick(w.line(), Qt::Key_Escape);
        QVERIFY(!TerminalArea::isMaximized());
        // A second Escape finds nothing to restore and must change nothing: the panel neither
        // shrinks nor disappears.
        QTest::keyClick(w.line(), Qt::Key_Escape);
        QVERIFY(!TerminalArea::isMaximized());
        QVERIFY(!TerminalArea::isMinimized());
        QVERIFY(w.sheets().terminalVisible());
    }

    // Clear shows the welcome text until the shell writes again, which brings the earlier
    // screen back with it.
    void clearShowsTheWelcomeUntilTheShellWrites()
    {
        TempTree tree;
        TerminalWindow w(tree.url());
        QTRY_VERIFY_WITH_TIMEOUT(w.view() && w.session()->hasShell(), kShellWait);
        typeLine(w.line(), QStringLiteral("echo first-mark"));
        QTRY_VERIFY_WITH_TIMEOUT(showsLine(w.shown(), QStringLiteral("first-mark")), kShellWait);
        // The shell may still write (readline setting up its line) after the echo: the text
        // comes back then, so Clear is pressed until the welcome stays.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&w] {
                // Runs anew with each try. The pause gives late shell output time to arrive, in
                // which case the comparison fails and Clear is pressed again.
                w.panel->header()->clearButton()->click();
                QTest::qWait(50);
                // An exact comparison: the welcome text mixed with any shell output doesn't count.
                return w.shown() == ActiveSessionView::welcomeText();
            }(),
            kShellWait);
        QVERIFY(w.shown().contains(QLatin1String("Ctrl+R searches")));
        typeLine(w.line(), QStringLiteral("echo second-mark"));
        QTRY_VERIFY_WITH_TIMEOUT(showsLine(w.shown(), QStringLiteral("second-mark")), kShellWait);
        // Clear doesn't empty the session's own screen, so the earlier mark must be back beside
        // the new one.
        QVERIFY(showsLine(w.shown(), QStringLiteral("first-mark")));
    }

    // A pasted text of two lines asks first; Cancel keeps the line and runs nothing, Run runs
    // each line.
    void severalLinesAskFirst()
    {
        TempTree tree;
        // The file is the witness: as long as it exists, the second pasted line has not run.
        tree.makeFile(QStringLiteral("x"), "keep me");
        TerminalWindow w(tree.url());
        QTRY_VERIFY_WITH_TIMEOUT(w.view() && w.session()->hasShell(), kShellWait);
        QGuiApplication::clipboard()->setText(QStringLiteral("ls\nrm x"));
        QTRY_VERIFY(w.line()->hasFocus());
        QTest::keyClick(w.line(), Qt::Key_V, Qt::ControlModifier);
        // The line keeps the break between the two commands, which the question counts and a later
        // Run depends on.
        QCOMPARE(w.line()->text(), QStringLiteral("ls\nrm x"));
        QTest::keyClick(w.line(), Qt::Key_Return);
        QMessageBox *question = w.panel->question();
        QVERIFY(question);
        QTRY_VERIFY(question->isVisible());
        QCOMPARE(question->text(), QStringLiteral("Run 2 lines?"));
        QCOMPARE(question->windowTitle(), QStringLiteral("Run Lines"));
        QCOMPARE(question->informativeText(), QStringLiteral("ls\nrm x")); // the line shows "ls rm x"
        QCOMPARE(question->textFormat(), Qt::PlainText);
        QVERIFY(buttonNamed(question, QStringLiteral("Run")));
        buttonNamed(question, QStringLiteral("Cancel"))->click();
        QTRY_VERIFY(!w.panel->question());
        QCOMPARE(w.line()->text(), QStringLiteral("ls\nrm x"));
        // A command started by mistake would need a moment to delete the file, so the test waits
        // before it looks.
        QTest::qWait(300);
        QVERIFY(tree.exists(QStringLiteral("x")));
        QVERIFY(!w.session()->commandHistory().contains(QStringLiteral("rm x")));

        // The line was kept, so Return can be pressed again. An earlier Cancel settles nothing:
        // the question must appear anew.
        QTest::keyClick(w.line(), Qt::Key_Return);
        QTRY_VERIFY(w.panel->question() && w.panel->question()->isVisible());
        buttonNamed(w.panel->question(), QStringLiteral("Run"))->click();
        // The deletion belongs to the second line, so its effect shows that running didn't stop
        // after "ls".
        QTRY_VERIFY_WITH_TIMEOUT(!tree.exists(QStringLiteral("x")), kShellWait);
        QCOMPARE(w.line()->text(), QString());
        QGuiApplication::clipboard()->clear();
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the code moc generates for it has to be
// included here, after the class is complete.
PELK_TEST_CLASS(TerminalPanelTest)
#include "TerminalPanelTest.moc"
