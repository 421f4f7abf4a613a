// Every key the window shows does what it says: the rows of the shortcuts list, the items of
// the menu bar and the entries of a row's context menu, each key pressed on the real window as
// the keyboard gives it, and what it did checked.
#include "TestRegistry.h"
#include "TempTree.h"
#include "ShellTestSupport.h"
#include "WindowTestSupport.h"

#include "Models/FileActions/FilePasteboard.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Models/Shortcuts/ShortcutStore.h"
#include "Models/TrashLog/TrashLog.h"
#include "Platform/DesktopEntryCatalog.h"
#include "Views/AddressBarView/AddressBarView.h"
#include "Views/ContextMenu/FileContextMenu.h"
#include "Views/FileList/InlineRenameField.h"
#include "Views/Sidebar/SidebarList.h"
#include "Views/Shell/MainMenu.h"
#include "Views/Shell/WindowSlot.h"
#include "Views/Toolbar/ShortcutsTable.h"
#include "Views/ToolbarContent/PelkToolbar.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>

#include <functional>

using namespace Pelk;
using PelkTest::WindowFixture;

namespace {

// The desktop's opener and terminal, standing in first on PATH: each writes what it was asked
// (its folder, then its arguments) to a log of its own. PATH is set once for the class, before
// any worker could read it, and kept: the environment is no place to change while pool
// threads start processes.
class DesktopTools
{
public:
    DesktopTools()
    {
        for (const char *name : {"xdg-open", "x-terminal-emulator"}) {
            const QString tool = m_folder.filePath(QString::fromLatin1(name));
            QFile script(tool);
            script.open(QIODevice::WriteOnly);
            script.write("#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > \"$0.log.tmp\"\nmv \"$0.log.tmp\" \"$0.log\"\n");
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(m_folder.path()) + ':' + qgetenv("PATH"));
    }
    // The folder and arguments of the tool's last run; empty until it ran.
    QStringList log(const char *tool) const
    {
        const QByteArray text = PelkTest::readFile(m_folder.filePath(QString::fromLatin1(tool) + QStringLiteral(".log")));
        return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void clear()
    {
        for (const char *tool : {"xdg-open", "x-terminal-emulator"})
            QFile::remove(m_folder.filePath(QString::fromLatin1(tool) + QStringLiteral(".log")));
    }

private:
    QTemporaryDir m_folder;
};

DesktopTools *tools = nullptr;

void gitInit(const QString &folder)
{
    PelkTest::ToolOptions options;
    options.timeoutMs = 30000;
    QCOMPARE(PelkTest::runTool(QStringLiteral("/usr/bin/git"), {QStringLiteral("init"), QStringLiteral("-q"), folder}, options).exitCode, 0);
}

// What the keys change, as it stands before.
struct Before
{
    int tabs = 0;
    int paneCount = 0;
    bool inspector = false;
    bool sidebarHidden = false;
    bool hiddenFiles = false;
    bool terminal = false;
    bool palette = false;
};

// A window as the user meets it: two panes, the first one active in "work" (a repository)
// reached from the tree's root and its "sub" folder (so Back and Forward both go somewhere),
// "a.txt" selected there, the keyboard on its rows, and files on the clipboard.
struct KeysWindow
{
    QStringList settingsShown;
    QStringList terminationsAsked;
    QStringList launchersShown;
    std::unique_ptr<WindowFixture> f;

    explicit KeysWindow(bool repository = false)
    {
        ShellHooks hooks;
        hooks.showSettings = [this] { settingsShown << QStringLiteral("settings"); };
        hooks.requestTermination = [this] { terminationsAsked << QStringLiteral("quit"); };
        hooks.showLauncher = [this] { launchersShown << QStringLiteral("launcher"); };
        f = std::make_unique<WindowFixture>(2, QSize(1200, 800), hooks);
        for (const char *name : {"work/a.txt", "work/b.txt", "work/sub/c.txt", "other/e.txt"})
            f->tree.makeFile(QString::fromLatin1(name), "bytes");
        if (repository)
            gitInit(f->tree.path(QStringLiteral("work")));
        f->activate(1);
        QVERIFY(f->show(1, QStringLiteral("other")));
        f->activate(0);
        for (const QString &folder : {QString(), QStringLiteral("work"), QStringLiteral("work/sub")})
            QVERIFY(f->show(0, folder));
        f->pane(0)->activeTab()->goBack();
        QVERIFY(f->waitLoaded(0, url(QStringLiteral("work"))));
        f->list(0)->focusRows();
        f->controller(0)->setSelection({url(QStringLiteral("work/a.txt"))});
        FilePasteboard::writeFiles(*QGuiApplication::clipboard(), {url(QStringLiteral("other/e.txt"))}, false);
        WindowFixture::settle();
    }

    QUrl url(const QString &relative = {}) const { return f->url(relative); }
    TabState *tab() const { return f->app->activePane()->activeTab(); }
    ActionRegistry *registry() const { return f->window->actions(); }

    Before before() const
    {
        return {int(f->app->activePane()->tabs().size()), f->app->paneCount(), f->app->inspectorVisible(),
                f->window->sidebarSlot()->isHidden(), PreferencesStore::shared().showHiddenFiles(), f->sheets().terminalVisible(),
                f->app->commandPaletteVisible()};
    }

    // The names of the window's commands that run from now on.
    QStringList *watchCommands()
    {
        auto *ran = new QStringList;
        for (QAction *action : registry()->actions())
            QObject::connect(action, &QAction::triggered, f->window.get(), [ran, action] { ran->append(action->objectName()); });
        QObject::connect(f->window.get(), &QObject::destroyed, [ran] { delete ran; });
        return ran;
    }
};

// The keys a row of the shortcuts list shows: "Ctrl+[ / Ctrl+]" is two, "(in repo)" says where.
QStringList shownKeys(const QString &text)
{
    QString keys = text;
    keys.remove(QStringLiteral(" (in repo)"));
    return keys.split(QStringLiteral(" / "));
}

QKeyCombination combination(const QString &text)
{
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    return sequence.isEmpty() ? QKeyCombination() : sequence[0];
}

// Whether the command that ran answers this key (its key, or a second form of it).
bool ranWithKey(const KeysWindow &w, const QStringList &ran, QKeyCombination key)
{
    for (QAction *action : w.registry()->actions()) {
        if (!ran.contains(action->objectName()))
            continue;
        for (const QKeySequence &bound : action->shortcuts()) {
            if (!bound.isEmpty() && bound[0] == key)
                return true;
        }
    }
    return false;
}

QAction *findEntry(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == title)
            return action;
        if (action->menu())
            if (QAction *inner = findEntry(action->menu(), title))
                return inner;
    }
    return nullptr;
}

QMessageBox *openAlert(const KeysWindow &w, const QString &name)
{
    return w.f->window->findChild<QMessageBox *>(name);
}

} // namespace

class ShownKeysTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        static DesktopTools desktopTools;
        tools = &desktopTools;
    }
    void init()
    {
        tools->clear();
        PreferencesStore::shared().setShowHiddenFiles(false);
        ShortcutStore::shared().resetAll();
    }

    // Each key of the shortcuts list, pressed in the list with a file selected, runs the
    // command of that key, which does what the row says. The "Global" rows are the desktop's
    // keys, grabbed outside the window (the X11 hot key test presses them); Reopen Closed Tab
    // is shown greyed and its key does nothing.
    void shortcutsListKeys_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("offered");
        for (const ShortcutSection &section : ShortcutsTable::sections()) {
            if (section.title == QLatin1String("Global"))
                continue;
            for (const ShortcutRow &row : section.rows) {
                const QStringList keys = shownKeys(row.keys);
                for (int i = 0; i < keys.size(); ++i)
                    QTest::addRow("%s %s", qPrintable(row.description), qPrintable(keys.at(i)))
                        << row.description << keys.at(i) << i << row.offered;
            }
        }
    }
    void shortcutsListKeys()
    {
        QFETCH(QString, description);
        QFETCH(QString, key);
        QFETCH(int, index);
        QFETCH(bool, offered);
        const QKeyCombination pressed = combination(key);
        QVERIFY2(pressed != QKeyCombination(), qPrintable(key));
        const bool repository = description == QLatin1String("Stage and commit");
        KeysWindow w(repository);
        if (repository)
            QTRY_VERIFY(w.registry()->action(CommandID::stageAndCommit)->isEnabled());
        if (description == QLatin1String("Close tab"))
            w.f->pane(0)->newTab(w.url(QStringLiteral("work")));
        PelkTest::HomeFolders home;
        home.make(QStringLiteral("Documents"));
        home.make(QStringLiteral("Downloads"));
        const Before was = w.before();
        QStringList *ran = w.watchCommands();

        WindowFixture::key(pressed);

        if (!offered) {
            QVERIFY(ran->isEmpty());
            QCOMPARE(w.before().tabs, was.tabs);
            QVERIFY(!w.registry()->action(CommandID::reopenClosedTab)->isEnabled());
            return;
        }
        // Quick Look's and Search's keys are answered by the list where it has the keyboard
        // (so the list with the focus acts); the search sheet's key is the window's own action;
        // every other key runs its window command.
        const bool listAnswers = description == QLatin1String("Quick Look") || description == QLatin1String("Filter this folder")
                                 || description == QLatin1String("Search this folder");
        if (!listAnswers)
            QVERIFY2(ranWithKey(w, *ran, pressed), qPrintable(ran->join(QLatin1Char(' '))));
        WindowFixture &f = *w.f;
        const QUrl selected = w.url(QStringLiteral("work/a.txt"));
        if (description == QLatin1String("Edit the address bar")) {
            QTRY_COMPARE(QApplication::focusWidget(), f.window->toolbar()->addressBar()->field());
        } else if (description == QStringLiteral("Go to folder…")) {
            QTRY_VERIFY(f.sheets().isGoToFolderPresented());
        } else if (description == QLatin1String("Back / Forward")) {
            QCOMPARE(w.tab()->url(), index == 0 ? w.url() : w.url(QStringLiteral("work/sub")));
        } else if (description == QLatin1String("Home")) {
            QCOMPARE(w.tab()->url().toLocalFile(), PelkTest::HomeFolders::home());
        } else if (description == QLatin1String("Documents")) {
            QCOMPARE(w.tab()->url().toLocalFile(), PelkTest::HomeFolders::path(QStringLiteral("Documents")));
        } else if (description == QLatin1String("Downloads")) {
            QCOMPARE(w.tab()->url().toLocalFile(), PelkTest::HomeFolders::path(QStringLiteral("Downloads")));
        } else if (description == QLatin1String("New file")) {
            QTRY_VERIFY(f.sheets().isNewFilePresented());
        } else if (description == QLatin1String("Bulk rename")) {
            QCOMPARE(f.sheets().bulkRenameURLs(), QList<QUrl>{selected});
        } else if (description == QLatin1String("Quick Look")) {
            QCOMPARE(f.sheets().quickLookURL(), selected);
        } else if (description == QLatin1String("Filter this folder")) {
            QVERIFY(f.controller(0)->isFilterExpanded());
            QVERIFY(f.sheets().searchScopeURL().isEmpty());
        } else if (description == QLatin1String("Search this folder")) {
            QCOMPARE(f.sheets().searchScopeURL(), w.url(QStringLiteral("work")));
            QVERIFY(!f.controller(0)->isFilterExpanded());
        } else if (description == QLatin1String("Stage and commit")) {
            QCOMPARE(f.sheets().commitRepo(), w.url(QStringLiteral("work")));
        } else if (description == QLatin1String("Set pane count")) {
            QCOMPARE(f.app->paneCount(), index + 1);
        } else if (description == QLatin1String("Toggle inspector")) {
            QCOMPARE(f.app->inspectorVisible(), !was.inspector);
        } else if (description == QLatin1String("Toggle sidebar")) {
            QCOMPARE(f.window->sidebarSlot()->isHidden(), !was.sidebarHidden);
        } else if (description == QLatin1String("Toggle terminal")) {
            // As the setting says: the desktop's terminal in the folder shown (the default),
            // else the panel.
            if (PreferencesStore::shared().terminalOpenInExternalApp())
                QTRY_COMPARE(tools->log("x-terminal-emulator").value(0), w.url(QStringLiteral("work")).toLocalFile());
            else
                QCOMPARE(f.sheets().terminalVisible(), !was.terminal);
        } else if (description == QLatin1String("Toggle hidden files")) {
            QCOMPARE(PreferencesStore::shared().showHiddenFiles(), !was.hiddenFiles);
        } else if (description == QLatin1String("New tab")) {
            QCOMPARE(w.before().tabs, was.tabs + 1);
        } else if (description == QLatin1String("Close tab")) {
            QCOMPARE(w.before().tabs, was.tabs - 1);
        } else if (description == QLatin1String("Command palette")) {
            QCOMPARE(f.app->commandPaletteVisible(), !was.palette);
        } else if (description == QLatin1String("Clipboard history")) {
            QTRY_VERIFY(f.sheets().isClipboardHistoryPresented());
        } else if (description == QLatin1String("Settings")) {
            QCOMPARE(w.settingsShown.size(), 1);
        } else {
            QFAIL(qPrintable(QStringLiteral("no check for the row \"%1\"").arg(description)));
        }
    }

    // Every item of the menu bar that shows a key runs when that key is pressed in the list,
    // as long as it is on; an item shown off (a place this desktop lacks) does nothing.
    void menuBarKeys_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("title");
        PelkTest::ShellWindow shell;
        for (QAction *top : shell.window->menuBar()->actions()) {
            const QString menu = top->text().remove(QLatin1Char('&'));
            for (QAction *item : top->menu()->actions()) {
                if (!item->isSeparator() && !item->shortcut().isEmpty())
                    QTest::addRow("%s > %s", qPrintable(menu), qPrintable(item->text())) << menu << item->text();
            }
        }
    }
    void menuBarKeys()
    {
        QFETCH(QString, menu);
        QFETCH(QString, title);
        KeysWindow w;
        QMenu *bar = MainMenu::menu(w.f->window->menuBar(), menu);
        QVERIFY(bar);
        QAction *item = findEntry(bar, title);
        QVERIFY(item);
        const bool on = item->isEnabled();
        QStringList *ran = w.watchCommands();
        WindowFixture::key(item->shortcut()[0]);
        QCOMPARE(ran->contains(item->objectName()), on);
        if (on)
            QCOMPARE(ran->size(), 1);
        // The items with hooks said so to the application.
        if (item->objectName() == QLatin1String("quit"))
            QCOMPARE(w.terminationsAsked.size(), 1);
        if (item->objectName() == QLatin1String("showGlobalLauncher"))
            QCOMPARE(w.launchersShown.size(), 1);
    }

    // This desktop's own keys for files, on the file selected in the list: F2 renames it in
    // place as Return does, Delete moves it to the Trash, Shift+Delete asks and then deletes
    // it. Typed into a text field (the list's filter) they are the field's: nothing happens to
    // the file and no command runs. F2 and Delete alone are the rows' keys: with the keyboard
    // on the sidebar they leave the list's selection alone.
    void desktopFileKeys_data()
    {
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<QString>("from");
        const struct
        {
            const char *name;
            QKeyCombination key;
        } keys[] = {{"F2", QKeyCombination(Qt::Key_F2)},
                    {"Delete", QKeyCombination(Qt::Key_Delete)},
                    {"Shift+Delete", Qt::SHIFT | Qt::Key_Delete}};
        for (const auto &entry : keys) {
            QTest::addRow("%s in the rows", entry.name) << entry.key << QStringLiteral("rows");
            QTest::addRow("%s in the filter", entry.name) << entry.key << QStringLiteral("filter");
        }
        QTest::addRow("F2 in the sidebar") << QKeyCombination(Qt::Key_F2) << QStringLiteral("sidebar");
        QTest::addRow("Delete in the sidebar") << QKeyCombination(Qt::Key_Delete) << QStringLiteral("sidebar");
    }
    void desktopFileKeys()
    {
        QFETCH(QKeyCombination, key);
        QFETCH(QString, from);
        KeysWindow w;
        WindowFixture &f = *w.f;
        const QUrl file = w.url(QStringLiteral("work/a.txt"));
        const qsizetype trashed = TrashLog::shared().records().size();
        QWidget *field = nullptr;
        if (from == QLatin1String("filter")) {
            WindowFixture::key(Qt::Key_F, Qt::ControlModifier);
            QTRY_VERIFY((field = qobject_cast<QLineEdit *>(QApplication::focusWidget())));
            WindowFixture::type(QStringLiteral("a"));
            QTRY_COMPARE(f.app->selectedURLs(), QSet<QUrl>{file});
        } else if (from == QLatin1String("sidebar")) {
            field = f.window->findChild<SidebarList *>();
            QVERIFY(field);
            field->setFocus(Qt::OtherFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), field);
            QCOMPARE(f.app->selectedURLs(), QSet<QUrl>{file});
        }
        const bool fromField = field != nullptr;
        QStringList *ran = w.watchCommands();

        WindowFixture::key(key);
        if (fromField) {
            // A command runs as its key is pressed: none ran.
            QVERIFY2(ran->isEmpty(), qPrintable(ran->join(u' ')));
            QVERIFY(f.tree.exists(QStringLiteral("work/a.txt")));
            QVERIFY(!openAlert(w, QStringLiteral("deleteImmediatelyConfirmation")));
            QVERIFY(!f.controller(0)->isRenaming());
            QCOMPARE(QApplication::focusWidget(), field);
            return;
        }
        if (key.key() == Qt::Key_F2) {
            QTRY_VERIFY(qobject_cast<InlineRenameField *>(QApplication::focusWidget()));
            QCOMPARE(f.controller(0)->renamingURL(), file);
        } else if (key.keyboardModifiers() == Qt::NoModifier) {
            QTRY_VERIFY(!f.tree.exists(QStringLiteral("work/a.txt")));
            QTRY_COMPARE(TrashLog::shared().records().size(), trashed + 1);
            QCOMPARE(*ran, QStringList{QStringLiteral("moveToTrash")});
        } else {
            QMessageBox *ask = nullptr;
            QTRY_VERIFY((ask = openAlert(w, QStringLiteral("deleteImmediatelyConfirmation"))));
            QVERIFY(f.tree.exists(QStringLiteral("work/a.txt")));
            QTest::keyClick(ask, Qt::Key_Return); // "Delete" is the default
            QTRY_VERIFY(!f.tree.exists(QStringLiteral("work/a.txt")));
            QCOMPARE(TrashLog::shared().records().size(), trashed);
        }
        QVERIFY(f.tree.exists(QStringLiteral("work/b.txt")));
    }

    // Every entry of a file's context menu that shows a key: that key, pressed in the list with
    // the file selected, does what the entry does. No entry shows a key that does something
    // else (Delete Immediately's key never empties the Trash; Open's is not Rename's).
    void contextMenuKeys_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QKeySequence>("key");
        KeysWindow w;
        FileContextMenuContext context;
        const QUrl file = w.url(QStringLiteral("work/a.txt"));
        context.entry = *w.f->controller(0)->model()->entry(file);
        context.urls = {file};
        context.folder = w.url(QStringLiteral("work"));
        context.sheets = &w.f->sheets();
        context.app = w.f->app.get();
        context.list = w.f->controller(0);
        context.window = w.f->window.get();
        const std::unique_ptr<QMenu> built(
            FileContextMenu::build(context, FileContextMenu::gather(context.entry, DesktopEntryCatalog::read()), nullptr));
        QStringList titles;
        for (const auto &[title, key] : PelkTest::keyedEntries(built.get())) {
            QTest::newRow(qPrintable(title)) << title << key;
            titles << title;
        }
        // Each key is shown once, by one entry: Open and Rename no longer share Return.
        QSet<QString> keys;
        for (const auto &[title, key] : PelkTest::keyedEntries(built.get())) {
            QVERIFY2(!keys.contains(key.toString()), qPrintable(title + QLatin1Char(' ') + key.toString()));
            keys.insert(key.toString());
        }
        QVERIFY(titles.contains(QStringLiteral("Delete Immediately…")));
    }
    void contextMenuKeys()
    {
        QFETCH(QString, title);
        QFETCH(QKeySequence, key);
        KeysWindow w;
        WindowFixture &f = *w.f;
        const QUrl file = w.url(QStringLiteral("work/a.txt"));
        const QString path = file.toLocalFile();
        const bool hidden = PreferencesStore::shared().showHiddenFiles();
        const qsizetype trashed = TrashLog::shared().records().size();
        QStringList *ran = w.watchCommands();

        WindowFixture::key(key[0]);

        QClipboard *clipboard = QGuiApplication::clipboard();
        if (title == QLatin1String("Open")) {
            QTRY_COMPARE(tools->log("xdg-open").value(1), path);
        } else if (title == QLatin1String("Open in Terminal")) {
            QTRY_COMPARE(tools->log("x-terminal-emulator").value(0), w.url(QStringLiteral("work")).toLocalFile());
        } else if (title == QLatin1String("Cut") || title == QLatin1String("Copy")) {
            QCOMPARE(FilePasteboard::pastedFiles(clipboard->mimeData()), QList<QUrl>{file});
            QCOMPARE(FilePasteboard::isCut(clipboard->mimeData()), title == QLatin1String("Cut"));
        } else if (title == QLatin1String("Paste")) {
            const QUrl pasted = w.url(QStringLiteral("work/e.txt"));
            QTRY_VERIFY(f.tree.exists(QStringLiteral("work/e.txt")));
            QTRY_COMPARE(f.controller(0)->selection(), QSet<QUrl>{pasted});
        } else if (title == QLatin1String("Duplicate")) {
            const QUrl copy = w.url(QStringLiteral("work/a copy.txt"));
            QTRY_VERIFY(f.tree.exists(QStringLiteral("work/a copy.txt")));
            QTRY_COMPARE(f.controller(0)->selection(), QSet<QUrl>{copy});
        } else if (title == QLatin1String("Move to Trash")) {
            QTRY_VERIFY(!f.tree.exists(QStringLiteral("work/a.txt")));
            // The log's line is written after the move.
            QTRY_COMPARE(TrashLog::shared().records().size(), trashed + 1);
        } else if (title == QStringLiteral("Delete Immediately…")) {
            // The file's own question, never the Trash's.
            QMessageBox *ask = nullptr;
            QTRY_VERIFY((ask = openAlert(w, QStringLiteral("deleteImmediatelyConfirmation"))));
            QVERIFY(!openAlert(w, QStringLiteral("emptyTrashConfirmation")));
            QCOMPARE(ask->text(), QStringLiteral("Delete \"a.txt\" immediately?"));
            QTest::keyClick(ask, Qt::Key_Return); // "Delete" is the default
            QTRY_VERIFY(!f.tree.exists(QStringLiteral("work/a.txt")));
            QVERIFY(f.tree.exists(QStringLiteral("work/b.txt")));
            QCOMPARE(TrashLog::shared().records().size(), trashed);
        } else if (title == QLatin1String("Rename")) {
            QTRY_VERIFY(qobject_cast<InlineRenameField *>(QApplication::focusWidget()));
            QCOMPARE(f.controller(0)->renamingURL(), file);
        } else if (title == QStringLiteral("Bulk Rename…")) {
            QCOMPARE(f.sheets().bulkRenameURLs(), QList<QUrl>{file});
        } else if (title == QLatin1String("Get Info")) {
            QCOMPARE(f.sheets().getInfoURL(), file);
        } else if (title == QLatin1String("Quick Look")) {
            QCOMPARE(f.sheets().quickLookURL(), file);
        } else if (title == QLatin1String("Copy Path")) {
            QCOMPARE(clipboard->text(), path);
        } else if (title == QLatin1String("Show Hidden Files")) {
            QCOMPARE(PreferencesStore::shared().showHiddenFiles(), !hidden);
        } else {
            QFAIL(qPrintable(QStringLiteral("no check for the entry \"%1\"").arg(title)));
        }
        // A window command ran for every key but Rename's Return, which the rows keep.
        QCOMPARE(ran->isEmpty(), title == QLatin1String("Rename"));
    }
};

PELK_TEST_CLASS(ShownKeysTest)
#include "ShownKeysTest.moc"
