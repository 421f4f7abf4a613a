/*
 * Tests the recording of keyboard shortcuts, first against a private store in a temporary folder,
 * then against the shared store that live windows follow. A recording starts with a click on a
 * command's field, takes simulated chords and ends in the store; the outcome is read back from the
 * store, the field's text and the pane's conflict message. The shared store outlives a single
 * test, so the tests that use it reset it before building a window and leave it reset and flushed.
 */
#include "TestRegistry.h"
#include "WindowModelStores.h"
#include "SettingsTestSupport.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/Shortcuts/ShortcutStore.h"
#include "Views/Commands/ActionRegistry.h"
#include "Views/MainWindow.h"
#include "Views/Settings/ShortcutRecorderField.h"
#include "Views/Settings/ShortcutsSettings.h"

#include <QAction>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

using namespace Pelk;

namespace {

// One chord: the modifiers in the order they go down, then the key. A modifier pressed on its own
// goes in key with an empty list, as in {{}, Qt::Key_Control}.
struct Press
{
    QList<Qt::Key> modifiers;
    Qt::Key key;
};

// A pane over a store of its own in a temporary folder.
struct ShortcutsPane
{
    // The order of these members matters: the store needs the tree's path and the pane needs the
    // store. Destruction runs the other way, so the pane goes before its store and the store
    // before the folder.
    PelkTest::TempTree tree;
    ShortcutStore store{tree.path(QStringLiteral("shortcuts.json"))};
    ShortcutsSettings pane{store};

    QString shown(CommandID command) const { return pane.recorder(command)->text(); }
    // Clicks once and then sends every press to the same field, so several presses test a single
    // recording session rather than one session each.
    void record(CommandID command, const QList<Press> &presses)
    {
        ShortcutRecorderField *field = pane.recorder(command);
        field->click();
        for (const Press &press : presses)
            PelkTest::pressChord(field, press.modifiers, press.key);
    }
};

// Modifiers are a bit mask. In the rows below 1 is Ctrl and 2 is Shift, so 3 is both, and 12 is
// Alt with Meta. The key is given in lower case even when Shift is held.
KeyShortcut chord(const char *key, qint64 modifiers)
{
    return KeyShortcut{QString::fromUtf8(key), Modifiers{modifiers}};
}

} // namespace

// Qt Test carries column values in QVariant, so these types must be known to the meta-type system
// before addColumn and QFETCH use them. The macro has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(QList<Press>)
Q_DECLARE_METATYPE(std::optional<Pelk::KeyShortcut>)

class ShortcutsSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fiveSectionsInOrder()
    {
        QStringList titles;
        QList<qsizetype> counts;
        for (const auto &[title, commands] : ShortcutsSettings::grouped()) {
            titles << title;
            counts << commands.size();
        }
        QCOMPARE(titles, (QStringList{"Commands", "Files", "Navigation", "Selection", "View"}));
        QCOMPARE(counts, (QList<qsizetype>{2, 8, 9, 1, 6}));
        // Index 2 is Navigation, the third title above.
        QCOMPARE(ShortcutsSettings::grouped().at(2).second.first(), CommandID::newTab);

        ShortcutsPane shortcuts;
        // One field for each listed command: 2 + 8 + 9 + 1 + 6 = 26. A command added to a section
        // changes both this number and the counts above.
        QCOMPARE(shortcuts.pane.findChildren<ShortcutRecorderField *>().size(), 26);
        QCOMPARE(shortcuts.shown(CommandID::reopenClosedTab), QStringLiteral("Ctrl+Shift+T"));
        QCOMPARE(shortcuts.shown(CommandID::quickLook), QStringLiteral("Space"));
        // Compress has no built-in binding, so its field shows the prompt. Later tests use it as
        // the unbound case.
        QCOMPARE(shortcuts.shown(CommandID::compress), QStringLiteral("Click to record"));
    }

    // One recording each, keys pressed modifiers first.
    void recording_data()
    {
        QTest::addColumn<CommandID>("command");
        QTest::addColumn<QList<Press>>("presses");
        // What the command holds afterwards. Where a chord is refused or ignored, this is the
        // binding it had before, or nothing if it had none.
        QTest::addColumn<std::optional<KeyShortcut>>("bound");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("stillRecording");
        using C = CommandID;
        QTest::newRow("Ctrl before T") << C::goHome << QList<Press>{{{Qt::Key_Control}, Qt::Key_T}}
                                       << std::optional(chord("t", 1))
                                       << "Ctrl+T was used by New Tab — that binding has been cleared." << false;
        QTest::newRow("Ctrl+Shift+T on Go Back") << C::goBack << QList<Press>{{{Qt::Key_Control, Qt::Key_Shift}, Qt::Key_T}}
                                                 << std::optional(chord("t", 3))
                                                 << "Ctrl+Shift+T was used by Reopen Closed Tab — that binding has been "
                                                    "cleared."
                                                 << false;
        // The command is named as the list and the menus name it: Ctrl+F opens the filter.
        QTest::newRow("the filter's key, taken") << C::goHome << QList<Press>{{{Qt::Key_Control}, Qt::Key_F}}
                                                 << std::optional(chord("f", 1))
                                                 << "Ctrl+F was used by Filter — that binding has been cleared." << false;
        // Recording the key a command already holds is no conflict: the binding stays and no
        // message appears.
        QTest::newRow("its own binding again") << C::newTab << QList<Press>{{{Qt::Key_Control}, Qt::Key_T}}
                                               << std::optional(chord("t", 1)) << "" << false;
        // A key without modifiers is a valid binding, stored with mask 0.
        QTest::newRow("a plain key") << C::compress << QList<Press>{{{}, Qt::Key_X}} << std::optional(chord("x", 0)) << ""
                                     << false;
        // The key event carries a capital "Z", yet the binding holds "z" with the Shift bit.
        QTest::newRow("Shift with a letter") << C::folderSizes << QList<Press>{{{Qt::Key_Shift}, Qt::Key_Z}}
                                             << std::optional(chord("z", 2)) << "" << false;
        QTest::newRow("Alt and Meta") << C::findDuplicates << QList<Press>{{{Qt::Key_Meta, Qt::Key_Alt}, Qt::Key_D}}
                                      << std::optional(chord("d", 12)) << "" << false;
        // Recording ends and New Tab keeps its built-in Ctrl+T. The next row shows that held
        // modifiers don't make Escape bindable either.
        QTest::newRow("Escape never binds") << C::newTab << QList<Press>{{{}, Qt::Key_Escape}} << std::optional(chord("t", 1))
                                            << "" << false;
        QTest::newRow("Ctrl+Shift+Escape never binds")
            << C::compress << QList<Press>{{{Qt::Key_Control, Qt::Key_Shift}, Qt::Key_Escape}} << std::optional<KeyShortcut>()
            << "" << false;
        // Ctrl+Left is not stored: recording ends, and Go Back keeps its built-in Ctrl+[.
        QTest::newRow("a key that types nothing ends recording")
            << C::goBack << QList<Press>{{{Qt::Key_Control}, Qt::Key_Left}} << std::optional(chord("[", 1)) << "" << false;
        // A fixed command's key is refused, not taken over: New Tab keeps Ctrl+T, and the message
        // names the owner instead of reporting a cleared binding.
        QTest::newRow("Quit's key stays Quit's")
            << C::newTab << QList<Press>{{{Qt::Key_Control}, Qt::Key_Q}} << std::optional(chord("t", 1))
            << "Ctrl+Q belongs to Quit, which can't be rebound — nothing was changed." << false;
        QTest::newRow("Go to Folder's key stays its own")
            << C::compress << QList<Press>{{{Qt::Key_Control, Qt::Key_Shift}, Qt::Key_G}} << std::optional<KeyShortcut>()
            << "Ctrl+Shift+G belongs to Go to Folder, which can't be rebound — nothing was changed." << false;
        // Three separate presses, each released before the next. None of them ends the session,
        // which makes this the one row that expects recording to go on.
        QTest::newRow("modifiers alone keep recording")
            << C::goBack << QList<Press>{{{}, Qt::Key_Control}, {{}, Qt::Key_Shift}, {{}, Qt::Key_AltGr}}
            << std::optional(chord("[", 1)) << "" << true;
    }
    void recording()
    {
        QFETCH(CommandID, command);
        QFETCH(QList<Press>, presses);
        QFETCH(std::optional<KeyShortcut>, bound);
        QFETCH(QString, message);
        QFETCH(bool, stillRecording);
        // A fresh store for each row, so every row starts from the built-in bindings and no row
        // sees another's recording.
        ShortcutsPane shortcuts;
        shortcuts.record(command, presses);
        QCOMPARE(shortcuts.store.binding(command), bound);
        QCOMPARE(shortcuts.pane.conflictMessage(), message);
        QCOMPARE(shortcuts.pane.recorder(command)->isRecording(), stillRecording);
        // The label is compared only once recording has ended. It must agree with the store: the
        // binding's display text, or the prompt when there is none.
        if (!stillRecording)
            QCOMPARE(shortcuts.shown(command), bound ? bound->displayString() : QStringLiteral("Click to record"));
    }

    // Taking another command's binding clears it there; the file is written pretty and sorted
    // without it; resets and "Reset All" act as the store says and the message follows.
    void conflictsResetsAndTheFile()
    {
        ShortcutsPane shortcuts;
        shortcuts.record(CommandID::goBack, {{{Qt::Key_Control, Qt::Key_Shift}, Qt::Key_T}});
        QCOMPARE(shortcuts.shown(CommandID::reopenClosedTab), QStringLiteral("Click to record"));
        // The file is read directly from disk next, so pending changes have to be written first.
        shortcuts.store.flush();
        const QByteArray text = shortcuts.tree.read(QStringLiteral("shortcuts.json"));
        const QJsonObject written = QJsonDocument::fromJson(text).object();
        QVERIFY(!written.contains(QStringLiteral("reopenClosedTab")));
        QCOMPARE(written.value(QStringLiteral("goBack")).toObject(),
                 (QJsonObject{{QStringLiteral("key"), QStringLiteral("t")}, {QStringLiteral("modifiers"), 3}}));
        // Layout and order are checked on the raw bytes because parsing would lose them: each
        // entry on its own line, indented by two spaces, with the command names ascending.
        QVERIFY(text.contains("\n  \"goBack\" : {\n"));
        QVERIFY(text.indexOf("\"goBack\"") < text.indexOf("\"goDocuments\""));
        QVERIFY(text.indexOf("\"bulkRename\"") < text.indexOf("\"closeTab\""));

        // A row's reset: the built-in binding back, even where another command holds it now,
        // and the message stays as it was.
        shortcuts.record(CommandID::goHome, {{{Qt::Key_Control}, Qt::Key_BracketLeft}});
        // Go Back moved to Ctrl+Shift+T above, so Ctrl+[ was free and Go Home takes it without a
        // conflict. The message from the earlier recording is gone as well.
        QCOMPARE(shortcuts.pane.conflictMessage(), QString());
        // Takes Ctrl+T from New Tab to put up a message that the row's reset below must leave
        // alone.
        shortcuts.record(CommandID::compress, {{{Qt::Key_Control}, Qt::Key_T}});
        const QString message = shortcuts.pane.conflictMessage();
        QCOMPARE(message, QStringLiteral("Ctrl+T was used by New Tab — that binding has been cleared."));
        PelkTest::named<QToolButton>(&shortcuts.pane, QStringLiteral("goBackReset"))->click();
        QCOMPARE(shortcuts.store.binding(CommandID::goBack), std::optional(chord("[", 1)));
        // Both commands now hold Ctrl+[. Unlike a recording, a row's reset does not clear the
        // other holder.
        QCOMPARE(shortcuts.store.binding(CommandID::goHome), std::optional(chord("[", 1)));
        QCOMPARE(shortcuts.pane.conflictMessage(), message);
        // A command without a built-in binding is left unbound.
        QCOMPARE(shortcuts.shown(CommandID::compress), QStringLiteral("Ctrl+T"));
        PelkTest::named<QToolButton>(&shortcuts.pane, QStringLiteral("compressReset"))->click();
        QCOMPARE(shortcuts.shown(CommandID::compress), QStringLiteral("Click to record"));

        // In contrast to a row's reset, this one also clears the message.
        PelkTest::named<QPushButton>(&shortcuts.pane, QStringLiteral("resetAllShortcuts"))->click();
        QCOMPARE(shortcuts.pane.conflictMessage(), QString());
        QCOMPARE(shortcuts.shown(CommandID::reopenClosedTab), QStringLiteral("Ctrl+Shift+T"));
        QCOMPARE(shortcuts.shown(CommandID::compress), QStringLiteral("Click to record"));
        // The built-in set again, with no trace of the recordings above. It is smaller than the 26
        // rows because commands such as Compress have no built-in key.
        QCOMPARE(shortcuts.store.bindings().size(), 23);
    }

    // The shared store's bindings are the windows' keys: a recording moves the key at once,
    // and the key presses made while recording never reach the window's commands.
    void theWindowsActionsTakeTheNewKeys()
    {
        PelkTest::resetStandardDefaults();
        ShortcutStore &store = ShortcutStore::shared();
        // Done before the window exists, so that its actions start from the built-in keys whatever
        // the shared store held.
        store.resetAll();
        AppState app(PelkTest::windowStores());
        MainWindow window(&app);
        ShortcutsSettings pane(store);
        QAction *goBack = window.actions()->action(CommandID::goBack);
        QAction *reopen = window.actions()->action(CommandID::reopenClosedTab);
        int reopened = 0;
        connect(reopen, &QAction::triggered, this, [&reopened] { ++reopened; });
        ShortcutRecorderField *field = pane.recorder(CommandID::goBack);
        field->click();
        // Sent to the window, not to the field. While the field records, the chord must still end
        // up there, although it is Reopen Closed Tab's key at this moment.
        PelkTest::pressChord(&window, {Qt::Key_Control, Qt::Key_Shift}, Qt::Key_T);
        // Had the chord reached the window's commands, the counter would be 1.
        QCOMPARE(reopened, 0);
        QCOMPARE(goBack->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+T")));
        QVERIFY(reopen->shortcut().isEmpty());
        // The existing window has to follow a reset too, without being built again.
        store.resetAll();
        QCOMPARE(goBack->shortcut(), QKeySequence(QStringLiteral("Ctrl+[")));
        // A key a window's view keeps for itself (the queue panel's) is refused as well.
        pane.recorder(CommandID::compress)->click();
        PelkTest::pressChord(pane.recorder(CommandID::compress), {Qt::Key_Control, Qt::Key_Alt}, Qt::Key_Q);
        QCOMPARE(store.binding(CommandID::compress), std::optional<KeyShortcut>());
        QCOMPARE(pane.conflictMessage(),
                 QStringLiteral("Ctrl+Alt+Q belongs to Transfer Queue, which can't be rebound — nothing was changed."));
        store.flush();
    }

    // A binding stored on a fixed command's key (before such keys were refused, or by hand)
    // leaves the key to the fixed command: Ctrl+Q still quits.
    void aStoredBindingNeverTakesAFixedKey()
    {
        PelkTest::resetStandardDefaults();
        ShortcutStore &store = ShortcutStore::shared();
        store.resetAll();
        // Goes straight to the store, past the recorder, which would refuse Ctrl+Q.
        store.set(chord("q", 1), CommandID::newTab);
        // A failing QVERIFY or QCOMPARE returns from the function at once, so cleanup at the end
        // could be skipped. The guard runs on every way out and keeps the Ctrl+Q binding from
        // later tests.
        const auto restore = qScopeGuard([&store] {
            store.resetAll();
            store.flush();
        });
        QStringList quits;
        ShellHooks hooks;
        // Notes each request instead of ending the process, so the check below also shows that one
        // key press asks to quit exactly once.
        hooks.requestTermination = [&quits] { quits << QStringLiteral("quit"); };
        AppState app(PelkTest::windowStores());
        MainWindow window(&app, hooks);
        window.show();
        QApplication::setActiveWindow(&window);
        // Qt matches shortcuts against the active window, so the key press below has to wait for
        // activation.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // New Tab's action gets no key at all. If two enabled actions shared Ctrl+Q, Qt would
        // treat it as ambiguous and trigger neither.
        QVERIFY(window.actions()->action(CommandID::newTab)->shortcut().isEmpty());
        // Counted beforehand, so that a Ctrl+Q that also opened a tab would be noticed.
        const qsizetype tabs = app.activePane()->tabs().size();
        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quits, QStringList{QStringLiteral("quit")});
        QCOMPARE(app.activePane()->tabs().size(), tabs);
        store.resetAll();
        // The action lost its key only because of the stored clash; once the store is reset, the
        // same action has Ctrl+T back.
        QCOMPARE(window.actions()->action(CommandID::newTab)->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
    }
};

PELK_TEST_CLASS(ShortcutsSettingsTest)
#include "ShortcutsSettingsTest.moc"
