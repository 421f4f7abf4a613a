/*
 * Runs real copies and moves of symbolic links, empty items and small folders, then checks what
 * stands on disk and what the finished job reports. Two of the tests are driven by tables: a row
 * names a source and a way to transfer it, and the body builds the same tree for each row and
 * turns the row's words into a destination, a bandwidth cap or a conflict policy. Results are
 * inspected through lstat and readlink, because checks that follow links can't tell a dangling
 * link from nothing at all. The last test runs no transfer but opens two queues on one file, one
 * after the other.
 */
#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Transfers/TransferQueue.h"
#include "Views/Queue/TransferRowView.h"

#include "Platform/FileOps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

// lstat describes the link itself; stat would follow it and fail on a dangling one. A missing path
// gives false too.
bool isLink(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// True for a dangling link as well, where QFile::exists, which follows links, would say false.
bool existsItself(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Gives the stored target unresolved, so a relative target compares letter for letter. readlink
// writes no terminating zero, hence the length taken from n. A failed read gives a null string,
// which can't match the non-empty targets expected here.
QString linkText(const QString &path)
{
    char target[4096] = {};
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target - 1);
    return n < 0 ? QString() : QFile::decodeName(QByteArray(target, int(n)));
}

} // namespace

// A link is copied as a link, its target text kept whether that target exists or not: by the
// queue's copies (whole or in steps), its moves across volumes and Duplicate's copy, alone or
// inside a folder. Nothing follows it, and nothing of the copy is left half made.
class TransferLinksTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs the body once for each row. The words in "how" are matched as plain strings
    // there, so a misspelt one would quietly run as an ordinary copy.
    void linksAreCopiedAsLinks_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("how");
        QTest::newRow("dangling link, copied") << QStringLiteral("dangling") << QStringLiteral("copy");
        QTest::newRow("dangling link, copied under a cap") << QStringLiteral("dangling") << QStringLiteral("capped copy");
        QTest::newRow("dangling link, over a file it replaces") << QStringLiteral("dangling") << QStringLiteral("replacing copy");
        QTest::newRow("dangling link, moved across volumes") << QStringLiteral("dangling") << QStringLiteral("move across");
        QTest::newRow("dangling link, duplicated") << QStringLiteral("dangling") << QStringLiteral("duplicate");
        QTest::newRow("link to a folder, copied") << QStringLiteral("to-folder") << QStringLiteral("copy");
        QTest::newRow("link to a folder, moved across volumes") << QStringLiteral("to-folder") << QStringLiteral("move across");
        QTest::newRow("link to a folder, duplicated") << QStringLiteral("to-folder") << QStringLiteral("duplicate");
        QTest::newRow("folder holding a dangling link, copied") << QStringLiteral("folder") << QStringLiteral("copy");
        QTest::newRow("folder holding a dangling link, moved across volumes") << QStringLiteral("folder") << QStringLiteral("move across");
    }
    void linksAreCopiedAsLinks()
    {
        QFETCH(QString, source);
        QFETCH(QString, how);
        TempTree tree;
        tree.makeFile(QStringLiteral("real/a.txt"), "a");
        // A relative target is resolved from the link's own folder, and nothing makes "nowhere",
        // so this link dangles from the start.
        tree.makeLink(QStringLiteral("dangling"), QStringLiteral("nowhere/gone.txt"));
        tree.makeLink(QStringLiteral("to-folder"), QStringLiteral("real"));
        tree.makeFile(QStringLiteral("folder/inner.txt"), "inner");
        tree.makeLink(QStringLiteral("folder/broken"), QStringLiteral("../missing"));
        // A shared memory mount of its own, so a move there from a tree on another volume can't be
        // a plain rename: it has to copy, then remove the source.
        QTemporaryDir shm(QStringLiteral("/dev/shm/pelk-test-XXXXXX"));
        const QString from = tree.path(source);
        const bool move = how == QLatin1String("move across");
        // For "dangling" this gives dst/dangling for a copy, "dangling copy" beside the source for
        // a duplicate, and the same name in the shared memory folder for a move.
        const QString to = move ? shm.path() + QLatin1Char('/') + source
                                : tree.path((how == QLatin1String("duplicate") ? QString() : QStringLiteral("dst/")) + source
                                            + (how == QLatin1String("duplicate") ? QStringLiteral(" copy") : QString()));
        // Puts a regular file where the link is to go, so the job meets a conflict that its policy
        // has to settle.
        if (how == QLatin1String("replacing copy"))
            tree.makeFile(QStringLiteral("dst/") + source, "replaced");

        if (how == QLatin1String("duplicate")) {
            // The engine Duplicate copies with.
            FileOps::copyNoReplace(from, to);
        } else {
            TransferQueue queue;
            if (how == QLatin1String("capped copy"))
                blockingWait(queue.setBandwidthLimit(1000000));
            // The explicit optional gives both branches a common type; a bare policy and nullopt
            // have none.
            const auto policy = how == QLatin1String("replacing copy") ? std::optional(ConflictPolicy::replace) : std::nullopt;
            const TransferJob done = runJob(queue, TransferJob::make(move ? TransferKind::move : TransferKind::copy,
                                                                     QUrl::fromLocalFile(from), QUrl::fromLocalFile(to), policy));
            QVERIFY2(done.status.kind() == TransferStatus::Kind::completed, qPrintable(done.status.description()));
        }

        if (source == QLatin1String("folder")) {
            QVERIFY(!isLink(to));
            QCOMPARE(QFile(to + QStringLiteral("/inner.txt")).exists(), true);
            QVERIFY(isLink(to + QStringLiteral("/broken")));
            QCOMPARE(linkText(to + QStringLiteral("/broken")), QStringLiteral("../missing"));
        } else {
            // Following to-folder would have left a directory here. The text is compared as well,
            // since a link rewritten to another path would still be a link.
            QVERIFY2(isLink(to), "the copy is not a link");
            QCOMPARE(linkText(to), source == QLatin1String("dangling") ? QStringLiteral("nowhere/gone.txt") : QStringLiteral("real"));
        }
        // A copy leaves its source; a move takes it; nothing half made stays behind.
        QCOMPARE(existsItself(from), !move);
        // The check above would also pass if a file or folder had taken the link's place.
        if (!move && source != QLatin1String("folder"))
            QVERIFY(isLink(from));
        // Looks beside the destination, where partial items are made. Hidden is needed for the
        // leading dot, and System because QDir otherwise leaves out links whose target is missing,
        // which a partial copy of a dangling link would be.
        QCOMPARE(QDir(QFileInfo(to).path()).entryList({QStringLiteral(".pelk-partial-*")}, QDir::AllEntries | QDir::Hidden | QDir::System),
                 QStringList());
    }

    // A link has no bytes: a job made only of links, empty files or folders moves none, and
    // once done it reads as whole as any finished job, however it was copied. A folder that
    // holds a file besides counts the file's bytes alone.
    void finishedJobsWithoutBytesAreWhole_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("how");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("label");
        // Each source with the bytes its job should count, crossed with three ways to transfer it:
        // 18 rows.
        const QList<std::pair<const char *, qint64>> sources{{"dangling", 0},      {"to-folder", 0}, {"empty.txt", 0},
                                                            {"empty-folder", 0},  {"hollow", 0},    {"mixed", 5}};
        for (const auto &[source, bytes] : sources) {
            for (const char *how : {"copy", "capped copy", "move across"}) {
                QTest::addRow("%s, %s", source, how)
                    << QString::fromLatin1(source) << QString::fromLatin1(how) << bytes
                    << (bytes == 0 ? QStringLiteral("100%") : QStringLiteral("5 bytes / 5 bytes \u00B7 100%"));
            }
        }
    }
    void finishedJobsWithoutBytesAreWhole()
    {
        QFETCH(QString, source);
        QFETCH(QString, how);
        QFETCH(qint64, bytes);
        QFETCH(QString, label);
        TempTree tree;
        tree.makeDir(QStringLiteral("real"));
        tree.makeLink(QStringLiteral("dangling"), QStringLiteral("nowhere/gone.txt"));
        tree.makeLink(QStringLiteral("to-folder"), QStringLiteral("real"));
        tree.makeFile(QStringLiteral("empty.txt"));
        tree.makeDir(QStringLiteral("empty-folder"));
        // Links and empty files only, a folder deep.
        tree.makeLink(QStringLiteral("hollow/a-link"), QStringLiteral("../real"));
        tree.makeFile(QStringLiteral("hollow/inner/empty"));
        tree.makeLink(QStringLiteral("hollow/inner/broken"), QStringLiteral("missing"));
        tree.makeFile(QStringLiteral("mixed/five.txt"), "12345");
        // lstat reports a link's size as the length of its target, 29 here, so a total that
        // counted links would come to 34 instead of 5.
        tree.makeLink(QStringLiteral("mixed/a-link-with-a-long-target"), QStringLiteral("../nowhere/at/all/to/be/found"));
        QTemporaryDir shm(QStringLiteral("/dev/shm/pelk-test-XXXXXX"));
        const bool move = how == QLatin1String("move across");
        const QString to = move ? shm.path() + QLatin1Char('/') + source : tree.path(QStringLiteral("dst/") + source);
        TransferQueue queue;
        if (how == QLatin1String("capped copy"))
            blockingWait(queue.setBandwidthLimit(1000000));
        const TransferJob done = runJob(queue, TransferJob::make(move ? TransferKind::move : TransferKind::copy,
                                                                 QUrl::fromLocalFile(tree.path(source)), QUrl::fromLocalFile(to)));
        QVERIFY2(done.status.kind() == TransferStatus::Kind::completed, qPrintable(done.status.description()));
        QCOMPARE(TransferRowView::progressLabel(done), label);
        // With a total of 0 the fraction can't come from dividing moved bytes by total bytes, yet
        // it has to read 1.0.
        QCOMPARE(TransferRowView::progressFraction(done), 1.0);
        // An unset total fails here even where 0 is expected: the job must know that it has no
        // bytes.
        QCOMPARE(done.bytesTotal, std::optional<qint64>(bytes));
        QCOMPARE(done.bytesTransferred, bytes);
    }

    // A job whose source is a link with no target is no job whose source has gone: the queue's
    // file brings it back at the next start.
    void aWaitingLinkJobSurvivesARestart()
    {
        TempTree tree;
        const QString file = tree.path(QStringLiteral("Pelk/transfer_queue.json"));
        const QString link = tree.makeLink(QStringLiteral("dangling"), QStringLiteral("nowhere"));
        const auto job = TransferJob::make(TransferKind::copy, QUrl::fromLocalFile(link), tree.url(QStringLiteral("dst/dangling")));
        {
            // Queued paused, so the job is still waiting when the inner scope destroys this queue,
            // before the next one opens the same file.
            TransferQueue queue(file);
            blockingWait(queue.enqueuePaused(job));
        }
        TransferQueue next(file);
        const QList<TransferJob> jobs = blockingWait(next.jobs());
        // A mismatch returns from the test here, so the index below never reaches into an empty
        // list.
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].id, job.id);
    }
};

PELK_TEST_CLASS(TransferLinksTest)
#include "TransferLinksTest.moc"
