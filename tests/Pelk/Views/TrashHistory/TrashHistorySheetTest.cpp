#include "TestRegistry.h"
#include "TempTree.h"

#include "Models/TrashLog/TrashLog.h"
#include "Platform/BlockingWait.h"
#include "Platform/JsonFile.h"
#include "Platform/Trash.h"
#include "Views/TrashHistory/TrashHistoryModel.h"
#include "Views/TrashHistory/TrashHistorySheet.h"

#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Pelk;
using PelkTest::TempTree;

class TrashHistorySheetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listsNewestFirstAndRecovers()
    {
        TempTree tree;
        TrashLog log(tree.path(QStringLiteral("trash_log.json")));
        TrashHistorySheet sheet(log);
        QVERIFY(sheet.isShowingEmptyState());
        QVERIFY(!sheet.clearButton()->isEnabled());

        double clock = 100;
        log.setClock([&clock] { return JsonFile::fromReferenceSeconds(clock); });
        const QString older = tree.makeFile(QStringLiteral("gone/older.txt"), "12345");
        log.record({QUrl::fromLocalFile(older)});
        clock = 200;
        const QString newer = tree.makeFile(QStringLiteral("here/newer.txt"));
        log.record({QUrl::fromLocalFile(newer), QUrl::fromLocalFile(tree.path(QStringLiteral("here/never.txt")))});
        QVERIFY(!sheet.isShowingEmptyState());
        QVERIFY(sheet.clearButton()->isEnabled());
        TrashHistoryModel *model = sheet.model();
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
        QVERIFY(QDir(tree.path(QStringLiteral("gone"))).removeRecursively());
        blockingWait(sheet.attemptRecover(2));
        QCOMPARE(sheet.errorBanner()->text(), QStringLiteral("older.txt: The original folder no longer exists."));
        QVERIFY(!sheet.errorBanner()->isHidden());
        QCOMPARE(model->rowCount(), 3);

        blockingWait(sheet.attemptRecover(0));
        QVERIFY(sheet.errorBanner()->isHidden());
        QVERIFY(tree.exists(QStringLiteral("here/newer.txt")));
        QCOMPARE(model->rowCount(), 2);

        sheet.clearButton()->click();
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(sheet.isShowingEmptyState());
        log.flush();
        QCOMPARE(PelkTest::readFile(log.storePath()), QByteArray("[]"));
    }
};

PELK_TEST_CLASS(TrashHistorySheetTest)
#include "TrashHistorySheetTest.moc"
