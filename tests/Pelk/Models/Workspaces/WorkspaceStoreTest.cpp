/*
 * Checks how WorkspaceStore turns an AppState into named snapshots, keeps them in workspaces.json
 * and opens them again as panes and tabs. Every test gets a new temporary folder, and makeStore()
 * hands the store a clock that reads m_now, so a test sets the time of a save by changing that
 * field. Stores made in the same test share one file, which is how reading back is checked. A test
 * that looks at what was saved in the file calls flush() first.
 */
#include "TestRegistry.h"
#include "WindowModelStores.h"
#include "TempTree.h"
#include "../ModelTestSupport.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Workspaces/WorkspaceStore.h"
#include "Platform/BlockingWait.h"
#include "Platform/JsonFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Pelk;
using PelkTest::TempTree;
using PelkTest::HomeFolders;

namespace {

// 2001-01-01 plus a given number of seconds: the file's own clock.
QDateTime at(double seconds)
{
    return JsonFile::fromReferenceSeconds(seconds);
}

QStringList tabPaths(const PaneState *pane)
{
    QStringList paths;
    for (const TabState *tab : pane->tabs())
        paths << tab->url().toLocalFile();
    return paths;
}

// The active index is passed on as given, even outside the list, so that tests can ask for a
// restore with a bad index.
WorkspaceSnapshot::PaneSnapshot paneOf(const QStringList &paths, qint64 active = 0)
{
    return WorkspaceSnapshot::PaneSnapshot{paths, active, QStringLiteral("list")};
}

} // namespace

class WorkspaceStoreTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<WorkspaceStore> makeStore()
    {
        // The lambda reads m_now at each call, so a change to m_now after the store is made still
        // counts for its next save.
        return std::make_unique<WorkspaceStore>(m_tree->path(QStringLiteral("workspaces.json")), [this] { return m_now; });
    }

private Q_SLOTS:
    void init()
    {
        PelkTest::resetStandardDefaults();
        m_home.clear();
        m_home.make(QStringLiteral("Documents"));
        m_tree = std::make_unique<TempTree>();
        // A quarter second has an exact binary form, so the fraction comes out as .25 in the file
        // and not as a long tail of digits.
        m_now = at(700000000.25);
    }

    // The file as written: an array of objects with sorted keys, upper-case UUIDs, savedAt as
    // seconds since 2001 with the fraction, paths with escaped slashes.
    void fileForm()
    {
        AppState app(PelkTest::windowStores());
        const QString folder = m_tree->makeDir(QStringLiteral("a"));
        app.activePane()->activeTab()->navigate(QUrl::fromLocalFile(folder));
        app.activePane()->setViewStyle(FileViewStyle::icons);
        auto store = makeStore();
        // The blanks and the line feed around the name are gone in the expected file, which has
        // just Work.
        store->save(QStringLiteral("  Work \n"), app);
        store->flush();
        const QByteArray text = m_tree->read(QStringLiteral("workspaces.json"));
        const QString id = JsonFile::uuidText(store->snapshots().first().id);
        // The id is random, so it is taken from the store; it has to be upper-case before it
        // serves as part of the expected text.
        QCOMPARE(id, id.toUpper());
        QString escaped = folder;
        escaped.replace(QLatin1Char('/'), QStringLiteral("\\/"));
        // Both places are filled in one arg call, so a percent sign and digit in the id or path
        // would not be taken for another place.
        const QByteArray expected = QStringLiteral("[\n"
                                                   "  {\n"
                                                   "    \"id\" : \"%1\",\n"
                                                   "    \"inspectorVisible\" : false,\n"
                                                   "    \"name\" : \"Work\",\n"
                                                   "    \"panes\" : [\n"
                                                   "      {\n"
                                                   "        \"activeIndex\" : 0,\n"
                                                   "        \"tabPaths\" : [\n"
                                                   "          \"%2\"\n"
                                                   "        ],\n"
                                                   "        \"viewStyleRaw\" : \"icons\"\n"
                                                   "      }\n"
                                                   "    ],\n"
                                                   "    \"savedAt\" : 700000000.25\n"
                                                   "  }\n"
                                                   "]")
                                        .arg(id, escaped)
                                        .toUtf8();
        QCOMPARE(text.trimmed(), expected);
        // Read back unchanged.
        auto again = makeStore();
        QCOMPARE(again->snapshots(), store->snapshots());
    }

    // A save under a known name updates that snapshot in place: the id and position stay, while
    // savedAt and the inspector flag take new values.
    void savingANameAgainKeepsItsIdAndPlace()
    {
        AppState app(PelkTest::windowStores());
        auto store = makeStore();
        store->save(QStringLiteral("One"), app);
        store->save(QStringLiteral("Two"), app);
        const QUuid id = store->snapshots().first().id;
        // Nearly 100 seconds after the first two saves, so that One becomes newer than Two though
        // it was saved first.
        m_now = at(700000100);
        app.setInspectorVisible(true);
        store->save(QStringLiteral(" One "), app);
        QCOMPARE(store->snapshots().size(), 2);
        QCOMPARE(store->snapshots().first().id, id);
        QCOMPARE(store->snapshots().first().savedAt, 700000100.0);
        QVERIFY(store->snapshots().first().inspectorVisible);
        QCOMPARE(WorkspaceStore::newestFirst(store->snapshots()).first().name, QStringLiteral("One"));
        store->save(QStringLiteral("one"), app); // letter case makes another workspace
        QCOMPARE(store->snapshots().size(), 3);
        // The name is empty once trimmed, so nothing is stored.
        store->save(QStringLiteral(" \t\n"), app);
        QCOMPARE(store->snapshots().size(), 3);
    }

    void restoreClampsThePaneCount_data()
    {
        // entries is the number of saved panes, panes the number expected after the restore; the
        // result stays within 1 and 4.
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("panes");
        QTest::newRow("six give four") << 6 << 4;
        QTest::newRow("none gives one") << 0 << 1;
        QTest::newRow("three") << 3 << 3;
    }

    void restoreClampsThePaneCount()
    {
        QFETCH(int, entries);
        QFETCH(int, panes);
        WorkspaceSnapshot snapshot{QUuid::createUuid(), QStringLiteral("w"), {}, true, 0};
        for (int i = 0; i < entries; ++i)
            snapshot.panes << paneOf({m_tree->makeDir(QStringLiteral("p%1").arg(i))});
        AppState app(PelkTest::windowStores());
        // Starting from two panes makes the rows cover both ways: three and four need more panes,
        // one needs fewer.
        app.setPaneCount(2);
        auto store = makeStore();
        // restore() may finish later than it returns, so the checks have to wait for it.
        blockingWait(store->restore(snapshot, app));
        QCOMPARE(app.paneCount(), panes);
        QVERIFY(app.inspectorVisible());
        // Of six entries the first four are used and the last two have no pane; with none the loop
        // does nothing.
        for (int i = 0; i < std::min(entries, 4); ++i)
            QCOMPARE(app.panes().at(i)->activeTab()->url().toLocalFile(), m_tree->path(QStringLiteral("p%1").arg(i)));
    }

    // Missing paths are dropped, the rest open as tabs, and the saved index (clamped) is active.
    void restoreOpensTheSavedTabs()
    {
        const QString a = m_tree->makeDir(QStringLiteral("a"));
        const QString b = m_tree->makeDir(QStringLiteral("b"));
        const QString file = m_tree->makeFile(QStringLiteral("c.txt"));
        AppState app(PelkTest::windowStores());
        auto store = makeStore();
        // Four paths of which one is gone leave three tabs, so index 9 comes down to 2, the last
        // tab. The text file counts as existing too.
        WorkspaceSnapshot snapshot{QUuid::createUuid(), QStringLiteral("w"),
                                   {paneOf({a, m_tree->path(QStringLiteral("gone")), b, file}, 9)}, false, 0};
        blockingWait(store->restore(snapshot, app));
        PaneState *pane = app.panes().first();
        QCOMPARE(tabPaths(pane), (QStringList{a, b, file}));
        QCOMPARE(pane->activeTab(), pane->tabs().last());
        // Now the only path is missing, and a negative index comes with it.
        snapshot.panes = {paneOf({m_tree->path(QStringLiteral("gone"))}, -3)};
        blockingWait(store->restore(snapshot, app));
        QCOMPARE(tabPaths(pane), (QStringList{a, b, file})); // nothing left: the pane is not touched
    }

    void saveRecordsEveryPane()
    {
        AppState app(PelkTest::windowStores());
        app.setPaneCount(3);
        const QString a = m_tree->makeDir(QStringLiteral("a"));
        PaneState *second = app.panes().at(1);
        second->newTab(QUrl::fromLocalFile(a));
        // Going back to the first tab before opening another tests that the next one is still put
        // at the end and made active: index 2 below.
        second->setActiveTabID(second->tabs().first()->id());
        second->newTab(QUrl::fromLocalFile(a + QStringLiteral("/")));
        const QList<WorkspaceSnapshot::PaneSnapshot> panes = WorkspaceStore::paneSnapshots(app);
        QCOMPARE(panes.size(), 3);
        QCOMPARE(panes.at(1).tabPaths.size(), 3);
        QCOMPARE(panes.at(1).tabPaths.at(1), a);
        QCOMPARE(panes.at(1).activeIndex, 2);
    }

    void deleteAndEmptyFile()
    {
        AppState app(PelkTest::windowStores());
        auto store = makeStore();
        store->save(QStringLiteral("Only"), app);
        store->deleteWorkspace(store->snapshots().first().id);
        QVERIFY(store->snapshots().isEmpty());
        store->flush();
        QCOMPARE(m_tree->read(QStringLiteral("workspaces.json")).trimmed(), QByteArray("[]"));
    }

    // A file that is not a list of complete workspaces loads as empty and is kept aside
    // before the first save writes over it.
    void unreadableFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Every other key is right here, so savedAt as text alone is enough to refuse the file.
        QTest::newRow("savedAt as text")
            << QByteArray("[{\"id\":\"6F1D3C1E-6D2B-4C9E-9C2A-1B2C3D4E5F60\",\"inspectorVisible\":false,\"name\":\"x\","
                          "\"panes\":[],\"savedAt\":\"yesterday\"}]");
        // inspectorVisible is the key left out.
        QTest::newRow("missing key") << QByteArray("[{\"id\":\"6F1D3C1E-6D2B-4C9E-9C2A-1B2C3D4E5F60\",\"name\":\"x\",\"panes\":[],\"savedAt\":1}]");
        QTest::newRow("not json") << QByteArray("[{");
        QTest::newRow("an object") << QByteArray("{}");
    }

    void unreadableFileIsKeptAside()
    {
        QFETCH(QByteArray, content);
        m_tree->makeFile(QStringLiteral("workspaces.json"), content);
        auto store = makeStore();
        QVERIFY(store->snapshots().isEmpty());
        QCOMPARE(m_tree->read(QStringLiteral("workspaces.json")), content); // untouched until a save
        AppState app(PelkTest::windowStores());
        store->save(QStringLiteral("New"), app);
        store->flush();
        QCOMPARE(m_tree->read(QStringLiteral("workspaces.json.bad")), content);
        QCOMPARE(makeStore()->snapshots().size(), 1);
    }

    void summaryTexts()
    {
        WorkspaceSnapshot one{QUuid::createUuid(), QStringLiteral("w"), {paneOf({})}, false, 700000000};
        // 700000300 less 700000000 is 300 seconds, or 5 minutes; a pane without paths still counts
        // as a pane.
        QCOMPARE(WorkspaceStore::summary(one, at(700000300)), QStringLiteral("1 pane \u00b7 saved 5 min. ago"));
        one.panes << paneOf({});
        // 2 * 86400 seconds make two full days, and two panes take the plural.
        QCOMPARE(WorkspaceStore::summary(one, at(700000000 + 2 * 86400)), QStringLiteral("2 panes \u00b7 saved 2 days ago"));
    }

private:
    HomeFolders m_home;
    std::unique_ptr<TempTree> m_tree;
    QDateTime m_now;
};

PELK_TEST_CLASS(WorkspaceStoreTest)
#include "WorkspaceStoreTest.moc"
