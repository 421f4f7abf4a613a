#include "TestRegistry.h"
#include "TempTree.h"

#include "Models/TrashLog/TrashLog.h"
#include "Platform/BlockingWait.h"
#include "Platform/DesktopTerms.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/JsonFile.h"
#include "Platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using namespace Pelk;
using PelkTest::TempTree;

class TrashLogTest : public QObject
{
    Q_OBJECT

    static QDateTime at(double seconds) { return JsonFile::fromReferenceSeconds(seconds); }

    static QUrl url(const QString &path) { return QUrl::fromLocalFile(path); }

    // A log in the tree whose clock stands still at the given moment.
    static std::unique_ptr<TrashLog> makeLog(const TempTree &tree, double seconds = 1000.25)
    {
        auto log = std::make_unique<TrashLog>(tree.path(QStringLiteral("store/trash_log.json")));
        log->setClock([seconds] { return at(seconds); });
        return log;
    }

    static std::optional<QString> recover(TrashLog &log, const TrashRecord &record)
    {
        return blockingWait(log.recover(record));
    }

    // Gives a trashed item's record another deletion date (local time, to the second, as the
    // Trash writes it), as if it had been trashed then.
    static void setDeletionDate(const TrashedItem &item, const QDateTime &when)
    {
        QFile info(item.infoPath);
        QVERIFY(info.open(QIODevice::ReadOnly));
        QByteArray text = info.readAll();
        info.close();
        text.replace(item.deletionDate.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1(),
                     when.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1());
        QVERIFY(info.open(QIODevice::WriteOnly | QIODevice::Truncate));
        info.write(text);
    }

    static QByteArray trashedContents(const QString &originalPath)
    {
        QByteArrayList found;
        for (const TrashEntry &entry : Trash::entriesOf(Trash::trashFolders(), originalPath))
            found << PelkTest::readFile(QFileInfo(QFileInfo(entry.infoPath).path()).path() + QStringLiteral("/files/") + entry.name);
        return found.join('|');
    }

private Q_SLOTS:
    void fileHasItsExactForm()
    {
        TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("work/a.txt"), "abc");
        const QString folder = tree.makeDir(QStringLiteral("work/Photos"));
        auto log = makeLog(tree);
        QSignalSpy changed(log.get(), &TrashLog::recordsChanged);
        log->record({url(file), url(folder)});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(log->records().size(), 2);
        log->flush();
        const QString id0 = log->records().at(0).id.toString(QUuid::WithoutBraces).toUpper();
        const QString id1 = log->records().at(1).id.toString(QUuid::WithoutBraces).toUpper();
        const QByteArray expected = QStringLiteral(
            "[\n  {\n    \"displayName\" : \"a.txt\",\n    \"id\" : \"%1\",\n    \"originalPath\" : \"%2\",\n"
            "    \"sizeBytes\" : 3,\n    \"trashedAt\" : 1000.25\n  },\n"
            "  {\n    \"displayName\" : \"Photos\",\n    \"id\" : \"%3\",\n    \"originalPath\" : \"%4\",\n"
            "    \"trashedAt\" : 1000.25\n  }\n]")
                                        .arg(id0, file, id1, folder)
                                        .toUtf8();
        QCOMPARE(PelkTest::readFile(log->storePath()), expected);

        // A second log reads it back exactly.
        TrashLog again(log->storePath());
        QCOMPARE(again.records(), log->records());

        // Recording nothing still writes the file (here: the same list).
        QFile::remove(log->storePath());
        log->record({});
        log->flush();
        QCOMPARE(PelkTest::readFile(log->storePath()), expected);
        log->clear();
        log->flush();
        QCOMPARE(PelkTest::readFile(log->storePath()), QByteArray("[]"));
    }

    void keepsTheNewestFiveHundred()
    {
        TempTree tree;
        auto log = makeLog(tree);
        QList<QUrl> first;
        for (int i = 0; i < 499; ++i)
            first << url(tree.path(QStringLiteral("old-%1").arg(i)));
        log->record(first);
        QCOMPARE(log->records().size(), 499);
        const QList<QUrl> three{url(tree.path("x")), url(tree.path("y")), url(tree.path("z"))};
        log->record(three);
        QCOMPARE(log->records().size(), TrashLog::maxRecords);
        QCOMPARE(log->records().first().displayName, QStringLiteral("old-2"));
        QCOMPARE(log->records().at(497).displayName, QStringLiteral("x"));
        QCOMPARE(log->records().last().displayName, QStringLiteral("z"));

        // A stored file of more than 500 loads whole; the next recording trims it.
        QJsonArray big;
        for (int i = 0; i < 600; ++i)
            big.append(TrashRecord{QUuid::createUuid(), QStringLiteral("/p/%1").arg(i), QString::number(i), at(i), {}}.toJson());
        log->flush(); // nothing of this log's lands after the file written here
        JsonFile::write(log->storePath(), big);
        TrashLog loaded(log->storePath());
        QCOMPARE(loaded.records().size(), 600);
        loaded.record({url(tree.path("new"))});
        QCOMPARE(loaded.records().size(), 500);
        QCOMPARE(loaded.records().first().displayName, QStringLiteral("101"));
    }

    void readsEitherLayoutAndRefusesAMissingKey()
    {
        TempTree tree;
        const QString store = tree.makeFile(QStringLiteral("store/trash_log.json"),
                                            "[{\"trashedAt\":5.5,\"originalPath\":\"/a/b\",\"id\":"
                                            "\"0b5e6a5c-2f6e-4d4e-9f0e-1c2d3e4f5a6b\",\"displayName\":\"b\"}]");
        TrashLog log(store);
        QCOMPARE(log.records().size(), 1);
        QCOMPARE(log.records().first().originalPath, QStringLiteral("/a/b"));
        QVERIFY(!log.records().first().sizeBytes);
        QCOMPARE(log.records().first().trashedAt, at(5.5));

        const QByteArray broken = "[{\"originalPath\":\"/a/b\",\"id\":\"0b5e6a5c-2f6e-4d4e-9f0e-1c2d3e4f5a6b\","
                                  "\"displayName\":\"b\"}]";
        tree.makeFile(QStringLiteral("store/trash_log.json"), broken);
        TrashLog empty(store);
        QVERIFY(empty.records().isEmpty());
        empty.record({});
        empty.flush();
        // The file it could not read is kept aside before the first save.
        QCOMPARE(PelkTest::readFile(store + QStringLiteral(".bad")), broken);
    }

    // A log that ends right after a recording (as at quit) leaves the recording on disk.
    void aLogEndedRightAfterARecordingKeepsIt()
    {
        TempTree tree;
        const QString item = tree.makeFile(QStringLiteral("work/a.txt"), "abc");
        QList<TrashRecord> recorded;
        {
            auto log = makeLog(tree);
            log->record({url(item)});
            log->recordTrashed({TrashedItem{tree.path(QStringLiteral("work/b.txt")), {}, {}, {}, 7}});
            recorded = log->records();
        }
        QCOMPARE(recorded.size(), 2);
        QCOMPARE(TrashLog(tree.path(QStringLiteral("store/trash_log.json"))).records(), recorded);
    }

    // A write that fails is logged with the file's path and the list stays; the next write that
    // can land writes every record, the earlier one too.
    void aFailedWriteIsLoggedAndTheNextWritesEverything()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("store"), "a file where the folder should be");
        auto log = makeLog(tree);
        const QString path = log->storePath();
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(path) + QStringLiteral(" not saved: ")));
        log->record({url(tree.path(QStringLiteral("first.txt")))});
        log->flush();
        QCOMPARE(log->records().size(), 1);
        QVERIFY(!QFile::exists(path));

        QVERIFY(QFile::remove(tree.path(QStringLiteral("store"))));
        tree.makeDir(QStringLiteral("store"));
        log->record({url(tree.path(QStringLiteral("second.txt")))});
        log->flush();
        const QList<TrashRecord> reread = TrashLog(path).records();
        QCOMPARE(reread.size(), 2);
        QCOMPARE(reread, log->records());
        QCOMPARE(reread.first().displayName, QStringLiteral("first.txt"));
    }

    void sentences_data()
    {
        QTest::addColumn<RecoverError::Kind>("kind");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("parentMissing") << RecoverError::Kind::parentMissing
                                       << QStringLiteral("The original folder no longer exists.");
        QTest::newRow("collision") << RecoverError::Kind::collision
                                   << QStringLiteral("Something else now lives at that path. Move it first, then retry.");
        QTest::newRow("notInTrash") << RecoverError::Kind::notInTrash
                                    << QStringLiteral("The item isn't in Trash anymore — it may have been emptied or removed manually.");
        // In this desktop's terms, as the table in docs/platform.md gives it.
        QTest::newRow("trashUnreadable")
            << RecoverError::Kind::trashUnreadable
            << QStringLiteral("Couldn't read the Trash (~/.local/share/Trash). Check that you may read that folder.");
    }

    void sentences()
    {
        QFETCH(RecoverError::Kind, kind);
        QFETCH(QString, sentence);
        QCOMPARE(RecoverError(kind).message().toUtf8(), sentence.toUtf8());
    }

    void putsBackTheExactPathOnly()
    {
        TempTree tree;
        auto log = makeLog(tree);
        const QString notes = tree.makeFile(QStringLiteral("docs/notes.txt"), "mine");
        const QString longer = tree.makeFile(QStringLiteral("docs/notes.txt.old"), "old");
        log->record({url(notes)});
        const TrashRecord record = log->records().first();
        // Refused while the item is still in place: nothing moves, the record stays.
        QCOMPARE(recover(*log, record), RecoverError::sentence(RecoverError::Kind::collision));
        QCOMPARE(log->records().size(), 1);

        // Only a longer name of the same beginning is in the Trash: not this item.
        Trash::moveToTrash(longer);
        QFile::rename(notes, tree.path(QStringLiteral("elsewhere.txt")));
        QCOMPARE(recover(*log, record), RecoverError::sentence(RecoverError::Kind::notInTrash));

        // Two trashings of the same path: the record's own version comes back, the one trashed
        // when it was recorded (its clock stands at that moment), never the later one.
        QFile::rename(tree.path(QStringLiteral("elsewhere.txt")), notes);
        const TrashedItem first = Trash::moveToTrash(notes);
        setDeletionDate(first, record.trashedAt);
        tree.makeFile(QStringLiteral("docs/notes.txt"), "newer");
        log->record({url(notes)});
        Trash::moveToTrash(notes);
        QCOMPARE(recover(*log, record), std::optional<QString>());
        QCOMPARE(tree.read(QStringLiteral("docs/notes.txt")), QByteArray("mine"));
        // Its record is gone; the other record of the same path stays.
        QCOMPARE(log->records().size(), 1);
        QVERIFY(log->records().first().id != record.id);
        log->flush();
        QCOMPARE(TrashLog(log->storePath()).records(), log->records());
        QVERIFY(!tree.exists(QStringLiteral("docs/notes.txt.old")));
    }

    void refusesWhenTheFolderIsGoneOrTheTrashUnreadable()
    {
        TempTree tree;
        auto log = makeLog(tree);
        const QString item = tree.makeFile(QStringLiteral("gone/item.txt"), "x");
        log->record({url(item)});
        Trash::moveToTrash(item);
        QVERIFY(QDir(tree.path(QStringLiteral("gone"))).removeRecursively());
        const TrashRecord record = log->records().first();
        QCOMPARE(recover(*log, record), RecoverError::sentence(RecoverError::Kind::parentMissing));

        tree.makeDir(QStringLiteral("gone"));
        tree.makeFile(QStringLiteral("broken-trash/info"), "not a folder");
        log->setTrashFolders([&tree] { return QStringList{tree.path(QStringLiteral("broken-trash"))}; });
        QCOMPARE(recover(*log, record), RecoverError::sentence(RecoverError::Kind::trashUnreadable));
        QCOMPARE(log->records().size(), 1);
    }

    // Names are bytes: a name that is not UTF-8, an item inside such a folder and a name too
    // long for the Trash's own record all come back to exactly the bytes they had.
    void namesOfAnyBytesComeBack_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("Latin-1 name") << QByteArray("docs") << QByteArray("caf\xe9 menu.txt");
        QTest::newRow("in a Latin-1 folder") << QByteArray("r\xe9sum\xe9s") << QByteArray("cv.txt");
        QTest::newRow("250 bytes") << QByteArray("docs") << QByteArray(246, 'n') + ".txt";
        QTest::newRow("250 bytes, not UTF-8") << QByteArray("docs") << QByteArray(245, 'n') + "\xe9.txt";
    }

    void namesOfAnyBytesComeBack()
    {
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, name);
        TempTree tree;
        tree.makeRawDir(folder);
        const QString path = tree.makeRawFile(folder + '/' + name, "contents");
        const QByteArray bytes = QFile::encodeName(tree.root()) + '/' + folder + '/' + name;
        auto log = makeLog(tree);
        log->record({FileNameCodec::fileUrl(path)});
        QCOMPARE(log->records().first().originalPath, path);
        Trash::moveToTrash(path);
        struct stat st {};
        QCOMPARE(::lstat(bytes.constData(), &st), -1);

        QCOMPARE(recover(*log, log->records().first()), std::optional<QString>());
        QCOMPARE(::lstat(bytes.constData(), &st), 0);
        QCOMPARE(FileOps::readRegularFile(path), QByteArray("contents"));
        QVERIFY(log->records().isEmpty());
    }

    // Two items of one folder whose names differ only in a byte that is not UTF-8: "x\xe9.txt"
    // and the "x?.txt" it would read as if the byte were lost. After a restart each record
    // still puts back its own item, in either order, and never the other one.
    void eachItemComesBackAfterARestart_data()
    {
        QTest::addColumn<int>("first");
        QTest::newRow("x\\xe9.txt first") << 0;
        QTest::newRow("x?.txt first") << 1;
    }

    void eachItemComesBackAfterARestart()
    {
        QFETCH(int, first);
        TempTree tree;
        tree.makeDir(QStringLiteral("work"));
        const QStringList paths{tree.makeRawFile("work/x\xe9.txt", "latin-1"), tree.makeRawFile("work/x?.txt", "question")};
        const QByteArrayList contents{"latin-1", "question"};
        {
            auto log = makeLog(tree);
            log->record({FileNameCodec::fileUrl(paths.at(0)), FileNameCodec::fileUrl(paths.at(1))});
            Trash::moveToTrash(paths.at(0));
            Trash::moveToTrash(paths.at(1));
        }
        const auto here = [&paths](int i) {
            struct stat st {};
            return ::lstat(FileNameCodec::encode(paths.at(i)).constData(), &st) == 0;
        };
        QVERIFY(!here(0) && !here(1));

        auto restarted = makeLog(tree);
        QCOMPARE(restarted->records().size(), 2);
        const TrashRecord one = restarted->records().at(first);
        const TrashRecord other = restarted->records().at(1 - first);
        QCOMPARE(recover(*restarted, one), std::optional<QString>());
        QVERIFY(here(first));
        QVERIFY(!here(1 - first));
        QCOMPARE(FileOps::readRegularFile(paths.at(first)), contents.at(first));
        QCOMPARE(recover(*restarted, other), std::optional<QString>());
        QCOMPARE(FileOps::readRegularFile(paths.at(1 - first)), contents.at(1 - first));
        QVERIFY(restarted->records().isEmpty());
    }

    // One path trashed twice, version 1 and then version 2: each record puts back its own
    // version, in either order, and the record left still describes what the Trash holds. A
    // record keeps the name the Trash gave its item; one of an older log, which lacks it, is
    // told by its size and the moment it was recorded (both versions here have one size, so
    // the moment decides).
    void eachRecordPutsBackItsOwnVersion_data()
    {
        QTest::addColumn<bool>("olderLog");
        QTest::addColumn<int>("first");
        QTest::newRow("names kept, version 1 first") << false << 0;
        QTest::newRow("names kept, version 2 first") << false << 1;
        QTest::newRow("older log, version 1 first") << true << 0;
        QTest::newRow("older log, version 2 first") << true << 1;
    }
    void eachRecordPutsBackItsOwnVersion()
    {
        QFETCH(bool, olderLog);
        QFETCH(int, first);
        TempTree tree;
        const QByteArrayList versions{"version 1", "version 2"};
        const QString path = tree.makeFile(QStringLiteral("docs/a.txt"), versions.at(0));
        const QString store = tree.path(QStringLiteral("store/trash_log.json"));
        tree.makeDir(QStringLiteral("store"));
        const QDateTime hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
        QList<TrashedItem> trashed;
        trashed << Trash::moveToTrash(path);
        setDeletionDate(trashed.first(), hourAgo);
        tree.makeFile(QStringLiteral("docs/a.txt"), versions.at(1));
        trashed << Trash::moveToTrash(path);
        if (olderLog) {
            const QList<QDateTime> recordedAt{hourAgo.addMSecs(400), trashed.last().deletionDate.toUTC().addMSecs(1300)};
            QJsonArray records;
            for (int i = 0; i < 2; ++i)
                records.append(TrashRecord{QUuid::createUuid(), path, QStringLiteral("a.txt"), recordedAt.at(i), 9, {}}.toJson());
            JsonFile::write(store, records);
        } else {
            TrashLog(store).recordTrashed(trashed);
        }
        TrashLog log(store);
        QCOMPARE(log.records().size(), 2);
        QCOMPARE(bool(log.records().first().trashedPath), !olderLog);
        const TrashRecord one = log.records().at(first);
        const TrashRecord other = log.records().at(1 - first);

        QCOMPARE(recover(log, one), std::optional<QString>());
        QCOMPARE(tree.read(QStringLiteral("docs/a.txt")), versions.at(first));
        QCOMPARE(log.records(), QList<TrashRecord>{other});
        QCOMPARE(trashedContents(path), versions.at(1 - first));

        QVERIFY(QFile::rename(path, tree.path(QStringLiteral("docs/kept.txt"))));
        QCOMPARE(recover(log, other), std::optional<QString>());
        QCOMPARE(tree.read(QStringLiteral("docs/a.txt")), versions.at(1 - first));
        QVERIFY(log.records().isEmpty());
        QCOMPARE(trashedContents(path), QByteArray());
    }

    // Recover clicked twice quickly: the second click finds the first one at work (or done)
    // and reports nothing, so no error follows a put-back that worked.
    void aSecondRecoverReportsNothing()
    {
        TempTree tree;
        auto log = makeLog(tree);
        const QString item = tree.makeFile(QStringLiteral("work/twice.txt"), "x");
        log->record({url(item)});
        Trash::moveToTrash(item);
        const TrashRecord record = log->records().first();
        QCoro::Task<std::optional<QString>> first = log->recover(record);
        QCoro::Task<std::optional<QString>> second = log->recover(record);
        QCOMPARE(blockingWait(std::move(second)), std::optional<QString>());
        QCOMPARE(blockingWait(std::move(first)), std::optional<QString>());
        QCOMPARE(recover(*log, record), std::optional<QString>());
        QCOMPARE(tree.read(QStringLiteral("work/twice.txt")), QByteArray("x"));
        QVERIFY(log->records().isEmpty());
    }
};

PELK_TEST_CLASS(TrashLogTest)
#include "TrashLogTest.moc"
