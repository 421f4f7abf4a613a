#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Transfers/TransferQueue.h"

#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

QString escapedFileUrl(const QString &path)
{
    return QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()).replace(QLatin1Char('/'), QLatin1String("\\/"));
}

QString upperUuid(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

QByteArray record(const QString &id, const QString &kind, const QString &source, const QString &destination,
                  const QString &extra = {})
{
    return QStringLiteral(R"({%1"destination":"%2","id":"%3","kind":"%4","source":"%5"})")
        .arg(extra, escapedFileUrl(destination), id, kind, escapedFileUrl(source))
        .toUtf8();
}

} // namespace

class TransferQueueFileTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writesPendingJobsInTheCompactSortedForm()
    {
        TempTree tree;
        const QString file = tree.path(QStringLiteral("Pelk/transfer_queue.json"));
        tree.makeDir(QStringLiteral("Pelk"));
        const QString first = tree.makeFile(QStringLiteral("a b é.txt"), "a");
        const QString second = tree.makeFile(QStringLiteral("folder/x.bin"), "x");
        const QUuid loadedId = QUuid::createUuid();
        // A total read from the file is written back as it was.
        writeAll(file, "[" + record(upperUuid(loadedId), QStringLiteral("copy"), second, tree.path(QStringLiteral("out/x.bin")),
                                    QStringLiteral(R"("bytesTotal":4096,)")) + "]");
        TransferJob withPolicy = TransferJob::make(TransferKind::copy, QUrl::fromLocalFile(first), tree.url(QStringLiteral("out/a b é.txt")),
                                                   ConflictPolicy::keepBoth);
        TransferJob withoutPolicy = TransferJob::make(TransferKind::move, QUrl::fromLocalFile(second), tree.url(QStringLiteral("out/x.bin")));
        {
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
        QVERIFY(expected.contains("a%20b%20%C3%A9.txt"));
    }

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
        QFile::remove(gone);
        TransferQueue queue(file);
        const auto jobs = blockingWait(queue.jobs());
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].id, paused.id);
        QCOMPARE(jobs[0].status.kind(), TransferStatus::Kind::queued);
        QCOMPARE(jobs[0].conflictPolicy, std::optional(ConflictPolicy::replace));
        QCOMPARE(jobs[0].destination, paused.destination);
        // Back from the file, waiting for a start; it never ran, so nothing was interrupted.
        QVERIFY(jobs[0].restored);
        QVERIFY(!jobs[0].interrupted);
        QThread::msleep(100);
        QCOMPARE(statusOf(queue, paused.id), TransferStatus::Kind::queued);
        QVERIFY(!tree.exists(QStringLiteral("out/src.txt")));
        blockingWait(queue.setConcurrency(4));
        QCOMPARE(waitForFinal(queue, paused.id).status.kind(), TransferStatus::Kind::completed);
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
        const QByteArray payload = patternBytes(2 << 20, 5);
        const QString source = tree.makeFile(QStringLiteral("big.bin"), payload);
        const auto job = TransferJob::make(TransferKind::copy, QUrl::fromLocalFile(source), tree.url(QStringLiteral("out/big.bin")),
                                           ConflictPolicy::replace);
        {
            TransferQueue queue(file);
            blockingWait(queue.setBandwidthLimit(500000)); // about four seconds
            blockingWait(queue.enqueue(job));
            waitForJobs(queue, [&](const auto &jobs) { return findJob(jobs, job.id)->bytesTransferred > 0; });
            blockingWait(queue.flush());
            tree.makeDir(QStringLiteral("crashed"));
            QVERIFY(QFile::copy(file, crashed));
        } // ends mid-copy, as a quit does
        for (const QString &left : {crashed, file}) {
            const QByteArray written = readAll(left);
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
            QCOMPARE(jobs[0].bytesTransferred, 0);
            QVERIFY(!blockingWait(next.isRunning()));
            blockingWait(next.resume(job.id));
            QCOMPARE(waitForFinal(next, job.id).status.kind(), TransferStatus::Kind::completed);
            QCOMPARE(tree.read(QStringLiteral("out/big.bin")), payload);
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
        blockingWait(queue.enqueuePaused(first));
        QVERIFY(readAll(file).contains(upperUuid(first.id).toUtf8()));
        blockingWait(queue.enqueuePaused(second));
        QVERIFY(readAll(file).contains(upperUuid(second.id).toUtf8()));
    }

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

    void undecodableFilesLoadNothingAndAreKeptAside_data()
    {
        QTest::addColumn<QByteArray>("contents");
        const QByteArray valid = R"({"destination":"file:\/\/\/tmp\/d","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","kind":"copy","source":"file:\/\/\/"})";
        QTest::newRow("one record with an unknown kind") << "[" + valid + R"(,{"destination":"file:\/\/\/tmp\/d","id":"7F9619FF-8B86-D011-B42D-00C04FC964FF","kind":"duplicate","source":"file:\/\/\/"}])";
        QTest::newRow("policy differing in case") << QByteArray(R"([{"conflictPolicy":"KeepBoth","destination":"file:\/\/\/tmp\/d","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","kind":"copy","source":"file:\/\/\/"}])");
        QTest::newRow("missing id") << QByteArray(R"([{"destination":"file:\/\/\/tmp\/d","kind":"copy","source":"file:\/\/\/"}])");
        QTest::newRow("bad uuid") << QByteArray(R"([{"destination":"file:\/\/\/tmp\/d","id":"nope","kind":"copy","source":"file:\/\/\/"}])");
        QTest::newRow("total not an integer") << QByteArray(R"([{"bytesTotal":"12","destination":"file:\/\/\/tmp\/d","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","kind":"copy","source":"file:\/\/\/"}])");
        QTest::newRow("interrupted not a boolean") << QByteArray(R"([{"destination":"file:\/\/\/tmp\/d","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","interrupted":"yes","kind":"copy","source":"file:\/\/\/"}])");
        QTest::newRow("not an array") << QByteArray(R"({"jobs":[]})");
        QTest::newRow("not JSON") << QByteArray("[{\"id\": ");
    }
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
            blockingWait(queue.enqueuePaused(TransferJob::make(TransferKind::copy, QUrl::fromLocalFile(source), tree.url(QStringLiteral("d")))));
        }
        QCOMPARE(readAll(file + QStringLiteral(".bad")), contents);
        QVERIFY(readAll(file).startsWith("[{\"destination\""));
        TransferQueue reopened(file);
        QCOMPARE(blockingWait(reopened.jobs()).size(), 1);
    }
};

PELK_TEST_CLASS(TransferQueueFileTest)
#include "TransferQueueFileTest.moc"
