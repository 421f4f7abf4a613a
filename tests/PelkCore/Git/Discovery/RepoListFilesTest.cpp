/*
 * Checks the files that hold repository discovery's lists by driving the code that writes and
 * reads them and comparing exact text. The manual and hidden lists go through a RepoListStore on a
 * path in a fresh temporary tree: changes are made in memory, flush() puts them on disk, and a
 * second store or a JSON parse reads the result back. The cached list is tested without a file,
 * through RepoCacheFormat's encode and decode. The data-driven tests pair a _data method, which
 * fills the rows, with the method of the same name, which runs once per row.
 */
#include "TestRegistry.h"
#include "TempTree.h"

#include "Git/Discovery/DiscoveredRepo.h"
#include "Git/Discovery/RepoFolderURL.h"
#include "Git/Discovery/RepoListStore.h"
#include "Platform/JsonFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

// Keeps an offset found in the text instead of converting it, so a test can hand over a time that
// is not yet in UTC. QDateTime compares instants, so the comparisons hold whatever offset each
// side carries.
QDateTime utc(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODate);
}

} // namespace

// The three files repository discovery keeps: the manual and hidden lists and the cached list.
class RepoListFilesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Pretty, keys sorted, ISO 8601 dates in UTC with whole seconds and "Z"; entries in the
    // order added; each folder once; nothing written before the first change.
    void listFileFormat()
    {
        TempTree tree;
        const QString path = tree.path(QStringLiteral("repos-manual.json"));
        {
            // The block ends this store's life before the file is read, so what follows rests on
            // the file alone.
            RepoListStore<ManualRepoEntry> store(path);
            QVERIFY(store.all().isEmpty());
            store.flush();
            QVERIFY(!QFile::exists(path));

            // 10:20:30.750 at +01:00 is 09:20:30.750 in UTC; the file must say 09:20:30Z, so the
            // fraction is cut, not rounded up to 31.
            const QDateTime when = utc(QStringLiteral("2025-03-01T10:20:30.750+01:00"));
            QVERIFY(store.add({QUrl::fromLocalFile(QStringLiteral("/b/repo")), when}));
            QVERIFY(store.add({QUrl::fromLocalFile(QStringLiteral("/a/with space/")), when.addSecs(60)}));
            // The dot segment makes this /b/repo again, so add() refuses it. The first entry keeps
            // its date: 09:22:30, which this call offers, must not appear in the file.
            QVERIFY(!store.add({QUrl::fromLocalFile(QStringLiteral("/b/./repo/")), when.addSecs(120)}));
            store.flush();
        }
        // The comparison is byte for byte: a space on both sides of the colon, no newline at the
        // end, the space in a path written as %20, and /b ahead of /a because it was added first.
        QCOMPARE(readFile(path), QByteArray("[\n"
                                            "  {\n"
                                            "    \"addedAt\" : \"2025-03-01T09:20:30Z\",\n"
                                            "    \"url\" : \"file:///b/repo/\"\n"
                                            "  },\n"
                                            "  {\n"
                                            "    \"addedAt\" : \"2025-03-01T09:21:30Z\",\n"
                                            "    \"url\" : \"file:///a/with%20space/\"\n"
                                            "  }\n"
                                            "]"));

        RepoListStore<ManualRepoEntry> reloaded(path);
        const QList<ManualRepoEntry> entries = reloaded.all();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).url, QUrl(QStringLiteral("file:///b/repo/")));
        // The .750 given to add() is gone after a reload, so a date read back can differ from the
        // one still held in memory.
        QCOMPARE(entries.at(0).addedAt, utc(QStringLiteral("2025-03-01T09:20:30Z")));
        QCOMPARE(entries.at(1).url, QUrl::fromLocalFile(QStringLiteral("/a/with space/")));
    }

    // One folder, whichever way its URL is written.
    void folderForms_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("found");
        QTest::newRow("as stored") << QStringLiteral("file:///code/app/") << true;
        QTest::newRow("without the slash") << QStringLiteral("file:///code/app") << true;
        QTest::newRow("dot segment") << QStringLiteral("file:///code/./app") << true;
        QTest::newRow("dot-dot segment") << QStringLiteral("file:///code/lib/../app/") << true;
        QTest::newRow("doubled slash") << QStringLiteral("file:///code//app") << true;
        // Shares the whole text of "/code/app" as a prefix, so a match on the start of the path
        // would wrongly find it.
        QTest::newRow("another folder") << QStringLiteral("file:///code/app2/") << false;
        QTest::newRow("the parent") << QStringLiteral("file:///code/") << false;
    }
    void folderForms()
    {
        QFETCH(QString, asked);
        QFETCH(bool, found);
        TempTree tree;
        const QString path = tree.path(QStringLiteral("repos-hidden.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The url is stored without its final slash, while the first row asks with one: the stored
        // side has to be brought to the folder form as well as the question.
        file.write("[{\"hiddenAt\":\"2024-01-02T03:04:05Z\",\"url\":\"file:///code/app\"}]");
        // Closing writes out what QFile still buffers; the store must find the whole text.
        file.close();

        RepoListStore<HiddenRepoEntry> store(path);
        QCOMPARE(store.contains(QUrl(asked)), found);
        // Called in the rows that do not match too: there it must leave the one entry alone, so
        // the list is empty exactly when the folder was found.
        store.remove(QUrl(asked));
        QCOMPARE(store.all().isEmpty(), found);
        // A removal writes the list, whether or not it held the folder.
        store.flush();
        QCOMPARE(QJsonDocument::fromJson(readFile(path)).array().size(), found ? 0 : 1);
    }

    // A file the store cannot use is an empty list, and is kept aside before the first write.
    void unreadableListKeptAside_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("not JSON") << QByteArray("[{\"url\": ");
        // The object would be a good entry, but the top level has to be an array.
        QTest::newRow("an object") << QByteArray("{\"url\":\"file:///a/\",\"addedAt\":\"2024-01-02T03:04:05Z\"}");
        QTest::newRow("an entry without its date") << QByteArray("[{\"url\":\"file:///a/\"}]");
        // Qt reads such a text as local time, so the same file would mean another instant on a
        // machine in another zone.
        QTest::newRow("a date without its zone") << QByteArray("[{\"url\":\"file:///a/\",\"addedAt\":\"2024-01-02T03:04:05\"}]");
        QTest::newRow("a date as a number") << QByteArray("[{\"url\":\"file:///a/\",\"addedAt\":7}]");
    }
    void unreadableListKeptAside()
    {
        QFETCH(QByteArray, contents);
        TempTree tree;
        const QString path = tree.makeFile(QStringLiteral("repos-manual.json"), contents);
        RepoListStore<ManualRepoEntry> store(path);
        QVERIFY(store.all().isEmpty());
        // The first change after a failed read; the flush that follows has to save the old
        // contents before it writes over them.
        QVERIFY(store.add({QUrl::fromLocalFile(QStringLiteral("/b")), QDateTime::currentDateTimeUtc()}));
        store.flush();
        // The copy sits beside the list with ".bad" added to the full name, and holds the old
        // bytes unchanged.
        QCOMPARE(readFile(path + QStringLiteral(".bad")), contents);
        // A new store reads the file again and finds just the added folder: nothing of the
        // rejected contents is carried over.
        QCOMPARE(RepoListStore<ManualRepoEntry>(path).urls(), QList<QUrl>{QUrl(QStringLiteral("file:///b/"))});
    }

    // repos.json: keys sorted, seconds since 2001 with their fraction, "branch" and
    // "lastStatusUpdate" only when known; read back as written.
    void cacheFormat()
    {
        DiscoveredRepo known = DiscoveredRepo::unread(QUrl::fromLocalFile(QStringLiteral("/code/app")), true);
        RepoInfo info;
        info.branch = QStringLiteral("main");
        info.isDirty = true;
        info.aheadCount = 2;
        info.behindCount = 1;
        info.stashCount = 3;
        // 760000000.25 seconds after the start of 2001 is 2025-01-31 07:06:40.25 UTC. A quarter is
        // exact in binary, so both the printed number and the comparison after decoding can be
        // exact.
        known.applyStatus(info, JsonFile::fromReferenceSeconds(760000000.25));
        // The name comes from the last folder of the path, so the closing slash must not make it
        // empty.
        const DiscoveredRepo unread = DiscoveredRepo::unread(QUrl::fromLocalFile(QStringLiteral("/x/y/")), false);
        QCOMPARE(unread.name, QStringLiteral("y"));

        const QByteArray text = JsonFile::serialize(RepoCacheFormat::encode({known, unread}));
        QCOMPARE(text, QByteArray("[\n"
                                  "  {\n"
                                  "    \"aheadCount\" : 2,\n"
                                  "    \"behindCount\" : 1,\n"
                                  "    \"branch\" : \"main\",\n"
                                  "    \"isDirty\" : true,\n"
                                  "    \"isManual\" : true,\n"
                                  "    \"lastStatusUpdate\" : 760000000.25,\n"
                                  "    \"name\" : \"app\",\n"
                                  "    \"root\" : \"file:///code/app/\",\n"
                                  "    \"stashCount\" : 3\n"
                                  "  },\n"
                                  "  {\n"
                                  "    \"aheadCount\" : 0,\n"
                                  "    \"behindCount\" : 0,\n"
                                  "    \"isDirty\" : false,\n"
                                  "    \"isManual\" : false,\n"
                                  "    \"name\" : \"y\",\n"
                                  "    \"root\" : \"file:///x/y/\",\n"
                                  "    \"stashCount\" : 0\n"
                                  "  }\n"
                                  "]"));
        const auto decoded = RepoCacheFormat::decode(QJsonDocument::fromJson(text));
        QVERIFY(decoded);
        // Compares whole records, so a field that encode writes and decode drops shows up here.
        QCOMPARE(*decoded, (QList<DiscoveredRepo>{known, unread}));
    }

    // One bad record rejects the whole cache.
    void cacheRejected_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined: the key left out
        QTest::newRow("no isManual") << QStringLiteral("isManual") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("no root") << QStringLiteral("root") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("a count as text") << QStringLiteral("aheadCount") << QJsonValue(QStringLiteral("1"));
        // JSON has one number type, so a whole count has to be checked for and not merely read as
        // a number.
        QTest::newRow("a count with a fraction") << QStringLiteral("stashCount") << QJsonValue(1.5);
        // The branch may be left out, but once present it must be text; the same goes for the type
        // of lastStatusUpdate in the next row.
        QTest::newRow("a branch that is no text") << QStringLiteral("branch") << QJsonValue(1);
        QTest::newRow("a date that is no number") << QStringLiteral("lastStatusUpdate") << QJsonValue(QStringLiteral("2024"));
        QTest::newRow("a root that is no file URL") << QStringLiteral("root") << QJsonValue(QStringLiteral("https://b/"));
    }
    void cacheRejected()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        // Leaves out both optional keys and carries an unknown one, so neither of these may be a
        // reason to reject a record.
        const QJsonObject good{{"aheadCount", 0}, {"behindCount", 0}, {"isDirty", false}, {"isManual", false},
                               {"name", "a"}, {"root", "file:///a/"}, {"stashCount", 0}, {"unknown", 1}};
        QJsonObject bad = good;
        // Gives the second record a folder of its own, so that a repeated root cannot be what
        // rejects it; the rows about "root" then change or remove this value.
        bad.insert("root", "file:///b/");
        if (value.isUndefined())
            bad.remove(key);
        else
            bad.insert(key, value);
        // Shows that the base record passes, which ties the refusal below to the one changed key.
        // There the good record comes first, so decode may not return the part it had already
        // read.
        QVERIFY(RepoCacheFormat::decode(QJsonDocument(QJsonArray{good})));
        QVERIFY(!RepoCacheFormat::decode(QJsonDocument(QJsonArray{good, bad})));
    }

    void namesAreSortedStably()
    {
        QList<DiscoveredRepo> repos;
        // Plain code point order would put "Alpha" before "alpha" and "Émile" after "zed". The
        // expected order ignores case, sets É among the e's, and leaves "alpha" ahead of "Alpha"
        // as they stand here.
        for (const char *name : {"beta", "alpha", "Alpha", "Émile", "zed"}) {
            DiscoveredRepo repo = DiscoveredRepo::unread(RepoFolderURL::fromPath(QStringLiteral("/r/") + QString::fromUtf8(name)), false);
            repos.append(repo);
        }
        sortByName(repos);
        QStringList names;
        for (const DiscoveredRepo &repo : std::as_const(repos))
            names << repo.name;
        QCOMPARE(names, (QStringList{"alpha", "Alpha", "beta", QString::fromUtf8("Émile"), "zed"}));
    }
};

// The class is declared in a source file, so its moc output has to be included below it; without
// that the Q_OBJECT members have no definition.
PELK_TEST_CLASS(RepoListFilesTest)
#include "RepoListFilesTest.moc"
