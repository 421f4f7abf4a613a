// A command is called one thing wherever it is shown: Settings ▸ Shortcuts, the menu bar, the
// file menu and the command palette agree on each command's name.
#include "TestRegistry.h"
#include "WindowTestSupport.h"

#include "Models/Shortcuts/ShortcutStore.h"
#include "Platform/DesktopEntryCatalog.h"
#include "Views/CommandPalette/PaletteCommands.h"
#include "Views/Commands/FixedCommands.h"
#include "Views/Commands/WindowCommandBindings.h"
#include "Views/ContextMenu/FileContextMenu.h"
#include "Views/Settings/ShortcutsSettings.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

using namespace Pelk;
using PelkTest::WindowFixture;

namespace {

// A title as a list of names reads it: without the closing "…" of a command that asks more.
QString bare(QString title)
{
    if (title.endsWith(QChar(0x2026)))
        title.chop(1);
    return title;
}

// The title Settings ▸ Shortcuts gives the command: its row's label.
QString shortcutsTitle(const ShortcutsSettings &pane, CommandID command)
{
    const auto *recorder = pane.findChild<QWidget *>(rawValue(command));
    const QList<QLabel *> labels = recorder ? recorder->parentWidget()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)
                                            : QList<QLabel *>();
    return labels.isEmpty() ? QString() : labels.first()->text();
}

// Fixed keys that reach a rebindable command too: Quick Look's Ctrl+Y (on the selection) and
// the toolbar's sidebar key.
constexpr std::pair<FixedCommand, CommandID> secondKeys[] = {{FixedCommand::quickLookItem, CommandID::quickLook},
                                                            {FixedCommand::toolbarToggleSidebar, CommandID::toggleSidebar}};

// The command bound to key now, if any.
std::optional<CommandID> commandWithKey(const ActionRegistry &registry, const QKeySequence &key)
{
    for (CommandID command : allCases<CommandID>()) {
        if (!key.isEmpty() && registry.action(command)->shortcuts().contains(key))
            return command;
    }
    for (const auto &[fixed, command] : secondKeys) {
        if (FixedCommands::keys(fixed).contains(key))
            return command;
    }
    return std::nullopt;
}

// The command whose key a palette row's hint is, if any.
std::optional<CommandID> commandWithChord(const std::optional<QString> &hint)
{
    if (!hint || hint->isEmpty())
        return std::nullopt;
    for (CommandID command : allCases<CommandID>()) {
        if (*hint == WindowCommandBindings::chordText(command))
            return command;
    }
    for (const auto &[fixed, command] : secondKeys) {
        if (*hint == FixedCommands::chordText(fixed))
            return command;
    }
    return std::nullopt;
}

} // namespace

class CommandNamesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { ShortcutStore::shared().resetAll(); }

    // A command is called one thing wherever it is shown: Settings ▸ Shortcuts names each as
    // the menu bar's item that runs it, the file menu's entry that shows its key and the
    // palette's row that shows its key alone (whose Go places read "Go to …"); and a name means
    // one command, so no place shows another command (another key) by a command's name. Ctrl+F
    // opens the list's filter: "Filter", where "Search…" is the search sheet's Ctrl+Shift+F.
    void oneNameForEachCommand()
    {
        WindowFixture f;
        for (const char *name : {"work/a.txt", "work/b.txt"})
            f.tree.makeFile(QString::fromLatin1(name), "bytes");
        QVERIFY(f.show(0, QStringLiteral("work")));
        f.list(0)->focusRows();
        f.controller(0)->setSelection({f.url(QStringLiteral("work/a.txt"))});
        const ActionRegistry &registry = *f.window->actions();
        ShortcutsSettings pane(ShortcutStore::shared());
        QHash<CommandID, QString> named;
        for (CommandID command : allCases<CommandID>()) {
            named.insert(command, shortcutsTitle(pane, command));
            QVERIFY2(!named.value(command).isEmpty(), qPrintable(rawValue(command)));
        }
        // Each place's title, with the command it shows (by its action or its key).
        QList<std::tuple<QString, QString, std::optional<CommandID>>> places;
        for (QAction *top : f.window->menuBar()->actions()) {
            for (QAction *item : top->menu()->actions()) {
                std::optional<CommandID> command;
                for (CommandID each : allCases<CommandID>()) {
                    if (registry.action(each) == item)
                        command = each;
                }
                if (!item->isSeparator() && !item->property("pelkWindowItem").toBool())
                    places.append({QStringLiteral("menu bar"), item->text(), command});
            }
        }
        FileContextMenuContext context;
        const QUrl file = f.url(QStringLiteral("work/a.txt"));
        context.entry = *f.controller(0)->model()->entry(file);
        context.urls = {file};
        context.folder = f.url(QStringLiteral("work"));
        context.sheets = &f.sheets();
        context.app = f.app.get();
        context.list = f.controller(0);
        context.window = f.window.get();
        const std::unique_ptr<QMenu> menu(
            FileContextMenu::build(context, FileContextMenu::gather(context.entry, DesktopEntryCatalog::read()), nullptr));
        for (const auto &[title, key] : PelkTest::keyedEntries(menu.get()))
            places.append({QStringLiteral("file menu"), title, commandWithKey(registry, key)});
        PaletteCommands::Environment environment;
        environment.app = f.app.get();
        environment.actions = f.window->actions();
        environment.sheets = &f.sheets();
        for (const PaletteCommand &row : PaletteCommands::all(environment)) {
            const std::optional<CommandID> command = commandWithChord(row.subtitle);
            QString title = row.title;
            if (command && title.startsWith(QStringLiteral("Go to ")))
                title.remove(0, 6);
            // A row that shows no key of its own (a description, or a command's key before
            // one) names what it does in its own words.
            const QString key = row.subtitle.value_or(QString()).section(QStringLiteral(" \u00B7 "), 0, 0);
            const bool showsKey = key == QLatin1String("Space") || key.contains(QLatin1Char('+'));
            if (command || (showsKey && key == row.subtitle))
                places.append({QStringLiteral("palette"), title, command});
        }

        int checked = 0;
        for (const auto &[where, title, command] : places) {
            const QString what = where + QStringLiteral(": ") + title;
            if (command) {
                QVERIFY2(bare(title) == named.value(*command),
                         qPrintable(what + QStringLiteral(" / Settings: ") + named.value(*command)));
                ++checked;
                continue;
            }
            for (CommandID each : allCases<CommandID>())
                QVERIFY2(bare(title) != named.value(each), qPrintable(what + QStringLiteral(" is not ") + rawValue(each)));
        }
        QVERIFY(checked >= 15);
        QCOMPARE(named.value(CommandID::search), QStringLiteral("Filter"));
        QCOMPARE(named.value(CommandID::permissions), QStringLiteral("Get Info"));
        QCOMPARE(QSet<QString>(named.cbegin(), named.cend()).size(), named.size());
    }

};

PELK_TEST_CLASS(CommandNamesTest)
#include "CommandNamesTest.moc"
