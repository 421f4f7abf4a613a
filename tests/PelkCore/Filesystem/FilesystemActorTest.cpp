#include "TempTree.h"
#include "TestRegistry.h"

#include "Filesystem/FilesystemActor.h"
#include "Filesystem/FilesystemCache.h"
#include "Platform/BlockingWait.h"
#include "Platform/Collation.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/WorkPool.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <memory>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <sys/mount.h>

using namespace Pelk;

namespace {

QList<ListingEvent> events(ListingStream stream)
{
    return blockingWait(collectAll(stream));
}

// The entries of every event of a listing that completed, the whole listing last; fails the
// test (empty result) unless exactly the last event is the complete one.
QList<QList<FileEntry>> drain(ListingStream stream)
{
    const QList<ListingEvent> all = events(std::move(stream));
    QList<QList<FileEntry>> deliveries;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const bool last = i + 1 == all.size();
        if ((all[i].kind == ListingEvent::Kind::complete) != last || all[i].kind == ListingEvent::Kind::failed)
            return {};
        deliveries << all[i].entries;
    }
    return deliveries;
}

// The error of a listing that failed: the only event after the chunks, rethrown.
int failureCode(const QList<ListingEvent> &all)
{
    if (all.isEmpty() || all.last().kind != ListingEvent::Kind::failed)
        return -1;
    try {
        std::rethrow_exception(all.last().error);
    } catch (const FileSystemError &error) {
        return error.code();
    } catch (...) {
    }
    return 0;
}

QStringList names(const QList<FileEntry> &entries)
{
    QStringList out;
    for (const FileEntry &e : entries)
        out << e.name();
    return out;
}

bool inListingOrder(const QList<FileEntry> &entries)
{
    for (qsizetype i = 1; i < entries.size(); ++i) {
        const FileEntry &a = entries[i - 1];
        const FileEntry &b = entries[i];
        if (a.isDirectory() != b.isDirectory()) {
            if (!a.isDirectory())
                return false;
        } else if (Collation::compare(a.name(), b.name()) > 0) {
            return false;
        }
    }
    return true;
}

// Files with names in scrambled order and mixed case, plus the given number of folders.
void populate(PelkTest::TempTree &tree, int files, int folders = 0)
{
    for (int i = 0; i < files; ++i) {
        const int n = int((i * 7919) % files);
        tree.makeFile((n % 3 ? QStringLiteral("file-%1.txt") : QStringLiteral("File-%1.TXT")).arg(n), "data");
    }
    for (int i = 0; i < folders; ++i)
        tree.makeDir(QStringLiteral("dir-%1").arg(i));
}

} // namespace

class FilesystemActorTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<PelkTest::TempTree> m_largeFolder;
    std::vector<std::unique_ptr<PelkTest::TempTree>> m_quietFolders;
    QStringList m_largeFolderNames;
private Q_SLOTS:
    void streamsChunksThenTheWholeListing_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("folders");
        QTest::addColumn<int>("chunkSize");
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("450 by 200") << 440 << 10 << 200 << QList<int>{200, 200, 50, 450};
        QTest::newRow("exactly 200") << 200 << 0 << 200 << QList<int>{200, 200};
        QTest::newRow("empty") << 0 << 0 << 200 << QList<int>{0};
        QTest::newRow("chunk 0: one by one") << 3 << 0 << 0 << QList<int>{1, 1, 1, 3};
        QTest::newRow("small chunks") << 25 << 0 << 10 << QList<int>{10, 10, 5, 25};
    }

    void streamsChunksThenTheWholeListing()
    {
        QFETCH(int, files);
        QFETCH(int, folders);
        QFETCH(int, chunkSize);
        QFETCH(QList<int>, sizes);
        PelkTest::TempTree tree;
        populate(tree, files, folders);
        tree.makeFile(QStringLiteral(".hidden"), "x");
        FilesystemCache cache;
        FilesystemActor actor(cache);

        const QList<QList<FileEntry>> deliveries = drain(actor.listStreaming(tree.url(), false, chunkSize));
        QList<int> got;
        for (const auto &d : deliveries)
            got << int(d.size());
        QCOMPARE(got, sizes);

        QSet<QString> seen;
        for (qsizetype i = 0; i + 1 < deliveries.size(); ++i) {
            QVERIFY(inListingOrder(deliveries[i]));
            for (const FileEntry &e : deliveries[i])
                seen.insert(e.name());
        }
        const QList<FileEntry> &whole = deliveries.last();
        QVERIFY(inListingOrder(whole));
        if (deliveries.size() > 1) {
            const QStringList wholeNames = names(whole);
            QCOMPARE(seen, QSet<QString>(wholeNames.begin(), wholeNames.end())); // the chunks hold every entry once
            qsizetype chunked = 0;
            for (qsizetype i = 0; i + 1 < deliveries.size(); ++i)
                chunked += deliveries[i].size();
            QCOMPARE(chunked, whole.size());
        }

        const auto stored = blockingWait(cache.get({tree.url(), false}));
        QVERIFY(stored.has_value());
        QCOMPARE(stored->snapshot, whole);
        QCOMPARE(blockingWait(actor.list(tree.url(), false)), whole);
    }

    void foldersFirstThenNamesIgnoringCase()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("b.txt"));
        tree.makeFile(QStringLiteral("a.txt"));
        tree.makeDir(QStringLiteral("Zeta"));
        tree.makeDir(QStringLiteral("alpha"));
        FilesystemCache cache;
        FilesystemActor actor(cache);
        QCOMPARE(names(blockingWait(actor.list(tree.url(), false))),
                 (QStringList{"alpha", "Zeta", "a.txt", "b.txt"}));
    }

    void namesEqualButForCaseKeepTheListingOrder()
    {
        PelkTest::TempTree tree;
        for (const char *name : {"notes", "Notes", "NOTES", "nOtes"})
            tree.makeDir(QString::fromLatin1(name));
        QStringList listingOrder;
        DIR *dir = ::opendir(QFile::encodeName(tree.root()).constData());
        while (dirent *ent = ::readdir(dir)) {
            if (ent->d_name[0] != '.')
                listingOrder << QString::fromUtf8(ent->d_name);
        }
        ::closedir(dir);
        FilesystemCache cache;
        FilesystemActor actor(cache);
        QCOMPARE(names(blockingWait(actor.list(tree.url(), false))), listingOrder);

        QList<FileEntry> shuffled = blockingWait(actor.list(tree.url(), false));
        std::reverse(shuffled.begin(), shuffled.end());
        const QStringList reversed = names(shuffled);
        FilesystemActor::sort(shuffled);
        QCOMPARE(names(shuffled), reversed); // a stable sort leaves equal names as they came
    }

    void manyBatchesFollowTheCollator_data()
    {
        QTest::addColumn<int>("chunkSize");
        QTest::addColumn<int>("count");
        QTest::newRow("whole") << -1 << 1800;
        QTest::newRow("streamed by 200") << 200 << 1800;
        QTest::newRow("streamed by 30") << 30 << 1800;
        QTest::newRow("merged in parts") << -1 << 24000;
        QTest::newRow("merged in parts, streamed") << 200 << 24000;
    }

    // Each batch of a large folder is sorted by the thread that read it and the batches are
    // merged: the listing is the collator's order (names equal to it in the order read), for
    // names whose keys are made without ICU and names whose keys ICU makes alike.
    void manyBatchesFollowTheCollator()
    {
        QFETCH(int, chunkSize);
        QFETCH(int, count);
        PelkTest::TempTree tree;
        const QStringList stems{QStringLiteral("notes"), QStringLiteral("Notes"), QStringLiteral("NOTES"),
                                QStringLiteral("r\u00e9sum\u00e9"), QStringLiteral("resume"), QStringLiteral("R\u00c9SUM\u00c9"),
                                QStringLiteral("a-b"), QStringLiteral("a_b"), QStringLiteral("a b"), QStringLiteral("ab"),
                                QStringLiteral("\u00e4rger"), QStringLiteral("zebra~"), QStringLiteral("Zebra(1)")};
        const QByteArray root = QFile::encodeName(tree.root()) + '/';
        for (int i = 0; i < count; ++i) {
            const QString stem = stems[(i * 7) % stems.size()];
            const QString name = i % 4 == 0 ? stem : stem + QStringLiteral(".%1").arg(i % (count / 3));
            const QByteArray path = root + name.toUtf8();
            if (i % 17 == 0) {
                ::mkdir(path.constData(), 0755);
            } else {
                const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (fd >= 0)
                    ::close(fd);
            }
        }
        // The expected order: by ICU's comparison, folders first, equal names in the order read.
        QList<std::pair<QString, bool>> read;
        DIR *dir = ::opendir(QFile::encodeName(tree.root()).constData());
        while (dirent *ent = ::readdir(dir)) {
            if (ent->d_name[0] != '.')
                read.push_back({QString::fromUtf8(ent->d_name), ent->d_type == DT_DIR});
        }
        ::closedir(dir);
        std::stable_sort(read.begin(), read.end(), [](const auto &a, const auto &b) {
            if (a.second != b.second)
                return a.second;
            return Collation::compare(a.first, b.first) < 0;
        });
        QStringList expected;
        for (const auto &[name, folder] : std::as_const(read))
            expected << name;

        FilesystemCache cache;
        FilesystemActor actor(cache);
        if (chunkSize < 0) {
            QCOMPARE(names(blockingWait(actor.list(tree.url(), false))), expected);
            return;
        }
        const QList<QList<FileEntry>> deliveries = drain(actor.listStreaming(tree.url(), false, chunkSize));
        QVERIFY(!deliveries.isEmpty());
        QCOMPARE(names(deliveries.last()), expected);
        for (qsizetype i = 0; i + 1 < deliveries.size(); ++i)
            QVERIFY(inListingOrder(deliveries[i]));
    }

    void hiddenNamesFollowTheFlag()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral(".env"), "x");
        tree.makeDir(QStringLiteral(".git"));
        tree.makeFile(QStringLiteral("visible.txt"), "x");
        FilesystemCache cache;
        FilesystemActor actor(cache);
        QCOMPARE(names(blockingWait(actor.list(tree.url(), false))), QStringList{"visible.txt"});
        QCOMPARE(names(blockingWait(actor.list(tree.url(), true))), (QStringList{".git", ".env", "visible.txt"}));
        QCOMPARE(names(drain(actor.listStreaming(tree.url(), false, 200)).last()), QStringList{"visible.txt"});
        QCOMPARE(names(blockingWait(actor.list(tree.url(), true, true))).size(), 3);
        QCOMPARE(blockingWait(cache.count()), 2); // shown and hidden are two keys
    }

    void entryValues()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("photo.png"), QByteArray(1234, 'x'));
        tree.makeDir(QStringLiteral("folder"));
        tree.makeLink(QStringLiteral("to-folder"), tree.path(QStringLiteral("folder")));
        tree.makeLink(QStringLiteral("to-photo"), QStringLiteral("photo.png"));
        tree.makeLink(QStringLiteral("dangling"), QStringLiteral("nowhere"));
        const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000);
        tree.setModified(QStringLiteral("photo.png"), when);
        FilesystemCache cache;
        FilesystemActor actor(cache);
        QHash<QString, FileEntry> byName;
        for (const FileEntry &e : blockingWait(actor.list(tree.url(), false)))
            byName.insert(e.name(), e);

        const FileEntry photo = byName.value(QStringLiteral("photo.png"));
        QCOMPARE(photo.url(), tree.url(QStringLiteral("photo.png")));
        QCOMPARE(photo.size(), 1234);
        QVERIFY(!photo.isDirectory() && !photo.isSymbolicLink());
        QCOMPARE(photo.modifiedDate(), when);
        QCOMPARE(photo.contentTypeIdentifier(), QStringLiteral("public.png"));

        const FileEntry folder = byName.value(QStringLiteral("folder"));
        QVERIFY(folder.isDirectory());
        QCOMPARE(folder.size(), 0);
        QCOMPARE(folder.contentTypeIdentifier(), QStringLiteral("public.folder"));

        const FileEntry toFolder = byName.value(QStringLiteral("to-folder"));
        QVERIFY(toFolder.isSymbolicLink() && toFolder.isDirectory()); // browsed into
        QCOMPARE(toFolder.url(), tree.url(QStringLiteral("to-folder"))); // not resolved
        const FileEntry toPhoto = byName.value(QStringLiteral("to-photo"));
        QVERIFY(toPhoto.isSymbolicLink() && !toPhoto.isDirectory());
        QCOMPARE(toPhoto.size(), 1234);
        const FileEntry dangling = byName.value(QStringLiteral("dangling"));
        QVERIFY(dangling.isSymbolicLink() && !dangling.isDirectory());
    }

    void failuresThrowThePlatformError()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("plain.txt"), "x");
        FilesystemCache cache;
        FilesystemActor actor(cache);
        try {
            blockingWait(actor.list(tree.url(QStringLiteral("missing")), false));
            QFAIL("listed a missing folder");
        } catch (const FileSystemError &error) {
            QCOMPARE(error.code(), ENOENT);
        }
        try {
            blockingWait(actor.list(tree.url(QStringLiteral("plain.txt")), false, true));
            QFAIL("listed a file");
        } catch (const FileSystemError &error) {
            QCOMPARE(error.code(), ENOTDIR);
        }
        QCOMPARE(blockingWait(cache.count()), 0); // a failed cached listing stores nothing
        const QList<ListingEvent> missing = events(actor.listStreaming(tree.url(QStringLiteral("missing")), false, 200));
        QCOMPARE(missing.size(), 1); // no chunk, then the failure with its reason
        QCOMPARE(failureCode(missing), ENOENT);
        QVERIFY(!missing.last().errorMessage().isEmpty());
        QCOMPARE(blockingWait(cache.count()), 0);
    }

    // A folder that fails part-way (an I/O error on a later read of its names): the chunks read
    // come first, then the failure; nothing goes into the cache.
    void aFailurePartWayComesAfterTheChunksRead()
    {
        PelkTest::TempTree tree;
        populate(tree, 30);
        FilesystemCache cache;
        const auto failing = [](const QUrl &folder, const FolderReader::Options &options, const FolderReader::ChunkSink &sink) {
            QList<FileEntry> all = FolderReader::read(folder, options); // the real entries
            for (qsizetype i = 0; sink && i < 20; i += 10) {
                if (!sink(all.mid(i, 10)))
                    throw CancelledError();
            }
            throw FileSystemError(EIO, FileOps::localPath(folder), FileSystemError::Operation::List);
            return all;
        };
        FilesystemActor actor(cache, failing);
        const QList<ListingEvent> got = events(actor.listStreaming(tree.url(), false, 10));
        QCOMPARE(got.size(), 3);
        QCOMPARE(got[0].kind, ListingEvent::Kind::chunk);
        QCOMPARE(got[1].kind, ListingEvent::Kind::chunk);
        QCOMPARE(got[0].entries.size() + got[1].entries.size(), 20);
        QCOMPARE(failureCode(got), EIO);
        QCOMPARE(got.last().errorMessage(), FileSystemError(EIO, tree.root(), FileSystemError::Operation::List).message());
        QCOMPARE(blockingWait(cache.count()), 0);
        QVERIFY_THROWS_EXCEPTION(FileSystemError, blockingWait(actor.list(tree.url(), false)));
    }

    // Asked for a list's first rows, a listing gives them first, once every name is read: the
    // rows that come first in the list's name order (folders, links to folders among them,
    // first; numbers in natural order; either direction), then the rest in chunks, then the
    // whole listing, which holds them too, in the listing order. A folder with no more entries
    // gets its chunks alone.
    void firstRowsComeFirstInTheListsOrder_data()
    {
        QTest::addColumn<bool>("descending");
        QTest::addColumn<int>("files");
        QTest::newRow("ascending") << false << 600;
        QTest::newRow("descending") << true << 600;
        QTest::newRow("no more than the first rows") << false << 30;
    }

    void firstRowsComeFirstInTheListsOrder()
    {
        QFETCH(bool, descending);
        QFETCH(int, files);
        PelkTest::TempTree tree;
        populate(tree, files, 3);
        tree.makeDir(QStringLiteral("elsewhere"));
        tree.makeLink(QStringLiteral("linked folder"), tree.path(QStringLiteral("elsewhere")));
        tree.makeFile(QStringLiteral("Zebra 10.txt"), "ten");
        tree.makeFile(QStringLiteral("zebra 9.txt"), "nine");
        tree.makeFile(QStringLiteral(".hidden-1"), "not listed");
        FilesystemCache cache;
        FilesystemActor actor(cache);
        ListingOptions options;
        options.firstRows = 40;
        options.firstRowsDescending = descending;
        const QList<ListingEvent> got = events(actor.listStreaming(tree.url(), options));
        QCOMPARE(got.last().kind, ListingEvent::Kind::complete);
        const QList<FileEntry> &all = got.last().entries;
        QCOMPARE(all.size(), files + 7);
        QVERIFY(inListingOrder(all));
        // Every entry comes once before the complete listing: in the first rows or in a chunk.
        QStringList delivered;
        for (qsizetype i = 0; i + 1 < got.size(); ++i) {
            QCOMPARE(got[i].kind, i == 0 && all.size() > options.firstRows ? ListingEvent::Kind::firstRows
                                                                            : ListingEvent::Kind::chunk);
            delivered << names(got[i].entries);
        }
        QStringList listed = names(all);
        delivered.sort();
        listed.sort();
        QCOMPARE(delivered, listed);
        if (all.size() <= options.firstRows)
            return;
        QList<FileEntry> expected = all;
        std::stable_sort(expected.begin(), expected.end(), [descending](const FileEntry &a, const FileEntry &b) {
            if (a.isDirectory() != b.isDirectory())
                return a.isDirectory();
            const int c = Collation::compare(a.name(), b.name(), Collation::Order::Natural);
            if (c != 0)
                return descending ? c > 0 : c < 0;
            return a.leafName() < b.leafName();
        });
        expected.resize(options.firstRows);
        QCOMPARE(names(got.first().entries), names(expected));
        QCOMPARE(got.first().entries, expected); // the same values the listing has
        QVERIFY(names(got.first().entries).contains(QStringLiteral("linked folder")));
    }

    // A large folder's names read in slices by several readers, each from its own point of
    // the folder's hash order, are every name once: with one reader, a few, and so many that
    // some slices hold no name at all (the first name such a reader meets is the next one's);
    // for a list's first rows, for a listing in batches and for one streamed in chunks.
    void aLargeFolderReadInSlicesListsEveryNameOnce_data()
    {
        QTest::addColumn<int>("readers");
        QTest::addColumn<QString>("read");
        for (const char *read : {"first rows", "batches", "chunks"}) {
            QTest::addRow("as the machine suits, %s", read) << 0 << QString::fromLatin1(read);
            QTest::addRow("one, %s", read) << 1 << QString::fromLatin1(read);
            QTest::addRow("seven, %s", read) << 7 << QString::fromLatin1(read);
            QTest::addRow("more than names in some slices, %s", read) << 6000 << QString::fromLatin1(read);
        }
    }

    void aLargeFolderReadInSlicesListsEveryNameOnce()
    {
        QFETCH(int, readers);
        QFETCH(QString, read);
        std::unique_ptr<PelkTest::TempTree> &tree = m_largeFolder; // made once: 36,000 files
        QStringList &everyName = m_largeFolderNames;
        if (!tree) {
            tree = std::make_unique<PelkTest::TempTree>();
            const QByteArray root = QFile::encodeName(tree->root()) + '/';
            for (int i = 0; i < 36000; ++i) {
                const QByteArray name = "entry-" + QByteArray::number(i * 7919 % 100003).rightJustified(6, '0') + "-of-the-big-one";
                const QByteArray path = root + name;
                const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                QVERIFY(fd >= 0);
                ::close(fd);
                everyName << QString::fromLatin1(name);
            }
            everyName.sort();
        }
        struct statfs volume;
        struct stat folder;
        QVERIFY(statfs(QFile::encodeName(tree->root()).constData(), &volume) == 0);
        QVERIFY(stat(QFile::encodeName(tree->root()).constData(), &folder) == 0);
        if (volume.f_type != EXT4_SUPER_MAGIC || folder.st_size < (1 << 20))
            QSKIP("The temporary folder is not a large folder of ext4, whose names alone are read in slices.");
        FolderReader::Options options;
        options.nameReaders = readers;
        QList<FileEntry> first;
        if (read == QLatin1String("first rows")) {
            options.firstRows = 50;
            options.firstRowsSink = [&first](QList<FileEntry> rows) {
                first = std::move(rows);
                return true;
            };
        }
        QStringList chunked;
        FolderReader::ChunkSink sink;
        if (read == QLatin1String("chunks")) {
            options.chunkSize = 200;
            sink = [&chunked](QList<FileEntry> chunk) {
                chunked << names(chunk);
                return inListingOrder(chunk);
            };
        }
        const QList<FileEntry> all = FolderReader::read(tree->url(), options, sink);
        QVERIFY(inListingOrder(all));
        QStringList listed = names(all);
        listed.sort();
        QCOMPARE(listed.size(), everyName.size());
        QCOMPARE(listed, everyName);
        if (options.firstRows > 0)
            QCOMPARE(names(first), everyName.mid(0, 50));
        if (sink) {
            chunked.sort();
            QCOMPARE(chunked, everyName);
        }
    }

    // In a folder that has been quiet for a while, the names are read and the first rows handed
    // on before the watch is placed. A change made before the watch stands is still listed: a
    // change of names shows in the folder's times (every name is read again and no more chunks
    // come), a first row written to in its values, stat'ed again; either way the rows handed
    // on are said to be restated. Later rows are stat'ed only once the watch stands.
    void aChangeBeforeTheWatchStandsIsListed_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("restated");
        QTest::addColumn<bool>("chunksAfter");
        QTest::addColumn<int>("folder");
        // One folder per row, all made at once: each must have been quiet for a while.
        m_quietFolders.clear();
        for (int i = 0; i < 4; ++i) {
            m_quietFolders.push_back(std::make_unique<PelkTest::TempTree>());
            populate(*m_quietFolders.back(), 120);
        }
        QThread::msleep(2300);
        QTest::newRow("none") << QString() << false << true << 0;
        QTest::newRow("a file made and one removed") << QStringLiteral("names") << true << false << 1;
        QTest::newRow("a first row written to") << QStringLiteral("first row") << true << true << 2;
        QTest::newRow("a later row written to") << QStringLiteral("later row") << false << true << 3;
    }

    void aChangeBeforeTheWatchStandsIsListed()
    {
        QFETCH(QString, change);
        QFETCH(bool, restated);
        QFETCH(bool, chunksAfter);
        QFETCH(int, folder);
        PelkTest::TempTree &tree = *m_quietFolders.at(size_t(folder));
        FolderReader::Options options;
        options.firstRows = 40;
        QList<FileEntry> first;
        options.firstRowsSink = [&first](QList<FileEntry> rows) {
            first = std::move(rows);
            return true;
        };
        int watchedCalls = 0;
        options.watched = [&] {
            ++watchedCalls;
            QCOMPARE(first.size(), 40); // handed on before
            if (change == QLatin1String("names")) {
                tree.makeFile(QStringLiteral("0 made before the watch.txt"), "new");
                QVERIFY(QFile::remove(tree.path(QStringLiteral("file-7.txt"))));
            } else if (change == QLatin1String("first row")) {
                tree.makeFile(QStringLiteral("file-1.txt"), "written before the watch");
            } else if (change == QLatin1String("later row")) {
                tree.makeFile(QStringLiteral("file-100.txt"), "written before the watch");
            }
        };
        int restatedCalls = 0;
        options.rowsRestated = [&restatedCalls] { ++restatedCalls; };
        qsizetype chunked = 0;
        const QList<FileEntry> all = FolderReader::read(tree.url(), options, [&chunked](QList<FileEntry> chunk) {
            chunked += chunk.size();
            return true;
        });
        QCOMPARE(watchedCalls, 1);
        QCOMPARE(restatedCalls, restated ? 1 : 0);
        QCOMPARE(chunked > 0, chunksAfter);
        if (chunksAfter)
            QCOMPARE(first.size() + chunked, all.size());
        const QStringList listed = names(all);
        QCOMPARE(listed.size(), 120);
        QCOMPARE(listed.contains(QStringLiteral("0 made before the watch.txt")), change == QLatin1String("names"));
        QCOMPARE(listed.contains(QStringLiteral("file-7.txt")), change != QLatin1String("names"));
        const auto sizeOf = [&all](const QString &name) {
            for (const FileEntry &entry : all) {
                if (entry.name() == name)
                    return entry.size();
            }
            return qint64(-1);
        };
        QCOMPARE(sizeOf(QStringLiteral("file-1.txt")), change == QLatin1String("first row") ? 24 : 4);
        QCOMPARE(sizeOf(QStringLiteral("file-100.txt")), change == QLatin1String("later row") ? 24 : 4);
    }

    // A listing during which its folder changed is handed on, but does not stand in the cache
    // as the folder's current listing.
    void aListingThatRacedAChangeIsNotCached()
    {
        PelkTest::TempTree tree;
        populate(tree, 5);
        FilesystemCache cache;
        const auto changing = [&cache](const QUrl &folder, const FolderReader::Options &options,
                                       const FolderReader::ChunkSink &sink) {
            QList<FileEntry> all = FolderReader::read(folder, options, sink);
            cache.invalidate(folder).waitForFinished(); // the folder changed while it was read
            return all;
        };
        FilesystemActor actor(cache, changing);
        const QList<QList<FileEntry>> got = drain(actor.listStreaming(tree.url(), false, 200));
        QCOMPARE(got.last().size(), 5);
        QVERIFY(!blockingWait(cache.get({tree.url(), false})).has_value());
        FilesystemActor plain(cache);
        QCOMPARE(drain(plain.listStreaming(tree.url(), false, 200)).last().size(), 5);
        QVERIFY(blockingWait(cache.get({tree.url(), false})).has_value());
    }

    void notADirectoryIsRetriedOnceOnTheCleanedPath()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("sub/file.txt"), "x");
        FilesystemCache cache;
        FilesystemActor actor(cache);
        // The kernel refuses to walk through file.txt; the cleaned path is the folder "sub".
        const QUrl through = QUrl::fromLocalFile(tree.path(QStringLiteral("sub/file.txt")) + QStringLiteral("/.."));
        const QList<FileEntry> entries = blockingWait(actor.list(through, false));
        QCOMPARE(names(entries), QStringList{"file.txt"});
        QCOMPARE(entries.first().url(), tree.url(QStringLiteral("sub/file.txt")));
        QCOMPARE(names(drain(actor.listStreaming(through, false, 200)).last()), QStringList{"file.txt"});
    }

    void nonFileUrlsAreRefused()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("local.txt"), "x");
        // A remote location whose path happens to exist locally must not list the local folder.
        const QUrl remote(QStringLiteral("pelk-sftp://9F2C6A1E-0000-4000-8000-000000000001") + tree.root());
        FilesystemCache cache;
        FilesystemActor actor(cache);
        QVERIFY_THROWS_EXCEPTION(NotLocalFileError, blockingWait(actor.list(remote, false)));
        QVERIFY_THROWS_EXCEPTION(NotLocalFileError, blockingWait(actor.list(remote, false, true)));
        const QList<ListingEvent> got = events(actor.listStreaming(remote, false, 200));
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.first().kind, ListingEvent::Kind::failed);
        QVERIFY_THROWS_EXCEPTION(NotLocalFileError, std::rethrow_exception(got.first().error));
        QCOMPARE(blockingWait(cache.count()), 0);
    }

    void droppingTheStreamLeavesTheCacheAlone()
    {
        PelkTest::TempTree tree;
        populate(tree, 3000);
        FilesystemCache cache;
        // The read goes on until the consumer has gone (the token the stream hands the reader
        // fires then), however fast the disk is.
        FilesystemActor actor(cache, [](const QUrl &folder, const FolderReader::Options &options,
                                        const FolderReader::ChunkSink &sink) {
            const QList<FileEntry> all = FolderReader::read(folder, FolderReader::Options{});
            if (sink(all.mid(0, 10))) {
                while (!options.token.isCancelled())
                    QThread::msleep(1);
            }
            options.token.throwIfCancelled();
            return all;
        });
        {
            auto stream = actor.listStreaming(tree.url(), false, 10);
            const auto first = blockingWait(stream.next());
            QVERIFY(first.has_value());
            QCOMPARE(first->kind, ListingEvent::Kind::chunk);
            QCOMPARE(first->entries.size(), 10);
        } // the consumer goes away here
        WorkPool::io()->waitForDone(); // the listing task has seen it and ended
        QCOMPARE(blockingWait(cache.count()), 0);
    }

    // A window's (or a test's) actor and cache may end while one of their listings still reads:
    // the listing finishes on the cache's state it shares, stores what it read there, and its
    // stream still ends with the whole listing.
    void listingOutlivesItsActorAndCache()
    {
        PelkTest::TempTree tree;
        populate(tree, 2000);
        auto gate = std::make_shared<QSemaphore>();
        std::optional<ListingStream> stream;
        {
            FilesystemCache cache;
            // The read begins only once the actor and its cache have ended.
            FilesystemActor actor(cache, [gate](const QUrl &folder, const FolderReader::Options &options,
                                                const FolderReader::ChunkSink &sink) {
                gate->acquire();
                return FolderReader::read(folder, options, sink);
            });
            stream.emplace(actor.listStreaming(tree.url(), false, 100));
        }
        gate->release();
        const QList<QList<FileEntry>> deliveries = drain(std::move(*stream));
        QVERIFY(!deliveries.isEmpty());
        QCOMPARE(deliveries.last().size(), 2000);
    }

    void staleSnapshotsAreServedAndRefreshed_data()
    {
        QTest::addColumn<int>("ageMs");
        QTest::addColumn<bool>("stale");
        QTest::newRow("4.9 s") << 4900 << false;
        QTest::newRow("5.0 s") << 5000 << true;
        QTest::newRow("a minute") << 60000 << true;
    }

    void staleSnapshotsAreServedAndRefreshed()
    {
        QFETCH(int, ageMs);
        QFETCH(bool, stale);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QCOMPARE(FilesystemActor::isStale(now.addMSecs(-ageMs), now), stale);
    }

    void staleSnapshotIsReplacedInTheBackground()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("real.txt"), "x");
        FilesystemCache cache;
        FilesystemActor actor(cache);
        const FilesystemCache::Key key{tree.url(), false};
        blockingWait(cache.set(key, {{}, QDateTime::currentDateTimeUtc().addSecs(-10)}));
        QVERIFY(blockingWait(actor.list(tree.url(), false, true)).isEmpty()); // served as it was
        QTRY_COMPARE(names(blockingWait(cache.get(key))->snapshot), QStringList{"real.txt"});
    }

    void onlyMountPointsAreVolumes()
    {
        PelkTest::TempTree tree;
        const QString mountPoint = tree.makeDir(QStringLiteral("volume"));
        if (::mount("pelk-test", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, nullptr) != 0)
            QSKIP("mounting a tmpfs needs CAP_SYS_ADMIN");
        tree.makeFile(QStringLiteral("volume/inside.txt"), "x");
        tree.makeDir(QStringLiteral("volume/folder"));
        FilesystemCache cache;
        FilesystemActor actor(cache);
        const QList<FileEntry> outside = blockingWait(actor.list(tree.url(), false));
        const QList<FileEntry> inside = blockingWait(actor.list(tree.url(QStringLiteral("volume")), false));
        ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
        QCOMPARE(outside.size(), 1);
        QVERIFY(outside.first().isDirectory());
        QCOMPARE(names(inside), (QStringList{"folder", "inside.txt"}));
        QVERIFY(inside[0].isDirectory());
        QVERIFY(!inside[1].isDirectory()); // a file on a mounted volume stays a file
    }
};

PELK_TEST_CLASS(FilesystemActorTest)
#include "FilesystemActorTest.moc"
