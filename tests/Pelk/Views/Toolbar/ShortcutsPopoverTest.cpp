/*
 * Checks the shortcut cheat sheet on two levels: the table of sections and rows that
 * ShortcutsTable builds, and the popup the toolbar opens from it. The table tests flatten the
 * sections into plain string lists and compare texts by position, so the order of rows matters as
 * much as their wording. Key texts come from two places the tests write to, the shortcut store and
 * the user defaults. Both are shared by the whole process, so they are reset before a test runs.
 */
#include "TestRegistry.h"

#include "ToolbarTestSupport.h"

#include "Models/Launcher/GlobalHotkeyChord.h"
#include "Models/Shortcuts/ShortcutStore.h"
#include "Platform/UserDefaults.h"
#include "Views/Toolbar/ShortcutsPopover.h"
#include "Views/Toolbar/ShortcutsTable.h"
#include "Views/Toolbar/ToolbarButton.h"

#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

using namespace Pelk;

namespace {

// Flattens the sections in order into one list, of key texts when `keys` is true and of
// descriptions otherwise. Section borders are lost, so an index counts rows across sections: index
// 2 is the first row of the second section, because "Global" has two rows.
QStringList column(const QList<ShortcutSection> &sections, bool keys)
{
    QStringList texts;
    for (const ShortcutSection &section : sections) {
        for (const ShortcutRow &row : section.rows)
            texts << (keys ? row.keys : row.description);
    }
    return texts;
}

} // namespace

// The cheat sheet: its 24 rows in six sections, the keys as bound now, and the popup itself.
class ShortcutsPopoverTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test function and again for each data row, so a rebinding of
    // goBack or a stored launcher hot key does not leak into the next run.
    void init()
    {
        PelkTest::resetStandardDefaults();
        ShortcutStore::shared().resetAll();
    }

    // The two long lists run in parallel: entry n of the descriptions belongs to entry n of the
    // keys. A row added to the table has to be added to both, and it also moves the fixed indexes
    // used in rowsShowTheCurrentBindings and the row count in popupFromTheToolbar.
    void twentyFiveRowsInSixSections()
    {
        const QList<ShortcutSection> sections = ShortcutsTable::sections();
        QStringList titles;
        for (const ShortcutSection &section : sections)
            titles << section.title;
        QCOMPARE(titles, (QStringList{"Global", "Navigation", "Files", "View", "Tabs", "Power"}));
        QCOMPARE(column(sections, false),
                 (QStringList{"Open the launcher from any app", "Bring Pelk's main window forward", "Edit the address bar",
                              "Go to folder…", "Back / Forward", "Home", "Documents", "Downloads", "New file", "Bulk rename",
                              "Quick Look", "Filter this folder", "Search this folder", "Stage and commit", "Set pane count", "Toggle inspector",
                              "Toggle sidebar", "Toggle terminal", "Toggle hidden files", "New tab", "Close tab",
                              "Reopen closed tab", "Command palette", "Clipboard history", "Settings"}));
        QCOMPARE(column(sections, true),
                 (QStringList{"Ctrl+Shift+Space", "Shift+Meta+Space", "Ctrl+L", "Ctrl+Shift+G", "Ctrl+[ / Ctrl+]",
                              "Ctrl+Shift+H", "Ctrl+Shift+O", "Ctrl+Alt+L", "Ctrl+Alt+N", "Ctrl+Alt+R", "Space", "Ctrl+F", "Ctrl+Shift+F",
                              "Ctrl+Alt+G (in repo)", "Ctrl+1 / Ctrl+2 / Ctrl+3 / Ctrl+4", "Ctrl+Alt+I", "Ctrl+Meta+S",
                              "Ctrl+`", "Ctrl+Shift+.", "Ctrl+T", "Ctrl+W", "Ctrl+Shift+T", "Ctrl+K", "Ctrl+Shift+]", "Ctrl+,"}));
    }

    void rowsShowTheCurrentBindings()
    {
        // Only one of the two commands in the "Back / Forward" row is rebound, so the text goes
        // from "Ctrl+[ / Ctrl+]" to "Ctrl+J / Ctrl+]". The key is given in lower case and shown in
        // upper case.
        ShortcutStore::shared().set(KeyShortcut{QStringLiteral("j"), Modifiers{Modifiers::command}}, CommandID::goBack);
        const QStringList keys = column(ShortcutsTable::sections(), true);
        QCOMPARE(keys.at(4), QStringLiteral("Ctrl+J / Ctrl+]"));
        // A store that could not be read leaves every command unbound.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shortcuts.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not json");
        // Closing writes out what QFile still buffers; the store built next must find the bad
        // content on disk.
        file.close();
        ShortcutStore unreadable(path);
        const QStringList unbound = column(ShortcutsTable::sections(unreadable), true);
        QCOMPARE(unbound.at(2), QStringLiteral("None"));
        QCOMPARE(unbound.at(3), QStringLiteral("Ctrl+Shift+G")); // fixed keys stay
    }

    // A stored hot key is two numbers joined by a colon. The rows cover two valid chords, three
    // malformed values that fall back to the default chord, and the switch that turns the hot key
    // off. 4294967296 is 2^32, one more than an unsigned 32-bit number can hold.
    void globalRowsFollowTheStoredHotKeys_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<QString>("shown");
        QTest::newRow("option-command-K") << "2304:40" << false << "Ctrl+Alt+K";
        QTest::newRow("control-option-F5") << "6144:96" << false << "Alt+Meta+F5";
        QTest::newRow("letters only: the default") << "abc" << false << "Ctrl+Shift+Space";
        QTest::newRow("three parts: the default") << "1:2:3" << false << "Ctrl+Shift+Space";
        QTest::newRow("too large: the default") << "4294967296:49" << false << "Ctrl+Shift+Space";
        QTest::newRow("switched off") << "" << true << "Off";
    }
    void globalRowsFollowTheStoredHotKeys()
    {
        QFETCH(QString, stored);
        QFETCH(bool, disabled);
        QFETCH(QString, shown);
        using Role = GlobalHotkeyChord::Role;
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setString(GlobalHotkeyChord::defaultsKey(Role::launcher), stored);
        defaults.setBool(GlobalHotkeyChord::disabledDefaultsKey(Role::launcher), disabled);
        // The launcher's hot key is the first row of the first section. The table is built after
        // the defaults are written, so it reads the new values.
        QCOMPARE(ShortcutsTable::sections().first().rows.first().keys, shown);
    }

    void popupFromTheToolbar()
    {
        PelkTest::ToolbarWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QVERIFY(!w.toolbar->isShortcutsPopoverShown());
        QTest::mouseClick(w.toolbar->shortcutsButton(), Qt::LeftButton);
        QVERIFY(w.toolbar->isShortcutsPopoverShown());
        ShortcutsPopover *popover = w.toolbar->shortcutsPopover();
        // Rows are found by object name, so renaming "shortcutRow" in the popup would make this
        // list empty.
        const QList<QWidget *> rows = popover->findChildren<QWidget *>(QStringLiteral("shortcutRow"));
        QCOMPARE(rows.size(), 25);
        QVERIFY(popover->scrollArea()->height() <= ShortcutsPopover::maximumHeight);
        QCOMPARE(popover->scrollArea()->widget()->width(), ShortcutsPopover::contentWidth);
        QStringList labels;
        for (const QLabel *label : popover->findChildren<QLabel *>())
            labels << label->text();
        QVERIFY(labels.contains(QStringLiteral("Keyboard shortcuts")));
        // The popup shows section titles in capitals, while the table itself holds "Navigation".
        QVERIFY(labels.contains(QStringLiteral("NAVIGATION")));
        QVERIFY(labels.contains(QStringLiteral("Every shortcut is rebindable in Settings → Shortcuts.")));
        popover->hide();
        QVERIFY(!w.toolbar->isShortcutsPopoverShown());
    }
};

PELK_TEST_CLASS(ShortcutsPopoverTest)
#include "ShortcutsPopoverTest.moc"
