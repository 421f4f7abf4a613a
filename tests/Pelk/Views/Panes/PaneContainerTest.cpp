#include "PaneTestSupport.h"
#include "TestRegistry.h"

#include "Models/AppState/WindowDefaults.h"
#include "Views/Panes/ActivePaneBadge.h"
#include "Views/Panes/DualPaneSplitter.h"
#include "Views/Tabs/DraggableTabChip.h"
#include "Views/Tabs/TabBarView.h"

#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>

using namespace Pelk;
using namespace PelkTest;

// The arrangements of one to four panes, the two-pane divider and the marks of the active pane.
class PaneContainerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void arrangementsByPaneCount()
    {
        PanesFixture f(1);
        const QWidget *area = f.container;
        QCOMPARE(f.container->paneViews().size(), 1);
        QCOMPARE(rectIn(f.view(0), area), area->rect());

        f.app->setPaneCount(2);
        PanesFixture::settle();
        QVERIFY(f.container->dualSplitter());
        QCOMPARE(rectIn(f.view(0), area), QRect(0, 0, 600, 800));
        QCOMPARE(rectIn(f.view(1), area).left(), 606);

        // Three: 1 alone on the left at full height, 2 above 3 on the right.
        f.app->setPaneCount(3);
        PanesFixture::settle();
        QVERIFY(f.container->columns());
        const QRect one = rectIn(f.view(0), area), two = rectIn(f.view(1), area), three = rectIn(f.view(2), area);
        QCOMPARE(one.height(), area->height());
        QVERIFY(two.left() > one.right() && three.left() == two.left());
        QVERIFY(three.top() > two.bottom());

        // Four: 1 top left, 2 top right, 3 bottom left, 4 bottom right.
        f.app->setPaneCount(4);
        PanesFixture::settle();
        QList<QRect> r;
        for (int i = 0; i < 4; ++i)
            r << rectIn(f.view(i), area);
        QCOMPARE(r[0].topLeft(), QPoint(0, 0));
        QVERIFY(r[1].left() > r[0].right() && r[1].top() == 0);
        QVERIFY(r[2].left() == 0 && r[2].top() > r[0].bottom());
        QVERIFY(r[3].left() == r[1].left() && r[3].top() == r[2].top());
        for (const QRect &pane : r)
            QVERIFY(pane.width() >= 280 && pane.height() >= 160);
    }

    void viewsOutliveRearrangementsAndSwaps()
    {
        PanesFixture f(3);
        PaneView *first = f.view(0);
        PaneView *second = f.view(1);
        f.app->setPaneCount(2);
        PanesFixture::settle();
        QCOMPARE(f.view(0), first);
        QCOMPARE(f.view(1), second);
        f.app->swapPanes(f.pane(0)->id(), f.pane(1)->id());
        PanesFixture::settle();
        QCOMPARE(f.container->paneViews(), (QList<PaneView *>{second, first}));
        QCOMPARE(rectIn(second, f.container).left(), 0);
    }

    void splitGeometry_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("left");
        QTest::newRow("half of 1000") << 0.5 << 1000.0 << 500;
        QTest::newRow("0.85 of 1000 keeps 280 on the right") << 0.85 << 1000.0 << 720;
        QTest::newRow("0.15 of 1000 keeps 280 on the left") << 0.15 << 1000.0 << 280;
        QTest::newRow("560 wide splits in half") << 0.8 << 560.0 << 280;
        QTest::newRow("narrower still: the left keeps 280") << 0.2 << 400.0 << 280;
    }

    void splitGeometry()
    {
        QFETCH(double, stored);
        QFETCH(double, width);
        QFETCH(int, left);
        QCOMPARE(DualPaneSplitter::leftWidth(stored, width), left);
    }

    void dragRules()
    {
        QVERIFY(DualPaneSplitter::takesDrag(500, 500));
        QVERIFY(DualPaneSplitter::takesDrag(506, 500));
        QVERIFY(DualPaneSplitter::takesDrag(494, 500));
        QVERIFY(!DualPaneSplitter::takesDrag(507, 500));
        QVERIFY(!DualPaneSplitter::takesDrag(493, 500));
        QCOMPARE(DualPaneSplitter::draggedFraction(0.5, 100, 1000), 0.6);
        QCOMPARE(DualPaneSplitter::draggedFraction(0.5, 5000, 1000), 0.85);
        QCOMPARE(DualPaneSplitter::draggedFraction(0.5, -5000, 1000), 0.15);
    }

    // The stored share follows the pointer for the whole drag and is kept within 0.15..0.85,
    // while the layout clamps it again for the width.
    void draggingTheDividerStoresTheShare()
    {
        PanesFixture f(2, {1000, 700});
        QVERIFY(!UserDefaults::standard().contains(WindowDefaults::splitFractionKey()));
        DualPaneSplitter *split = f.container->dualSplitter();
        QWidget *handle = split->handle();
        QCOMPARE(rectIn(f.view(1), split).left(), 506);
        // The grip reaches 6 pixels either side of the divider's position, no further.
        for (const int dx : {-7, -6, 0, 6, 7})
            QCOMPARE(split->childAt(QPoint(500 + dx, 100)) == handle, std::abs(dx) <= 6);
        // A drag that starts inside the left pane, 6 pixels from the divider, takes it.
        QTest::mousePress(handle, Qt::LeftButton, {}, handle->mapFrom(split, QPoint(494, 100)));
        QTest::mouseMove(handle, handle->mapFrom(split, QPoint(544, 100)));
        QCOMPARE(WindowDefaults::splitFraction(), 0.55);
        QCOMPARE(rectIn(f.view(1), split).left(), 556); // the layout follows the pointer
        QTest::mouseMove(handle, handle->mapFrom(split, QPoint(594, 100)));
        QCOMPARE(WindowDefaults::splitFraction(), 0.6);
        QTest::mouseMove(handle, QPoint(2003, 100));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(2003, 100));
        QCOMPARE(WindowDefaults::splitFraction(), 0.85);
        QCOMPARE(rectIn(f.view(0), split).width(), 720);
        QCOMPARE(rectIn(f.view(1), split).width(), 280);
        // A press inside a pane, next to the divider, moves nothing.
        QTest::mousePress(f.view(1)->fileList(), Qt::LeftButton, {}, QPoint(7, 300));
        QTest::mouseMove(f.view(1)->fileList(), QPoint(100, 300));
        QTest::mouseRelease(f.view(1)->fileList(), Qt::LeftButton, {}, QPoint(100, 300));
        QCOMPARE(WindowDefaults::splitFraction(), 0.85);
    }

    void theActivePaneIsMarked()
    {
        PanesFixture f(2);
        PaneView *left = f.view(0);
        PaneView *right = f.view(1);
        QVERIFY(left->isActive());
        QVERIFY(left->activeLine()->isVisible() && left->badge()->isVisible());
        QVERIFY(!right->activeLine()->isVisible() && !right->badge()->isVisible());
        QCOMPARE(right->accessibleName(), QStringLiteral("Pane"));
        // A click anywhere in the other pane makes it active.
        QTest::mouseClick(right->fileList()->classicList()->viewport(), Qt::LeftButton, {}, QPoint(50, 200));
        QVERIFY(right->isActive());
        QVERIFY(right->activeLine()->isVisible() && right->badge()->isVisible());
        QVERIFY(!left->activeLine()->isVisible());
        QCOMPARE(right->accessibleName(), QStringLiteral("Active pane"));
        QCOMPARE(right->activeLine()->geometry(), QRect(0, 0, right->width(), 2));
        QCOMPARE(right->badge()->pos(), QPoint(6, 4));
        // The first tab chip starts after the badge, in the active pane only.
        const auto firstChip = [](PaneView *pane) {
            QWidget *chip = pane->tabBar()->chips().first();
            return QRect(chip->mapTo(pane, QPoint(0, 0)), chip->size());
        };
        QTRY_VERIFY(firstChip(right).left() > right->badge()->geometry().right());
        QTRY_COMPARE(firstChip(left).left(), 8);

        // One pane alone: the line, no badge.
        f.app->setPaneCount(1);
        PanesFixture::settle();
        PaneView *only = f.view(0);
        QVERIFY(only->isActive());
        QVERIFY(only->activeLine()->isVisible());
        QVERIFY(!only->badge()->isVisible());
    }

    // With more tabs than the pane is wide the strip scrolls to the active one; no chip
    // slides under the badge.
    void theBadgeNeverCoversAChip()
    {
        PanesFixture f(2, {900, 600});
        PaneView *left = f.view(0);
        QVERIFY(left->isActive() && left->badge()->isVisible());
        for (int i = 0; i < 8; ++i)
            f.pane(0)->newTab(f.pane(0)->activeTab()->url());
        PanesFixture::settle();
        auto *scroll = left->tabBar()->findChild<QScrollArea *>();
        QVERIFY(scroll);
        QTRY_VERIFY(scroll->horizontalScrollBar()->value() > 0); // scrolled to the active tab
        const QRect shown(scroll->viewport()->mapTo(left, QPoint(0, 0)), scroll->viewport()->size());
        for (QWidget *chip : left->tabBar()->chips()) {
            const QRect seen = QRect(chip->mapTo(left, QPoint(0, 0)), chip->size()).intersected(shown);
            QVERIFY2(!seen.intersects(left->badge()->geometry()),
                     qPrintable(QDebug::toString(seen) + QDebug::toString(left->badge()->geometry())));
        }
        // Unscrolled, the first chip still starts just after the badge.
        scroll->horizontalScrollBar()->setValue(0);
        QWidget *first = left->tabBar()->chips().first();
        QVERIFY(first->mapTo(left, QPoint(0, 0)).x() > left->badge()->geometry().right());
    }

    void activatingThroughAccessibility()
    {
        PanesFixture f(2);
        QAccessibleInterface *pane = QAccessible::queryAccessibleInterface(f.view(1));
        QVERIFY(pane && pane->actionInterface());
        QVERIFY(pane->actionInterface()->actionNames().contains(QStringLiteral("Activate pane")));
        pane->actionInterface()->doAction(QStringLiteral("Activate pane"));
        QCOMPARE(f.app->activePaneID(), f.pane(1)->id());
    }
};

PELK_TEST_CLASS(PaneContainerTest)
#include "PaneContainerTest.moc"
