/*
 * Checks that the ways Collation orders names agree with each other: direct comparison,
 * precomputed sort keys, and the total order that also separates names the collation calls equal.
 * It also checks that keys made on pool threads match those made on the test's own thread.
 */
#include "TestRegistry.h"

#include "Platform/Collation.h"
#include "Platform/WorkPool.h"

#include <QtConcurrent>
#include <QTest>

using namespace Pelk;

namespace {
// Only the sign of a comparison is checked, not its size, so results are reduced to -1, 0 or 1
// before they are compared.
int sign(int v) { return (v > 0) - (v < 0); }
} // namespace

class CollationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void compares_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("caseInsensitive");
        QTest::addColumn<int>("natural");
        QTest::newRow("case ignored") << "alpha" << "Zeta" << -1 << -1;
        // By code point "B" (0x42) would come before "a" (0x61); the collation must put it after.
        QTest::newRow("upper first letter") << "B" << "a" << 1 << 1;
        QTest::newRow("same but case") << "Notes" << "notes" << 0 << 0;
        QTest::newRow("accent counts") << QString::fromUtf8("résumé") << "resume" << 1 << 1;
        // Character by character '2' is greater than '1', so file2 comes last; by value 2 is less
        // than 10, so the natural order turns round.
        QTest::newRow("numbers") << "file2" << "file10" << 1 << -1;
        QTest::newRow("leading zeros") << "img9.png" << "img010.png" << 1 << -1;
        // One é is a single code point, the other an e followed by a combining accent; both
        // spellings must tie.
        QTest::newRow("composed equals decomposed") << QString::fromUtf8("caf\u00e9") << QString::fromUtf8("cafe\u0301") << 0 << 0;
    }

    void compares()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, caseInsensitive);
        QFETCH(int, natural);
        QCOMPARE(sign(Collation::compare(a, b, Collation::Order::CaseInsensitive)), caseInsensitive);
        QCOMPARE(sign(Collation::compare(a, b, Collation::Order::Natural)), natural);
        QCOMPARE(sign(Collation::compare(b, a, Collation::Order::CaseInsensitive)), -caseInsensitive);
    }

    void keysAgreeWithCompare()
    {
        // The list holds ties such as "Notes" and "notes", and the empty name. Each name also
        // meets itself, so equal keys are checked as well as ordered ones.
        const QStringList names = {"a.txt", "B.txt", "b.txt", "_under", " space", "file10", "file2", "Zeta",
                                   "alpha", QString::fromUtf8("Ärger"), "arger", "123", "12", "notes", "Notes",
                                   QString::fromUtf8("日本"), "", "a", "A", "a-b", "ab"};
        for (auto order : {Collation::Order::CaseInsensitive, Collation::Order::Natural}) {
            for (const QString &a : names) {
                for (const QString &b : names) {
                    const int byCompare = sign(Collation::compare(a, b, order));
                    const QByteArray ka = Collation::sortKey(a, order);
                    const QByteArray kb = Collation::sortKey(b, order);
                    // compareKeys gets bare pointers without lengths, so ka and kb must stay alive
                    // through the call.
                    QVERIFY2(sign(Collation::compareKeys(ka.constData(), kb.constData())) == byCompare,
                             qPrintable(a + " vs " + b));
                }
            }
        }
    }

    void totalOrderOnlyTiesIdenticalNames()
    {
        QVERIFY(Collation::compareTotal(QStringLiteral("Notes"), QStringLiteral("notes")) != 0);
        // Swapping the names must flip the sign, or a sort using this comparison would have no
        // consistent order.
        QCOMPARE(sign(Collation::compareTotal(QStringLiteral("Notes"), QStringLiteral("notes"))),
                 -sign(Collation::compareTotal(QStringLiteral("notes"), QStringLiteral("Notes"))));
        QCOMPARE(Collation::compareTotal(QStringLiteral("same"), QStringLiteral("same")), 0);
        // The tie-breaker never overrides the collation itself.
        QVERIFY(Collation::compareTotal(QStringLiteral("apple"), QStringLiteral("Banana")) < 0);
    }

    void workerThreadsGiveTheSameKeys()
    {
        QStringList names;
        // The pair of remainders repeats after 37 * 26 = 962 names, so the 2000 names include
        // duplicates.
        for (int i = 0; i < 2000; ++i)
            names << QStringLiteral("Name %1 %2").arg(i % 37).arg(QChar(0x41 + i % 26));
        QList<QByteArray> expected;
        for (const QString &name : names)
            expected << Collation::sortKey(name);
        // blockingMapped waits for all results and keeps the input order, so the two lists can be
        // compared position by position.
        const QList<QByteArray> fromWorkers = QtConcurrent::blockingMapped(
            WorkPool::cpu(), names, [](const QString &name) { return Collation::sortKey(name); });
        QCOMPARE(fromWorkers, expected);
    }
};

PELK_TEST_CLASS(CollationTest)
#include "CollationTest.moc"
