/*
 * Checks that a stored sidebar order turns into the right rows, and that moving rows writes the
 * right order back. Text goes from the preferences store through the section parser into the
 * pane's list, and a move goes the other way, into the store and the written defaults. The tests
 * share one store, so it is reset before each test function and data row.
 */
#include "TestRegistry.h"
#include "SettingsTestSupport.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Models/Sidebar/SidebarSections.h"
#include "Views/Settings/SidebarSettingsView.h"

#include <QCheckBox>

using namespace Pelk;

namespace {

QStringList labels(const QList<SidebarSection> &sections)
{
    QStringList list;
    for (const SidebarSection &section : sections)
        list << section.label;
    return list;
}

QStringList shownRows(const SidebarSettingsView &pane)
{
    QStringList rows;
    for (int i = 0; i < pane.orderList()->count(); ++i)
        rows << pane.orderList()->item(i)->text();
    return rows;
}

} // namespace

class SidebarSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { PelkTest::resetStandardDefaults(); }

    void storedOrders_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("shown");
        const QStringList defaults{"Favorites", "Smart Folders", "Repos", "Tags", "Remotes"};
        const QStringList tagsFirst{"Tags", "Favorites", "Smart Folders", "Repos", "Remotes"};
        QTest::newRow("default") << "favorites,smartFolders,repos,tags,remotes" << defaults;
        QTest::newRow("empty") << "" << defaults;
        // The space after the comma is trimmed, and sections left out follow in their default
        // order: Smart Folders, Repos, Remotes.
        QTest::newRow("tags, favorites") << "tags, favorites" << tagsFirst;
        QTest::newRow("empty piece and unknown name") << "tags,,bogus,\tfavorites" << tagsFirst;
        // The second tags is dropped; the three missing sections come after remotes.
        QTest::newRow("a repeat") << "tags,tags,remotes" << QStringList{"Tags", "Remotes", "Favorites", "Smart Folders", "Repos"};
        QTest::newRow("a capital is no id") << "repos,Favorites,tags"
                                            << QStringList{"Repos", "Tags", "Favorites", "Smart Folders", "Remotes"};
        // "repos\n" matches no id, so tags is the one name understood and Repos comes back among
        // the missing sections.
        QTest::newRow("a line break is not trimmed") << "repos\n,tags" << QStringList{"Tags", "Favorites", "Smart Folders", "Repos", "Remotes"};
    }
    void storedOrders()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, shown);
        QCOMPARE(labels(SidebarSections::ordered(stored)), shown);
        PreferencesStore::shared().setSidebarSectionOrder(stored);
        SidebarSettingsView pane(PreferencesStore::shared());
        pane.show();
        QCOMPARE(shownRows(pane), shown);
        // Reading writes nothing back: unknown names stay until a row is moved.
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("sidebarSectionOrder")).toString(), stored);
    }

    // Moving rows writes every id in the new order; a switched-off section keeps its row.
    void movingWritesTheWholeOrder()
    {
        PreferencesStore &prefs = PreferencesStore::shared();
        prefs.setSidebarSectionOrder(QStringLiteral("tags,,bogus"));
        SidebarSettingsView pane(prefs);
        pane.show();
        // The stored text gives Tags, Favorites, Smart Folders, Repos, Remotes, so row 4 is
        // Remotes; the write drops the empty piece and bogus.
        pane.move({4}, 0); // Remotes dragged to the top
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("sidebarSectionOrder")).toString(),
                 QStringLiteral("remotes,tags,favorites,smartFolders,repos"));

        prefs.setSidebarSectionOrder(QString());
        // The list must hold the new order first: with the first move's order still in it, row 4
        // would be Repos.
        pane.hydrateOrder();
        pane.move({4}, 0);
        QCOMPARE(prefs.sidebarSectionOrder(), QStringLiteral("remotes,favorites,smartFolders,repos,tags"));
        // The target counts rows before the move, so 5 is past the last one: without remotes (0)
        // and smartFolders (2), favorites, repos and tags remain, and the two follow.
        pane.move({0, 2}, 5); // two rows to the end, in their order
        QCOMPARE(prefs.sidebarSectionOrder(), QStringLiteral("favorites,repos,tags,remotes,smartFolders"));

        // By keyboard: Alt+Up on the current row, twice.
        pane.orderList()->setFocus();
        // Row 3 is remotes. The current row must travel with it, 3 to 2 to 1, or the second key
        // press would move another section.
        pane.orderList()->setCurrentRow(3);
        QTest::keyClick(pane.orderList(), Qt::Key_Up, Qt::AltModifier);
        QTest::keyClick(pane.orderList(), Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(prefs.sidebarSectionOrder(), QStringLiteral("favorites,remotes,repos,tags,smartFolders"));
        QCOMPARE(pane.orderList()->currentRow(), 1);

        PelkTest::named<QCheckBox>(&pane, QStringLiteral("sidebarShowRemotes"))->click();
        PelkTest::named<QCheckBox>(&pane, QStringLiteral("sidebarShowCounts"))->click();
        QCOMPARE(shownRows(pane).size(), 5);
        const QJsonObject written = PelkTest::writtenDefaults();
        QCOMPARE(written.value(QStringLiteral("sidebarShowRemotes")), QJsonValue(false));
        QCOMPARE(written.value(QStringLiteral("sidebarShowCounts")), QJsonValue(false));
        // Favorites was not clicked, so its key must stay absent: a switch writes its own key and
        // not the whole set.
        QVERIFY(!written.contains(QStringLiteral("sidebarShowFavorites")));
    }
};

PELK_TEST_CLASS(SidebarSettingsTest)
#include "SidebarSettingsTest.moc"
