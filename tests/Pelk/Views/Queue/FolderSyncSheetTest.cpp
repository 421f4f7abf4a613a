/*
 * Runs the folder sync sheet against small real folders: set up a left and a right tree, press
 * Plan, wait, read the lists and the summary, then in some tests press Apply and wait again.
 * Planning and applying finish asynchronously, so results are read only after a QTRY wait that
 * keeps the event loop running. Files get the same bytes and the same time unless a test changes
 * them, so differences in a plan come from names and folders alone. Each test has its own tree and
 * queue, declared before the sheet so that they outlive it.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Models/Queue/FolderSyncModel.h"
#include "Models/Queue/QueueTexts.h"
#include "Views/Queue/FolderSyncSheet.h"

#include "Transfers/SyncError.h"
#include "Transfers/TransferQueue.h"

#include "Platform/BlockingWait.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>
#include <utime.h>

using namespace Pelk;
using namespace PelkTest;
using Direction = FolderSyncModel::Direction;

namespace {
// In milliseconds, for planning and applying alike. It is an upper limit: the waits end as soon as
// their condition holds.
constexpr int planTimeout = 20000;

// Two files made with the same relative name and size are equal in content and modification time,
// so the planner has no reason to copy either of them.
void makeFile(TempTree &tree, const QString &relative, int size = 10)
{
    const QString path = tree.makeFile(relative, QByteArray(size, 'x'));
    // Access and modification time, in whole seconds. Without a fixed value two files written one
    // after the other could differ in time and turn up in the plan.
    const struct utimbuf times{1'600'000'000, 1'600'000'000};
    ::utime(QFile::encodeName(path).constData(), &times);
}

// True once planning has ended either way, with a plan or with an error. Asking only for
// !isPlanning() would also hold for a sheet whose Plan was never pressed.
bool planned(FolderSyncSheet &sheet)
{
    return !sheet.model().isPlanning() && (sheet.model().plan() || !sheet.model().planError().isEmpty());
}
} // namespace

class FolderSyncSheetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void summaries()
    {
        SyncPlan plan;
        QCOMPARE(QueueTexts::planSummary(plan), QStringLiteral("0 copy \u00B7 0 delete \u00B7 0 conflicts"));
        // Both directions go into one figure: 2 to the right and 1 to the left make "3 copy".
        plan.toCopyLeftToRight = {QStringLiteral("a"), QStringLiteral("b")};
        plan.toCopyRightToLeft = {QStringLiteral("c")};
        plan.conflicts = {SyncConflict{QUrl::fromLocalFile(QStringLiteral("/l/x")), QUrl::fromLocalFile(QStringLiteral("/r/x"))}};
        // One conflict takes the singular, none takes the plural.
        QCOMPARE(QueueTexts::planSummary(plan), QStringLiteral("3 copy \u00B7 0 delete \u00B7 1 conflict"));
    }

    // A one-way plan shows its conflicts: a file on the left where the right has a folder.
    void oneWayPlanWithConflict()
    {
        TempTree tree;
        // a, b and sub/c exist only on the left and make the three copies. x is a file here and a
        // folder on the right, so it becomes the conflict.
        for (const char *name : {"L/a", "L/b", "L/sub/c", "L/x"})
            makeFile(tree, QString::fromLatin1(name));
        makeFile(tree, QStringLiteral("R/x/inner"));
        TransferQueue queue;
        FolderSyncSheet sheet(queue, tree.url(QStringLiteral("L")), tree.url(QStringLiteral("R")));
        QCOMPARE(sheet.resultsMessage(), QStringLiteral("Pick two folders, then press Plan."));
        // There is nothing to apply before the first plan.
        QVERIFY(!sheet.applyButton()->isEnabled());
        sheet.planButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(planned(sheet), planTimeout);
        QCOMPARE(sheet.planErrorText(), QString());
        QCOMPARE(sheet.summaryText(), QStringLiteral("3 copy \u00B7 0 delete \u00B7 1 conflict"));
        // A list with nothing in it still has its title with "(0)", so the order of the titles can
        // be relied on.
        QCOMPARE(sheet.listTitles(), (QStringList{QStringLiteral("Copy Left \u2192 Right (3)"), QStringLiteral("Copy Right \u2192 Left (0)"),
                                                  QStringLiteral("Delete (0)"), QStringLiteral("Conflicts (1)")}));
        // Conflicts are included from the start. The set holds indices into the plan's conflicts,
        // so the only one is 0.
        QCOMPARE(sheet.model().includedConflictIndices(), QSet<int>{0});
        QVERIFY(sheet.applyButton()->isEnabled());

        sheet.applyButton()->click();
        // Success means that the work was handed over, not that the copies are done: the footer
        // says they are running in the queue.
        QTRY_VERIFY_WITH_TIMEOUT(sheet.model().applyDidSucceed(), planTimeout);
        QCOMPARE(sheet.footerStatus(), QStringLiteral("Applied. Transfers running in the queue."));
        // Three jobs for the three copies: the included conflict adds none of its own. The queue
        // answers asynchronously, hence blockingWait().
        QCOMPARE(blockingWait(queue.jobs()).size(), 3);
    }

    void equalFoldersGiveAnEmptyPlan()
    {
        TempTree tree;
        makeFile(tree, QStringLiteral("L/a"));
        makeFile(tree, QStringLiteral("R/a"));
        TransferQueue queue;
        FolderSyncSheet sheet(queue, tree.url(QStringLiteral("L")), tree.url(QStringLiteral("R")));
        // Chosen explicitly, since a sheet starts with a one-way plan.
        sheet.selectDirection(Direction::twoWay);
        sheet.planButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(planned(sheet), planTimeout);
        QCOMPARE(sheet.summaryText(), QStringLiteral("0 copy \u00B7 0 delete \u00B7 0 conflicts"));
        QCOMPARE(sheet.listTitles().size(), 3);
        // A plan exists, but it has nothing to carry out, so Apply stays disabled.
        QVERIFY(!sheet.applyButton()->isEnabled());
    }

    // "Right → Left" is planned with the Right folder as the plan's left root; the lists still
    // speak of the sheet's own Left and Right.
    void rightToLeftListsNameTheSheetsFolders()
    {
        TempTree tree;
        makeFile(tree, QStringLiteral("L/only-left"));
        makeFile(tree, QStringLiteral("R/only-right"));
        TransferQueue queue;
        FolderSyncSheet sheet(queue, tree.url(QStringLiteral("L")), tree.url(QStringLiteral("R")));
        sheet.selectDirection(Direction::rightToLeft);
        sheet.planButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(planned(sheet), planTimeout);
        // With the right folder as the source, only-right has to be copied to the left, and
        // only-left, which the source lacks, has to be deleted there.
        QCOMPARE(sheet.model().copiesLeftToRight(), QStringList());
        QCOMPARE(sheet.model().copiesRightToLeft(), QStringList{QStringLiteral("only-right")});
        QCOMPARE(sheet.model().deletions(), QStringList{QStringLiteral("only-left")});
        // The argument is an index into deletions(). The side is the sheet's Left, although in the
        // plan that folder has the role of the target.
        QCOMPARE(sheet.model().deletionSide(0), QStringLiteral("Left"));
        QCOMPARE(sheet.listTitles().first(), QStringLiteral("Copy Left \u2192 Right (0)"));
        QCOMPARE(sheet.listTitles().at(1), QStringLiteral("Copy Right \u2192 Left (1)"));

        // Another direction drops the plan: Apply never runs a plan no longer described.
        sheet.selectDirection(Direction::leftToRight);
        // The plan goes at once, without waiting, and the sheet is back to its state before Plan
        // was pressed.
        QVERIFY(!sheet.model().plan());
        QCOMPARE(sheet.resultsMessage(), QStringLiteral("Pick two folders, then press Plan."));
        QVERIFY(!sheet.applyButton()->isEnabled());
        // Planning alone must not touch the disk: the file listed for deletion is still there.
        QVERIFY(tree.exists(QStringLiteral("L/only-left")));
    }

    void plannerErrorsAreShown()
    {
        TempTree tree;
        makeFile(tree, QStringLiteral("L/inner/a"));
        makeFile(tree, QStringLiteral("R/a"));
        TransferQueue queue;
        {
            // "gone" is never created in the tree, so planning ends with an error and planned()
            // returns through its planError() half.
            FolderSyncSheet sheet(queue, tree.url(QStringLiteral("gone")), tree.url(QStringLiteral("R")));
            sheet.planButton()->click();
            QTRY_VERIFY_WITH_TIMEOUT(planned(sheet), planTimeout);
            // The expected text is built from SyncError itself, so the test checks which error and
            // which path are shown, not the wording.
            QCOMPARE(sheet.planErrorText(), SyncError::rootMissing(tree.path(QStringLiteral("gone"))).message());
            // The error has its own place. The results area keeps its prompt because there is no
            // plan to show.
            QCOMPARE(sheet.resultsMessage(), QStringLiteral("Pick two folders, then press Plan."));
        }
        // The right folder lies inside the left one. Both exist, so only the nesting can be
        // refused.
        FolderSyncSheet sheet(queue, tree.url(QStringLiteral("L")), tree.url(QStringLiteral("L/inner")));
        sheet.planButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(planned(sheet), planTimeout);
        QCOMPARE(sheet.planErrorText(),
                 SyncError::nestedRoots(tree.path(QStringLiteral("L")), tree.path(QStringLiteral("L/inner"))).message());
        QVERIFY(!sheet.applyButton()->isEnabled());
    }

    // A deletion that fails is reported, never "Applied".
    void failedRemovalsAreShown()
    {
        TempTree tree;
        makeFile(tree, QStringLiteral("L/keep"));
        makeFile(tree, QStringLiteral("R/keep"));
        makeFile(tree, QStringLiteral("R/stale"));
        TransferQueue queue;
        FolderSyncSheet sheet(queue, tree.url(QStringLiteral("L")), tree.url(QStringLiteral("R")));
        sheet.planButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(planned(sheet), planTimeout);
        // No direction was chosen, so this also pins the default: the left folder is the source,
        // and what only the right has is deleted.
        QCOMPARE(sheet.model().deletions(), QStringList{QStringLiteral("stale")});
        // Since planning, a folder stands where the file was: apply removes no folder.
        QVERIFY(QFile::remove(tree.path(QStringLiteral("R/stale"))));
        tree.makeDir(QStringLiteral("R/stale"));
        sheet.applyButton()->click();
        // Waits for the end of applying and not for success, which never comes here: waiting for
        // that would run into the timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.model().isApplying(), planTimeout);
        QVERIFY(!sheet.model().applyDidSucceed());
        // Failed removals are full paths, while deletions() holds paths relative to the folder.
        QCOMPARE(sheet.model().failedRemovals(), QStringList{tree.path(QStringLiteral("R/stale"))});
        QVERIFY(sheet.footerStatus().contains(QStringLiteral("couldn’t be removed")));
        QVERIFY(!sheet.footerStatus().contains(QStringLiteral("Applied")));
    }

    // A file written to between Plan and Apply is left alone, and the sheet lists it where
    // the Apply's outcome shows; the rest of the plan is carried out.
    void changesSincePlanAreListed()
    {
        TempTree tree;
        makeFile(tree, QStringLiteral("L/keep"));
        makeFile(tree, QStringLiteral("R/keep"));
        makeFile(tree, QStringLiteral("R/notes.txt"));
        makeFile(tree, QStringLiteral("R/old.txt"));
        TransferQueue queue;
        FolderSyncSheet sheet(queue, tree.url(QStringLiteral("L")), tree.url(QStringLiteral("R")));
        sheet.planButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(planned(sheet), planTimeout);
        // keep is equal on both sides and stays out of the plan, so just these two are up for
        // deletion.
        QCOMPARE(sheet.model().deletions(), (QStringList{QStringLiteral("notes.txt"), QStringLiteral("old.txt")}));
        QFile notes(tree.path(QStringLiteral("R/notes.txt")));
        // Appending changes both the size and the time the plan was based on.
        QVERIFY(notes.open(QIODevice::Append));
        notes.write("a line written after the plan");
        // Closing flushes the buffered text. Left open, the file on disk could still look
        // unchanged when Apply compares it.
        notes.close();

        sheet.applyButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.model().applyDidSucceed(), planTimeout);
        // An item that was left alone doesn't count as a failure: the apply succeeds and the file
        // is reported here by its full path.
        QCOMPARE(sheet.model().changedSincePlan(), QStringList{tree.path(QStringLiteral("R/notes.txt"))});
        // The changed items come before the plan's own lists.
        QCOMPARE(sheet.listTitles().first(), QStringLiteral("Changed since the plan (1)"));
        QCOMPARE(sheet.footerStatus(),
                 QStringLiteral("Applied. Transfers running in the queue. 1 item changed since the plan and was left alone."));
        QVERIFY(tree.read(QStringLiteral("R/notes.txt")).endsWith("a line written after the plan"));
        // The other deletion was carried out, so one changed file doesn't stop the rest.
        QVERIFY(!tree.exists(QStringLiteral("R/old.txt")));

        // A new plan describes the folders as they are now.
        sheet.planButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(planned(sheet), planTimeout);
        // The list belongs to the last apply and is dropped by the next plan. notes.txt is then
        // judged by its present state.
        QVERIFY(sheet.model().changedSincePlan().isEmpty());
        QCOMPARE(sheet.listTitles().first(), QStringLiteral("Copy Left \u2192 Right (0)"));
    }

    void startingFoldersAndPlanButton()
    {
        TempTree tree;
        tree.makeDir(QStringLiteral("L"));
        TransferQueue queue;
        // An empty URL counts as no folder: the model holds nullopt for the right side, not an
        // empty QUrl.
        FolderSyncSheet sheet(queue, tree.url(QStringLiteral("L")), QUrl());
        QCOMPARE(sheet.model().leftURL(), std::optional<QUrl>(tree.url(QStringLiteral("L"))));
        QVERIFY(!sheet.model().rightURL());
        QVERIFY(!sheet.planButton()->isEnabled());
        sheet.model().setRightURL(tree.url(QStringLiteral("L")));
        // The button asks only that both sides are set, even to the same folder. Whether the pair
        // can be synced is for the planner to say.
        QVERIFY(sheet.planButton()->isEnabled());
    }
};

PELK_TEST_CLASS(FolderSyncSheetTest)
#include "FolderSyncSheetTest.moc"
