/*
 * Checks a list of recent folders that is kept in the user defaults as one comma-joined text and
 * announced through a signal. The tests build stores on the shared defaults and preferences, so
 * what one store writes can be read back through another store or as raw text. Stored text and
 * limit are removed before each test. Order, duplicates, loading, the limit, clearing and paths
 * that the comma format cannot hold are covered in turn.
 */
#include "TestRegistry.h"

#include "Models/Launcher/RecentPathsStore.h"
#include "Models/Preferences/PreferencesStore.h"

#include "Platform/UserDefaults.h"

#include <QSignalSpy>
#include <QTest>

using namespace Pelk;

namespace {

UserDefaults &defaults()
{
    return UserDefaults::standard();
}

QString stored()
{
    return defaults().stringValue(QStringLiteral("recentPaths"));
}

QUrl folder(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

QStringList pathsOf(const RecentPathsStore &store)
{
    QStringList paths;
    for (const QUrl &url : store.paths())
        paths << url.toLocalFile();
    return paths;
}

} // namespace

class RecentPathsStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so no row sees the text
    // written by the one before it.
    void init()
    {
        defaults().remove(QStringLiteral("recentPaths"));
        defaults().remove(QStringLiteral("recentPathsLimit"));
    }

    void recordsNewestFirstWithResolvedPaths()
    {
        RecentPathsStore store(UserDefaults::standard(), PreferencesStore::shared());
        QSignalSpy changed(&store, &RecentPathsStore::pathsChanged);
        // "/tmp/x/../a" and "/tmp/./a" both resolve to "/tmp/a", so the third call moves that
        // entry back to the front instead of adding a second one.
        store.record(folder(QStringLiteral("/tmp/x/../a")));
        store.record(folder(QStringLiteral("/srv/b/")));
        store.record(folder(QStringLiteral("/tmp/./a")));
        QCOMPARE(pathsOf(store), (QStringList{"/tmp/a", "/srv/b"}));
        QCOMPARE(stored(), QStringLiteral("/tmp/a,/srv/b"));
        // The third record counts as a change as well: it alters the order, though not the set of
        // folders.
        QCOMPARE(changed.size(), 3);
        RecentPathsStore reread(UserDefaults::standard(), PreferencesStore::shared());
        QCOMPARE(pathsOf(reread), (QStringList{"/tmp/a", "/srv/b"}));
    }

    void loadsTheStoredText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("two paths") << "/a,/b c" << QStringList{"/a", "/b c"};
        QTest::newRow("only commas") << ",,," << QStringList{};
        // Splitting ",/a,,/b," at the commas gives five pieces, three of them empty; just the two
        // paths are kept.
        QTest::newRow("empty pieces dropped") << ",/a,,/b," << QStringList{"/a", "/b"};
        QTest::newRow("empty") << "" << QStringList{};
    }

    void loadsTheStoredText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        // Written before the store is built, so the list under test comes from this text and not
        // from record().
        defaults().setString(QStringLiteral("recentPaths"), text);
        RecentPathsStore store(UserDefaults::standard(), PreferencesStore::shared());
        QCOMPARE(pathsOf(store), expected);
    }

    void keepsAsManyAsThePreferenceSays()
    {
        PreferencesStore &preferences = PreferencesStore::shared();
        RecentPathsStore store(UserDefaults::standard(), PreferencesStore::shared());
        // 51 entries overflow both the default limit of 25 and the raised one of 50, so each loop
        // makes the store drop its oldest entries.
        for (int i = 1; i <= 51; ++i)
            store.record(folder(QStringLiteral("/f%1").arg(i)));
        QCOMPARE(store.paths().size(), 25); // the default
        QCOMPARE(store.paths().first(), folder(QStringLiteral("/f51")));

        preferences.setRecentPathsLimit(50);
        for (int i = 1; i <= 51; ++i)
            store.record(folder(QStringLiteral("/g%1").arg(i)));
        QCOMPARE(store.paths().size(), 50);
        QCOMPARE(stored().split(QLatin1Char(',')).size(), 50);
        QVERIFY(!stored().contains(QLatin1String("/g1,")));

        // Lowering the limit takes effect at once.
        preferences.setRecentPathsLimit(3);
        // No record() call comes between the new limit and this check: the store reacts to the
        // preference itself and shortens both its list and the stored text.
        QCOMPARE(pathsOf(store), (QStringList{"/g51", "/g50", "/g49"}));
        QCOMPARE(stored(), QStringLiteral("/g51,/g50,/g49"));
        // The preferences object is shared by the whole process, so the default is put back for
        // the tests that follow.
        preferences.setRecentPathsLimit(25);
    }

    void clearingEmptiesTheListForGood()
    {
        RecentPathsStore store(UserDefaults::standard(), PreferencesStore::shared());
        RecentPathsStore tray(UserDefaults::standard(), PreferencesStore::shared()); // a second reader of the same value
        store.record(folder(QStringLiteral("/old/one")));
        store.record(folder(QStringLiteral("/old/two")));
        // Nothing was recorded through this store; it follows what the other one writes.
        QCOMPARE(tray.paths().size(), 2);
        QSignalSpy changed(&store, &RecentPathsStore::pathsChanged);

        // The clearing goes through the preferences, not through either store, and both have to
        // notice it.
        PreferencesStore::shared().clearRecentPaths();
        QVERIFY(store.paths().isEmpty());
        QVERIFY(tray.paths().isEmpty());
        QCOMPARE(changed.size(), 1);

        // A store that still held the old entries in memory would write them back with this call.
        store.record(folder(QStringLiteral("/new")));
        QCOMPARE(stored(), QStringLiteral("/new")); // the old folders do not come back
        PreferencesStore::shared().clearRecentPaths();
        RecentPathsStore restarted(UserDefaults::standard(), PreferencesStore::shared());
        QVERIFY(restarted.paths().isEmpty());
    }

    void aPathWithACommaIsKeptButNotStored()
    {
        RecentPathsStore store(UserDefaults::standard(), PreferencesStore::shared());
        store.record(folder(QStringLiteral("/a")));
        // The comma separates the stored entries, so this path would be read back as the two
        // pieces "/x" and "y". It stays in the running list and is left out of the text.
        store.record(folder(QStringLiteral("/x,y")));
        QCOMPARE(pathsOf(store), (QStringList{"/x,y", "/a"}));
        QCOMPARE(stored(), QStringLiteral("/a"));
        store.record(folder(QStringLiteral("/b")));
        // Writing the text again must not drop the unstored path from memory, where it keeps its
        // place between the other two.
        QCOMPARE(pathsOf(store), (QStringList{"/b", "/x,y", "/a"}));
        QCOMPARE(stored(), QStringLiteral("/b,/a"));
    }
};

PELK_TEST_CLASS(RecentPathsStoreTest)
#include "RecentPathsStoreTest.moc"
