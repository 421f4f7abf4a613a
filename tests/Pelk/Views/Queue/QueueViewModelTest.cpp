/*
 * Exercises the queue view model together with the transfer queue beneath it, the row texts and
 * the quit question. Tests of pure arithmetic and wording hand invented job lists to receive() and
 * read the results back at once. Tests of real transfers build a temporary tree, let a
 * TransferQueue work on it, and poll the model until the published lists show the expected state.
 * Some of those start from a queue file written by hand, so that the queue begins with jobs from
 * an earlier run. Each test builds its own queue and model, so no state passes from one to
 * another.
 */
#include "QueueTestSupport.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Models/Queue/QueueTexts.h"
#include "Models/Queue/QueueViewModel.h"

#include "Transfers/TransferQueue.h"
#include "Views/Queue/TransferRowView.h"
#include "Views/Shell/QuitQuestion.h"

#include "Platform/BlockingWait.h"

#include <QSignalSpy>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;
using Kind = TransferStatus::Kind;

namespace {
// Keeps the order and any duplicates of the jobs, so a comparison with a literal list checks which
// jobs passed a filter and also that their order was kept.
QList<Kind> kindsOf(const QList<TransferJob> &jobs)
{
    QList<Kind> kinds;
    for (const TransferJob &job : jobs)
        kinds.append(job.status.kind());
    return kinds;
}
} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot of the same name. Locals are destroyed in reverse order, so the queue, and the
// pulse state or file tree where a test has one, is declared before the model that depends on it.
class QueueViewModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void maths()
    {
        TransferQueue queue;
        // The timer keeps only a reference to this state, so it must outlive the model that owns
        // the timer. The model is declared after it and is therefore destroyed first.
        ManualPulseTimer::State pulse;
        QueueViewModel vm(queue, std::make_unique<ManualPulseTimer>(pulse));
        QVERIFY(waitForFirstList(vm));
        QVERIFY(vm.jobs().isEmpty());
        // With no jobs the sum of the totals is zero, and the progress must come out as 0 rather
        // than as the result of a division by zero.
        QCOMPARE(vm.totalProgress(), 0.0);
        QCOMPARE(vm.activeCount(), 0);
        QVERIFY(!vm.hasPausedJobs());
        QCOMPARE(QueueTexts::queueLabel(vm.activeCount(), false, vm.totalProgress()), QStringLiteral("Idle"));

        vm.receive({job(TransferStatus::running(), 40, 100), job(TransferStatus::completed(), 100, 100)});
        // Progress is weighted by bytes over the whole list, finished jobs included: (40 + 100) /
        // (100 + 100) = 0.7. Only the running job counts as active, which is why the label below
        // says one transfer.
        QCOMPARE(vm.totalProgress(), 0.7);
        QCOMPARE(vm.activeCount(), 1);
        QCOMPARE(vm.completedCount(), 1);
        QCOMPARE(QueueTexts::queueLabel(vm.activeCount(), vm.justCompletedPulse(), vm.totalProgress()),
                 QStringLiteral("1 transfer \u00B7 70%"));

        // Unknown totals add to what is done but not to the whole; never past 1.
        vm.receive({job(TransferStatus::running(), 500), job(TransferStatus::running(), 50, 100)});
        // The job without a total adds 500 bytes done and nothing to the whole, so the raw ratio
        // is 550 / 100 = 5.5, which is capped at 1.
        QCOMPARE(vm.totalProgress(), 1.0);
        // When no job has a known total the whole is 0, and the progress stays at 0 however many
        // bytes are done.
        vm.receive({job(TransferStatus::running(), 500)});
        QCOMPARE(vm.totalProgress(), 0.0);
        vm.receive({job(TransferStatus::paused(), 25, 100), job(TransferStatus::running(), 25, 100)});
        QVERIFY(vm.hasPausedJobs());
        // A paused job still counts as active, hence two transfers, and (25 + 25) / (100 + 100)
        // gives 25%.
        QCOMPARE(QueueTexts::queueLabel(vm.activeCount(), false, vm.totalProgress()), QStringLiteral("2 transfers \u00B7 25%"));
    }

    void filters()
    {
        TransferQueue queue;
        QueueViewModel vm(queue);
        QVERIFY(waitForFirstList(vm));
        // Held in a variable because its id is compared below, to tell this failure from the
        // cancelled job, which has the failed kind as well.
        const TransferJob failed = job(TransferStatus::failed(TransferError::sourceMissing()));
        vm.receive({job(TransferStatus::queued()), job(TransferStatus::running()), job(TransferStatus::paused()),
                    job(TransferStatus::completed()), job(TransferStatus::failed(TransferError::cancelled())), failed,
                    job(TransferStatus::skipped())});
        QCOMPARE(vm.filteredJobs(QueueViewModel::Filter::all).size(), 7);
        // Active means not finished yet, so queued and paused jobs belong to it along with running
        // ones.
        QCOMPARE(kindsOf(vm.filteredJobs(QueueViewModel::Filter::active)), (QList<Kind>{Kind::queued, Kind::running, Kind::paused}));
        QCOMPARE(kindsOf(vm.filteredJobs(QueueViewModel::Filter::completed)), QList<Kind>{Kind::completed});
        // A cancel is the user's own doing, no failure: only "All" lists it, as a skip.
        QCOMPARE(vm.filteredJobs(QueueViewModel::Filter::failed).size(), 1);
        QCOMPARE(vm.filteredJobs(QueueViewModel::Filter::failed).first().id, failed.id);
        QCOMPARE(vm.failedCount(), 1);
        QCOMPARE(vm.cancelledCount(), 1);
        // Every filter must survive the trip to its raw string and back. The check after the loop
        // shows that a string which is no raw value, here the capitalised "All", gives no filter
        // instead of a default one.
        for (QueueViewModel::Filter filter : QueueViewModel::allFilters())
            QCOMPARE(QueueViewModel::filterFromRawValue(QueueViewModel::rawValue(filter)), filter);
        QVERIFY(!QueueViewModel::filterFromRawValue(QStringLiteral("All")));

        // Clearing hides every finished job, the skipped one included.
        vm.clearCompleted();
        // The failed and the cancelled job go too, despite the method's name; only the three
        // unfinished jobs are left.
        QCOMPARE(kindsOf(vm.jobs()), (QList<Kind>{Kind::queued, Kind::running, Kind::paused}));
    }

    // The flag stays on until the interval after the latest completion; several completions
    // in one list make one pulse, and a count that stays or falls makes none.
    void completionPulse()
    {
        TransferQueue queue;
        ManualPulseTimer::State pulse;
        QueueViewModel vm(queue, std::make_unique<ManualPulseTimer>(pulse));
        QVERIFY(waitForFirstList(vm));
        const TransferJob a = job(TransferStatus::completed(), 1, 1);
        const TransferJob b = job(TransferStatus::completed(), 1, 1);
        TransferJob c = job(TransferStatus::running(), 0, 1);
        vm.receive({a, b, c});
        QVERIFY(vm.justCompletedPulse());
        // The count of completed jobs goes from 0 to 2 in one list, and the timer is started once,
        // not once per job.
        QCOMPARE(pulse.starts, 1);
        QCOMPARE(pulse.lastInterval, QueueViewModel::pulseMilliseconds);
        // The literal pins the interval itself: the comparison above would still pass if the
        // constant were changed.
        QCOMPARE(pulse.lastInterval, 1200);
        // The same list again leaves the completed count at 2, so neither the flag nor the timer
        // is touched.
        vm.receive({a, b, c});
        QCOMPARE(pulse.starts, 1);
        c.status = TransferStatus::completed();
        vm.receive({a, b, c}); // a later completion restarts the interval
        QCOMPARE(pulse.starts, 2);
        QVERIFY(vm.justCompletedPulse());
        // Stands in for the interval running out; the flag only falls when the callback given to
        // the timer is called.
        firePulse(pulse);
        QVERIFY(!vm.justCompletedPulse());
        // The count falls from 3 to 1 here, as it does when jobs leave the list, and that must not
        // look like a completion.
        vm.receive({a});
        QCOMPARE(pulse.starts, 2);
    }

    void concurrencyIsClamped_data()
    {
        // The accepted range is 1 to 8. Values outside it move to the nearer end: 0 and -3 become
        // 1, 12 becomes 8.
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("sent");
        QTest::newRow("zero") << 0 << 1;
        QTest::newRow("negative") << -3 << 1;
        QTest::newRow("too many") << 12 << 8;
        QTest::newRow("in range") << 5 << 5;
    }

    void concurrencyIsClamped()
    {
        QFETCH(int, asked);
        QFETCH(int, sent);
        TransferQueue queue;
        QueueViewModel vm(queue);
        vm.setConcurrency(asked);
        // The model has to show the clamped number, not the one asked for, and the queue must hold
        // the same number, or the display and the actual limit would disagree.
        QCOMPARE(vm.concurrency(), sent);
        QCOMPARE(blockingWait(queue.concurrency()), sent);
    }

    void bandwidthIsSentAsGiven()
    {
        TransferQueue queue;
        QueueViewModel vm(queue);
        // An uneven number, so any rounding or change of unit on the way to the queue would show.
        vm.setBandwidthLimit(3'162'277);
        QCOMPARE(vm.bandwidthLimitBps(), std::optional<qint64>(3'162'277));
        QCOMPARE(blockingWait(queue.bandwidthLimitBps()), std::optional<qint64>(3'162'277));
        // No limit has to arrive as an empty optional; a 0 in its place would be a different
        // value.
        vm.setBandwidthLimit(std::nullopt);
        QCOMPARE(blockingWait(queue.bandwidthLimitBps()), std::nullopt);
    }

    // Cleared jobs stay in the queue but never come back to the model, also when the queue
    // publishes its whole list again for a new job.
    void clearedJobsNeverComeBack()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("a.txt"), "alpha");
        tree.makeDir(QStringLiteral("out"));
        TransferQueue queue;
        QueueViewModel vm(queue);
        const TransferJob first = TransferJob::make(TransferKind::copy, tree.url(QStringLiteral("a.txt")), tree.url(QStringLiteral("out/a.txt")));
        blockingWait(queue.enqueue(first));
        QTRY_VERIFY_WITH_TIMEOUT(vm.completedCount() == 1, 20000);
        vm.clearCompleted();
        QVERIFY(vm.jobs().isEmpty());

        const TransferJob second = TransferJob::make(TransferKind::copy, tree.url(QStringLiteral("a.txt")), tree.url(QStringLiteral("out/b.txt")));
        // Enqueued paused so that it stays unfinished until the model resumes it below.
        blockingWait(queue.enqueuePaused(second));
        QTRY_COMPARE_WITH_TIMEOUT(vm.jobs().size(), 1, 20000);
        QCOMPARE(vm.jobs().first().id, second.id);
        // The queue still holds both jobs, which shows that clearing hides the first one in the
        // model and does not remove it from the queue.
        QCOMPARE(blockingWait(queue.jobs()).size(), 2);

        // Resume all resumes it; it completes and is shown until the next clearing.
        vm.resumeAll();
        QTRY_VERIFY_WITH_TIMEOUT(vm.completedCount() == 1, 20000);
        QCOMPARE(vm.jobs().first().id, second.id);
        QVERIFY(tree.exists(QStringLiteral("out/b.txt")));
    }

    // Jobs the queue brings back from its file wait for a start: Resume All gives it (paused
    // jobs alone would leave them waiting), and the counts say how many wait and how many a
    // crash or a quit interrupted.
    void resumeAllStartsJobsBackFromTheFile()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("a.txt"), "alpha");
        tree.makeFile(QStringLiteral("b.txt"), "beta");
        const QString file = tree.path(QStringLiteral("Pelk/transfer_queue.json"));
        // Builds one JSON record. The extra fields come first and must bring their own trailing
        // comma, or be empty. All values go into a single arg() call, which replaces the markers
        // in one pass, so a percent sign within a URL is not taken for a marker.
        const auto record = [&](const QString &name, const char *extra) {
            return QStringLiteral(R"({%1"destination":"%2","id":"%3","kind":"copy","source":"%4"})")
                .arg(QLatin1String(extra), tree.url(QStringLiteral("out/") + name).toString(),
                     QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), tree.url(name).toString());
        };
        tree.makeFile(QStringLiteral("Pelk/transfer_queue.json"),
                      ("[" + record(QStringLiteral("a.txt"), R"("interrupted":true,)") + "," + record(QStringLiteral("b.txt"), "") + "]").toUtf8());
        // Built only after its file has been written, so that there are records to bring back.
        TransferQueue queue(file);
        QueueViewModel vm(queue);
        QTRY_COMPARE_WITH_TIMEOUT(vm.jobs().size(), 2, 20000);
        // The interrupted job is counted among the restored ones as well: 2 restored, of which 1
        // interrupted.
        QCOMPARE(vm.restoredCount(), 2);
        QCOMPARE(vm.interruptedCount(), 1);
        QCOMPARE(kindsOf(vm.jobs()), (QList<Kind>{Kind::queued, Kind::queued}));
        QVERIFY(!vm.hasPausedJobs());

        vm.resumeAll();
        QTRY_COMPARE_WITH_TIMEOUT(vm.completedCount(), 2, 20000);
        // Once run, the jobs no longer count as restored or interrupted, though they remain in the
        // list as completed.
        QCOMPARE(vm.restoredCount(), 0);
        QCOMPARE(vm.interruptedCount(), 0);
        QCOMPARE(tree.read(QStringLiteral("out/a.txt")), QByteArray("alpha"));
        QCOMPARE(tree.read(QStringLiteral("out/b.txt")), QByteArray("beta"));
    }

    // A job back from the queue's file says, by the phase its run had reached, what Resume will
    // do, and its progress reads what is done; then Resume does just that. A move whose copy
    // was committed is never copied again: its copy stands complete and only its source goes.
    void restoredRowsSayWhatResumeDoes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("state"); // the record's fields of a run that had begun
        QTest::addColumn<bool>("copyStands"); // the committed copy is on disk already
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("progress");
        const QString again = QStringLiteral("Interrupted \u00B7 Resume starts it again");
        const QString none = QStringLiteral("Zero bytes / 5 bytes \u00B7 0%");
        // The record holds no count of bytes done, so the full 5 of 5 has to follow from the
        // phase: a move only starts removing its source when its copy is complete.
        QTest::newRow("move, its copy committed")
            << "move" << R"("interrupted":true,"phase":"removingSource",)" << true
            << QStringLiteral("Interrupted \u00B7 Copy complete \u00B7 Resume finishes removing the original")
            << QStringLiteral("5 bytes / 5 bytes \u00B7 100%");
        QTest::newRow("move, copying") << "move" << R"("interrupted":true,"phase":"copying",)" << false << again << none;
        // A missing phase is treated like copying: nothing is assumed to be finished, and the
        // transfer starts again from zero.
        QTest::newRow("move, from a file without phases") << "move" << R"("interrupted":true,)" << false << again << none;
        QTest::newRow("copy, copying") << "copy" << R"("interrupted":true,"phase":"copying",)" << false << again << none;
        // Only a move removes its source; a copy so marked is copied as any other.
        QTest::newRow("copy marked as removing its source")
            << "copy" << R"("interrupted":true,"phase":"removingSource",)" << false << again << none;
        // Without the interrupted field the run never began, so the note speaks of waiting, not of
        // starting again.
        QTest::newRow("copy, not begun") << "copy" << "" << false << QStringLiteral("Waiting for Resume") << none;
    }
    void restoredRowsSayWhatResumeDoes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, state);
        QFETCH(bool, copyStands);
        QFETCH(QString, note);
        QFETCH(QString, progress);
        TempTree tree;
        tree.makeFile(QStringLiteral("a.txt"), "alpha");
        if (copyStands)
            tree.makeFile(QStringLiteral("out/a.txt"), "alpha");
        // The bytesTotal of 5 is the length of "alpha", so the progress texts agree with the real
        // file.
        const QString record = QStringLiteral(R"([{%1"bytesTotal":5,"destination":"%2","id":"%3","kind":"%4","source":"%5"}])")
                                   .arg(state, tree.url(QStringLiteral("out/a.txt")).toString(),
                                        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), kind,
                                        tree.url(QStringLiteral("a.txt")).toString());
        tree.makeFile(QStringLiteral("Pelk/transfer_queue.json"), record.toUtf8());
        TransferQueue queue(tree.path(QStringLiteral("Pelk/transfer_queue.json")));
        QueueViewModel vm(queue);
        QTRY_COMPARE_WITH_TIMEOUT(vm.jobs().size(), 1, 20000);
        const TransferJob back = vm.jobs().first();
        QCOMPARE(TransferRowView::note(back), note);
        QCOMPARE(TransferRowView::progressLabel(back), progress);
        // With a single job in the list, the overall progress and that of its row must be the same
        // number: 1 for the committed move, 0 for the other rows.
        QCOMPARE(vm.totalProgress(), TransferRowView::progressFraction(back));

        vm.resumeAll();
        QTRY_COMPARE_WITH_TIMEOUT(vm.completedCount(), 1, 20000);
        QCOMPARE(tree.read(QStringLiteral("out/a.txt")), QByteArray("alpha"));
        // A copy leaves its source in place and a move does not, whichever phase the run was
        // resumed from.
        QCOMPARE(tree.exists(QStringLiteral("a.txt")), kind == QLatin1String("copy"));
        QCOMPARE(TransferRowView::progressLabel(vm.jobs().first()), QStringLiteral("5 bytes / 5 bytes \u00B7 100%"));
    }

    // A quit stops every transfer under way and removes what it wrote, except the copy of a
    // move that was removing its source: that copy stays and the question says so, or the
    // user would think the move undone and go looking for the original.
    void quitSaysWhatAMoveKeeps_data()
    {
        QTest::addColumn<QList<TransferJob>>("jobs");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("finishing");
        QTest::addColumn<QString>("detailHas");
        TransferJob finishing = job(TransferStatus::running(), 5, 5, TransferKind::move);
        finishing.phase = TransferPhase::removingSource;
        TransferJob copyingMove = job(TransferStatus::running(), 2, 5, TransferKind::move);
        copyingMove.phase = TransferPhase::copying;
        // A copy given the phase that only means something for a move; its kind must win, so it is
        // not counted as finishing.
        TransferJob markedCopy = job(TransferStatus::running(), 5, 5);
        markedCopy.phase = TransferPhase::removingSource;
        TransferJob waitingFromFile = job(TransferStatus::queued());
        waitingFromFile.restored = true;
        QTest::newRow("a copy") << QList<TransferJob>{job(TransferStatus::running(), 1, 5)} << 1 << 0
                                << QStringLiteral("what it has written so far is removed");
        QTest::newRow("a move still copying") << QList<TransferJob>{copyingMove} << 1 << 0
                                              << QStringLiteral("what it has written so far is removed");
        QTest::newRow("a move removing its source") << QList<TransferJob>{finishing} << 1 << 1 << QStringLiteral("the copy stays");
        // Both entries are the same job with the same id, and they still count as two: the
        // counting goes by entries.
        QTest::newRow("two moves removing their sources")
            << QList<TransferJob>{finishing, finishing} << 2 << 2 << QStringLiteral("the copies stay");
        // The queued job counts as under way, giving 3. Only one of them keeps its copy, so the
        // text says "that copy" to set it apart from the two whose output goes.
        QTest::newRow("one of three") << QList<TransferJob>{finishing, copyingMove, job(TransferStatus::queued())} << 3 << 1
                                      << QStringLiteral("that copy stays");
        QTest::newRow("a copy is never a move") << QList<TransferJob>{markedCopy} << 1 << 0
                                                << QStringLiteral("what it has written so far is removed");
        // A queued job back from the file has not been started in this run, so a quit stops
        // nothing there; a completed one has nothing left to stop. Only the finishing move is
        // counted.
        QTest::newRow("waiting from the file, done, failed: not under way")
            << QList<TransferJob>{waitingFromFile, job(TransferStatus::completed(), 5, 5), finishing} << 1 << 1
            << QStringLiteral("the copy stays");
    }
    void quitSaysWhatAMoveKeeps()
    {
        QFETCH(QList<TransferJob>, jobs);
        QFETCH(int, count);
        QFETCH(int, finishing);
        QFETCH(QString, detailHas);
        TransferQueue queue;
        QueueViewModel vm(queue);
        vm.receive(jobs);
        const QuitQuestion::UnderWay underWay = QuitQuestion::transfersUnderWay(vm);
        QCOMPARE(underWay.count, count);
        QCOMPARE(underWay.finishingMoves, finishing);
        const QString detail = QueueTexts::quitDetail(underWay.count, underWay.finishingMoves);
        QVERIFY2(detail.contains(detailHas), qPrintable(detail));
        QVERIFY(detail.endsWith(QLatin1Char('.')));
    }

    void pauseAllSkipsPausedJobs()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("a.txt"), "alpha");
        TransferQueue queue;
        QueueViewModel vm(queue);
        const TransferJob paused = TransferJob::make(TransferKind::copy, tree.url(QStringLiteral("a.txt")), tree.url(QStringLiteral("b.txt")));
        blockingWait(queue.enqueuePaused(paused));
        QTRY_COMPARE_WITH_TIMEOUT(vm.jobs().size(), 1, 20000);
        // Attached after the paused job has shown up, so the list that brought it is not counted.
        QSignalSpy lists(&vm, &QueueViewModel::jobsChanged);
        vm.pauseAll(); // nothing queued or running: nothing is sent, nothing published
        // Waits for an answer from the queue and then delivers pending events, so that a list
        // published because of pauseAll() has had its chance to arrive before the count is
        // checked.
        blockingWait(queue.jobs());
        QCoreApplication::processEvents();
        QCOMPARE(lists.count(), 0);
        // Unlike pausing, cancelling does reach a paused job. It ends as cancelled, not as a
        // failure, and since it never ran, no destination file appears.
        vm.cancelAll();
        QTRY_COMPARE_WITH_TIMEOUT(vm.cancelledCount(), 1, 20000);
        QCOMPARE(vm.failedCount(), 0);
        QVERIFY(!tree.exists(QStringLiteral("b.txt")));
    }
};

// The class is declared in a source file and uses Q_OBJECT, so the moc output has to be included
// after it; without that include its meta-object code would be missing.
PELK_TEST_CLASS(QueueViewModelTest)
#include "QueueViewModelTest.moc"
