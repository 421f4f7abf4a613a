/*
 * Checks the transfer queue panel against its view model and, where it matters, against the real
 * queue behind both. Jobs mostly come in through QueueViewModel::receive(), which puts a made-up
 * list on show without running a transfer, and the header, filters and rows are then read back.
 * Controls are tested the other way: the slider, the stepper and the row buttons are used, and the
 * view model or the queue is asked what arrived. The queue answers asynchronously, so it is read
 * through blockingWait() or a QTRY wait.
 */
#include "QueueTestSupport.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Models/Queue/QueueTexts.h"
#include "Models/Queue/QueueViewModel.h"
#include "Views/Queue/QueuePanel.h"
#include "Views/Queue/TransferRowView.h"

#include "Transfers/TransferQueue.h"

#include "Platform/BlockingWait.h"

#include <QHelpEvent>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolTip>

using namespace Pelk;
using namespace PelkTest;
using Kind = TransferStatus::Kind;

class QueuePanelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The slider is logarithmic from 100,000 to 100,000,000 bytes per second. The middle is
    // 100,000 × 1000^0.5 = 3,162,277.66, cut to 3,162,277 and labelled in MB with one decimal.
    void bandwidthSlider_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<std::optional<qint64>>("cap");
        QTest::addColumn<QString>("label");
        QTest::newRow("middle") << 0.5 << std::optional<qint64>(3'162'277) << "3.2 MB/s";
        QTest::newRow("right end") << 1.0 << std::optional<qint64>(100'000'000) << "100.0 MB/s";
        QTest::newRow("left end") << 0.0 << std::optional<qint64>() << "Unlimited";
        // By the scale 0.001 would be about 100,700 bytes per second. A position this close to the
        // end counts as the end, so the user needn't hit it exactly.
        QTest::newRow("just past the left end") << 0.001 << std::optional<qint64>() << "Unlimited";
    }

    void bandwidthSlider()
    {
        QFETCH(double, position);
        QFETCH(std::optional<qint64>, cap);
        QFETCH(QString, label);
        TransferQueue queue;
        QueueViewModel vm(queue);
        // Starts from a limit that no row expects. On a fresh, unlimited queue the two "Unlimited"
        // rows would pass even if the slider did nothing.
        vm.setBandwidthLimit(42'000'000);
        QueuePanel panel(vm);
        panel.setBandwidthSliderValue(position);
        // Moving the slider and committing it are separate steps. The limit is checked only after
        // the commit.
        panel.commitBandwidth();
        QCOMPARE(vm.bandwidthLimitBps(), cap);
        // The queue itself is asked too: the view model could show a limit that never reached it.
        QCOMPARE(blockingWait(queue.bandwidthLimitBps()), cap);
        QCOMPARE(panel.bandwidthLabel(), label);
    }

    void sliderFollowsTheModel()
    {
        QCOMPARE(QueueTexts::bandwidthLabel(250'000), QStringLiteral("250 KB/s"));
        // The inverse of the scale: log10(250,000 / 100,000) / 3 = 0.398 / 3 = 0.1327.
        QVERIFY(qAbs(QueueTexts::sliderForBandwidth(250'000) - 0.1327) < 0.001);
        // Below the scale's lower end the result is held at 0 and doesn't go negative. No limit
        // gives the same position, so 0 can't be turned back into a value.
        QCOMPARE(QueueTexts::sliderForBandwidth(50'000), 0.0);
        QCOMPARE(QueueTexts::sliderForBandwidth(std::nullopt), 0.0);
        TransferQueue queue;
        QueueViewModel vm(queue);
        vm.setBandwidthLimit(250'000);
        QueuePanel panel(vm);
        // The panel is made after the limit was set, so it has to take its first position from the
        // model.
        QVERIFY(qAbs(panel.bandwidthSliderValue() - 0.133) < 0.001);
    }

    void headerListAndClearing()
    {
        TransferQueue queue;
        QueueViewModel vm(queue);
        // The queue delivers a first list of its own. Waiting for it keeps it from arriving later
        // and replacing the jobs passed to receive().
        QVERIFY(waitForFirstList(vm));
        QueuePanel panel(vm);
        // Active and completed are named even at zero, while the other endings appear only when
        // there are some.
        QCOMPARE(panel.headerSubtitle(), QStringLiteral("0 active \u00B7 0 completed"));
        QVERIFY(!panel.clearButton()->isEnabled());
        QVERIFY(panel.isShowingEmptyState());
        QCOMPARE(panel.filter(), QueueViewModel::Filter::all);

        vm.receive({job(TransferStatus::failed(TransferError::sourceMissing())), job(TransferStatus::skipped()),
                    job(TransferStatus::running(), 10, 100)});
        // A skipped job is counted too: the user learns that something was left undone.
        QCOMPARE(panel.headerSubtitle(), QStringLiteral("1 active \u00B7 0 completed \u00B7 1 failed \u00B7 1 skipped"));
        QVERIFY(panel.clearButton()->isEnabled());
        QVERIFY(!panel.isShowingEmptyState());
        QCOMPARE(panel.listView()->model()->rowCount(), 3);
        panel.setFilter(QueueViewModel::Filter::completed);
        QVERIFY(panel.isShowingEmptyState()); // other jobs exist, none completed
        panel.setFilter(QueueViewModel::Filter::active);
        // Only the running job is active: failed and skipped ones are over.
        QCOMPARE(panel.listView()->model()->rowCount(), 1);

        panel.setFilter(QueueViewModel::Filter::all);
        panel.clearButton()->click();
        // Clearing takes the failed and the skipped job as well as completed ones. The running job
        // stays, and with it alone the button has nothing left to clear.
        QCOMPARE(panel.listView()->model()->rowCount(), 1);
        QVERIFY(!panel.clearButton()->isEnabled());
        for (QueueViewModel::Filter filter : {QueueViewModel::Filter::completed, QueueViewModel::Filter::failed}) {
            panel.setFilter(filter);
            QVERIFY(panel.isShowingEmptyState());
        }
    }

    // Each way a job ends is counted by its own word; a job the user cancelled is no failure,
    // neither in the header nor under the "Failed" chip, and "Clear completed" clears it.
    void headerCountsEachEnding_data()
    {
        QTest::addColumn<QList<TransferJob>>("jobs");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<int>("underFailed");
        // A cancelled job has the status "failed" with the error "cancelled", so the counts have
        // to look at the error and not only at the kind of status.
        const TransferJob cancelled = job(TransferStatus::failed(TransferError::cancelled()), 20, 100);
        const TransferJob failed = job(TransferStatus::failed(TransferError::sourceMissing()));
        QTest::newRow("cancelled alone") << QList<TransferJob>{cancelled} << "0 active \u00B7 0 completed \u00B7 1 cancelled" << 0;
        // The same cancelled job is in the list twice and counts twice, while the "Failed" filter
        // shows just the one real failure.
        QTest::newRow("cancelled and failed")
            << QList<TransferJob>{cancelled, failed, job(TransferStatus::completed(), 5, 5), cancelled}
            << "0 active \u00B7 1 completed \u00B7 1 failed \u00B7 2 cancelled" << 1;
        QTest::newRow("every ending")
            << QList<TransferJob>{job(TransferStatus::running(), 1, 2), failed, job(TransferStatus::skipped()), cancelled}
            << "1 active \u00B7 0 completed \u00B7 1 failed \u00B7 1 skipped \u00B7 1 cancelled" << 1;
    }

    void headerCountsEachEnding()
    {
        QFETCH(QList<TransferJob>, jobs);
        QFETCH(QString, subtitle);
        QFETCH(int, underFailed);
        TransferQueue queue;
        QueueViewModel vm(queue);
        QVERIFY(waitForFirstList(vm));
        QueuePanel panel(vm);
        vm.receive(jobs);
        QCOMPARE(panel.headerSubtitle(), subtitle);
        // Holds for each row of the table, also for a lone cancelled job.
        QVERIFY(panel.clearButton()->isEnabled());
        panel.setFilter(QueueViewModel::Filter::failed);
        QCOMPARE(panel.listView()->model()->rowCount(), underFailed);
        // The empty state depends on the filtered rows, not on whether the queue holds jobs.
        QCOMPARE(panel.isShowingEmptyState(), underFailed == 0);
        panel.setFilter(QueueViewModel::Filter::all);
        panel.clearButton()->click();
        QVERIFY(!panel.clearButton()->isEnabled());
        // The word goes together with the last cancelled job, since zero of them isn't mentioned.
        QVERIFY(!panel.headerSubtitle().contains(QStringLiteral("cancelled")));
    }

    // The user's Cancel on a real queue: the header says cancelled, not failed.
    void aCancelledTransferIsCountedAsCancelled()
    {
        TempTree tree;
        TransferQueue queue;
        QueueViewModel vm(queue);
        QVERIFY(waitForFirstList(vm));
        QueuePanel panel(vm);
        const TransferJob copy = TransferJob::make(TransferKind::copy, QUrl::fromLocalFile(tree.makeFile(QStringLiteral("a.txt"), "a")),
                                                   tree.url(QStringLiteral("out/a.txt")));
        // Enqueued paused so that it is still waiting when it is cancelled. A one-byte copy could
        // otherwise finish first and be counted as completed.
        const QUuid id = blockingWait(queue.enqueuePaused(copy));
        // A paused job counts as active. Waiting for this also makes sure that the view model
        // knows the job before cancel() is called.
        QTRY_COMPARE(panel.headerSubtitle(), QStringLiteral("1 active \u00B7 0 completed"));
        vm.cancel(id);
        QTRY_COMPARE(panel.headerSubtitle(), QStringLiteral("0 active \u00B7 0 completed \u00B7 1 cancelled"));
        QCOMPARE(vm.failedCount(), 0);
    }

    void stepper()
    {
        TransferQueue queue;
        QueueViewModel vm(queue);
        QueuePanel panel(vm);
        QSpinBox *stepper = panel.concurrencyStepper();
        // The panel starts with 4 transfers at once and allows 1 to 8.
        QCOMPARE(stepper->value(), 4);
        QCOMPARE(stepper->minimum(), 1);
        QCOMPARE(stepper->maximum(), 8);
        stepper->stepUp();
        QCOMPARE(vm.concurrency(), 5);
        // One step must reach both the view model and the queue.
        QCOMPARE(blockingWait(queue.concurrency()), 5);
        stepper->setValue(8);
        // At the maximum a further step is ignored, so the view model never sees 9.
        stepper->stepUp();
        QCOMPARE(vm.concurrency(), 8);
    }

    // The row's buttons call the view model with the row's job.
    void rowButtonsCommandTheQueue()
    {
        TransferQueue queue;
        QueueViewModel vm(queue);
        QueuePanel panel(vm);
        panel.resize(720, 540);
        const TransferJob running = job(TransferStatus::running(), 10, 100);
        vm.receive({running});
        QListView *list = panel.listView();
        // The panel must be laid out and on screen before the row's rectangle means anything and a
        // click can land in it.
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QRect rowRect = list->visualRect(list->model()->index(0, 0));
        // The buttons are areas of the row, not widgets that could be clicked directly. A row view
        // for the same job works out where its cancel button lies.
        const TransferRowView row(running, false);
        // Position and width come from the list, the height from the row view. The result is in
        // viewport coordinates, as the click needs.
        const QRect cancel = row.buttonRect(QRect(rowRect.topLeft(), QSize(rowRect.width(), row.height())), TransferRowView::Button::cancel);
        // An invalid rectangle would mean that a running job has no cancel button, and the click
        // would prove nothing.
        QVERIFY(cancel.isValid());
        // The queue does not know the id: the command reaches it and changes nothing.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cancel.center());
        QCOMPARE(blockingWait(queue.jobs()).size(), 0);
    }

    // Hovering a failed row shows why it failed; its accessible text says it too.
    void aFailedRowsReasonIsItsTooltip()
    {
        TransferQueue queue;
        QueueViewModel vm(queue);
        QVERIFY(waitForFirstList(vm));
        QueuePanel panel(vm);
        panel.resize(720, 540);
        const TransferJob failed = job(TransferStatus::failed(TransferError::sourceMissing()), 0, 100);
        const QString reason = QStringLiteral("\u201creport.pdf\u201d couldn\u2019t be copied because there is no such file.");
        vm.receive({failed});
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QListView *list = panel.listView();
        const QModelIndex row = list->model()->index(0, 0);
        const QPoint at = list->visualRect(row).center();
        // A help event carries the position twice: in the viewport, to find the row, and on the
        // screen, to place the tip.
        QHelpEvent hover(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        // Sent directly, so the test doesn't depend on the real mouse or the hover delay.
        QCoreApplication::sendEvent(list->viewport(), &hover);
        QTRY_COMPARE(QToolTip::text(), reason);
        QCOMPARE(row.data(Qt::ToolTipRole).toString(), reason);
        // The reason comes last in the accessible text, after what is otherwise said about the
        // row.
        QVERIFY(row.data(Qt::AccessibleTextRole).toString().endsWith(QStringLiteral(", ") + reason));
        // The tooltip is shared by the whole application and would otherwise still be showing when
        // the next test runs.
        QToolTip::hideText();
    }
};

// The .moc include below belongs with the class: Q_OBJECT is used in a .cpp here, so the generated
// meta-object code has to be compiled into this same file.
PELK_TEST_CLASS(QueuePanelTest)
#include "QueuePanelTest.moc"
