#include "TestRegistry.h"

#include "Views/Inspector/FlowLayout.h"
#include "Views/Inspector/InspectorDateFormatting.h"
#include "Views/Inspector/TagColors.h"

#include <QTest>
#include <QWidget>

using namespace Pelk;

class FlowLayoutTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Children fill a row left to right with the spacing between them and start a new row,
    // spaced below, when the width runs out.
    void childrenWrapToANewRowWhenTheWidthRunsOut()
    {
        const QList<QSizeF> three{{48, 20}, {48, 10}, {10, 30}};
        QCOMPARE(FlowLayout::sizeThatFits(100, three, 4), QSizeF(104, 20 + 4 + 30));
        const QList<QRectF> frames = FlowLayout::place(QRectF(0, 0, 100, 100), three, 4);
        QCOMPARE(frames, (QList<QRectF>{{0, 0, 48, 20}, {52, 0, 48, 10}, {0, 24, 10, 30}}));
        // Without a width one row; the spacing after the last child counts.
        QCOMPARE(FlowLayout::sizeThatFits(std::nullopt, {{50, 10}, {50, 10}}, 4), QSizeF(108, 10));
        // A first child wider than the limit starts a row of its own, spacing below the top.
        QCOMPARE(FlowLayout::place(QRectF(0, 0, 100, 100), {{150, 10}}, 4).first(), QRectF(0, 4, 150, 10));
        QCOMPARE(FlowLayout::sizeThatFits(100, {{150, 10}}, 4), QSizeF(154, 14));
        QCOMPARE(FlowLayout::sizeThatFits(100, {}, 4), QSizeF(0, 0));
    }

    void widgetsArePlacedByTheSameSteps()
    {
        QWidget host;
        auto *flow = new FlowLayout(4, &host);
        QList<QWidget *> children;
        for (int width : {48, 48, 10}) {
            auto *child = new QWidget(&host);
            child->setFixedSize(width, 12);
            flow->addWidget(child);
            children << child;
        }
        QCOMPARE(flow->heightForWidth(100), 12 + 4 + 12);
        flow->setGeometry(QRect(0, 0, 100, 40));
        QCOMPARE(children.at(1)->geometry(), QRect(52, 0, 48, 12));
        QCOMPARE(children.at(2)->geometry(), QRect(0, 16, 10, 12));
    }

    void tagColoursAndDates()
    {
        QCOMPARE(TagColors::colorName(0), QStringLiteral("None"));
        QCOMPARE(TagColors::colorName(7), QStringLiteral("Orange"));
        QCOMPARE(TagColors::swatch(0).alpha(), 0);
        QCOMPARE(TagColors::swatch(9).alpha(), 0); // written by another program
        QCOMPARE(TagColors::swatch(6).alpha(), 255);
        QCOMPARE(InspectorDateFormatting::string(std::nullopt), QStringLiteral("—"));
        const QDateTime now(QDate(2024, 5, 10), QTime(15, 0));
        QVERIFY(InspectorDateFormatting::string(now.addSecs(-3600), now).startsWith(QStringLiteral("Today, ")));
    }
};

PELK_TEST_CLASS(FlowLayoutTest)

#include "FlowLayoutTest.moc"
