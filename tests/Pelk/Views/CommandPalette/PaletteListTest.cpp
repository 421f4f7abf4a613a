// The palette's list in a main window: its rows in order with their headers, what the filter
// keeps, the key hints of the keys bound now, and what it says of the current folder.
#include "TestRegistry.h"
#include "PaletteTestSupport.h"

#include "Models/Shortcuts/ShortcutStore.h"
#include "Views/CommandPalette/PaletteCommands.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/Shell/WindowAppearance.h"

using namespace Pelk;
using PelkTest::PaletteWindow;

namespace {

QStringList headers(const PaletteListModel &model)
{
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        if (index.data(PaletteListModel::HeaderRole).toBool())
            shown << index.data(PaletteListModel::CategoryRole).toString().toUpper();
    }
    return shown;
}

std::optional<QString> subtitleOf(const CommandPaletteView &view, const QString &title)
{
    for (const PaletteCommand &row : view.model()->rows()) {
        if (row.title == title)
            return row.subtitle;
    }
    return QStringLiteral("<no such row>");
}

const QStringList fixedTitles{
    "New Tab", "Close Tab", "Add Pane", "Remove Pane", "Set Pane Count to 1", "Set Pane Count to 2",
    "Set Pane Count to 3", "Set Pane Count to 4", "Toggle Inspector", "Toggle Sidebar", "Swap Panes",
    "Clipboard History\u2026", "Save Workspace\u2026", "Load Workspace\u2026", "Snippets\u2026", "Trash History\u2026"};

} // namespace

class PaletteListTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // 44 rows in a plain folder, 46 inside a work tree, each category under one header where it
    // first comes, its rows in the table's order; the project and workspace rows describe the
    // folder.
    void rowsAndHeaders()
    {
        PaletteWindow w;
        w.go("plain");
        CommandPaletteView *view = w.openSettled(44);
        QStringList titles = w.titles();
        QCOMPARE(titles.mid(0, 13), (fixedTitles.mid(0, 11) + QStringList{"Save Workspace\u2026", "Load Workspace\u2026"}));
        QCOMPARE(titles.mid(13, 16),
                 (QStringList{"Clipboard History\u2026", "Snippets\u2026", "Trash History\u2026", "Rename Selected\u2026",
                              "Compress Selected\u2026", "Permissions\u2026", "Search\u2026", "Find Duplicates\u2026",
                              "Folder Sizes\u2026", "Quick Look", "Sync Folders\u2026", "Create Symbolic Link\u2026",
                              "Create Hard Link\u2026", "New File\u2026", "New File from Template\u2026", "New Folder with Selection"}));
        QCOMPARE(titles.mid(29, 5), (QStringList{"Jump to Project Root", "Set as Workspace Root", "Jump to Workspace Root",
                                                  "Clear Workspace Root", "Go to Folder\u2026"}));
        QCOMPARE(titles.at(34), QStringLiteral("Go to Desktop"));
        QCOMPARE(titles.at(38), QStringLiteral("Go to Home"));
        QCOMPARE(titles.size(), 44);
        QCOMPARE(subtitleOf(*view, "Jump to Workspace Root"), QStringLiteral("No workspace root pinned in this pane"));
        QCOMPARE(headers(*view->model()), (QStringList{"TABS", "LAYOUT", "FILES", "NAVIGATION"}));

        w.app->setCommandPaletteVisible(false);
        w.go("app");
        view = w.openSettled(46);
        titles = w.titles();
        QCOMPARE(titles.at(29), QStringLiteral("Jump to git root (app)"));
        QCOMPARE(titles.mid(44), (QStringList{"Stage and Commit\u2026", "Stashes\u2026"}));
        QCOMPARE(headers(*view->model()), (QStringList{"TABS", "LAYOUT", "FILES", "NAVIGATION", "GIT"}));
        // A filter keeps the grouping: one header a category.
        w.type("s");
        QCOMPARE(headers(*view->model()), (QStringList{"TABS", "LAYOUT", "FILES", "NAVIGATION", "GIT"}));
    }

    // Titles and subtitles are searched, lower-cased, with the query as typed; categories are
    // not searched. Keys are matched as shown ("ctrl"), not as another desktop writes them.
    void filter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("category not searched") << "layout" << QStringList{"Save Workspace\u2026", "Load Workspace\u2026"};
        QTest::newRow("any case") << "LaYoUt" << QStringList{"Save Workspace\u2026", "Load Workspace\u2026"};
        QTest::newRow("blank kept") << "tab " << QStringList{};
        QTest::newRow("git rows and root") << "git" << QStringList{"Jump to git root (app)", "Stage and Commit\u2026", "Stashes\u2026"};
        QTest::newRow("middle dot") << "\u00B7 s" << QStringList{"Set Pane Count to 1", "Set Pane Count to 2"};
        QTest::newRow("typing key") << "space"
                                    << QStringList{"Save Workspace\u2026", "Load Workspace\u2026", "Set as Workspace Root",
                                                   "Jump to Workspace Root", "Clear Workspace Root", "Quick Look"};
        QTest::newRow("other desktop's glyph") << "\u2318" << QStringList{};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }
    void filter()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, titles);
        PaletteWindow w;
        w.go("app");
        w.openSettled(46);
        w.type(query);
        QCOMPARE(w.titles(), titles);
    }

    // The panel is opaque in both themes: the rows of the pane behind never show through it,
    // in its empty lower part (nothing matches) as anywhere else.
    void panelIsOpaque_data()
    {
        QTest::addColumn<Theme>("theme");
        QTest::newRow("light") << Theme::light;
        QTest::newRow("dark") << Theme::dark;
    }
    void panelIsOpaque()
    {
        QFETCH(Theme, theme);
        PaletteWindow w; // with the defaults as they start
        WindowAppearance::followApplication();
        PreferencesStore::shared().setTheme(theme);
        w.go("plain");
        CommandPaletteView *view = w.openSettled(44);
        w.type(QStringLiteral("zzz"));
        QCOMPARE(view->model()->rowCount(), 0);
        QTRY_COMPARE(PelkColor::isDark(view->palette()), theme == Theme::dark);
        const QImage picture = view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const int ratio = qRound(picture.devicePixelRatio());
        // The panel inside its rounded corners and border.
        const QRect inner = QRect(QPoint(0, 0), view->size())
                                .adjusted(CommandPaletteView::shadowMargin + 12, CommandPaletteView::shadowMargin + 12,
                                          -CommandPaletteView::shadowMargin - 12, -CommandPaletteView::shadowMargin - 12);
        QVERIFY(inner.height() > 200);
        int seeThrough = 0;
        for (int y = inner.top(); y <= inner.bottom(); ++y) {
            for (int x = inner.left(); x <= inner.right(); ++x)
                seeThrough += qAlpha(picture.pixel(x * ratio, y * ratio)) < 255 ? 1 : 0;
        }
        PreferencesStore::shared().setTheme(Theme::system);
        QCOMPARE(seeThrough, 0);
    }

    // "ctrl" keeps exactly the rows whose key hint has Ctrl; hints follow a rebinding at once.
    void keyHints()
    {
        PaletteWindow w;
        w.go("plain");
        CommandPaletteView *view = w.openSettled(44);
        const struct
        {
            const char *title;
            std::optional<QString> subtitle;
        } expected[] = {
            {"New Tab", QStringLiteral("Ctrl+T")},
            {"Remove Pane", QStringLiteral("Ctrl+\u2212")},
            {"Set Pane Count to 3", QStringLiteral("Ctrl+3 \u00B7 Tall left, two right")},
            {"Toggle Inspector", QStringLiteral("Ctrl+Alt+I")},
            {"Toggle Sidebar", QStringLiteral("Ctrl+Alt+S")},
            {"Swap Panes", QStringLiteral("Alt+Meta+S")},
            {"Clipboard History\u2026", QStringLiteral("Ctrl+Shift+]")},
            {"Go to Folder\u2026", QStringLiteral("Ctrl+Shift+G")},
            {"Go to Downloads", QStringLiteral("Ctrl+Alt+L")},
            // The search sheet's key: the Search command's Ctrl+F opens the list's filter bar.
            {"Search\u2026", QStringLiteral("Ctrl+Shift+F")},
            {"Rename Selected\u2026", QStringLiteral("Ctrl+Alt+R \u00B7 Bulk rename")},
            {"Compress Selected\u2026", QStringLiteral("Create archive")},
            {"Quick Look", QStringLiteral("Space")},
            {"New File\u2026", QStringLiteral("Ctrl+Alt+N")},
            {"New File from Template\u2026", std::nullopt},
            {"Save Workspace\u2026", QStringLiteral("Capture pane layout")},
        };
        for (const auto &row : expected)
            QCOMPARE(subtitleOf(*view, QString::fromUtf8(row.title)), row.subtitle);

        QStringList withCtrl;
        for (const PaletteCommand &row : view->model()->rows()) {
            if (row.subtitle.value_or(QString()).contains(QLatin1String("Ctrl")))
                withCtrl << row.title;
        }
        QCOMPARE(withCtrl.size(), 25);
        w.type("ctrl");
        QCOMPARE(w.titles(), withCtrl);

        ShortcutStore::shared().set(KeyShortcut{QStringLiteral("y"), Modifiers{Modifiers::option}}, CommandID::newTab);
        QTRY_COMPARE(w.titles().contains("New Tab"), false);
        w.key(Qt::Key_Backspace, Qt::NoModifier, 4);
        QCOMPARE(subtitleOf(*view, "New Tab"), QStringLiteral("Alt+Y"));
        ShortcutStore::shared().resetAll();
        QCOMPARE(subtitleOf(*view, "New Tab"), QStringLiteral("Ctrl+T"));
        // A command given a key shows it on its row.
        ShortcutStore::shared().set(KeyShortcut{QStringLiteral("z"), Modifiers{Modifiers::command | Modifiers::option}},
                                    CommandID::compress);
        QTRY_COMPARE(subtitleOf(*view, "Compress Selected\u2026"), QStringLiteral("Ctrl+Alt+Z \u00B7 Create archive"));
        ShortcutStore::shared().resetAll();
    }

    // The Git rows come and go with the active list's repository while the palette is open.
    void gitRowsFollowTheFolder()
    {
        PaletteWindow w;
        w.go("plain");
        w.openSettled(44);
        w.go("app/src");
        QTRY_COMPARE_WITH_TIMEOUT(w.titles().size(), 46, 15000);
        QTRY_VERIFY(w.titles().contains(QStringLiteral("Jump to git root (app)")));
        w.go("plain");
        QTRY_COMPARE_WITH_TIMEOUT(w.titles().size(), 44, 15000);
        QTRY_VERIFY(w.titles().contains(QStringLiteral("Jump to Project Root")));
    }

    // Names from the disk are shown as they are written, markup and all, never as rich text.
    void pinnedRootNamesStayPlainText()
    {
        PaletteWindow w;
        const QString odd = QStringLiteral("<b>Bold & <i>Co");
        w.tree.makeDir(odd);
        w.go("plain");
        w.pane()->setWorkspaceRoot(w.url(odd));
        CommandPaletteView *view = w.openSettled(44);
        const QModelIndex row = view->model()->index(w.shownIndex("Jump to Workspace Root (" + odd + ")"));
        QCOMPARE(row.data(Qt::DisplayRole).toString(), QString("Jump to Workspace Root (" + odd + ")"));
        QCOMPARE(row.data(PaletteListModel::SubtitleRole).toString(), w.tree.path(odd));
        QCOMPARE(row.data(Qt::AccessibleTextRole).toString(),
                 QString("Command: Jump to Workspace Root (" + odd + "), shortcut: " + w.tree.path(odd)));
    }

    void categoryHeaders()
    {
        QList<PaletteCommand> rows;
        for (const char *category : {"Tabs", "Layout", "Layout", "Files", "Layout"})
            rows.append({QUuid::createUuid(), QStringLiteral("row"), std::nullopt, {}, QString::fromLatin1(category), {}});
        QList<bool> shown;
        for (int index = -1; index <= rows.size(); ++index)
            shown << PaletteCommands::shouldShowCategoryHeader(index, rows);
        QCOMPARE(shown, (QList<bool>{false, true, true, false, true, true, false}));
    }
};

PELK_TEST_CLASS(PaletteListTest)
#include "PaletteListTest.moc"
