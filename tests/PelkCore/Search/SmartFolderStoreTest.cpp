/*
 * Tests a store that keeps a list of named queries in one JSON file and answers through futures,
 * which blockingWait turns into plain calls. The helper folder makes the entries and read looks at
 * the file itself, so both the store's answers and the bytes on disk are checked. Each test works
 * in its own temporary tree, and a second store on the same path shows what the first one left
 * behind.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Search/SmartFolderStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Pelk;

namespace {

// Without a uuid the id is random, so two calls give different folders; with one, a second call
// gives an equal folder to compare against. Passing nullopt makes a folder without an icon.
SmartFolder folder(const char *name, const QString &uuid = {}, std::optional<QString> icon = QStringLiteral("magnifyingglass"))
{
    SmartFolder made;
    made.id = uuid.isEmpty() ? QUuid::createUuid() : QUuid::fromString(uuid);
    made.name = QString::fromUtf8(name);
    made.query.text = QStringLiteral("report");
    made.query.scope = SearchScope::currentFolder(QUrl::fromLocalFile(QStringLiteral("/home/ann/Documents")));
    made.icon = std::move(icon);
    return made;
}

// A file that is missing or cannot be opened gives the same empty result as an empty file.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class SmartFolderStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void freshInstallationTouchesNothing()
    {
        PelkTest::TempTree tree;
        const QString path = tree.path(QStringLiteral("Pelk/smart-folders.json"));
        SmartFolderStore store(path);
        QVERIFY(blockingWait(store.all()).isEmpty());
        QVERIFY(!QFileInfo::exists(tree.path(QStringLiteral("Pelk"))));

        // Removing an unknown id still writes: the folder and an empty list.
        blockingWait(store.remove(QUuid::createUuid()));
        QCOMPARE(read(path).trimmed(), QByteArray("[]"));
    }

    void writesTheDocumentedFile()
    {
        PelkTest::TempTree tree;
        const QString path = tree.path(QStringLiteral("smart-folders.json"));
        SmartFolderStore store(path);
        blockingWait(store.upsert(folder("Reports", QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"))));
        blockingWait(store.upsert(folder("No icon", QStringLiteral("{7c9e6679-7425-40de-944b-e07fc1f90ae7}"), std::nullopt)));
        // Ids are given in lower case with braces and written in upper case without them. Slashes
        // are escaped, keys are sorted, a space stands on each side of the colon, and a missing
        // icon leaves out its key instead of writing null.
        const QByteArray expected = "[\n  {\n    \"icon\" : \"magnifyingglass\",\n    \"id\" : \"0F8FAD5B-D9CB-469F-A165-70867728950E\",\n    \"name\" : \"Reports\",\n    \"query\" : {\n      \"filters\" : [],\n      \"scope\" : {\n        \"tag\" : \"currentFolder\",\n        \"url\" : \"file:\\/\\/\\/home\\/ann\\/Documents\"\n      },\n      \"sort\" : \"relevance\",\n      \"text\" : \"report\"\n    }\n  },\n  {\n    \"id\" : \"7C9E6679-7425-40DE-944B-E07FC1F90AE7\",\n    \"name\" : \"No icon\",\n    \"query\" : {\n      \"filters\" : [],\n      \"scope\" : {\n        \"tag\" : \"currentFolder\",\n        \"url\" : \"file:\\/\\/\\/home\\/ann\\/Documents\"\n      },\n      \"sort\" : \"relevance\",\n      \"text\" : \"report\"\n    }\n  }\n]";
        QCOMPARE(read(path).trimmed(), expected);

        // A second store reads it back as it was written.
        SmartFolderStore again(path);
        const QList<SmartFolder> back = blockingWait(again.all());
        QCOMPARE(back.size(), 2);
        QCOMPARE(back.at(0), folder("Reports", QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}")));
        QVERIFY(!back.at(1).icon);
    }

    void upsertReplacesInPlaceOrAppends()
    {
        PelkTest::TempTree tree;
        SmartFolderStore store(tree.path(QStringLiteral("smart-folders.json")));
        const SmartFolder a = folder("A");
        const SmartFolder b = folder("B");
        blockingWait(store.upsert(a));
        blockingWait(store.upsert(b));
        SmartFolder renamed = a;
        renamed.name = QStringLiteral("A2");
        renamed.icon.reset();
        // This carries a's id, so it takes a's place at index 0 instead of going to the end, and
        // the icon it lacks is cleared, not kept from before.
        blockingWait(store.upsert(renamed));
        blockingWait(store.upsert(folder("C")));
        QList<SmartFolder> all = blockingWait(store.all());
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.at(0), renamed);
        QCOMPARE(all.at(1), b);

        blockingWait(store.remove(b.id));
        // With the cache reset the list has to come from the file, so the removal must have been
        // written and not only made in memory.
        blockingWait(store.resetCacheForTesting());
        all = blockingWait(store.all());
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.at(0).name, QStringLiteral("A2"));
        QCOMPARE(all.at(1).name, QStringLiteral("C"));
    }

    void readsLeniently_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("count");
        const QByteArray query = "\"query\":{\"filters\":[],\"scope\":{\"tag\":\"everywhere\"},\"sort\":\"name\"}";
        // A lower-case id, a null icon and the unknown key x are all accepted.
        QTest::newRow("null icon") << "[{\"id\":\"0f8fad5b-d9cb-469f-a165-70867728950e\",\"name\":\"a\",\"icon\":null,\"x\":1," + query + "}]" << 1;
        // The list is read whole or not at all: the first entry is good, but the second has no
        // name, so the count is 0 and not 1.
        QTest::newRow("one entry without a name") << "[{\"id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\",\"name\":\"a\"," + query
                                                          + "},{\"id\":\"7C9E6679-7425-40DE-944B-E07FC1F90AE7\"," + query + "}]"
                                                  << 0;
        QTest::newRow("id not a UUID") << "[{\"id\":\"nope\",\"name\":\"a\"," + query + "}]" << 0;
        QTest::newRow("query that does not decode") << QByteArray("[{\"id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\",\"name\":\"a\",\"query\":{}}]") << 0;
        QTest::newRow("not an array") << QByteArray("{\"id\":\"x\"}") << 0;
        QTest::newRow("not JSON") << QByteArray("[{") << 0;
    }
    void readsLeniently()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, count);
        PelkTest::TempTree tree;
        const QString path = tree.makeFile(QStringLiteral("smart-folders.json"), json);
        SmartFolderStore store(path);
        const QList<SmartFolder> all = blockingWait(store.all());
        QCOMPARE(all.size(), count);
        if (count == 1)
            QVERIFY(!all.first().icon);

        // What could not be read is kept aside before the first write, never lost.
        blockingWait(store.upsert(folder("New")));
        // A new store reads the file again: 1 entry if the old content could not be used, 2 if its
        // one entry could.
        QCOMPARE(blockingWait(SmartFolderStore(path).all()).size(), count + 1);
        // For unreadable content the .bad copy must match the original byte for byte; for the
        // readable row nothing is found there.
        QCOMPARE(read(path + QStringLiteral(".bad")), count == 0 ? json : QByteArray());
    }

    // A view that asks and goes at once (a sidebar shown and closed) can end the store before
    // its operations ran: they run all the same, on the list they share with it, and the
    // file ends up whole with every change.
    void operationsOutliveTheStore()
    {
        PelkTest::TempTree tree;
        const QString path = tree.path(QStringLiteral("smart-folders.json"));
        QFuture<QList<SmartFolder>> listing;
        QList<QFuture<void>> writes;
        {
            SmartFolderStore store(path);
            // Asked for before the upserts, so it must come back empty even if it runs after the
            // store has gone: operations keep the order in which they were asked.
            listing = store.all();
            for (int i = 0; i < 20; ++i)
                writes << store.upsert(folder(QByteArray("F" + QByteArray::number(i)).constData()));
        }
        QVERIFY(blockingWait(listing).isEmpty());
        for (const QFuture<void> &write : std::as_const(writes))
            blockingWait(write);
        const QList<SmartFolder> stored = blockingWait(SmartFolderStore(path).all());
        QCOMPARE(stored.size(), 20);
        // F19 in last place shows that the final upsert was appended last; the count shows that no
        // write lost another's change.
        QCOMPARE(stored.last().name, QStringLiteral("F19"));
    }

    void storesAreSeparate()
    {
        PelkTest::TempTree tree;
        SmartFolderStore first(tree.path(QStringLiteral("one.json")));
        SmartFolderStore second(tree.path(QStringLiteral("two.json")));
        blockingWait(first.upsert(folder("One")));
        QVERIFY(blockingWait(second.all()).isEmpty());
        QCOMPARE(blockingWait(first.all()).size(), 1);
        // Neither the other store's write nor the listing may create this file.
        QVERIFY(!QFileInfo::exists(tree.path(QStringLiteral("two.json"))));
    }
};

PELK_TEST_CLASS(SmartFolderStoreTest)
#include "SmartFolderStoreTest.moc"
