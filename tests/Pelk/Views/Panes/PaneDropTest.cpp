#include "PaneTestSupport.h"
#include "TestRegistry.h"

#include "Models/Panes/DragPayloads.h"
#include "Transfers/TransferQueue.h"
#include "Views/DragDrop/DropHandler.h"
#include "Views/DragDrop/DropHighlight.h"
#include "Views/FileList/FolderRowDrop.h"
#include "Views/Panes/PaneHeaderView.h"
#include "Views/Tabs/TabBarView.h"
#include "Views/Tabs/DraggableTabChip.h"
#include "../../../PelkCore/Transfers/TransferTestSupport.h"

#include <QMimeData>

using namespace Pelk;
using namespace PelkTest;

namespace {

// Sends a drag over `target` at pos and drops it there; gives whether the drop was taken.
struct DragResult
{
    bool enterAccepted = false;
    bool moveAccepted = false;
    bool dropAccepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

DragResult dragAndDrop(QWidget *target, const QPoint &pos, QMimeData *mime, Qt::KeyboardModifiers keys = {},
                       const std::function<void()> &whileHovering = {})
{
    DragResult result;
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(pos, actions, mime, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &enter);
    result.enterAccepted = enter.isAccepted();
    QDragMoveEvent move(pos, actions, mime, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &move);
    result.moveAccepted = move.isAccepted();
    if (whileHovering)
        whileHovering();
    QDropEvent drop(pos, actions, mime, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &drop);
    result.dropAccepted = drop.isAccepted();
    result.action = drop.dropAction();
    return result;
}

std::unique_ptr<QMimeData> filesMime(const QList<QUrl> &urls)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls(urls);
    return mime;
}

} // namespace

// What a pane does with each kind of drop, where it lands and what it marks meanwhile.
class PaneDropTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PanesFixture> m_f;

    void waitForQueue()
    {
        waitUntilAllFinal(TransferQueue::shared());
        PanesFixture::settle();
    }

private Q_SLOTS:
    void init()
    {
        m_f = std::make_unique<PanesFixture>(2);
        m_f->tree.makeFile(QStringLiteral("left/note.txt"), "note");
        m_f->tree.makeFile(QStringLiteral("left/keep.txt"), "keep");
        m_f->tree.makeDir(QStringLiteral("right/Inbox"));
        m_f->tree.makeFile(QStringLiteral("right/other.txt"), "o");
        QVERIFY(m_f->show(0, QStringLiteral("left")));
        QVERIFY(m_f->show(1, QStringLiteral("right")));
    }
    void cleanup()
    {
        waitForQueue();
        m_f.reset();
    }

    void filesOnAFolderRowMoveThere()
    {
        PaneView *right = m_f->view(1);
        const QPoint row = m_f->rowCentre(1, QStringLiteral("right/Inbox"));
        auto mime = filesMime({m_f->url(QStringLiteral("left/note.txt"))});
        const DragResult result = dragAndDrop(right, row, mime.get(), {}, [&] {
            QVERIFY(right->dropHighlight()->isActive());
            QCOMPARE(right->dropHighlight()->cornerRadius(), DropHighlight::rowRadius);
            QVERIFY(right->dropHighlight()->target().contains(row));
        });
        QVERIFY(result.enterAccepted && result.moveAccepted && result.dropAccepted);
        // The source is never told the items moved: the queue moves them itself.
        QCOMPARE(result.action, Qt::CopyAction);
        QVERIFY(!right->dropHighlight()->isActive());
        QTRY_VERIFY(m_f->tree.exists(QStringLiteral("right/Inbox/note.txt")));
        QTRY_VERIFY(!m_f->tree.exists(QStringLiteral("left/note.txt")));
    }

    void altCopies()
    {
        auto mime = filesMime({m_f->url(QStringLiteral("left/note.txt"))});
        const QPoint row = m_f->rowCentre(1, QStringLiteral("right/Inbox"));
        QVERIFY(dragAndDrop(m_f->view(1), row, mime.get(), Qt::AltModifier).dropAccepted);
        QTRY_VERIFY(m_f->tree.exists(QStringLiteral("right/Inbox/note.txt")));
        waitForQueue();
        QVERIFY(m_f->tree.exists(QStringLiteral("left/note.txt")));
    }

    void filesElsewhereGoToTheActiveTabsFolder()
    {
        PaneView *right = m_f->view(1);
        auto mime = filesMime({m_f->url(QStringLiteral("left/keep.txt"))});
        // Below the rows: the whole list is marked.
        const QPoint empty = right->fileList()->mapTo(right, QPoint(40, right->fileList()->height() - 20));
        const DragResult result = dragAndDrop(right, empty, mime.get(), Qt::AltModifier, [&] {
            QCOMPARE(right->dropHighlight()->cornerRadius(), DropHighlight::areaRadius);
            QCOMPARE(right->dropHighlight()->target(), rectIn(right->fileList(), right));
        });
        QVERIFY(result.dropAccepted);
        QTRY_VERIFY(m_f->tree.exists(QStringLiteral("right/keep.txt")));
        // On the header: the same folder, nothing marked.
        auto again = filesMime({m_f->url(QStringLiteral("left/note.txt"))});
        const QPoint header = right->header()->geometry().center();
        QVERIFY(dragAndDrop(right, header, again.get(), {}, [&] { QVERIFY(!right->dropHighlight()->isActive()); }).dropAccepted);
        QTRY_VERIFY(m_f->tree.exists(QStringLiteral("right/note.txt")));
    }

    void aFolderThatHoldsEveryItemRefusesWithAMessage()
    {
        m_f->tree.makeFile(QStringLiteral("right/Inbox/here.txt"), "h");
        auto here = filesMime({m_f->url(QStringLiteral("right/Inbox/here.txt"))});
        const QPoint row = m_f->rowCentre(1, QStringLiteral("right/Inbox"));
        QVERIFY(!dragAndDrop(m_f->view(1), row, here.get()).dropAccepted);
        QCOMPARE(SheetState::shared().toastMessage(), FolderRowDrop::alreadyHereMessage);
    }

    // A drop the pane cannot take, in whole or in part, says why, in the words paste and the
    // other-pane commands use for the same reason: in the message bar of the list dropped on,
    // or in the toast where everything already lies in the folder. What can be taken is.
    void refusedDropsSayWhy_data()
    {
        QTest::addColumn<bool>("errorTab");      // the right pane shows a failed connection's tab
        QTest::addColumn<QStringList>("dropped"); // relative to the tree, or a URL as it stands
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("arrived"); // in right/ afterwards
        // Said of a drop: nothing was pasted.
        const QString remoteFolder = QStringLiteral("Items can’t be dropped into a remote folder, because the transfer "
                                                    "queue copies into local folders only.");
        const QString remoteItems = QStringLiteral("Items of a remote connection can’t be dropped into a folder, because "
                                                   "the transfer queue copies local items only.");
        const QString sftp = QStringLiteral("sftp://deploy@example.com/srv/report.txt");
        QTest::newRow("onto a failed connection's tab") << true << QStringList{"left/note.txt"} << remoteFolder << QString() << false
                                                     << QStringList{};
        QTest::newRow("items of a connection") << false << QStringList{sftp} << remoteItems << QString() << false << QStringList{};
        QTest::newRow("items of a connection beside local ones")
            << false << QStringList{sftp, "left/note.txt"} << remoteItems << QString() << true << QStringList{"note.txt"};
        QTest::newRow("items already in the folder shown")
            << false << QStringList{"right/other.txt"} << QString() << FolderRowDrop::alreadyHereMessage << false << QStringList{};
    }
    void refusedDropsSayWhy()
    {
        QFETCH(bool, errorTab);
        QFETCH(QStringList, dropped);
        QFETCH(QString, banner);
        QFETCH(QString, toast);
        QFETCH(bool, accepted);
        QFETCH(QStringList, arrived);
        PaneView *right = m_f->view(1);
        if (errorTab) {
            m_f->pane(1)->newTab(QUrl(QStringLiteral("pelk-error://3F2504E0-4F89-11D3-9A0C-0305E82C3301/")));
            PanesFixture::settle();
        }
        QList<QUrl> urls;
        for (const QString &item : dropped)
            urls << (item.contains(QLatin1String("://")) ? QUrl(item) : m_f->url(item));
        auto mime = filesMime(urls);
        const QPoint middle = right->fileList()->mapTo(right, QPoint(40, right->fileList()->height() - 20));
        const DragResult result = dragAndDrop(right, middle, mime.get());
        // The drag is heard where it would be refused, or the drop that says why never comes.
        QVERIFY(result.enterAccepted && result.moveAccepted);
        QCOMPARE(result.dropAccepted, accepted);
        QCOMPARE(right->fileList()->controller()->actionMessage().value_or(QString()), banner);
        QCOMPARE(SheetState::shared().toastMessage(), toast);
        // What was taken reaches the queue only once the rule has run off the main thread.
        for (const QString &name : arrived)
            QTRY_VERIFY(m_f->tree.exists(QStringLiteral("right/") + name));
        waitForQueue();
        QVERIFY(m_f->tree.exists(QStringLiteral("left/keep.txt")));
        QCOMPARE(m_f->tree.exists(QStringLiteral("left/note.txt")), !arrived.contains(QStringLiteral("note.txt")));
    }

    void tabsLandBeforeTheChipTheyAreDroppedOn()
    {
        PaneState *left = m_f->pane(0);
        left->newTab(m_f->url(QStringLiteral("right")));
        left->newTab(m_f->url(QStringLiteral("right/Inbox")));
        PanesFixture::settle();
        TabBarView *bar = m_f->view(0)->tabBar();
        TabState *first = left->tabs().at(0);
        const QUrl firstURL = first->url();
        auto mime = std::unique_ptr<QMimeData>(DragPayloads::mimeData(TabPayload{first->id(), left->id(), firstURL}));
        const QPoint onThird = bar->chips().at(2)->mapTo(m_f->view(0), bar->chips().at(2)->rect().center());
        // While it hovers, a marker stands where it would land: between the second and the
        // third chip; it goes with the drop.
        bool markedBetween = false;
        const auto noteMarker = [bar, &markedBetween] {
            const int x = bar->insertionMarkerRect().center().x();
            const QWidget *second = bar->chips().at(1);
            const QWidget *third = bar->chips().at(2);
            markedBetween = bar->insertionMarker() == 2 && x >= second->mapTo(bar, QPoint(second->width(), 0)).x() - 1
                && x <= third->mapTo(bar, QPoint(0, 0)).x() + 1;
        };
        QVERIFY(dragAndDrop(m_f->view(0), onThird, mime.get(), {}, noteMarker).dropAccepted);
        QVERIFY(markedBetween);
        QCOMPARE(bar->insertionMarker(), -1);
        QVERIFY(bar->insertionMarkerRect().isEmpty());
        QCOMPARE(left->tabs().at(1), first);
        // Onto the other pane's list: it arrives there as the last tab.
        const QPoint body = m_f->view(1)->fileList()->mapTo(m_f->view(1), QPoint(30, 30));
        QVERIFY(dragAndDrop(m_f->view(1), body, mime.get()).dropAccepted);
        PanesFixture::settle();
        QCOMPARE(m_f->pane(1)->activeTab()->url(), firstURL);
        QCOMPARE(m_f->app->activePaneID(), m_f->pane(1)->id());
        QCOMPARE(left->tabs().size(), 2);
    }

    void panesSwapOnAHeader()
    {
        PaneView *right = m_f->view(1);
        PaneState *leftPane = m_f->pane(0);
        auto own = std::unique_ptr<QMimeData>(DragPayloads::mimeData(PaneDragPayload{m_f->pane(1)->id()}));
        QVERIFY(!dragAndDrop(right, right->header()->geometry().center(), own.get()).dropAccepted);
        auto other = std::unique_ptr<QMimeData>(DragPayloads::mimeData(PaneDragPayload{leftPane->id()}));
        const DragResult result = dragAndDrop(right, right->header()->geometry().center(), other.get(), {},
                                              [&] { QVERIFY(right->header()->isDropHovered()); });
        QVERIFY(result.dropAccepted);
        QVERIFY(!right->header()->isDropHovered());
        QCOMPARE(m_f->app->panes().at(1), leftPane);
    }

    void dropHandlerQueuesOneCallPerDrop()
    {
        TransferQueue queue;
        QList<QUrl> dropped{m_f->url(QStringLiteral("left/note.txt")), m_f->url(QStringLiteral("left/keep.txt")),
                            m_f->url(QStringLiteral("left/note.txt"))};
        blockingWait(DropHandler::handle(dropped, m_f->url(QStringLiteral("right")), false, false, &queue));
        const QList<TransferJob> jobs = blockingWait(queue.jobs());
        QCOMPARE(jobs.size(), 2);
        QCOMPARE(jobs.at(0).kind, TransferKind::move);
        QCOMPARE(jobs.at(1).source, m_f->url(QStringLiteral("left/keep.txt")));
        waitUntilAllFinal(queue);
    }

    // The queue may end while the rule for a drop still runs (a quit right after the drop):
    // the handler then ends without touching it (the sanitizer build sees any use).
    void aDropWhoseQueueEndsMeanwhileTouchesNothing()
    {
        for (int round = 0; round < 20; ++round) {
            auto queue = std::make_unique<TransferQueue>();
            const QList<QUrl> dropped{m_f->url(QStringLiteral("left/note.txt")), m_f->url(QStringLiteral("left/keep.txt"))};
            // Alt held: copies, so the sources stay whatever the round does.
            QCoro::Task<> handling = DropHandler::handle(dropped, m_f->url(QStringLiteral("right")), true, false, queue.get());
            queue.reset();
            blockingWait(std::move(handling));
        }
        QVERIFY(m_f->tree.exists(QStringLiteral("left/note.txt")));
    }
};

PELK_TEST_CLASS(PaneDropTest)
#include "PaneDropTest.moc"
