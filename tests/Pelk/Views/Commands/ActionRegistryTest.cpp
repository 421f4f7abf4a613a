/*
 * Checks that key bindings from a shortcut store become window actions and that those actions run
 * the handlers attached to them. RegistryWindow supplies a real window over a private store; the
 * tests attach counters as handlers, press keys or trigger actions, and compare the counts. Tests
 * that press keys must wait for ready() first, since a window shortcut fires only while its window
 * is active. The chord table needs no window, because the conversion it checks is a static
 * function.
 */
#include "TestRegistry.h"
#include "TempTree.h"

#include "Models/Shortcuts/ShortcutStore.h"
#include "Views/Commands/ActionRegistry.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

using namespace Pelk;
using PelkTest::TempTree;

// A window with a registry over a shortcut store of its own, shown and active, so that keys
// reach its actions as they would in the application.
struct RegistryWindow
{
    // The order of these members matters. The store's file lies in the tree, and the window is
    // destroyed before the store whose address the registry was given. The line edit is a child of
    // the window and is deleted with it.
    TempTree tree;
    ShortcutStore store{tree.path(QStringLiteral("shortcuts.json"))};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit *field = new QLineEdit(window.get());
    ActionRegistry *registry = new ActionRegistry(window.get(), &store);

    RegistryWindow()
    {
        (new QVBoxLayout(window.get()))->addWidget(field);
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    // Gives false if the window has not become active in time, so callers verify the result before
    // they send keys.
    bool ready() { return QTest::qWaitForWindowActive(window.get()); }
};

class ActionRegistryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void storedChordsBecomeKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("modifiers");
        QTest::addColumn<QKeySequence>("expected");
        // The modifiers are a sum of bits: 1 is Ctrl, 2 Shift, 4 Alt and 8 Meta. Here 3 = 1 + 2
        // gives Ctrl+Shift, and the 9 of the sidebar row is 1 + 8, Ctrl+Meta.
        QTest::newRow("reopen tab") << "t" << qint64(3) << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T);
        QTest::newRow("space") << " " << qint64(0) << QKeySequence(Qt::Key_Space);
        QTest::newRow("go back") << "[" << qint64(1) << QKeySequence(Qt::CTRL | Qt::Key_BracketLeft);
        QTest::newRow("sidebar") << "s" << qint64(9) << QKeySequence(Qt::CTRL | Qt::META | Qt::Key_S);
        QTest::newRow("inspector") << "i" << qint64(5) << QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I);
        QTest::newRow("hidden") << "." << qint64(3) << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Period);
        // A key text of two characters names no single key, so the result is an empty sequence
        // even though a modifier is set.
        QTest::newRow("not one key") << "ab" << qint64(1) << QKeySequence();
    }
    void storedChordsBecomeKeys()
    {
        QFETCH(QString, key);
        QFETCH(qint64, modifiers);
        QFETCH(QKeySequence, expected);
        QCOMPARE(ActionRegistry::keySequence(KeyShortcut{key, Modifiers{modifiers}}), expected);
    }

    // Every rebindable command is an action from the start, keyed by its binding, disabled
    // until something handles it; fixed commands follow in the order they were added.
    void everyCommandHasOneAction()
    {
        RegistryWindow w;
        const QList<QAction *> all = w.registry->actions();
        QCOMPARE(all.size(), allCases<CommandID>().size());
        QCOMPARE(w.registry->action(CommandID::newTab)->text(), QStringLiteral("New Tab"));
        QCOMPARE(w.registry->action(CommandID::newTab)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
        // A command without a default binding still has its action, only with no key.
        QVERIFY(w.registry->action(CommandID::compress)->shortcut().isEmpty());
        QVERIFY(!w.registry->action(CommandID::search)->isEnabled());
        // Qt matches a shortcut only for an action that has been added to a widget, so being in
        // the window's own list is what makes the keys work.
        QVERIFY(w.window->actions().contains(w.registry->action(CommandID::search)));

        QAction *selectAll = w.registry->addFixed(QStringLiteral("selectAll"), QStringLiteral("Select All"),
                                                  QKeySequence(Qt::CTRL | Qt::Key_A));
        // Adding an id a second time returns the action already there instead of making another
        // one.
        QCOMPARE(w.registry->addFixed(QStringLiteral("selectAll"), QStringLiteral("again")), selectAll);
        QCOMPARE(w.registry->fixed(QStringLiteral("selectAll")), selectAll);
        QCOMPARE(w.registry->actions().last(), selectAll);
        // The registry is found from a widget inside its window, and a null widget gives null.
        QCOMPARE(ActionRegistry::of(w.field), w.registry);
        QCOMPARE(ActionRegistry::of(nullptr), nullptr);
    }

    // A rebinding in the store takes effect at once: the old chord does nothing any more, the
    // new one runs the command.
    void rebindingTakesEffect()
    {
        RegistryWindow w;
        QVERIFY(w.ready());
        int searches = 0;
        QObject handler;
        w.registry->handle(CommandID::search, &handler, [&searches] { ++searches; });
        QVERIFY(w.registry->action(CommandID::search)->isEnabled());
        QTest::keyClick(w.window.get(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(searches, 1);

        w.store.set(KeyShortcut{QStringLiteral("y"), Modifiers{3}}, CommandID::search);
        QCOMPARE(w.registry->action(CommandID::search)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Y));
        // The old chord is pressed again and the count has to stay at 1; the new chord then raises
        // it to 2.
        QTest::keyClick(w.window.get(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(searches, 1);
        QTest::keyClick(w.window.get(), Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(searches, 2);

        // The reset brings Ctrl+F back without the handler being attached again, so the count goes
        // from 2 to 3.
        w.store.resetToDefault(CommandID::search);
        QTest::keyClick(w.window.get(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(searches, 3);
    }

    // A later handler replaces the earlier one; the command goes dead with its handler's owner.
    void handlersFollowTheirOwner()
    {
        RegistryWindow w;
        QVERIFY(w.ready());
        int first = 0;
        int second = 0;
        // Held by pointer so that the owner can be destroyed in the middle of the test.
        auto owner = std::make_unique<QObject>();
        w.registry->handle(CommandID::goBack, owner.get(), [&first] { ++first; });
        QObject other;
        w.registry->handle(CommandID::goBack, &other, [&second] { ++second; });
        w.registry->action(CommandID::goBack)->trigger();
        QCOMPARE(first, 0);
        QCOMPARE(second, 1);

        // The first owner now holds goForward only, as goBack has passed to the other object.
        // Destroying it must therefore disable goForward and leave goBack enabled.
        w.registry->handle(CommandID::goForward, owner.get(), [&first] { ++first; });
        owner.reset();
        QVERIFY(!w.registry->action(CommandID::goForward)->isEnabled());
        QVERIFY(w.registry->action(CommandID::goBack)->isEnabled());
    }
};

PELK_TEST_CLASS(ActionRegistryTest)
#include "ActionRegistryTest.moc"
