/*
 * Pins down the application modes: their order, their raw text values, the pane count each
 * implies, and that reading a raw value back accepts nothing but the exact text.
 */
#include "TestRegistry.h"

#include "Mode/AppMode.h"

#include <QSet>
#include <QTest>

using namespace Pelk;

class AppModeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void casesInOrderWithRawValuesAndPaneCounts()
    {
        const QList<AppMode> cases = AppMode::allCases();
        QCOMPARE(cases, (QList<AppMode>{AppMode::Simple, AppMode::Dual, AppMode::Pro}));
        QStringList rawValues;
        QList<int> paneCounts;
        for (const AppMode mode : cases) {
            rawValues << mode.rawValue();
            paneCounts << mode.impliedPaneCount();
            // Each mode must survive the way to text and back.
            QCOMPARE(AppMode::fromRawValue(mode.rawValue()), std::optional<AppMode>(mode));
        }
        QCOMPARE(rawValues, (QStringList{QStringLiteral("simple"), QStringLiteral("dual"), QStringLiteral("pro")}));
        QCOMPARE(paneCounts, (QList<int>{1, 2, 2}));
        // Dual is put in twice, so a size of 3 shows that equal modes also hash alike.
        QCOMPARE((QSet<AppMode>{AppMode::Simple, AppMode::Dual, AppMode::Pro, AppMode::Dual}).size(), 3);
    }

    void fromRawValueRefusesAnythingElse_data()
    {
        QTest::addColumn<QString>("rawValue");
        QTest::newRow("capitalised") << "Dual";
        QTest::newRow("upper case") << "SIMPLE";
        QTest::newRow("leading blank") << " pro";
        QTest::newRow("trailing newline") << "pro\n";
        QTest::newRow("empty") << "";
        QTest::newRow("unknown") << "quad";
    }

    // The text is neither trimmed nor folded in case; near misses such as "Dual" give an empty
    // optional, not a default mode.
    void fromRawValueRefusesAnythingElse()
    {
        QFETCH(QString, rawValue);
        QVERIFY(!AppMode::fromRawValue(rawValue));
    }
};

PELK_TEST_CLASS(AppModeTest)
#include "AppModeTest.moc"
