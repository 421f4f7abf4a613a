#include "CrashChild.h"
#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Models/Queue/QueueTexts.h"
#include "Transfers/TransferQueue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

constexpr int smallFiles = 40;
constexpr qint64 smallSize = 1000;
constexpr qint64 bigSize = 2 << 20;
const struct timespec oldTime{1600000000, 0};

QString smallName(int i)
{
    return QStringLiteral("s%1.txt").arg(i, 2, 10, QLatin1Char('0'));
}

void makeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
    file.close();
    const struct timespec times[2] = {oldTime, oldTime};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

// Whether the copy of every small file stands complete in the partial being built: a file gets
// its source's times once its copy is whole and checked.
bool smallCopiesDone(const QString &folder)
{
    const QStringList partials = hiddenPartials(folder);
    if (partials.size() != 1)
        return false;
    for (int i = 0; i < smallFiles; ++i) {
        struct stat st;
        const QString path = folder + QLatin1Char('/') + partials.first() + QLatin1Char('/') + smallName(i);
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || st.st_mtim.tv_sec != oldTime.tv_sec)
            return false;
    }
    return true;
}

} // namespace

// A move across volumes through the queue, from a tmpfs to the disk, of a folder of two large
// and 40 small files; the small files are changed (their size kept) once they were copied,
// while a large one still copies. The large files move; the small ones stay where they were
// with their new contents (their copies hold the versions read), and the row says which stayed
// and why: a move never removes what its copy lacks.
class TransferMoveChangeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void itemsChangedAfterTheirCopyStay_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("rewritten in place") << QStringLiteral("rewritten");
        QTest::newRow("rewritten, time put back") << QStringLiteral("rewritten, time put back");
        QTest::newRow("saved anew by an editor") << QStringLiteral("saved anew");
    }
    void itemsChangedAfterTheirCopyStay()
    {
        QFETCH(QString, how);
        QTemporaryDir shm(QStringLiteral("/dev/shm/pelk-test-XXXXXX"));
        TempTree tree;
        const QString source = shm.path() + QStringLiteral("/item");
        const QString target = tree.path(QStringLiteral("dst"));
        QDir().mkpath(source);
        QDir().mkpath(target);
        // A tmpfs lists a folder newest first: a large file is read after the small ones.
        makeFile(source + QStringLiteral("/big1.bin"), patternBytes(bigSize, 1));
        for (int i = 0; i < smallFiles; ++i)
            makeFile(source + QLatin1Char('/') + smallName(i), patternBytes(smallSize, 10 + i));
        makeFile(source + QStringLiteral("/big2.bin"), patternBytes(bigSize, 2));
        const QByteArray copied = fingerprint(source);

        TransferQueue queue;
        blockingWait(queue.setBandwidthLimit(1 << 20)); // about four seconds in all
        const auto job = TransferJob::make(TransferKind::move, QUrl::fromLocalFile(source), QUrl::fromLocalFile(target + QStringLiteral("/item")),
                                           ConflictPolicy::askEachTime);
        blockingWait(queue.enqueue(job));
        waitForJobs(queue, [&](const auto &) { return smallCopiesDone(target); });
        blockingWait(queue.pause(job.id));
        QVERIFY2(smallCopiesDone(target), "the small files were never seen copied");
        QVERIFY2(statusOf(queue, job.id) == TransferStatus::Kind::paused, "the copy ended before the small files could change");
        QMap<QString, QByteArray> changed;
        for (int i = 0; i < smallFiles; ++i) {
            const QString path = source + QLatin1Char('/') + smallName(i);
            QVERIFY(changeKeepingSize(path, how));
            changed.insert(smallName(i), readFile(path));
        }
        blockingWait(queue.setBandwidthLimit(std::nullopt));
        blockingWait(queue.resume(job.id));
        const TransferJob done = waitForFinal(queue, job.id);

        QCOMPARE(done.status.description(), QStringLiteral("failed(changedAfterCopy)"));
        QStringList names = changed.keys();
        QCOMPARE(done.status.error()->keptItems(), names);
        QCOMPARE(QueueTexts::failureReason(done),
                 QStringLiteral("“item” was moved except for 40 items that changed after they were copied and stay where "
                                "they were: “s00.txt”, “s01.txt”, “s02.txt” and 37 more."));
        // What stayed is the new version, alone in its folder; the copy is the one read.
        QCOMPARE(QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), names);
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            QCOMPARE(readFile(source + QLatin1Char('/') + it.key()), it.value());
        QCOMPARE(fingerprint(target + QStringLiteral("/item")), copied);
        QCOMPARE(hiddenPartials(target), QStringList());
    }
};

PELK_TEST_CLASS(TransferMoveChangeTest)
#include "TransferMoveChangeTest.moc"
