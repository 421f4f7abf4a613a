// A plan is shown, then applied later: what changed in between is left alone and listed,
// never deleted or replaced by a plan that did not know of it.
#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Transfers/FolderSync.h"
#include "Transfers/SyncError.h"
#include "Transfers/TransferQueue.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

const QDateTime older = QDateTime::fromSecsSinceEpoch(1600000000);
const QDateTime newer = QDateTime::fromSecsSinceEpoch(1600000600);

void writeFile(TempTree &tree, const QString &relative, const QByteArray &contents, const QDateTime &when)
{
    tree.makeFile(relative, contents);
    tree.setModified(relative, when);
}

// One way: a.txt is new on the left, b.txt newer on the left than on the right, notes.txt and
// old.txt are only on the right, same.txt is on both. Two ways the right's notes.txt and
// old.txt go left instead.
void makeTrees(TempTree &tree)
{
    writeFile(tree, QStringLiteral("L/a.txt"), "left a", newer);
    writeFile(tree, QStringLiteral("L/b.txt"), "left b, newer", newer);
    writeFile(tree, QStringLiteral("R/b.txt"), "right b, older", older);
    writeFile(tree, QStringLiteral("R/notes.txt"), "notes", older);
    writeFile(tree, QStringLiteral("R/old.txt"), "old", older);
    writeFile(tree, QStringLiteral("L/same.txt"), "same", older);
    writeFile(tree, QStringLiteral("R/same.txt"), "same", older);
}

void append(TempTree &tree, const QString &relative, const QByteArray &more)
{
    QFile file(tree.path(relative));
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(more), more.size());
}

// Saved anew as editors save: another file of the same size renamed over the name, its time
// put back to the one the plan saw.
void saveAnewAlike(TempTree &tree, const QString &relative)
{
    const QByteArray before = tree.read(relative);
    const QString temporary = relative + QStringLiteral(".new");
    tree.makeFile(temporary, QByteArray(before.size(), 'z'));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(tree.path(relative)).constData(), &st), 0);
    tree.setModified(temporary, QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec));
    QCOMPARE(std::rename(QFile::encodeName(tree.path(temporary)).constData(), QFile::encodeName(tree.path(relative)).constData()), 0);
}

void makeChange(TempTree &tree, const QString &what)
{
    if (what == QLatin1String("append to notes"))
        append(tree, QStringLiteral("R/notes.txt"), " and more");
    else if (what == QLatin1String("rewrite right b"))
        tree.makeFile(QStringLiteral("R/b.txt"), "right b, edited now");
    else if (what == QLatin1String("edit left a"))
        append(tree, QStringLiteral("L/a.txt"), " edited");
    else if (what == QLatin1String("new right a"))
        tree.makeFile(QStringLiteral("R/a.txt"), "right a, new");
    else if (what == QLatin1String("notes saved anew"))
        saveAnewAlike(tree, QStringLiteral("R/notes.txt"));
    else if (what == QLatin1String("notes removed"))
        QVERIFY(QFile::remove(tree.path(QStringLiteral("R/notes.txt"))));
    else if (what == QLatin1String("edit right notes"))
        append(tree, QStringLiteral("R/notes.txt"), " edited");
    else
        QVERIFY2(what.isEmpty(), qPrintable(what));
}

} // namespace

class FolderSyncStalePlanTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row changes one item between the plan and Apply. The changed item is listed and
    // stays as it now is; every other entry of the plan is carried out. "contents" gives each
    // file's bytes afterwards ("-" for no file there).
    void changesSincePlanAreLeftAlone_data()
    {
        QTest::addColumn<bool>("twoWay");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("contents");
        const QString leftA = QStringLiteral("R/a.txt=left a");
        const QString leftB = QStringLiteral("R/b.txt=left b, newer");
        QTest::newRow("nothing changed") << false << QString() << QStringList()
                                         << QStringList{leftA, leftB, QStringLiteral("R/notes.txt=-"), QStringLiteral("R/old.txt=-")};
        QTest::newRow("a deletion's file was written to")
            << false << QStringLiteral("append to notes") << QStringList{QStringLiteral("R/notes.txt")}
            << QStringList{leftA, leftB, QStringLiteral("R/notes.txt=notes and more"), QStringLiteral("R/old.txt=-")};
        QTest::newRow("a deletion's file was saved anew alike")
            << false << QStringLiteral("notes saved anew") << QStringList{QStringLiteral("R/notes.txt")}
            << QStringList{leftA, QStringLiteral("R/notes.txt=zzzzz"), QStringLiteral("R/old.txt=-")};
        QTest::newRow("a deletion's file is gone already")
            << false << QStringLiteral("notes removed") << QStringList()
            << QStringList{leftA, QStringLiteral("R/notes.txt=-"), QStringLiteral("R/old.txt=-")};
        QTest::newRow("a replaced file was rewritten")
            << false << QStringLiteral("rewrite right b") << QStringList{QStringLiteral("R/b.txt")}
            << QStringList{leftA, QStringLiteral("R/b.txt=right b, edited now"), QStringLiteral("R/notes.txt=-")};
        QTest::newRow("a copy's source was edited")
            << false << QStringLiteral("edit left a") << QStringList{QStringLiteral("L/a.txt")}
            << QStringList{QStringLiteral("R/a.txt=-"), QStringLiteral("L/a.txt=left a edited"), leftB};
        QTest::newRow("a file appeared where a copy writes")
            << false << QStringLiteral("new right a") << QStringList{QStringLiteral("R/a.txt")}
            << QStringList{QStringLiteral("R/a.txt=right a, new"), leftB, QStringLiteral("R/old.txt=-")};
        QTest::newRow("two ways: a copy's source on the right was edited")
            << true << QStringLiteral("edit right notes") << QStringList{QStringLiteral("R/notes.txt")}
            << QStringList{QStringLiteral("L/notes.txt=-"), QStringLiteral("L/old.txt=old"), leftA, leftB};
        QTest::newRow("two ways: a replaced file was rewritten")
            << true << QStringLiteral("rewrite right b") << QStringList{QStringLiteral("R/b.txt")}
            << QStringList{QStringLiteral("R/b.txt=right b, edited now"), QStringLiteral("L/notes.txt=notes"), leftA};
    }
    void changesSincePlanAreLeftAlone()
    {
        QFETCH(bool, twoWay);
        QFETCH(QString, change);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, contents);
        TempTree tree;
        makeTrees(tree);
        const QUrl left = tree.url(QStringLiteral("L"));
        const QUrl right = tree.url(QStringLiteral("R"));
        const SyncPlan plan = blockingWait(FolderSync::plan(twoWay ? SyncDirection::twoWay(left, right) : SyncDirection::oneWay(left, right)));
        makeChange(tree, change);

        TransferQueue queue;
        const QStringList changed = blockingWait(FolderSync::apply(plan, &queue));
        for (const TransferJob &job : waitUntilAllFinal(queue))
            QVERIFY2(job.status.kind() == TransferStatus::Kind::completed, qPrintable(job.status.description()));
        QStringList expected;
        for (const QString &relative : listed)
            expected << tree.path(relative);
        QCOMPARE(changed, expected);
        for (const QString &entry : contents) {
            const QString relative = entry.section(QLatin1Char('='), 0, 0);
            const QString bytes = entry.section(QLatin1Char('='), 1);
            if (bytes == QLatin1String("-"))
                QVERIFY2(!tree.exists(relative), qPrintable(relative));
            else
                QCOMPARE(tree.read(relative), bytes.toUtf8());
        }
    }

    // A link removed so that a copy is not written through it is removed only while it is the
    // link seen; when it was not, the copy does not go through what stands there now.
    void aLinkInACopysWayIsRemovedOnlyAsSeen()
    {
        TempTree tree;
        writeFile(tree, QStringLiteral("L/x/a"), "left", newer);
        tree.makeDir(QStringLiteral("outside"));
        tree.makeDir(QStringLiteral("elsewhere"));
        tree.makeLink(QStringLiteral("R/x"), tree.path(QStringLiteral("outside")));
        const SyncPlan plan = blockingWait(FolderSync::plan(SyncDirection::oneWay(tree.url(QStringLiteral("L")), tree.url(QStringLiteral("R")))));
        QCOMPARE(plan.toDeleteRight, QStringList{QStringLiteral("x")});
        QVERIFY(QFile::remove(tree.path(QStringLiteral("R/x"))));
        tree.makeLink(QStringLiteral("R/x"), tree.path(QStringLiteral("elsewhere")));

        TransferQueue queue;
        const QStringList changed = blockingWait(FolderSync::apply(plan, &queue));
        waitUntilAllFinal(queue);
        QCOMPARE(changed, (QStringList{tree.path(QStringLiteral("R/x")), tree.path(QStringLiteral("R/x/a"))}));
        QVERIFY(QFileInfo(tree.path(QStringLiteral("R/x"))).isSymLink());
        QVERIFY(!tree.exists(QStringLiteral("elsewhere/a")));
        QVERIFY(!tree.exists(QStringLiteral("outside/a")));
    }

    // A removal that fails and a change since the plan, in one apply: both are told.
    void aFailedRemovalStillTellsWhatChanged()
    {
        TempTree tree;
        makeTrees(tree);
        const SyncPlan plan = blockingWait(FolderSync::plan(SyncDirection::oneWay(tree.url(QStringLiteral("L")), tree.url(QStringLiteral("R")))));
        append(tree, QStringLiteral("R/notes.txt"), " and more");
        QVERIFY(QFile::remove(tree.path(QStringLiteral("R/old.txt"))));
        tree.makeDir(QStringLiteral("R/old.txt"));
        TransferQueue queue;
        try {
            blockingWait(FolderSync::apply(plan, &queue));
            QFAIL("apply reported success");
        } catch (const SyncError &error) {
            QCOMPARE(error.paths(), QStringList{tree.path(QStringLiteral("R/old.txt"))});
            QCOMPARE(error.changedSincePlan(), QStringList{tree.path(QStringLiteral("R/notes.txt"))});
        }
        waitUntilAllFinal(queue);
        QCOMPARE(tree.read(QStringLiteral("R/notes.txt")), QByteArray("notes and more"));
    }
};

PELK_TEST_CLASS(FolderSyncStalePlanTest)
#include "FolderSyncStalePlanTest.moc"
