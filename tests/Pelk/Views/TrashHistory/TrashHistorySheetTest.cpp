/*
 * Drives the trash history sheet against a real log file and real moves to the Trash, from the
 * list it shows to the files it puts back. The log holds the records, the model shows them newest
 * first, and the delegate turns a click on a row's button into a signal that leads to a recovery.
 * Recovery is asynchronous, so the tests either block on the returned task or poll until the file
 * or the finish signal appears. Times come from clocks the tests set, which keeps the row order
 * and the "ago" texts predictable.
 */
#include "TestRegistry.h"
#include "OwnClickRows.h"
#include "TempTree.h"

#include "Models/TrashLog/TrashLog.h"
#include "Platform/BlockingWait.h"
#include "Platform/JsonFile.h"
#include "Platform/Trash.h"
#include "Views/TrashHistory/TrashHistoryDelegate.h"
#include "Views/TrashHistory/TrashHistoryModel.h"
#include "Views/TrashHistory/TrashHistorySheet.h"

#include <QFile>
#include <QHash>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Pelk;
using PelkTest::TempTree;

// Every test builds its own temporary tree and log, so nothing is carried from one to the next.
// Row numbers count from the newest record: row 0 is the last one logged, and the rows below move
// up when it is recovered.
class TrashHistorySheetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Walks one sheet from empty to filled, through a failed and a successful recovery, and back
    // to empty by the clear button. The sheet is built before anything is recorded, so the checks
    // also show that it follows the log as it changes.
    void listsNewestFirstAndRecovers()
    {
        TempTree tree;
        TrashLog log(tree.path(QStringLiteral("trash_log.json")));
        TrashHistorySheet sheet(log);
        QVERIFY(sheet.isShowingEmptyState());
        QVERIFY(!sheet.clearButton()->isEnabled());

        double clock = 100;
        // The clock is captured by reference, so assigning to `clock` later moves the log's time
        // without setting a new clock.
        log.setClock([&clock] { return JsonFile::fromReferenceSeconds(clock); });
        const QString older = tree.makeFile(QStringLiteral("gone/older.txt"), "12345");
        log.record({QUrl::fromLocalFile(older)});
        clock = 200;
        const QString newer = tree.makeFile(QStringLiteral("here/newer.txt"));
        // never.txt is not created. It still gets a row, but its size text stays empty, whereas
        // the 5 bytes of older.txt show as "1 KB".
        log.record({QUrl::fromLocalFile(newer), QUrl::fromLocalFile(tree.path(QStringLiteral("here/never.txt")))});
        QVERIFY(!sheet.isShowingEmptyState());
        QVERIFY(sheet.clearButton()->isEnabled());
        TrashHistoryModel *model = sheet.model();
        // The model has a clock of its own for the time texts. At 260 the record made at 200 is 60
        // seconds old, hence "1 min. ago".
        sheet.model()->setClock([] { return JsonFile::fromReferenceSeconds(260); });
        QCOMPARE(model->rowCount(), 3);
        // Newest first; the two recorded at one moment keep the log's order.
        QCOMPARE(model->index(0).data(TrashHistoryModel::NameRole).toString(), QStringLiteral("newer.txt"));
        QCOMPARE(model->index(1).data(TrashHistoryModel::NameRole).toString(), QStringLiteral("never.txt"));
        QCOMPARE(model->index(2).data(TrashHistoryModel::NameRole).toString(), QStringLiteral("older.txt"));
        QCOMPARE(model->index(1).data(TrashHistoryModel::SizeTextRole).toString(), QString());
        QCOMPARE(model->index(2).data(TrashHistoryModel::SizeTextRole).toString(), QStringLiteral("1 KB"));
        QCOMPARE(model->index(0).data(TrashHistoryModel::TimeTextRole).toString(), QStringLiteral("1 min. ago"));

        Trash::moveToTrash(older);
        Trash::moveToTrash(newer);
        // The folder may go only after older.txt has been moved to the Trash; earlier, the file
        // would be deleted along with it. With its folder missing, the recovery of row 2 fails,
        // puts the reason in the banner and keeps the row.
        QVERIFY(QDir(tree.path(QStringLiteral("gone"))).removeRecursively());
        blockingWait(sheet.attemptRecover(2));
        QCOMPARE(sheet.errorBanner()->text(), QStringLiteral("older.txt: The original folder no longer exists."));
        QVERIFY(!sheet.errorBanner()->isHidden());
        QCOMPARE(model->rowCount(), 3);

        blockingWait(sheet.attemptRecover(0));
        // A successful recovery hides the banner left by the failed one and drops its row, leaving
        // never.txt and older.txt.
        QVERIFY(sheet.errorBanner()->isHidden());
        QVERIFY(tree.exists(QStringLiteral("here/newer.txt")));
        QCOMPARE(model->rowCount(), 2);

        sheet.clearButton()->click();
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(sheet.isShowingEmptyState());
        // The store file is read only after the flush, when the cleared log must have reached the
        // disk as an empty JSON array.
        log.flush();
        QCOMPARE(PelkTest::readFile(log.storePath()), QByteArray("[]"));
    }

    // a.txt trashed (version 1), a new a.txt trashed (version 2): two rows. Recover on the
    // older row puts back version 1; the row left describes version 2, which is what the Trash
    // still holds, and puts it back in its turn.
    void theOlderRowPutsBackTheOlderVersion()
    {
        TempTree tree;
        TrashLog log(tree.path(QStringLiteral("trash_log.json")));
        double clock = 100;
        log.setClock([&clock] { return JsonFile::fromReferenceSeconds(clock); });
        TrashHistorySheet sheet(log);
        const QString path = tree.makeFile(QStringLiteral("docs/a.txt"), "version 1");
        const TrashedItem first = Trash::moveToTrash(path);
        // recordTrashed takes what moveToTrash returned, so it can only follow the move, unlike
        // record in the tests that log a path while the file is still in place.
        log.recordTrashed({first});
        // Trashed a minute before the second version, as the Trash notes it.
        const QString format = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
        // The info file keeps the date to the second, and two moves in a quick test can share one.
        // Setting the first date back by 60 seconds makes the two entries for the same path differ
        // in age. The log's own clock moves separately, from 100 to 200.
        QByteArray info = PelkTest::readFile(first.infoPath);
        info.replace(first.deletionDate.toString(format).toLatin1(), first.deletionDate.addSecs(-60).toString(format).toLatin1());
        QFile rewritten(first.infoPath);
        QVERIFY(rewritten.open(QIODevice::WriteOnly | QIODevice::Truncate));
        rewritten.write(info);
        rewritten.close();
        clock = 200;
        tree.makeFile(QStringLiteral("docs/a.txt"), "the second version");
        log.recordTrashed({Trash::moveToTrash(path)});
        TrashHistoryModel *model = sheet.model();
        QCOMPARE(model->rowCount(), 2);
        // The sizes tell the versions apart: "version 1" has 9 bytes and "the second version" has
        // 18. Row 1 is the older record.
        QCOMPARE(model->recordAt(1).sizeBytes, std::optional<qint64>(9));

        blockingWait(sheet.attemptRecover(1));
        QVERIFY(sheet.errorBanner()->isHidden());
        QCOMPARE(tree.read(QStringLiteral("docs/a.txt")), QByteArray("version 1"));
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->recordAt(0).sizeBytes, std::optional<qint64>(18));
        // Looks in the Trash itself and not just at the rows: the one entry left for this path
        // must be the 18-byte version, matching the row that stayed.
        const QList<TrashEntry> left = Trash::entriesOf(Trash::trashFolders(), path);
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().size, std::optional<qint64>(18));

        // Version 1 now stands at docs/a.txt. Moving it aside frees the original place for the
        // second version.
        QVERIFY(QFile::rename(path, tree.path(QStringLiteral("docs/first.txt"))));
        blockingWait(sheet.attemptRecover(0));
        QVERIFY(sheet.errorBanner()->isHidden());
        QCOMPARE(tree.read(QStringLiteral("docs/a.txt")), QByteArray("the second version"));
        QCOMPARE(model->rowCount(), 0);
    }

    // Recover takes only a click that is wholly its own, as a push button does: the left
    // button pressed over it and released over it.
    void recoverTakesOnlyItsOwnClick_data()
    {
        PelkTest::addOwnClickRows();
    }
    // Presses and releases at places named by the data row and checks that the button reports only
    // when `clicks` says so. The signal is counted right after the release, while the file's
    // return is polled for up to 30 seconds.
    void recoverTakesOnlyItsOwnClick()
    {
        QFETCH(QString, pressOn);
        QFETCH(QString, releaseOn);
        QFETCH(bool, clicks);
        TempTree tree;
        TrashLog log(tree.path(QStringLiteral("trash_log.json")));
        double clock = 100;
        log.setClock([&clock] { return JsonFile::fromReferenceSeconds(clock); });
        for (const char *name : {"older.txt", "newer.txt"}) {
            const QString path = tree.makeFile(QStringLiteral("here/") + QLatin1String(name), "x");
            log.record({QUrl::fromLocalFile(path)});
            Trash::moveToTrash(path);
            // Ten seconds between records give newer.txt the later time, so it is row 0.
            clock += 10;
        }
        TrashHistorySheet sheet(log);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.model()->rowCount(), 2);
        auto *delegate = qobject_cast<TrashHistoryDelegate *>(sheet.list()->itemDelegate());
        QVERIFY(delegate);
        QSignalSpy recoveries(delegate, &TrashHistoryDelegate::recoverClicked);
        const QRect first = sheet.list()->visualRect(sheet.model()->index(0));
        const QRect second = sheet.list()->visualRect(sheet.model()->index(1));
        // The names must match those in the shared data rows: value() gives the point (0, 0) for
        // an unknown name, and the test would then click there without complaint.
        const QHash<QString, QPoint> places{{QStringLiteral("button"), TrashHistoryDelegate::buttonRect(first).center()},
                                            {QStringLiteral("text"), QPoint(first.left() + 60, first.center().y())},
                                            {QStringLiteral("next"), TrashHistoryDelegate::buttonRect(second).center()}};
        // An item view receives its mouse events on the viewport, and visualRect uses the
        // viewport's coordinates, so the events go there and not to the list.
        QWidget *viewport = sheet.list()->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, places.value(pressOn));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, places.value(releaseOn));
        QCOMPARE(recoveries.count(), clicks ? 1 : 0);
        if (clicks) {
            // The signal carries the row that was clicked, here the newest one.
            QCOMPARE(recoveries.first().first().toInt(), 0);
            QTRY_VERIFY_WITH_TIMEOUT(tree.exists(QStringLiteral("here/newer.txt")), 30000);
        }
    }

    // A quick double click on "Recover" puts back one item: the first click recovers the row,
    // the next row slides under the pointer, and what is left of the double click recovers
    // nothing, whether the window system hands the second press on before the double click or
    // the double click alone, then the release.
    void aDoubleClickRecoversOneItem_data()
    {
        QTest::addColumn<bool>("secondPress");
        QTest::newRow("double click, release") << false;
        QTest::newRow("press, double click, release") << true;
    }
    void aDoubleClickRecoversOneItem()
    {
        QFETCH(bool, secondPress);
        TempTree tree;
        TrashLog log(tree.path(QStringLiteral("trash_log.json")));
        double clock = 100;
        log.setClock([&clock] { return JsonFile::fromReferenceSeconds(clock); });
        QStringList paths;
        for (const char *name : {"first.txt", "second.txt", "third.txt"}) {
            paths << tree.makeFile(QStringLiteral("here/") + QLatin1String(name), "x");
            log.record({QUrl::fromLocalFile(paths.last())});
            // The records get the times 100, 110 and 120, so third.txt is on top, then second.txt,
            // then first.txt.
            clock += 10;
        }
        for (const QString &path : std::as_const(paths))
            Trash::moveToTrash(path);
        TrashHistorySheet sheet(log);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QWidget *viewport = sheet.list()->viewport();
        // A function and not a fixed point, because the row's rectangle has to be looked up again
        // after the first recovery to show that the next button has taken the same place.
        const auto recoverButton = [&sheet] {
            return TrashHistoryDelegate::buttonRect(sheet.list()->visualRect(sheet.model()->index(0))).center();
        };
        QCOMPARE(sheet.model()->index(0).data(TrashHistoryModel::NameRole).toString(), QStringLiteral("third.txt"));
        // Both spies must exist before the first click, or a signal could pass uncounted.
        QSignalSpy finished(&sheet, &TrashHistorySheet::recoverFinished);
        auto *delegate = qobject_cast<TrashHistoryDelegate *>(sheet.list()->itemDelegate());
        QVERIFY(delegate);
        QSignalSpy recoveries(delegate, &TrashHistoryDelegate::recoverClicked);
        const QPoint at = recoverButton();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        // Counted rather than waited for: a busy machine may take a while, or none at all.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QCOMPARE(sheet.model()->rowCount(), 2);
        QCOMPARE(recoverButton(), at); // the next record's button is where the pointer is
        if (secondPress)
            QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
        QCOMPARE(recoveries.count(), 1); // the button reports at once, and only the first click
        QVERIFY(tree.exists(QStringLiteral("here/third.txt")));

        // A click of its own recovers the next one, and only it.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QCOMPARE(recoveries.count(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 30000);
        QVERIFY(tree.exists(QStringLiteral("here/second.txt")));
        QVERIFY(!tree.exists(QStringLiteral("here/first.txt")));
        QCOMPARE(sheet.model()->rowCount(), 1);
    }
};

PELK_TEST_CLASS(TrashHistorySheetTest)
#include "TrashHistorySheetTest.moc"
