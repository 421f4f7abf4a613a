// Keys typed into a text field are the field's: no window command but Quit runs while a field
// of the window or of a sheet has the focus, whatever key it is bound to.
#include "TestRegistry.h"
#include "WindowTestSupport.h"

#include "Models/FileActions/FilePasteboard.h"
#include "Views/Commands/FixedCommands.h"
#include "Views/AddressBarView/AddressBarView.h"
#include "Views/FileList/FileEmptyState.h"
#include "Views/FileList/FileSearchInlineBar.h"
#include "Views/FileList/InlineRenameField.h"
#include "Views/Sheets/FileOperations/NewFileSheet.h"
#include "Views/ToolbarContent/PelkToolbar.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>

using namespace Pelk;
using PelkTest::WindowFixture;

namespace {

enum class Field { addressBar, rename, filter, goToFolder, search, newFile };

// Everything a window command could change, as it stands.
struct WindowState
{
    QStringList disk;
    int paneCount = 0;
    QUuid activePane;
    QList<QList<QUrl>> tabs;
    QList<QUrl> activeTabs;
    QSet<QUrl> selection;
    bool inspector = false;
    bool palette = false;
    bool terminal = false;
    QUrl quickLook;
    friend bool operator==(const WindowState &, const WindowState &) = default;
};

WindowState stateOf(const WindowFixture &f)
{
    WindowState state;
    state.disk = f.disk();
    state.paneCount = f.app->paneCount();
    state.activePane = f.app->activePaneID();
    for (PaneState *pane : f.app->panes()) {
        QList<QUrl> urls;
        for (TabState *tab : pane->tabs())
            urls << tab->url();
        state.tabs << urls;
        state.activeTabs << pane->activeTab()->url();
    }
    state.selection = f.app->selectedURLs();
    state.inspector = f.app->inspectorVisible();
    state.palette = f.app->commandPaletteVisible();
    state.terminal = f.sheets().terminalVisible();
    state.quickLook = f.sheets().quickLookURL();
    return state;
}

QLineEdit *focusedField()
{
    return qobject_cast<QLineEdit *>(QApplication::focusWidget());
}

} // namespace

class WindowKeysTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyWindowKeyStaysWithTheField_data()
    {
        QTest::addColumn<Field>("field");
        QTest::newRow("address bar") << Field::addressBar;
        QTest::newRow("inline rename") << Field::rename;
        QTest::newRow("filter") << Field::filter;
        QTest::newRow("Go to Folder sheet") << Field::goToFolder;
        QTest::newRow("search sheet") << Field::search;
        QTest::newRow("New File sheet") << Field::newFile;
    }
    // Every chord of the window, pressed in the field with files selected in both panes, a
    // history to go back and forward in and files on the clipboard: every command is enabled,
    // none runs, nothing on disk changes, and the field keeps the focus and its keys (the
    // delete-word key deletes a word of it).
    void everyWindowKeyStaysWithTheField()
    {
        QFETCH(Field, field);
        WindowFixture f(2);
        for (const char *name : {"left/a.txt", "left/b.txt", "left/c.txt", "right/d.txt", "other/e.txt"})
            f.tree.makeFile(QString::fromLatin1(name), "bytes");
        QVERIFY(f.show(1, QStringLiteral("right")));
        QVERIFY(f.show(0, QStringLiteral("other")));
        QVERIFY(f.show(0, QStringLiteral("left")));
        QVERIFY(f.show(0, QStringLiteral("right")));
        f.pane(0)->activeTab()->goBack(); // Back and Forward are both possible
        QVERIFY(f.waitLoaded(0, f.url(QStringLiteral("left"))));
        f.activate(1);
        f.controller(1)->setSelection({f.url(QStringLiteral("right/d.txt"))});
        f.activate(0);
        f.list(0)->focusRows();
        f.controller(0)->setSelection({f.url(QStringLiteral("left/a.txt"))});
        FilePasteboard::writeFiles(*QGuiApplication::clipboard(), {f.url(QStringLiteral("other/e.txt"))}, false);
        WindowFixture::settle();

        switch (field) {
        case Field::addressBar: WindowFixture::key(Qt::Key_L, Qt::ControlModifier); break;
        case Field::rename: WindowFixture::key(Qt::Key_Return); break;
        case Field::filter: WindowFixture::key(Qt::Key_F, Qt::ControlModifier); break;
        case Field::goToFolder: WindowFixture::key(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier); break;
        case Field::search: WindowFixture::key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier); break;
        case Field::newFile: WindowFixture::key(Qt::Key_N, Qt::ControlModifier | Qt::AltModifier); break;
        }
        QLineEdit *edit = nullptr;
        QTRY_VERIFY((edit = focusedField()));
        if (field == Field::rename)
            QVERIFY(qobject_cast<InlineRenameField *>(edit));
        // The filter keeps the selected row in sight: its own edits never hide it.
        WindowFixture::type(field == Field::filter ? QStringLiteral("a.t") : QStringLiteral(" two words"));
        WindowFixture::settle();
        const WindowState before = stateOf(f);
        QVERIFY(f.app->selectedURLs().size() == 1);

        // Which window commands ran, by their names.
        ActionRegistry *registry = f.window->actions();
        QStringList ran;
        QList<QKeySequence> keys;
        for (QAction *action : registry->actions()) {
            QObject::connect(action, &QAction::triggered, edit, [&ran, action] { ran << action->objectName(); });
            // Quit's key is the one a field leaves its window (QuitKeysTest).
            if (action == registry->fixed(FixedCommands::name(FixedCommand::quit)))
                continue;
            for (const QKeySequence &key : action->shortcuts()) {
                if (!key.isEmpty())
                    keys << key;
            }
        }
        QVERIFY(keys.size() > 50);
        QVERIFY(registry->fixed(QStringLiteral("moveToTrash"))->isEnabled());
        QVERIFY(registry->fixed(QStringLiteral("duplicate"))->isEnabled());
        QVERIFY(registry->fixed(QStringLiteral("paste"))->isEnabled());
        QVERIFY(registry->fixed(QStringLiteral("copyToOtherPane"))->isEnabled());
        QVERIFY(registry->action(CommandID::goBack)->isEnabled());
        QVERIFY(registry->action(CommandID::goForward)->isEnabled());

        // The delete-word keys belong to the field.
        const QString typed = edit->text();
        QTest::keyClick(edit, Qt::Key_Backspace, Qt::ControlModifier);
        QVERIFY2(edit->text().size() < typed.size(), qPrintable(edit->text()));
        for (const QKeySequence &key : std::as_const(keys)) {
            QTest::keyClick(QApplication::focusWidget(), key[0].key(), key[0].keyboardModifiers());
            QVERIFY2(QApplication::focusWidget() == edit, qPrintable(key.toString()));
        }
        WindowFixture::settle(100); // a command that had run would have finished its disk work
        QVERIFY2(ran.isEmpty(), qPrintable(ran.join(QLatin1Char(' '))));
        WindowState after = stateOf(f);
        // The filter's own edits (a paste, an undo) may hide the selected row, which leaves
        // the selection: that is the field's doing, not a command's.
        if (field == Field::filter && after.selection.isEmpty())
            after.selection = before.selection;
        QVERIFY(after == before);
        QCOMPARE(f.disk(), before.disk);
        QVERIFY(f.window->isVisible());
        QTest::keyClick(edit, Qt::Key_Escape);
    }

    // The inline rename field hands nothing to the list below it: Ctrl+Up neither leaves the
    // folder nor moves the list's current row, and the rename goes on.
    void renameFieldKeepsTheListStill()
    {
        WindowFixture f;
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            f.tree.makeFile(QString::fromLatin1(name));
        QVERIFY(f.show(0));
        f.list(0)->focusRows();
        f.controller(0)->setSelection({f.url(QStringLiteral("b.txt"))});
        WindowFixture::key(Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<InlineRenameField *>(QApplication::focusWidget()));
        const QModelIndex current = f.rows(0)->currentIndex();
        for (const QKeyCombination key : {QKeyCombination(Qt::ControlModifier, Qt::Key_Up), QKeyCombination(Qt::ControlModifier, Qt::Key_Down),
                                          QKeyCombination(Qt::ControlModifier, Qt::Key_End), QKeyCombination(Qt::Key_PageDown)})
            WindowFixture::key(key);
        QCOMPARE(f.pane(0)->activeTab()->url(), f.url());
        QCOMPARE(f.rows(0)->currentIndex(), current);
        QVERIFY(f.controller(0)->isRenaming());
        WindowFixture::key(Qt::Key_Escape);
        QVERIFY(!f.controller(0)->isRenaming());
        QVERIFY(f.tree.exists(QStringLiteral("b.txt")));
    }

    // What is typed into the filter is the filter's whatever its text leaves shown: through
    // "No matches" and back the field keeps the keys, so none reaches the rows (type-ahead,
    // Ctrl+Backspace's Move to Trash, Space's Quick Look, Return's rename), in every style. A
    // change of style meanwhile leaves the keys in the field too.
    void filterKeepsItsKeysThroughNoMatches_data()
    {
        QTest::addColumn<FileViewStyle>("style");
        QTest::newRow("list") << FileViewStyle::list;
        QTest::newRow("icons") << FileViewStyle::icons;
        QTest::newRow("list with columns") << FileViewStyle::listColumns;
        QTest::newRow("columns") << FileViewStyle::columns;
    }
    void filterKeepsItsKeysThroughNoMatches()
    {
        QFETCH(FileViewStyle, style);
        WindowFixture f;
        for (const char *name : {"alpha.txt", "beta.txt", "big1.txt", "big2.txt", "report.txt"})
            f.tree.makeFile(QString::fromLatin1(name), "bytes");
        f.pane(0)->setViewStyle(style);
        QVERIFY(f.show(0));
        f.list(0)->focusRows();
        const QStringList disk = f.disk();
        FileListController *list = f.controller(0);
        const auto noMatches = [&f] { return qobject_cast<FileEmptyState *>(f.list(0)->currentBody()) != nullptr; };

        WindowFixture::key(Qt::Key_F, Qt::ControlModifier);
        QLineEdit *field = nullptr;
        QTRY_VERIFY((field = focusedField()));
        WindowFixture::type(QStringLiteral("q"));
        QTRY_VERIFY(noMatches());
        WindowFixture::key(Qt::Key_Backspace);
        QTRY_VERIFY(!noMatches()); // the rows are back
        QCOMPARE(QApplication::focusWidget(), field);
        WindowFixture::type(QStringLiteral("big"));
        QTRY_COMPARE(list->model()->rowCount(), 2);
        WindowFixture::key(Qt::Key_Backspace, Qt::ControlModifier); // the word typed, not a file
        QTRY_COMPARE(list->model()->rowCount(), 5);
        QCOMPARE(field->text(), QString());
        WindowFixture::type(QStringLiteral("big"));
        QTRY_COMPARE(list->model()->rowCount(), 2);
        WindowFixture::key(Qt::Key_Space);
        WindowFixture::key(Qt::Key_Return);
        f.pane(0)->setViewStyle(style == FileViewStyle::icons ? FileViewStyle::list : FileViewStyle::icons);
        WindowFixture::type(QStringLiteral("x"));

        WindowFixture::settle(100); // a key that had reached the rows would have acted by now
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(field->text(), QStringLiteral("big x"));
        QCOMPARE(list->filterQuery(), QStringLiteral("big x"));
        QVERIFY(list->selection().isEmpty());
        QVERIFY(f.sheets().quickLookURL().isEmpty());
        QVERIFY(!list->isRenaming());
        QCOMPARE(f.disk(), disk);
        QTest::keyClick(field, Qt::Key_Escape);
    }
};

// Keys typed right after the chord that opens a sheet are the sheet's: those that reach the
// window before the sheet is there, and those the window system still gives the window while
// the sheet is up but not yet active (Qt asks the window's focused control only whether it
// wants them as a shortcut, then drops them: the window is blocked).
class SheetKeysTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keysTypedAfterTheChordReachTheSheet()
    {
        WindowFixture f;
        f.tree.makeFile(QStringLiteral("nothing.txt"));
        QVERIFY(f.show(0));
        f.list(0)->focusRows();
        QWidget *rows = QApplication::focusWidget();
        QVERIFY(rows == f.rows(0));

        // The chord, and at once the first keys: the sheet is asked for, not yet made.
        QTest::keyClick(rows, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(!f.sheet());
        QTest::keyClicks(rows, QStringLiteral("no"));
        // The sheet comes up (the queued request runs, nothing else does): the window is
        // blocked, the sheet not yet active, and the keyboard still types into the window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QVERIFY(f.sheet());
        QVERIFY(!f.sheet()->isActiveWindow());
        for (const QChar c : QStringLiteral("tes.txt")) {
            QKeyEvent question(QEvent::ShortcutOverride, c == QLatin1Char('.') ? Qt::Key_Period : Qt::Key(c.toUpper().unicode()),
                               Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(f.window->focusWidget(), &question);
        }
        auto *sheet = qobject_cast<NewFileSheet *>(f.sheet());
        QVERIFY(sheet);
        QTRY_COMPARE(sheet->nameField()->text(), QStringLiteral("notes.txt"));
        QVERIFY(f.controller(0)->selection().isEmpty()); // the list did not search its rows by them
        QTest::keyClick(sheet->nameField(), Qt::Key_Return);
        QTRY_VERIFY(f.tree.exists(QStringLiteral("notes.txt")));
        QVERIFY(!f.tree.exists(QStringLiteral("otes.txt")));
    }
};

PELK_TEST_CLASS(WindowKeysTest)
PELK_TEST_CLASS(SheetKeysTest)
#include "WindowKeysTest.moc"
