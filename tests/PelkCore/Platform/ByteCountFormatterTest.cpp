/*
 * Pins the text ByteCountFormatter::format gives for a byte count and a set of allowed units. The
 * rows cover zero and negative counts, rounding, the step to a larger unit, decimals and digit
 * grouping. Units are powers of 1000.
 */
#include "TestRegistry.h"

#include "Platform/ByteCountFormatter.h"

#include <QTest>

using namespace Pelk;

class ByteCountFormatterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void formats_data()
    {
        using namespace ByteCountFormatter;
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("units");
        QTest::addColumn<QString>("expected");
        // The unit flags travel through the int column and are turned back with Units::fromInt in
        // formats().
        const int strip = kilobytesToGigabytes.toInt();
        const int row = bytesToGigabytes.toInt();
        const int all = allUnits.toInt();
        QTest::newRow("zero in kilobytes") << qint64(0) << strip << "Zero KB";
        QTest::newRow("zero with bytes") << qint64(0) << row << "Zero bytes";
        QTest::newRow("negative reads as zero") << qint64(-5) << strip << "Zero KB";
        QTest::newRow("one byte") << qint64(1) << row << "1 byte";
        QTest::newRow("bytes") << qint64(512) << row << "512 bytes";
        // 0.4 KB would round to zero, but a count above zero must show at least 1 KB.
        QTest::newRow("below a kilobyte without bytes") << qint64(400) << strip << "1 KB";
        QTest::newRow("strip total") << qint64(5000) << strip << "5 KB";
        QTest::newRow("half up") << qint64(1500) << strip << "2 KB";
        // 999.6 KB rounds to 1000 KB, which has to be shown as the next unit.
        QTest::newRow("rounds up into megabytes") << qint64(999'600) << strip << "1 MB";
        QTest::newRow("row half") << qint64(512'000) << row << "512 KB";
        // 1.024 MB is 1.0 at one decimal, and the zero is dropped.
        QTest::newRow("megabyte") << qint64(1'024'000) << row << "1 MB";
        QTest::newRow("one decimal") << qint64(1'234'567) << all << "1.2 MB";
        QTest::newRow("two decimals") << qint64(1'234'567'890) << all << "1.23 GB";
        QTest::newRow("trailing zero dropped") << qint64(1'500'000'000) << all << "1.5 GB";
        // With gigabytes as the largest unit the number grows instead: 12345.678 becomes
        // 12,345.68.
        QTest::newRow("no unit past gigabytes") << qint64(12'345'678'901'234) << strip << "12,345.68 GB";
        QTest::newRow("terabytes when allowed") << qint64(12'345'678'901'234) << all << "12.35 TB";
    }

    void formats()
    {
        QFETCH(qint64, bytes);
        QFETCH(int, units);
        QFETCH(QString, expected);
        QCOMPARE(ByteCountFormatter::format(bytes, ByteCountFormatter::Units::fromInt(units)), expected);
    }
};

PELK_TEST_CLASS(ByteCountFormatterTest)
#include "ByteCountFormatterTest.moc"
