/*
 * Checks how FoldingRow folds its children from four columns to two and then one as the width
 * shrinks, and that the height it asks for agrees. Each row of folds_data() gives a width with the
 * expected columns and height. folds() builds the same Block children for each row, asks the
 * layout, then applies that geometry and looks at where the children landed.
 */
#include "TestRegistry.h"

#include "Views/Inspector/FoldingRow.h"

#include <QMap>
#include <QTest>
#include <QWidget>

using namespace Pelk;

namespace {

// A child of a fixed ideal size.
class Block : public QWidget
{
public:
    Block(QSize size, QWidget *parent) : QWidget(parent), m_size(size) {}
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

} // namespace

class FoldingRowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Four children 60, 50, 60 and 40 wide, 6 apart: 228 side by side; folded, two columns as
    // wide as the widest (126), then one (60).
    void folds_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("height");
        QTest::newRow("room for all") << 228 << 4 << 20;
        // One unit short of 228 goes straight to two columns, not three: two lines of 20 with 6
        // between make 46. One column makes 4 * 20 + 3 * 6 = 98.
        QTest::newRow("one short") << 227 << 2 << 46;
        QTest::newRow("two columns") << 126 << 2 << 46;
        QTest::newRow("one column") << 125 << 1 << 98;
    }
    void folds()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(int, height);
        QWidget row;
        auto *layout = new FoldingRow(6, &row);
        layout->setContentsMargins(0, 0, 0, 0);
        QList<Block *> blocks;
        for (const int w : {60, 50, 60, 40}) {
            blocks << new Block(QSize(w, 20), &row);
            layout->addWidget(blocks.last());
        }
        QCOMPARE(layout->columnsAt(width), columns);
        QCOMPARE(layout->heightForWidth(width), height);
        layout->setGeometry(QRect(0, 0, width, height));
        QMap<int, int> perLine;
        for (const Block *block : std::as_const(blocks)) {
            ++perLine[block->geometry().top()];
            // QRect::right() is left + width - 1, so a child ending exactly at the edge passes.
            QVERIFY(block->geometry().right() < width);
            // Folded children share the width: at 227 each gets (227 - 6) / 2 = 110.
            if (columns < 4)
                QCOMPARE(block->geometry().width(), std::max(60, (width - 6 * (columns - 1)) / columns)); // even columns
            else
                QCOMPARE(block->geometry().size(), block->sizeHint());
        }
        for (const int count : perLine)
            QCOMPARE(count, columns); // never a lone child on a line of its own
    }
};

PELK_TEST_CLASS(FoldingRowTest)
#include "FoldingRowTest.moc"
