/*
 * Exercises a list of favourite folders that is kept in a JSON file, from the first seed through
 * adding, renaming, moving and removing to writes that fail. Most checks change a store, call
 * flush and then read the file raw, parse it, or open a second store on it. Entries are addressed
 * by their id, since labels may repeat and positions shift. Signals are counted to tell a real
 * change from one that was ignored.
 */
#include "TestRegistry.h"
#include "TempTree.h"

#include "Models/Sidebar/FavoritesStore.h"
#include "Platform/FileNameCodec.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace Pelk;

namespace {

// Gives the labels in list order, so one comparison covers content and order.
QStringList names(const FavoritesStore &store)
{
    QStringList result;
    for (const Favorite &favorite : store.favorites())
        result << favorite.name;
    return result;
}

// A missing file or a top level that is no array comes back as an empty array.
QJsonArray fileArray(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

// The order counts: the list is compared whole, and the first test reads entries by position. It
// is also what a rejected file leaves in memory.
const QStringList seedNames{"Home", "Desktop", "Documents", "Downloads", "Applications"};

} // namespace

class FavoritesStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstStartWritesTheSeed()
    {
        PelkTest::TempTree tree;
        const QString path = tree.path(QStringLiteral("Pelk/favorites.json"));
        FavoritesStore store(path);
        QCOMPARE(names(store), seedNames);
        store.flush();
        const QList<Favorite> &seed = store.favorites();
        QCOMPARE(seed.at(0).url, QUrl::fromLocalFile(QDir::homePath()));
        QCOMPARE(seed.at(0).symbol, QStringLiteral("house"));
        QCOMPARE(seed.at(2).url, QUrl::fromLocalFile(QDir::homePath() + "/Documents"));
        // Applications is where this desktop keeps its applications.
        QCOMPARE(seed.at(4).url, QUrl::fromLocalFile("/usr/share/applications"));
        QCOMPARE(seed.at(4).symbol, QStringLiteral("app.badge"));

        // The file: pretty, members in sorted order, upper-case ids, file URLs.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QJsonArray array = QJsonDocument::fromJson(bytes).array();
        QCOMPARE(array.size(), 5);
        const QString id = array.at(1).toObject().value("id").toString();
        // Equal to its own upper-case form means that it holds no lower-case letter. The length of
        // 36 is 32 digits and 4 dashes, so there are no braces around the id.
        QCOMPARE(id, id.toUpper());
        QCOMPARE(id.size(), 36);
        QCOMPARE(array.at(1).toObject().value("url").toString(), QUrl::fromLocalFile(QDir::homePath() + "/Desktop").toString());
        // Each search finds the first occurrence, so the four positions all belong to the first
        // entry.
        const qsizetype idAt = bytes.indexOf("\"id\""), nameAt = bytes.indexOf("\"name\""),
                        symbolAt = bytes.indexOf("\"symbol\""), urlAt = bytes.indexOf("\"url\"");
        QVERIFY(idAt < nameAt && nameAt < symbolAt && symbolAt < urlAt);
        // A line break followed by four spaces occurs only when the text is indented.
        QVERIFY(bytes.contains("\n    "));

        // A second store reads what the first wrote.
        FavoritesStore again(path);
        QCOMPARE(again.favorites(), store.favorites());
    }

    void loadingKeepsOrRejectsTheWholeFile_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("rejected");
        // Complete and valid, with one member the store does not know, which must not lead to a
        // rejection.
        const QByteArray good = "[{\"id\":\"0F4C6B5E-7D3A-4C55-9E1B-2B0C8D9A1E11\",\"name\":\"Work\",\"symbol\":\"folder\",\"url\":\"file:///srv/work\",\"extra\":1}]";
        // An empty list is a valid choice of the user and is not filled with the seed again.
        QTest::newRow("empty array stays empty") << QByteArray("[]") << QStringList{} << false;
        // Lowering the text lowers the id but also the name, so the replacement restores "Work".
        // The url ends in work too, but is followed by "extra" and not by "symbol", so it is left
        // alone.
        QTest::newRow("lower-case id, extra member") << good.toLower().replace("work\",\"symbol", "Work\",\"symbol")
                                                     << QStringList{"Work"} << false;
        QTest::newRow("not json") << QByteArray("{oops") << seedNames << true;
        QTest::newRow("an object") << QByteArray("{}") << seedNames << true;
        // The first entry is complete and the second has no symbol. The good one is not saved from
        // the file: the seed takes the place of both.
        QTest::newRow("a member missing")
            << QByteArray("[{\"id\":\"0F4C6B5E-7D3A-4C55-9E1B-2B0C8D9A1E11\",\"name\":\"A\",\"symbol\":\"folder\",\"url\":\"file:///a\"},"
                          "{\"id\":\"1F4C6B5E-7D3A-4C55-9E1B-2B0C8D9A1E11\",\"name\":\"B\",\"url\":\"file:///b\"}]")
            << seedNames << true;
        QTest::newRow("an id that is no uuid")
            << QByteArray("[{\"id\":\"nope\",\"name\":\"A\",\"symbol\":\"folder\",\"url\":\"file:///a\"}]") << seedNames << true;
        QTest::newRow("a number for a name")
            << QByteArray("[{\"id\":\"0F4C6B5E-7D3A-4C55-9E1B-2B0C8D9A1E11\",\"name\":3,\"symbol\":\"folder\",\"url\":\"file:///a\"}]")
            << seedNames << true;
    }

    void loadingKeepsOrRejectsTheWholeFile()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, expected);
        QFETCH(bool, rejected);
        PelkTest::TempTree tree;
        const QString path = tree.makeFile(QStringLiteral("favorites.json"), contents);
        FavoritesStore store(path);
        QCOMPARE(names(store), expected);
        // Nothing is written on load; a rejected file stays as it was until the user's change,
        // which keeps it aside first.
        QCOMPARE(tree.read("favorites.json"), contents);
        QVERIFY(!tree.exists("favorites.json.bad"));
        // Stands for the user's change, the first moment at which the file may be written.
        store.add(QUrl::fromLocalFile(tree.makeDir("Music")));
        store.flush();
        // Only a rejected file gets a .bad copy; a valid one is simply replaced.
        QCOMPARE(tree.exists("favorites.json.bad"), rejected);
        if (rejected)
            QCOMPARE(tree.read("favorites.json.bad"), contents);
        // The new folder comes on top of what was loaded: 5 seeds give 6 entries, the empty array
        // gives 1.
        QCOMPARE(fileArray(path).size(), expected.size() + 1);
    }

    void addSkipsKnownFoldersAndPicksSymbols()
    {
        PelkTest::TempTree tree;
        // Starts from an empty list, because the seed already contains the home folder and the add
        // of it below would be skipped.
        const QString path = tree.makeFile(QStringLiteral("favorites.json"), "[]");
        FavoritesStore store(path);
        QSignalSpy changes(&store, &FavoritesStore::favoritesChanged);
        store.add(QUrl::fromLocalFile("/data/Music"));
        store.add(QUrl::fromLocalFile("/data/DESKTOP"));
        store.add(QUrl::fromLocalFile(QDir::homePath()));
        QCOMPARE(changes.count(), 3);
        store.flush();
        const QByteArray written = tree.read("favorites.json");
        // The same folder by another spelling adds nothing and writes nothing.
        store.add(QUrl::fromLocalFile("/data/x/../Music/"));
        // "/data/x/../Music/" and "/data/./DESKTOP" clean up to the two folders added above, so
        // the signal count stays at 3.
        store.add(QUrl("file:///data/./DESKTOP"));
        QCOMPARE(changes.count(), 3);
        store.flush();
        QCOMPARE(tree.read("favorites.json"), written);
        // The label is the last part of the path with its case kept.
        QCOMPARE(names(store), (QStringList{"Music", "DESKTOP", QDir(QDir::homePath()).dirName()}));
        QStringList symbols;
        for (const Favorite &favorite : store.favorites())
            symbols << favorite.symbol;
        // The symbol follows the folder's name without regard to case, as DESKTOP shows. The home
        // folder gets the plain symbol when added by hand; only the seed gives it "house".
        QCOMPARE(symbols, (QStringList{"music.note", "menubar.dock.rectangle", "folder"}));
        // The root has no last component: its name is its path.
        store.add(QUrl::fromLocalFile("/"));
        QCOMPARE(store.favorites().last().name, QStringLiteral("/"));
    }

    // Folders whose names are not UTF-8 and look alike are two favourites, each keeping its
    // bytes through the file and a rename of its label.
    void foldersThatAreNotUtf8KeepTheirBytes()
    {
        PelkTest::TempTree tree;
        const QString path = tree.makeFile(QStringLiteral("favorites.json"), "[]");
        // The byte E9 is a letter in Latin-1 but no valid UTF-8 on its own, and the same goes for
        // E8. Both are shown as U+FFFD, so only the bytes can tell the two folders apart.
        const QUrl latin1 = FileNameCodec::fileUrl(tree.makeRawDir("old\xe9"));
        const QUrl other = FileNameCodec::fileUrl(tree.makeRawDir("old\xe8"));
        FavoritesStore store(path);
        store.add(latin1);
        store.add(other);
        // The first folder again, now with a trailing slash. It must be recognised by its bytes
        // and add nothing, which leaves two entries.
        store.add(FileNameCodec::fileUrl(FileNameCodec::decode(QByteArray(FileNameCodec::encode(tree.root()) + "/old\xe9/"))));
        QCOMPARE(names(store), (QStringList{"old\uFFFD", "old\uFFFD"}));
        store.rename(store.favorites().at(0).id, QStringLiteral("Old menus"));
        store.flush();
        // Read from the file and not from memory, so the byte comparisons below cover the way out
        // and back in.
        const FavoritesStore read(path);
        QCOMPARE(read.favorites().size(), 2);
        QCOMPARE(read.favorites().at(0).name, QStringLiteral("Old menus"));
        // Compared as encoded bytes, because the decoded names would be equal even if the two
        // folders had been mixed up.
        QCOMPARE(FileNameCodec::encode(FileNameCodec::localPath(read.favorites().at(0).url)), QByteArray(FileNameCodec::encode(tree.root()) + "/old\xe9"));
        QCOMPARE(FileNameCodec::encode(FileNameCodec::localPath(read.favorites().at(1).url)), QByteArray(FileNameCodec::encode(tree.root()) + "/old\xe8"));
    }

    void renameRemoveAndMovePersist()
    {
        PelkTest::TempTree tree;
        const QString path = tree.makeFile(QStringLiteral("favorites.json"), "[]");
        FavoritesStore store(path);
        for (const char *name : {"a", "b", "c"})
            store.add(QUrl::fromLocalFile(QStringLiteral("/srv/") + QLatin1String(name)));
        // Taken before anything moves: the id goes on naming this entry after its label and its
        // place have changed.
        const QUuid first = store.favorites().at(0).id;

        // Blanks and line breaks around a label are cut off, so "Work" is stored.
        store.rename(first, QStringLiteral("  Work\n"));
        QCOMPARE(store.favorites().at(0).name, QStringLiteral("Work"));
        store.flush();
        const QByteArray renamed = tree.read("favorites.json");
        // A label that is blank after trimming and an id that is not in the list are both ignored,
        // so the file keeps its bytes.
        store.rename(first, QStringLiteral("   "));
        store.rename(QUuid::createUuid(), QStringLiteral("Other"));
        store.flush();
        QCOMPARE(tree.read("favorites.json"), renamed);

        // The target counts places in the list before the move. In Work, b, c the 3 is the gap
        // after c; had Work been taken out first, only two entries would remain and 3 would lie
        // past the end.
        store.move({0}, 3);
        QCOMPARE(names(store), (QStringList{"b", "c", "Work"}));
        // Entries moved together keep their order: c and Work both go in front of b.
        store.move({1, 2}, 0);
        QCOMPARE(names(store), (QStringList{"c", "Work", "b"}));
        store.flush();
        QCOMPARE(names(FavoritesStore(path)), (QStringList{"c", "Work", "b"}));

        // Removing an unknown id changes nothing but still writes.
        QFile::remove(path);
        // The file was deleted just before, so its return with three entries can only come from
        // this call.
        store.remove(QUuid::createUuid());
        store.flush();
        QCOMPARE(fileArray(path).size(), 3);
        store.remove(first);
        store.flush();
        QCOMPARE(names(FavoritesStore(path)), (QStringList{"c", "b"}));
    }

    // A write that fails is said, once per failed write, and a later good one clears it; the
    // list in memory keeps every change, and the next write stores it whole.
    void aFailedWriteIsSaid()
    {
        PelkTest::TempTree tree;
        const QString path = tree.makeFile(QStringLiteral("Pelk/favorites.json"), "[]");
        FavoritesStore store(path);
        QSignalSpy failures(&store, &FavoritesStore::saveFailed);
        // The folder the file lives in turns into a file: no write can land (even as root).
        QVERIFY(QDir(tree.path("Pelk")).removeRecursively());
        // With a plain file named Pelk, nothing can be created below that path, whatever the
        // permissions are.
        tree.makeFile(QStringLiteral("Pelk"), "in the way");
        store.add(QUrl::fromLocalFile(QStringLiteral("/srv/music")));
        // The outcome of a write may arrive after add has returned, so the test waits for the
        // signal, for ten seconds at most.
        QTRY_COMPARE_WITH_TIMEOUT(failures.count(), 1, 10000);
        const QString message = failures.at(0).at(0).toString();
        QVERIFY2(message.startsWith(QStringLiteral("Favorites couldn\u2019t be saved. ")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("favorites.json")), qPrintable(message));
        QVERIFY(store.saveProblem());
        // The failed write did not undo the add.
        QCOMPARE(names(store), QStringList{"music"});

        QVERIFY(QFile::remove(tree.path("Pelk")));
        tree.makeDir(QStringLiteral("Pelk"));
        store.add(QUrl::fromLocalFile(QStringLiteral("/srv/films")));
        // The problem goes away when a write succeeds, so its end also tells that the file is
        // there.
        QTRY_VERIFY_WITH_TIMEOUT(!store.saveProblem(), 10000);
        QCOMPARE(failures.count(), 1);
        // Both folders are in the file although only "films" was added after the repair: a write
        // stores the whole list and not just the latest change.
        QCOMPARE(fileArray(path).size(), 2);
    }
};

PELK_TEST_CLASS(FavoritesStoreTest)
#include "FavoritesStoreTest.moc"
