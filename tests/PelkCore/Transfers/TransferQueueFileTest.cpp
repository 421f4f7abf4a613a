/*
 * Checks how a transfer queue keeps its pending jobs in a JSON file: the exact bytes it writes,
 * what a new queue on the same path loads back, and what becomes of a file it can't decode. The
 * usual path is that a file is written by hand or by a queue in an inner scope, and then a
 * TransferQueue opened on it is asked for its jobs. The helpers build the records as text, so the
 * expected bytes don't come from the code tested. Loaded jobs wait until they are started, which
 * lets a test look at them first and only then run them to their final status.
 */
#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Transfers/MoveRecord.h"
#include "Transfers/TransferQueue.h"
#include "Transfers/TransferQueueFile.h"

#include "Platform/JsonFile.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

// The URL is percent-encoded first, then every slash is escaped, so the result can stand inside a
// JSON string as the queue writes it: /tmp/a b becomes file:\/\/\/tmp\/a%20b. An encoded URL is
// plain ASCII, so reading it as Latin-1 loses nothing.
QString escapedFileUrl(const QString &path)
{
    return QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()).replace(QLatin1Char('/'), QLatin1String("\\/"));
}

// QUuid gives lower-case digits; the queue's file holds them in upper case and without braces, so
// comparisons with its text need this form.
QString upperUuid(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// A file that can't be opened reads as empty, just as an empty one does. The callers compare with
// contents that are not empty, so a missing file fails their checks.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder must exist already, as QFile doesn't create it. A failed QVERIFY here returns from
// this helper only: the failure is recorded, but the calling test runs on.
void writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// One job as the queue writes it, without spaces and with sorted keys. What extra holds goes
// before "destination" and has to end with a comma, so it suits "bytesTotal" and "conflictPolicy"
// but not keys that sort later, such as "interrupted".
QByteArray record(const QString &id, const QString &kind, const QString &source, const QString &destination,
                  const QString &extra = {})
{
    // All values go in with a single arg call, which replaces the markers in one pass. With
    // chained calls, the %20 of an encoded path would itself be taken for a marker.
    return QStringLiteral(R"({%1"destination":"%2","id":"%3","kind":"%4","source":"%5"})")
        .arg(extra, escapedFileUrl(destination), id, kind, escapedFileUrl(source))
        .toUtf8();
}

} // namespace

// Each test builds its own TempTree, so no two of them share a queue file.
class TransferQueueFileTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Starts from a file with one job and adds two. The result is compared byte for byte: the
    // loaded job first, then the new ones in the order they were added, and a job without a policy
    // has no "conflictPolicy" key at all instead of a null.
    void writesPendingJobsInTheCompactSortedForm()
    {
        TempTree tree;
        const QString file = tree.path(QStringLiteral("Pelk/transfer_queue.json"));
        tree.makeDir(QStringLiteral("Pelk"));
        // The space and the é make the path need percent-encoding. Both sources are real files
        // because a job whose source is gone is dropped when the file is loaded.
        const QString first = tree.makeFile(QStringLiteral("a b é.txt"), "a");
        const QString second = tree.makeFile(QStringLiteral("folder/x.bin"), "x");
        const QUuid loadedId = QUuid::createUuid();
        // A total read from the file is written back as it was.
        writeAll(file, "[" + record(upperUuid(loadedId), QStringLiteral("copy"), second, tree.path(QStringLiteral("out/x.bin")),
                                    QStringLiteral(R"("bytesTotal":4096,)")) + "]");
        TransferJob withPolicy = TransferJob::make(TransferKind::copy, QUrl::fromLocalFile(first), tree.url(QStringLiteral("out/a b é.txt")),
                                                   ConflictPolicy::keepBoth);
        // Same source and destination as the loaded job, with another id: both records must stay,
        // as jobs are not merged by their paths.
        TransferJob withoutPolicy = TransferJob::make(TransferKind::move, QUrl::fromLocalFile(second), tree.url(QStringLiteral("out/x.bin")));
        {
            // The scope ends the queue before the file is read, so no later write can change what
            // is compared.
            TransferQueue queue(file);
            blockingWait(queue.enqueuePaused(withPolicy));
            blockingWait(queue.enqueuePaused(withoutPolicy));
        }
        const QByteArray expected = "["
            + record(upperUuid(loadedId), QStringLiteral("copy"), second, tree.path(QStringLiteral("out/x.bin")),
                     QStringLiteral(R"("bytesTotal":4096,)"))
            + "," + record(withPolicy.id.toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("copy"), first,
                           tree.path(QStringLiteral("out/a b é.txt")), QStringLiteral(R"("conflictPolicy":"keepBoth",)"))
            + "," + record(withoutPolicy.id.toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("move"), second,
                           tree.path(QStringLiteral("out/x.bin")))
            + "]";
        QCOMPARE(readAll(file), expected);
        // Checks the expected text itself: the space as %20 and the é as its two UTF-8 bytes.
        // Without this, an encoding wrong in the helper and the queue alike would still compare
        // equal.
        QVERIFY(expected.contains("a%20b%20%C3%A9.txt"));
    }

    // Two paused jobs are saved and the source of one is deleted before the second queue loads
    // them. Only the other comes back, and it stays still until something sets the scheduler
    // going.
    void pendingJobsSurviveARestartAndWaitForTheScheduler()
    {
        TempTree tree;
        const QString file = tree.path(QStringLiteral("Pelk/transfer_queue.json"));
        const QString source = tree.makeFile(QStringLiteral("src.txt"), "payload");
        const QString gone = tree.makeFile(QStringLiteral("gone.txt"), "soon gone");
        const auto paused = TransferJob::make(TransferKind::copy, QUrl::fromLocalFile(source), tree.url(QStringLiteral("out/src.txt")),
                                              ConflictPolicy::replace);
        const auto vanishing = TransferJob::make(TransferKind::copy, QUrl::fromLocalFile(gone), tree.url(QStringLiteral("out/gone.txt")));
        {
            TransferQueue queue(file);
            blockingWait(queue.enqueuePaused(paused));
            blockingWait(queue.enqueuePaused(vanishing));
        }
        // Has to happen between the two queues: the source is there when the job is added and
        // missing when it is loaded.
        QFile::remove(gone);
        TransferQueue queue(file);
        const auto jobs = blockingWait(queue.jobs());
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].id, paused.id);
        // The pause itself is not in the file, so a job saved while paused comes back as queued.
        QCOMPARE(jobs[0].status.kind(), TransferStatus::Kind::queued);
        QCOMPARE(jobs[0].conflictPolicy, std::optional(ConflictPolicy::replace));
        QCOMPARE(jobs[0].destination, paused.destination);
        // Back from the file, waiting for a start; it never ran, so nothing was interrupted.
        QVERIFY(jobs[0].restored);
        QVERIFY(!jobs[0].interrupted);
        // Gives a job started by mistake time to show: seven bytes would be copied well within
        // this wait.
        QThread::msleep(100);
        QCOMPARE(statusOf(queue, paused.id), TransferStatus::Kind::queued);
        QVERIFY(!tree.exists(QStringLiteral("out/src.txt")));
        // Changing the concurrency is enough to start the waiting job; it needs no resume of its
        // own.
        blockingWait(queue.setConcurrency(4));
        QCOMPARE(waitForFinal(queue, paused.id).status.kind(), TransferStatus::Kind::completed);
        // The mark only says that a job still waits for its first start after loading, so it is
        // gone once the job has run.
        QVERIFY(!findJob(blockingWait(queue.jobs()), paused.id)->restored);
        QCOMPARE(tree.read(QStringLiteral("out/src.txt")), QByteArray("payload"));
        // Nothing is pending any more.
        waitForJobs(queue, [&](const auto &) { return readAll(file) == "[]"; }, 3000);
        QCOMPARE(readAll(file), QByteArray("[]"));
    }

    // A job keeps its place in the file while it runs: a crash (the file as it stands mid-copy)
    // or the queue's end (a quit) leaves it there, marked interrupted, and the next start has
    // it back, waiting for its start, which copies it whole.
    void runningJobsSurviveACrashOrAQuit()
    {
        TempTree tree;
        const QString file = tree.path(QStringLiteral("Pelk/transfer_queue.json"));
        const QString crashed = tree.path(QStringLiteral("crashed/transfer_queue.json"));
        // 2 MiB is 2,097,152 bytes; at the limit of 500,000 a second the copy lasts about 4.2
        // seconds, long enough to be caught in the middle.
        const QByteArray payload = patternBytes(2 << 20, 5);
        const QString source = tree.makeFile(QStringLiteral("big.bin"), payload);
        const auto job = TransferJob::make(TransferKind::copy, QUrl::fromLocalFile(source), tree.url(QStringLiteral("out/big.bin")),
                                           ConflictPolicy::replace);
        {
            TransferQueue queue(file);
            blockingWait(queue.setBandwidthLimit(500000)); // about four seconds
            blockingWait(queue.enqueue(job));
            // Bytes counted prove that the copy is under way, so the file taken below shows a
            // running job and not one still queued.
            waitForJobs(queue, [&](const auto &jobs) { return findJob(jobs, job.id)->bytesTransferred > 0; });
            // Changes to a job are grouped over an interval before they are written; the flush
            // puts the running state on disk before the file is copied.
            blockingWait(queue.flush());
            tree.makeDir(QStringLiteral("crashed"));
            // Taken while the queue lives, so it has nothing of what the queue may write as it
            // ends. The original file covers that second case.
            QVERIFY(QFile::copy(file, crashed));
        } // ends mid-copy, as a quit does
        for (const QString &left : {crashed, file}) {
            const QByteArray written = readAll(left);
            // The three keys are matched as one run of text, which also checks that "interrupted"
            // sits in its sorted place between "id" and "kind".
            const QByteArray record = "\"id\":\"" + upperUuid(job.id).toUtf8() + "\",\"interrupted\":true,\"kind\":\"copy\"";
            QVERIFY2(written.contains(record),
                     written.constData());
            TransferQueue next(left);
            const auto jobs = blockingWait(next.jobs());
            QCOMPARE(jobs.size(), 1);
            QCOMPARE(jobs[0].id, job.id);
            QCOMPARE(jobs[0].status.kind(), TransferStatus::Kind::queued);
            QVERIFY(jobs[0].restored);
            QVERIFY(jobs[0].interrupted);
            // The progress made before the end is not carried over: the job starts from zero and
            // copies the whole payload again.
            QCOMPARE(jobs[0].bytesTransferred, 0);
            QVERIFY(!blockingWait(next.isRunning()));
            blockingWait(next.resume(job.id));
            QCOMPARE(waitForFinal(next, job.id).status.kind(), TransferStatus::Kind::completed);
            QCOMPARE(tree.read(QStringLiteral("out/big.bin")), payload);
            // Otherwise the second round could find the first round's copy and pass without having
            // made its own.
            QFile::remove(tree.path(QStringLiteral("out/big.bin")));
        }
    }

    // The file is written as soon as jobs are added, not after the interval that groups the
    // changes of a burst: a crash just after a paste must not lose it.
    void newJobsAreWrittenAtOnce()
    {
        TempTree tree;
        const QString file = tree.path(QStringLiteral("Pelk/transfer_queue.json"));
        const QString source = tree.makeFile(QStringLiteral("a.txt"), "a");
        TransferQueue queue(file);
        blockingWait(queue.setConcurrency(1)); // a write of its own, which starts the interval
        const auto first = TransferJob::make(TransferKind::copy, QUrl::fromLocalFile(source), tree.url(QStringLiteral("out/a.txt")));
        const auto second = TransferJob::make(TransferKind::copy, QUrl::fromLocalFile(source), tree.url(QStringLiteral("out/b.txt")));
        // Each id is looked for as soon as its enqueue returns, with no flush or wait between. The
        // second job comes right after the write for the first, so it is again within an interval
        // already running.
        blockingWait(queue.enqueuePaused(first));
        QVERIFY(readAll(file).contains(upperUuid(first.id).toUtf8()));
        blockingWait(queue.enqueuePaused(second));
        QVERIFY(readAll(file).contains(upperUuid(second.id).toUtf8()));
    }

    // A file laid out differently from the queue's own: indented, keys unsorted, slashes not
    // escaped, the id in lower case and an unknown key. It loads all the same, and a null policy
    // or total counts as none given.
    void acceptsEitherLayoutAndNullOptionals()
    {
        TempTree tree;
        const QString file = tree.path(QStringLiteral("transfer_queue.json"));
        const QString source = tree.makeFile(QStringLiteral("s"), "s");
        const QString id = upperUuid(QUuid::createUuid()).toLower();
        writeAll(file, QStringLiteral("[\n  {\n    \"id\" : \"%1\", \"kind\" : \"copy\", \"source\" : \"%2\",\n"
                                      "    \"destination\" : \"%3\", \"conflictPolicy\" : null, \"bytesTotal\" : null, \"extra\" : 1\n  }\n]\n")
                           .arg(id, QUrl::fromLocalFile(source).toString(), tree.url(QStringLiteral("d")).toString())
                           .toUtf8());
        TransferQueue queue(file);
        const auto jobs = blockingWait(queue.jobs());
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].conflictPolicy, std::nullopt);
        QCOMPARE(jobs[0].bytesTotal, std::nullopt);
    }

    // What a kill during a move's removal leaves: ten files copied whole to another volume,
    // the first five already gone from the source, the job waiting in the file. Its phase says
    // the copy is committed: the run only removes what is left, whatever the policy, and only
    // once the copy is found to hold it. A file from before phases were kept cannot say: its
    // destination is then never replaced by what is left of the source.
    void aMoveKilledInItsRemovalIsFinishedNeverCopiedAgain_data()
    {
        // The fields are the record's text apart from its id and paths: a policy if there is one,
        // then the run's keys. The test cuts this text at "interrupted", so each row needs that
        // key, first among the run's, and a comma at the end of each part.
        QTest::addColumn<QString>("fields");
        QTest::addColumn<bool>("copyLosesAFile");
        QTest::addColumn<QString>("status");
        const QString removing = QStringLiteral(R"("interrupted":true,"kind":"move","phase":"removingSource",)");
        QTest::newRow("removing, replace") << QStringLiteral(R"("conflictPolicy":"replace",)") + removing << false << "completed";
        QTest::newRow("removing, keep both") << QStringLiteral(R"("conflictPolicy":"keepBoth",)") + removing << false << "completed";
        QTest::newRow("removing, no policy") << removing << false << "completed";
        QTest::newRow("removing, the copy lost a file since") << QStringLiteral(R"("conflictPolicy":"replace",)") + removing << true
                                                              << "failed(verificationFailed)";
        // Such a file keeps no record of what its copy read: only what the copy holds byte for
        // byte goes, and a file rewritten since (its size kept) stays.
        QTest::newRow("removing, a file left rewritten since") << removing << false << "failed(changedAfterCopy)";
        QTest::newRow("older file, replace") << QStringLiteral(R"("conflictPolicy":"replace","interrupted":true,"kind":"move",)") << false
                                             << "skipped";
        QTest::newRow("older file, no policy") << QStringLiteral(R"("interrupted":true,"kind":"move",)") << false << "skipped";
    }
    // Builds by hand both folders and the queue file that a killed move leaves, resumes the one
    // job and then checks three things: its final status, that the destination is unchanged, and
    // which source files remain.
    void aMoveKilledInItsRemovalIsFinishedNeverCopiedAgain()
    {
        QFETCH(QString, fields);
        QFETCH(bool, copyLosesAFile);
        QFETCH(QString, status);
        TempTree tree;
        QTemporaryDir shm(QStringLiteral("/dev/shm/pelk-test-XXXXXX"));
        const QString source = tree.path(QStringLiteral("src/item"));
        const QString destination = shm.path() + QStringLiteral("/item");
        QStringList copied;
        // File i holds 4096 + i bytes from pattern i, so each differs from the others in size and
        // content. Only f5 to f9 are also put in the source, as if the first five had been
        // removed.
        for (int i = 0; i < 10; ++i) {
            const QString name = QStringLiteral("f%1.bin").arg(i);
            QDir().mkpath(destination);
            writeAll(destination + QLatin1Char('/') + name, patternBytes(4096 + i, i));
            if (i >= 5)
                tree.makeFile(QStringLiteral("src/item/") + name, patternBytes(4096 + i, i));
            copied << name;
        }
        // f7 is among the files still in the source, so the source then holds the only one left.
        // The run has to fail before it removes anything.
        if (copyLosesAFile) {
            QFile::remove(destination + QStringLiteral("/f7.bin"));
            copied.removeAll(QStringLiteral("f7.bin"));
        }
        const bool rewritten = status == QLatin1String("failed(changedAfterCopy)");
        // f6 keeps its 4102 bytes but gets pattern 66 instead of 6, so a comparison of sizes alone
        // would not notice the change.
        if (rewritten)
            writeAll(source + QStringLiteral("/f6.bin"), patternBytes(4096 + 6, 66));
        const QString file = tree.path(QStringLiteral("Pelk/transfer_queue.json"));
        tree.makeDir(QStringLiteral("Pelk"));
        // The keys in their sorted places: the policy's (if any) before "destination", the run's
        // after "id".
        const qsizetype split = fields.indexOf(QLatin1String("\"interrupted\""));
        const QString policy = fields.left(split);
        const QString run = fields.mid(split);
        const QString id = upperUuid(QUuid::createUuid());
        writeAll(file, QStringLiteral(R"([{%1"destination":"%2","id":"%3",%4"source":"%5"}])")
                           .arg(policy, escapedFileUrl(destination), id, run, escapedFileUrl(source))
                           .toUtf8());

        TransferQueue queue(file);
        const QList<TransferJob> back = blockingWait(queue.jobs());
        QCOMPARE(back.size(), 1);
        blockingWait(queue.resume(back[0].id));
        QCOMPARE(waitForFinal(queue, back[0].id).status.description(), status);
        // The copy is never touched: nothing is copied over it, nor beside it.
        QCOMPARE(QDir(destination).entryList(QDir::Files), copied);
        // The digit in the name gives back both size and pattern: f8.bin must hold 4104 bytes of
        // pattern 8.
        for (const QString &name : std::as_const(copied))
            QCOMPARE(readAll(destination + QLatin1Char('/') + name), patternBytes(4096 + name.mid(1, 1).toInt(), name.mid(1, 1).toInt()));
        QCOMPARE(QDir(shm.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("item")});
        // The source goes only when the copy holds all of it.
        const QStringList left{QStringLiteral("f5.bin"), QStringLiteral("f6.bin"), QStringLiteral("f7.bin"),
                               QStringLiteral("f8.bin"), QStringLiteral("f9.bin")};
        // A completed move leaves no files, whether the folder is empty or gone. With a rewritten
        // file only f6 stays, and in the failed check and the skipped rows all five do.
        QCOMPARE(QDir(source).entryList(QDir::Files),
                 status == QLatin1String("completed") ? QStringList() : rewritten ? QStringList{QStringLiteral("f6.bin")} : left);
    }

    // Each row spoils one thing. The source in these records is the root folder, which exists, so
    // an empty queue can't be put down to a missing source.
    void undecodableFilesLoadNothingAndAreKeptAside_data()
    {
        QTest::addColumn<QByteArray>("contents");
        const QByteArray valid = R"({"destination":"file:\/\/\/tmp\/d","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","kind":"copy","source":"file:\/\/\/"})";
        // The first record is good and only the second is not: one bad record rejects the whole
        // file, so that no job is silently lost from it.
        QTest::newRow("one record with an unknown kind") << "[" + valid + R"(,{"destination":"file:\/\/\/tmp\/d","id":"7F9619FF-8B86-D011-B42D-00C04FC964FF","kind":"duplicate","source":"file:\/\/\/"}])";
        QTest::newRow("policy differing in case") << QByteArray(R"([{"conflictPolicy":"KeepBoth","destination":"file:\/\/\/tmp\/d","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","kind":"copy","source":"file:\/\/\/"}])");
        QTest::newRow("missing id") << QByteArray(R"([{"destination":"file:\/\/\/tmp\/d","kind":"copy","source":"file:\/\/\/"}])");
        QTest::newRow("bad uuid") << QByteArray(R"([{"destination":"file:\/\/\/tmp\/d","id":"nope","kind":"copy","source":"file:\/\/\/"}])");
        QTest::newRow("total not an integer") << QByteArray(R"([{"bytesTotal":"12","destination":"file:\/\/\/tmp\/d","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","kind":"copy","source":"file:\/\/\/"}])");
        QTest::newRow("phase not a string") << QByteArray(R"([{"destination":"file:\/\/\/tmp\/d","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","interrupted":true,"kind":"move","phase":1,"source":"file:\/\/\/"}])");
        QTest::newRow("interrupted not a boolean") << QByteArray(R"([{"destination":"file:\/\/\/tmp\/d","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","interrupted":"yes","kind":"copy","source":"file:\/\/\/"}])");
        QTest::newRow("not an array") << QByteArray(R"({"jobs":[]})");
        QTest::newRow("not JSON") << QByteArray("[{\"id\": ");
    }
    // The bad file must be moved aside before the queue writes again, or the new job's write would
    // destroy it.
    void undecodableFilesLoadNothingAndAreKeptAside()
    {
        QFETCH(QByteArray, contents);
        TempTree tree;
        const QString file = tree.path(QStringLiteral("transfer_queue.json"));
        writeAll(file, contents);
        const QString source = tree.makeFile(QStringLiteral("s"), "s");
        {
            TransferQueue queue(file);
            QCOMPARE(blockingWait(queue.jobs()).size(), 0);
            // Makes the queue write a file of its own at the same path, next to the one set aside.
            blockingWait(queue.enqueuePaused(TransferJob::make(TransferKind::copy, QUrl::fromLocalFile(source), tree.url(QStringLiteral("d")))));
        }
        QCOMPARE(readAll(file + QStringLiteral(".bad")), contents);
        // The new job has no policy, so "destination" is the first of its sorted keys.
        QVERIFY(readAll(file).startsWith("[{\"destination\""));
        TransferQueue reopened(file);
        QCOMPARE(blockingWait(reopened.jobs()).size(), 1);
    }

    // A paste of 40,000 items: the queue writes its file at that size (past the bound of the
    // stores that keep their own content small) and reads every job back at the next start,
    // with the record of a move under way; nothing is set aside.
    void aQueueOfFortyThousandJobsIsReadBack()
    {
        TempTree tree;
        const QString file = tree.path(QStringLiteral("Pelk/transfer_queue.json"));
        tree.makeDir(QStringLiteral("Pelk"));
        const QUrl source = QUrl::fromLocalFile(tree.makeFile(QStringLiteral("pasted/item.txt"), "x"));
        const QString destination = tree.path(QStringLiteral("destination folder/an item pasted with many others "));
        constexpr int count = 40000;
        QList<TransferJob> jobs;
        jobs.reserve(count);
        // All the jobs share one source that exists, so none is dropped on loading and the count
        // must match exactly.
        for (int i = 0; i < count; ++i)
            jobs << TransferJob::make(TransferKind::move, source, QUrl::fromLocalFile(destination + QString::number(i)));
        // The move under way is the last job, so finding its phase again also shows that the file
        // was read to its end.
        jobs.last().interrupted = true;
        jobs.last().phase = TransferPhase::removingSource;
        QVERIFY(TransferQueueFile(file).save(jobs));
        // Guards the premise: if the file were within the default bound, reading it back would
        // prove nothing about large ones.
        QVERIFY(QFileInfo(file).size() > JsonStoreFile::defaultMaxBytes);
        const QString moveRecord = MoveRecord::path(MoveRecord::folderBeside(file), jobs.last().id);
        tree.makeDir(QStringLiteral("Pelk/transfer_moves"));
        // The text doesn't matter, as the job is never resumed here. What counts is that loading
        // leaves the record of a job still listed as it was.
        writeAll(moveRecord, "the move's record");

        TransferQueue restarted(file);
        const QList<TransferJob> loaded = blockingWait(restarted.jobs());
        QCOMPARE(loaded.size(), count);
        QCOMPARE(loaded.first().id, jobs.first().id);
        QCOMPARE(loaded.last().id, jobs.last().id);
        QCOMPARE(loaded.last().phase, TransferPhase::removingSource);
        QCOMPARE(readAll(moveRecord), QByteArray("the move's record"));
        QVERIFY(!QFile::exists(file + QStringLiteral(".bad")));
    }
};

// A Q_OBJECT class defined in a source file needs its moc output included there, after the class,
// as the next line does.
PELK_TEST_CLASS(TransferQueueFileTest)
#include "TransferQueueFileTest.moc"
