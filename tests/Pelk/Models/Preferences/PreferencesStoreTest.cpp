/*
 * Checks PreferencesStore against the UserDefaults behind it: which keys exist, what a missing or
 * odd value reads as, what a write stores and announces, and what resetting or clearing touches.
 * Values flow both ways, so a test writes on one side and reads on the other. A property's name
 * may differ from its key, as with showHiddenFiles, kept under "showHidden"; several checks exist
 * to hold that apart. init() empties the shared defaults first, as the tests count the keys in
 * them.
 */
#include "TestRegistry.h"
#include "../ModelTestSupport.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Platform/UserDefaults.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

using namespace Pelk;

namespace {
// The same shared defaults that the store works on, so a value set here is seen by the store and
// the other way round.
UserDefaults &defaults()
{
    return UserDefaults::standard();
}
} // namespace

// The stores are made inside the tests, after any value they are meant to find has been written.
class PreferencesStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { PelkTest::resetStandardDefaults(); }

    void freshInstallHoldsNoKeyAndReadsDefaults()
    {
        PreferencesStore store;
        const QStringList keys = PreferencesStore::keys();
        QCOMPARE(keys.size(), 72);
        // The set has the same size as the list, so no key is listed twice.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), 72);
        QVERIFY(keys.contains(QStringLiteral("showHidden")));
        QVERIFY(keys.contains(QStringLiteral("showExtensions")));
        QVERIFY(!keys.contains(QStringLiteral("showHiddenFiles")));
        // Subtracting the offset leaves out properties inherited from QObject. A preference added
        // without its key, or a key without its property, makes the two counts differ.
        QCOMPARE(store.metaObject()->propertyCount() - store.metaObject()->propertyOffset(), 72);
        // A default is supplied on reading and not stored, so a key's presence means that
        // something wrote it.
        for (const QString &key : keys)
            QVERIFY2(!defaults().contains(key), qPrintable(key));
        QCOMPARE(store.showHiddenFiles(), false);
        QCOMPARE(store.repoDiscoveryDepth(), 3);
        QCOMPARE(store.editorChoice(), EditorChoice::autoDetect);
        QVERIFY(defaults().keys().isEmpty()); // reading wrote nothing
    }

    void resetAllWritesEveryDefaultUnderItsKey()
    {
        PreferencesStore store;
        // Four preferences are the user's set-up, not looks: a reset leaves them as they are.
        store.setTerminalOpenInExternalApp(false);
        store.setUpdateFeedURL(QStringLiteral("https://updates.example/feed.json"));
        store.setDiscoverAWSProfiles(false);
        store.setDiscoverSSHHosts(false);
        // Set to the opposite of its default, so that the reset has something to overwrite and
        // "showHidden" must come back as false.
        store.setShowHiddenFiles(true);
        store.resetAll();
        // The four preferences kept by the reset have their keys too, because the setters above
        // wrote them.
        for (const QString &key : PreferencesStore::keys())
            QVERIFY2(defaults().contains(key), qPrintable(key));
        // Exactly 72 shows that the reset also writes nothing outside keys().
        QCOMPARE(defaults().keys().size(), 72);
        QCOMPARE(defaults().value(QStringLiteral("terminal.openInExternalApp")), QJsonValue(false));
        QCOMPARE(defaults().value(QStringLiteral("updateFeedURL")), QJsonValue(QStringLiteral("https://updates.example/feed.json")));
        QCOMPARE(defaults().value(QStringLiteral("discoverAWSProfiles")), QJsonValue(false));
        QCOMPARE(defaults().value(QStringLiteral("discoverSSHHosts")), QJsonValue(false));
        // A sample of the stored forms: choices as their raw names, lists as text joined by commas
        // or line breaks, flags and numbers as JSON values. They are compared as JSON, so a flag
        // stored as text would fail.
        const QList<std::pair<const char *, QJsonValue>> expected = {
            {"showHidden", false},
            {"showExtensions", true},
            {"conflictPolicy", QStringLiteral("ask")},
            {"mergeToolChoice", QStringLiteral("fileMerge")},
            {"maxResultCount", QStringLiteral("twoHundred")},
            {"editorChoice", QStringLiteral("auto")},
            {"sidebarSectionOrder", QStringLiteral("favorites,smartFolders,repos,tags,remotes")},
            {"searchExcludePatterns", QStringLiteral(".git\nnode_modules\n.build\nDerivedData")},
            {"repoDiscoverySkipList",
             QStringLiteral("node_modules\nLibrary\n.Trash\nPods\nbuild\n.build\nDerivedData\n.cache\nvenv\n.venv\ntarget\n"
                            "Music\nMovies\nPictures\nPhotos\nPublic")},
            {"repoDiscoveryAutoRefreshInterval", 1800},
            {"windowOpacity", 1.0},
            {"lastUpdateCheck", 0.0},
            {"density", QStringLiteral("comfortable")},
            {"defaultMode", QStringLiteral("simple")},
            {"repoDiscoveryRoots", QStringLiteral("~/")},
        };
        for (const auto &[key, value] : expected)
            QCOMPARE(defaults().value(QString::fromLatin1(key)), value);
    }

    void storedValuesAreReadStrictly_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("expected");
        // A value of the wrong type or spelling is not converted but replaced by the default:
        // "Dark" is not "dark" and gives system, 2.5 is not rounded but gives 6, and the text
        // "0.5" gives 1.0. The rows with "dark" and 9 show that exact values do get through.
        QTest::newRow("unknown choice") << "density" << QJsonValue(QStringLiteral("roomy")) << "density"
                                        << QVariant::fromValue(Density::comfortable);
        QTest::newRow("case differs") << "theme" << QJsonValue(QStringLiteral("Dark")) << "theme"
                                      << QVariant::fromValue(Theme::system);
        QTest::newRow("exact choice") << "theme" << QJsonValue(QStringLiteral("dark")) << "theme"
                                      << QVariant::fromValue(Theme::dark);
        QTest::newRow("text for a flag") << "showHidden" << QJsonValue(QStringLiteral("true")) << "showHiddenFiles"
                                         << QVariant(false);
        QTest::newRow("fraction for an integer") << "zipCompressionLevel" << QJsonValue(2.5) << "zipCompressionLevel"
                                                 << QVariant(qint64(6));
        QTest::newRow("integer") << "zipCompressionLevel" << QJsonValue(9) << "zipCompressionLevel" << QVariant(qint64(9));
        QTest::newRow("text for a real") << "windowOpacity" << QJsonValue(QStringLiteral("0.5")) << "windowOpacity"
                                         << QVariant(1.0);
    }

    void storedValuesAreReadStrictly()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, stored);
        QFETCH(QString, property);
        QFETCH(QVariant, expected);
        // Written before the store is made, as a value left by an earlier run would be.
        defaults().setValue(key, stored);
        PreferencesStore store;
        // Read by name through the meta-object, so one body serves choices, flags, integers and
        // reals.
        QCOMPARE(store.property(property.toLatin1().constData()), expected);
    }

    void writesGoUnderTheKeyAndAreAnnounced()
    {
        PreferencesStore store;
        QSignalSpy hidden(&store, &PreferencesStore::showHiddenFilesChanged);
        store.setShowHiddenFiles(true);
        QCOMPARE(defaults().value(QStringLiteral("showHidden")), QJsonValue(true));
        // Guards against a write under the property's name, which no reader of the key would see.
        QVERIFY(!defaults().contains(QStringLiteral("showHiddenFiles")));
        QCOMPARE(hidden.count(), 1);
        // A direct writer of the key (the toolbar's toggle) is seen too.
        defaults().setBool(QStringLiteral("showHidden"), false);
        QCOMPARE(hidden.count(), 2);
        QVERIFY(!store.showHiddenFiles());

        store.setAccent(AccentChoice::pink);
        QCOMPARE(defaults().value(QStringLiteral("accent")), QJsonValue(QStringLiteral("pink")));
        // setProperty() returns false if the name or the type does not fit, so this also covers
        // the property's write side for an enum.
        QVERIFY(store.setProperty("editorChoice", QVariant::fromValue(EditorChoice::zed)));
        QCOMPARE(defaults().value(QStringLiteral("editorChoice")), QJsonValue(QStringLiteral("zed")));
    }

    void clearingRemovesOnlyItsKey()
    {
        PreferencesStore store;
        // The two keys share the beginning "recentPaths". Clearing the paths must take the exact
        // key and leave recentPathsLimit, which is the one key left at the end; clearing an absent
        // entry must not create it either.
        defaults().setString(QStringLiteral("recentPaths"), QStringLiteral("/a"));
        store.setRecentPathsLimit(10);
        store.clearRecentPaths();
        store.clearSearchHistory(); // absent: nothing happens
        store.clearCommandPaletteHistory();
        store.clearFilesystemCache();
        QVERIFY(!defaults().contains(QStringLiteral("recentPaths")));
        QCOMPARE(defaults().keys(), QStringList{QStringLiteral("recentPathsLimit")});
    }

    void choiceVocabulary()
    {
        // Each choice has a raw name for storage and a label for display, and the two may differ:
        // the raw name sevenZ is no label, and "tar.gz" is the label of targz. "200" is refused
        // because the stored name is twoHundred.
        QCOMPARE(allCases<TextEncodingPref>().size(), 7);
        QCOMPARE(choiceLabel(LaunchFolderPref::custom), QStringLiteral("Custom Path…"));
        QCOMPARE(choiceLabel(ArchiveFormatPref::targz), QStringLiteral("tar.gz"));
        QCOMPARE(rawValue(ArchiveFormatPref::sevenZ), QStringLiteral("sevenZ"));
        QVERIFY(!fromRawValue<MaxResultPref>(QStringLiteral("200")));
        QCOMPARE(choiceLabel(DefaultViewPref::columns), QStringLiteral("Columns"));
        // The system theme has no scheme of its own, so the optional is empty; dark gives a fixed
        // one.
        QVERIFY(!colorScheme(Theme::system));
        QCOMPARE(colorScheme(Theme::dark), std::optional<ColorScheme>(ColorScheme::dark));
    }
};

PELK_TEST_CLASS(PreferencesStoreTest)
#include "PreferencesStoreTest.moc"
