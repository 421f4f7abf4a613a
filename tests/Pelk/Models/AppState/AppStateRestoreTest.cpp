/*
 * Builds AppState objects over the shared defaults and a set of home folders, and checks what a
 * relaunch brings back: pane count, folders, tabs, ids, pins and view styles. Keys and folders are
 * seeded first, because AppState reads them while it is constructed; a second AppState over the
 * same defaults then stands for the next launch. Where a test uses an inner block, the first
 * object is gone before the next one starts. paneFolders() and paneIDs() reduce the panes to lists
 * that can be compared in order. The defaults and m_home carry over between tests unless init()
 * empties them.
 */
#include "TestRegistry.h"
#include "WindowModelStores.h"
#include "TempTree.h"
#include "../ModelTestSupport.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Remotes/RemoteSession.h"
#include "Platform/BlockingWait.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Pelk;
using PelkTest::HomeFolders;

namespace {

UserDefaults &defaults()
{
    return UserDefaults::standard();
}

// The folder of each pane's active tab, home-relative ("~" for the home folder itself).
QStringList paneFolders(const AppState &app)
{
    QStringList names;
    for (const PaneState *pane : app.panes()) {
        const QString path = pane->activeTab()->url().toLocalFile();
        // The extra 1 drops the slash after the home path: with home "/h/u", "/h/u/Documents"
        // becomes "Documents". A folder outside home would come out as a meaningless tail, so
        // expected lists can name only folders under home.
        names << (path == HomeFolders::home() ? QStringLiteral("~") : path.mid(HomeFolders::home().size() + 1));
    }
    return names;
}

QList<QUuid> paneIDs(const AppState &app)
{
    QList<QUuid> ids;
    for (const PaneState *pane : app.panes())
        ids << pane->id();
    return ids;
}

} // namespace

class AppStateRestoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so a row such
    // as "missing" cannot see the key that the row before it stored.
    void init()
    {
        PelkTest::resetStandardDefaults();
        m_home.clear();
    }

    void nothingStored()
    {
        m_home.make(QStringLiteral("Documents"));
        AppState app(PelkTest::windowStores());
        QCOMPARE(paneFolders(app), QStringList{QStringLiteral("Documents")});
        QCOMPARE(app.paneCount(), 1);
        QVERIFY(!app.inspectorVisible());
        // Nothing here calls persistPanePaths(): constructing the AppState is enough to store the
        // folder that was picked.
        QCOMPARE(defaults().stringValue(QStringLiteral("lastPanePaths")), HomeFolders::path(QStringLiteral("Documents")));
    }

    void paneCountIsClamped_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<int>("panes");
        QTest::newRow("7") << QJsonValue(7) << 4;
        QTest::newRow("3") << QJsonValue(3) << 3;
        QTest::newRow("0") << QJsonValue(0) << 1;
        QTest::newRow("negative") << QJsonValue(-2) << 1;
        // Undefined is only a marker for the test body, which then leaves the key unwritten
        // instead of storing a value.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 1;
    }

    void paneCountIsClamped()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(int, panes);
        if (!stored.isUndefined())
            defaults().setValue(QStringLiteral("paneCount"), stored);
        AppState app(PelkTest::windowStores());
        // The panes actually built and the reported count are checked separately, since the two
        // can differ once panes are pinned (see shrinkingKeepsPinnedPanes).
        QCOMPARE(app.panes().size(), panes);
        QCOMPARE(app.paneCount(), panes);
    }

    // Each pane without a usable stored folder falls back in its own order: the first pane to
    // Documents, Desktop, Projects; the second to Downloads, Desktop, Documents; the third and
    // fourth to Projects, Code, src, Desktop, Documents, Downloads; a folder another pane shows
    // is passed over, and the home folder ends every list.
    void defaultFolders_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("stored"); // home-relative pieces of "lastPanePaths"
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("expected");
        // Splits at spaces, so a folder name in these rows cannot contain one. An empty text would
        // give an empty list, not a list holding one empty name.
        const auto list = [](const char *text) {
            return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        };
        QTest::newRow("three panes") << list("Documents Downloads Projects") << QStringList() << 3
                                     << list("Documents Downloads Projects");
        // Home is exempt from the rule that a folder is shown once, so both panes can end there.
        QTest::newRow("nothing there") << QStringList() << QStringList() << 2 << list("~ ~");
        // The first pane finds no Documents and takes Desktop. The second finds no Downloads, must
        // pass over Desktop and finds no Documents, which leaves home.
        QTest::newRow("desktop only") << list("Desktop") << QStringList() << 2 << list("Desktop ~");
        QTest::newRow("third pane takes src") << list("Documents Downloads src") << QStringList() << 3
                                              << list("Documents Downloads src");
        // The second pane finds neither Downloads nor Desktop and Documents is taken, so it gets
        // home. The third takes Projects. The fourth then finds Projects and Documents taken and
        // the rest absent, and gets home as well.
        QTest::newRow("four panes, home twice") << list("Documents Projects") << QStringList() << 4
                                                << list("Documents ~ Projects ~");
        // Stored folders keep their positions: "Work" stays in the second pane and does not move
        // up into the gap, which the first pane fills from its own list.
        QTest::newRow("first stored folder gone") << list("Documents Work") << list("Gone Work") << 2
                                                  << list("Documents Work");
        QTest::newRow("second stored folder gone") << list("Work Downloads") << list("Work Gone") << 2
                                                   << list("Work Downloads");
    }

    void defaultFolders()
    {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, stored);
        QFETCH(int, count);
        QFETCH(QStringList, expected);
        for (const QString &name : existing)
            m_home.make(name);
        QStringList pieces;
        for (const QString &name : stored)
            pieces << HomeFolders::path(name);
        // Rows without stored folders leave the key absent, as on a first launch. The pieces are
        // joined unescaped, which works because the names in these rows hold neither a comma nor a
        // percent sign.
        if (!pieces.isEmpty())
            defaults().setString(QStringLiteral("lastPanePaths"), pieces.join(QLatin1Char(',')));
        defaults().setInt(QStringLiteral("paneCount"), count);
        AppState app(PelkTest::windowStores());
        QCOMPARE(paneFolders(app), expected);
    }

    // The comma separates the stored paths, so a comma inside a path is written as %2C. The
    // percent sign has to be escaped too, as %25: otherwise the literal "%2C" in this folder's
    // name would read back as a comma. "a,b 100%2C" is therefore stored as "a%2Cb 100%252C".
    void pathsWithCommaAndPercentComeBack()
    {
        m_home.make(QStringLiteral("Documents"));
        const QString odd = m_home.make(QStringLiteral("a,b 100%2C"));
        const QString plain = m_home.make(QStringLiteral("Plain"));
        defaults().setInt(QStringLiteral("paneCount"), 3);
        {
            AppState app(PelkTest::windowStores());
            app.panes().at(1)->activeTab()->navigate(QUrl::fromLocalFile(odd));
            app.panes().at(2)->activeTab()->navigate(QUrl::fromLocalFile(plain));
            app.persistPanePaths();
            const QString stored = defaults().stringValue(QStringLiteral("lastPanePaths"));
            // Three paths need exactly two separators; a third comma would mean that the one in
            // the folder name was written raw.
            QCOMPARE(stored.count(QLatin1Char(',')), 2);
            QVERIFY(stored.contains(QStringLiteral("a%2Cb 100%252C")));
        }
        AppState restarted(PelkTest::windowStores());
        QCOMPARE(paneFolders(restarted), (QStringList{QStringLiteral("Documents"), QStringLiteral("a,b 100%2C"),
                                                      QStringLiteral("Plain")}));

        // A value written without escapes (plain paths) reads back as before.
        defaults().setString(QStringLiteral("lastPanePaths"), plain + QLatin1Char(',') + HomeFolders::path(QStringLiteral("Documents")));
        // The pane count is still 3 but only two paths are stored. The third pane finds Documents
        // taken and no other folder of its list, so it ends at home.
        AppState again(PelkTest::windowStores());
        QCOMPARE(paneFolders(again), (QStringList{QStringLiteral("Plain"), QStringLiteral("Documents"), QStringLiteral("~")}));
    }

    // A stored path has no scheme, so a remote or error location written by its path alone would
    // look like a local folder at the next launch. Both cases use paths that do exist locally; the
    // second pane must still come back at Downloads, its fallback.
    void remoteAndErrorTabsNeverRestoreALocalFolder()
    {
        PelkTest::TempTree tree;
        const QString local = tree.makeDir(QStringLiteral("srv/data"));
        m_home.make(QStringLiteral("Documents"));
        m_home.make(QStringLiteral("Downloads"));
        defaults().setInt(QStringLiteral("paneCount"), 2);
        {
            AppState app(PelkTest::windowStores());
            // The remote calls below act on the active pane. The second one is used so that its
            // fallback, Downloads, can be told from the first pane's Documents.
            app.setActivePaneID(app.panes().at(1)->id());
            // A session whose remote path equals an existing local folder's path.
            auto session = std::make_shared<RemoteSession>(Connection{QUuid::createUuid(), QStringLiteral("box"), ConnectionKind::sftp});
            app.activePane()->newRemoteTab(session);
            app.navigateActiveToRemote(session->connection(), local);
            app.persistPanePaths();
        }
        {
            AppState restarted(PelkTest::windowStores());
            QCOMPARE(paneFolders(restarted), (QStringList{QStringLiteral("Documents"), QStringLiteral("Downloads")}));
            // An error tab ("pelk-error://<UUID>/") has "/" as its path, which always exists.
            restarted.setActivePaneID(restarted.panes().at(1)->id());
            // openRemote() finishes asynchronously, so the test waits for it before looking at the
            // active tab, which by then is the error tab.
            blockingWait(restarted.openRemote(Connection{QUuid::createUuid(), QStringLiteral("broken"), ConnectionKind::sftp}));
            QCOMPARE(restarted.activePane()->activeTab()->url().scheme(), QStringLiteral("pelk-error"));
            restarted.persistPanePaths();
        }
        AppState again(PelkTest::windowStores());
        QCOMPARE(paneFolders(again), (QStringList{QStringLiteral("Documents"), QStringLiteral("Downloads")}));
    }

    // The first pane comes back with its tabs, the same one active. A tab whose folder went
    // since is left out, and so is a remote tab; a gone active folder is the first-launch one
    // in its place. Tabs stored with other folders than "lastPanePaths" (which a version that
    // did not store tabs wrote after them) are not taken up, nor by a further window.
    void tabsComeBack_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<int>("active");
        QTest::newRow("as left") << QString() << QStringList{"Downloads", "Projects", "Music"} << 1;
        QTest::newRow("a folder gone") << "remove Music" << QStringList{"Downloads", "Projects"} << 1;
        // The replacement keeps the position of the lost tab: Projects at index 1 becomes
        // Documents, the first pane's preferred folder, and index 1 stays active.
        QTest::newRow("the active folder gone") << "remove Projects" << QStringList{"Downloads", "Documents", "Music"} << 1;
        QTest::newRow("a remote tab") << "remote tab" << QStringList{"Downloads", "Projects", "Music"} << 1;
        // "lastPanePaths" now names Music while the stored tabs belong to Projects, so the tabs
        // are dropped and the pane opens with Music alone.
        QTest::newRow("folders written without tabs") << "older version" << QStringList{"Music"} << 0;
        // A further window takes over the folder of the active tab, Projects, but not the tabs
        // around it.
        QTest::newRow("another window") << "another window" << QStringList{"Projects"} << 0;
    }
    void tabsComeBack()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, tabs);
        QFETCH(int, active);
        for (const char *name : {"Documents", "Downloads", "Projects", "Music"})
            m_home.make(QString::fromLatin1(name));
        const auto at = [](const char *name) { return QUrl::fromLocalFile(HomeFolders::path(QString::fromLatin1(name))); };
        defaults().setInt(QStringLiteral("paneCount"), 2);
        {
            AppState app(PelkTest::windowStores());
            PaneState *pane = app.panes().at(0);
            // This tab starts at Documents, so after the move its history holds more than one
            // entry. The history check at the end relies on that to show that only the location is
            // restored.
            pane->activeTab()->navigate(at("Downloads"));
            pane->newTab(at("Projects"));
            pane->newTab(at("Music"));
            if (change == QLatin1String("remote tab"))
                blockingWait(app.openRemote(Connection{QUuid::createUuid(), QStringLiteral("broken"), ConnectionKind::sftp}));
            // Has to come after all tabs are opened, because opening a remote tab makes that tab
            // active. Index 1 is Projects in each row.
            pane->setActiveTabID(pane->tabs().at(1)->id());
            QCOMPARE(paneFolders(app).constFirst(), QStringLiteral("Projects"));
        }
        // The folder is removed between the two launches, after the tabs were stored and before
        // they are read. "remove " is 7 characters long, so mid(7) leaves the folder name.
        if (change.startsWith(QLatin1String("remove ")))
            QVERIFY(QDir(HomeFolders::path(change.mid(7))).removeRecursively());
        if (change == QLatin1String("older version"))
            defaults().setString(QStringLiteral("lastPanePaths"), HomeFolders::path(QStringLiteral("Music")));
        AppState restarted(PelkTest::windowStores(), change == QLatin1String("another window") ? AppState::Start::anotherWindow : AppState::Start::restored);
        const PaneState *pane = restarted.panes().at(0);
        QStringList shown;
        for (const TabState *tab : pane->tabs())
            shown << tab->url().toLocalFile().mid(HomeFolders::home().size() + 1);
        QCOMPARE(shown, tabs);
        QCOMPARE(pane->tabs().indexOf(pane->activeTab()), active);
        // The second pane must not pick up any of the first pane's tabs.
        QCOMPARE(restarted.panes().at(1)->tabs().size(), 1);
        for (const TabState *tab : pane->tabs())
            QCOMPARE(tab->history().size(), 1);
    }

    // View style and icon size are stored under keys built from the pane's id, and pins as a list
    // of ids. They find their pane again only if the ids themselves are restored in the same
    // order, which is why the ids are compared first.
    void pinsAndViewStylesSurviveARestart()
    {
        defaults().setInt(QStringLiteral("paneCount"), 3);
        QList<QUuid> before;
        {
            AppState app(PelkTest::windowStores());
            before = paneIDs(app);
            app.panes().at(1)->setViewStyle(FileViewStyle::icons);
            app.panes().at(1)->setIconSize(IconGridSize::large);
            app.panes().at(2)->setViewStyle(FileViewStyle::columns);
            app.togglePin(app.panes().at(2)->id());
            QStringList texts;
            // The stored form is upper case without braces, while QUuid::toString() gives lower
            // case, hence the conversion.
            for (const QUuid &id : before)
                texts << id.toString(QUuid::WithoutBraces).toUpper();
            QCOMPARE(defaults().stringValue(QStringLiteral("paneIDs")), texts.join(QLatin1Char(',')));
        }
        AppState restarted(PelkTest::windowStores());
        QCOMPARE(paneIDs(restarted), before);
        QCOMPARE(restarted.panes().at(1)->viewStyle(), FileViewStyle::icons);
        QCOMPARE(restarted.panes().at(1)->iconSize(), IconGridSize::large);
        QCOMPARE(restarted.panes().at(2)->viewStyle(), FileViewStyle::columns);
        QVERIFY(restarted.panes().at(2)->isPinned());
        QVERIFY(!restarted.panes().at(0)->isPinned());
    }

    // The stored list reads "K,nonsense,K" for three panes. The first keeps K; the unreadable
    // entry and the repeat each get a fresh id. Two panes with one id would share their view
    // settings and pin, and a lookup by id could not tell them apart.
    void unusableStoredIDsAreReplaced()
    {
        const QUuid kept = QUuid::createUuid();
        const QString text = kept.toString(QUuid::WithoutBraces).toUpper();
        defaults().setString(QStringLiteral("paneIDs"), text + QStringLiteral(",nonsense,") + text);
        defaults().setInt(QStringLiteral("paneCount"), 3);
        AppState app(PelkTest::windowStores());
        const QList<QUuid> ids = paneIDs(app);
        QCOMPARE(ids.at(0), kept);
        QCOMPARE(QSet<QUuid>(ids.begin(), ids.end()).size(), 3); // the repeated id is not reused
    }

    // Panes are removed from the right, passing over pinned ones, and are stashed instead of
    // destroyed. With the third pinned and a count of 1, the second goes first and then the first,
    // so the first pane lies at the front of the stash.
    void shrinkingKeepsPinnedPanes()
    {
        defaults().setInt(QStringLiteral("paneCount"), 3);
        AppState app(PelkTest::windowStores());
        const QList<QUuid> ids = paneIDs(app);
        app.togglePin(ids.at(2));
        app.setPaneCount(1);
        QCOMPARE(paneIDs(app), QList<QUuid>{ids.at(2)});
        // The pane that was active has been stashed, so the activity moves to the one that is
        // left.
        QCOMPARE(app.activePaneID(), ids.at(2));
        QCOMPARE(app.stashedPanes().size(), 2);
        QCOMPARE(app.stashedPanes().constFirst()->id(), ids.at(0)); // removed last, back first

        // Without the reset the next AppState would restore the ids and the pin stored above.
        PelkTest::resetStandardDefaults();
        defaults().setInt(QStringLiteral("paneCount"), 3);
        AppState other(PelkTest::windowStores());
        const QList<QUuid> three = paneIDs(other);
        other.togglePin(three.at(0));
        other.togglePin(three.at(2));
        other.setPaneCount(1);
        QCOMPARE(paneIDs(other), (QList<QUuid>{three.at(0), three.at(2)}));
        // paneCount() is the number asked for, not the number shown: two pinned panes remain
        // although the count is 1. Code that walks the panes has to use panes().size().
        QCOMPARE(other.paneCount(), 1);
    }

    // Stashed panes return front first. Shrinking removes the third pane and then the second, so
    // the second comes back before the third and the old order is restored.
    void growingBringsStashedPanesBack()
    {
        defaults().setInt(QStringLiteral("paneCount"), 3);
        AppState app(PelkTest::windowStores());
        const QList<QUuid> ids = paneIDs(app);
        // The additional tab shows that the pane returns with its contents and is not rebuilt from
        // its id.
        app.panes().at(2)->newTab(QUrl::fromLocalFile(QStringLiteral("/")));
        app.setPaneCount(1);
        app.setPaneCount(3);
        QCOMPARE(paneIDs(app), ids);
        QCOMPARE(app.panes().at(2)->tabs().size(), 2);
        QVERIFY(app.stashedPanes().isEmpty());
    }

    // One running sequence: each step starts from the order, active pane and pins that the steps
    // before it left behind.
    void closingCyclingSwappingPinning()
    {
        defaults().setInt(QStringLiteral("paneCount"), 3);
        AppState app(PelkTest::windowStores());
        const QList<QUuid> ids = paneIDs(app);

        // Cycling wraps at both ends: backwards from the first pane reaches the last, and forwards
        // from the last reaches the first.
        app.cycleActivePane(false);
        QCOMPARE(app.activePaneID(), ids.at(2));
        app.cycleActivePane(true);
        QCOMPARE(app.activePaneID(), ids.at(0));

        // Counts changes to the defaults, to show that swapping a pane with itself stores nothing.
        QSignalSpy writes(&defaults(), &UserDefaults::changed);
        app.swapPanes(ids.at(1), ids.at(1));
        QCOMPARE(writes.count(), 0);
        app.swapPanes(ids.at(0), ids.at(2));
        QCOMPARE(paneIDs(app), (QList<QUuid>{ids.at(2), ids.at(1), ids.at(0)}));
        // Activity belongs to the id and not to the position, so the active pane is still
        // ids.at(0) after moving to the right end.
        QCOMPARE(app.activePaneID(), ids.at(0));

        app.togglePin(ids.at(1));
        QCOMPARE(defaults().stringValue(QStringLiteral("pinnedPaneIDs")), ids.at(1).toString(QUuid::WithoutBraces).toUpper());
        app.closePane(ids.at(1)); // pinned: stays
        QCOMPARE(app.panes().size(), 3);
        app.togglePin(ids.at(1));
        QCOMPARE(defaults().stringValue(QStringLiteral("pinnedPaneIDs")), QString());

        // The order is now 2, 1, 0 and the rightmost pane closes. The first pane becomes active,
        // not the neighbour ids.at(1). Unlike pinned panes under setPaneCount(), closing also
        // lowers the stored count.
        app.closePane(ids.at(0)); // the active one, now on the right
        QCOMPARE(paneIDs(app), (QList<QUuid>{ids.at(2), ids.at(1)}));
        QCOMPARE(app.activePaneID(), ids.at(2));
        QCOMPARE(app.paneCount(), 2);
        QCOMPARE(defaults().intValue(QStringLiteral("paneCount")), 2);
    }

    void assignmentsAreStored()
    {
        AppState app(PelkTest::windowStores());
        app.setPaneCount(5);
        QCOMPARE(app.paneCount(), 4);
        // The clamped number is stored, not the 5 that was passed in.
        QCOMPARE(defaults().intValue(QStringLiteral("paneCount")), 4);
        app.addPane();
        QCOMPARE(app.paneCount(), 4);
        app.setInspectorVisible(true);
        QCOMPARE(defaults().value(QStringLiteral("inspectorVisible")), QJsonValue(true));
        // The first AppState is still alive here, so the setting must have been written at the
        // assignment and not on destruction.
        AppState restarted(PelkTest::windowStores());
        QVERIFY(restarted.inspectorVisible());
        // Only a JSON boolean counts; a string is not converted and leaves the inspector hidden.
        defaults().setString(QStringLiteral("inspectorVisible"), QStringLiteral("yes"));
        AppState notBool(PelkTest::windowStores());
        QVERIFY(!notBool.inspectorVisible());
    }

private:
    HomeFolders m_home;
};

// A Q_OBJECT class defined in a .cpp file needs its moc output included after the class, in the
// same file.
PELK_TEST_CLASS(AppStateRestoreTest)
#include "AppStateRestoreTest.moc"
