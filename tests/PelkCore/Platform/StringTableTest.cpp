/*
 * Checks a table that keeps one copy of each text and hands out that copy, and that can also keep
 * a value under a key up to a limit. The tests compare addresses as well as contents, because
 * sharing one string is what callers get from it. The last test does the same from four threads
 * while the table grows.
 */
#include "TestRegistry.h"

#include "Platform/StringTable.h"

#include <QTest>

#include <thread>
#include <vector>

using namespace Pelk;

class StringTableTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void internsOnce()
    {
        StringTable table;
        const QString &first = table.intern(u"public.plain-text");
        // Built at run time, so the text lies in other memory than the first; an equal address
        // then shows that the lookup goes by content.
        const QString &again = table.intern(QString(QStringLiteral("public.") + QStringLiteral("plain-text")));
        QCOMPARE(&again, &first);
        QCOMPARE(first, QStringLiteral("public.plain-text"));
        QVERIFY(&table.intern(u"public.data") != &first);
        QCOMPARE(table.intern(QStringView()), QString());
        // The two identifiers and the null text: that one takes an entry as well.
        QCOMPARE(table.size(), size_t(3));
        // A copy that needs its terminating NUL finds it in place.
        const QString copy = first;
        QCOMPARE(copy.utf16()[copy.size()], 0);
    }

    void keysKeepTheirFirstValue()
    {
        // Room for two entries: x.txt and x.png fill it, and x.jpg is refused.
        StringTable table(2);
        QCOMPARE(table.find(u"x.txt"), nullptr);
        QCOMPARE(*table.add(u"x.txt", u"public.plain-text"), QStringLiteral("public.plain-text"));
        // Adding a key again gives back the value already kept, so a caller must go on with the
        // result and not with what it passed in.
        QCOMPARE(*table.add(u"x.txt", u"public.data"), QStringLiteral("public.plain-text"));
        QCOMPARE(*table.find(u"x.txt"), QStringLiteral("public.plain-text"));
        QVERIFY(table.add(u"x.png", u"public.png"));
        // Full: nothing more is kept, what is there still answers.
        QCOMPARE(table.add(u"x.jpg", u"public.jpeg"), nullptr);
        QCOMPARE(table.find(u"x.jpg"), nullptr);
        QCOMPARE(*table.find(u"x.png"), QStringLiteral("public.png"));
        QCOMPARE(table.size(), size_t(2));
    }

    // Threads interning overlapping texts while the table grows many times over: each text
    // is kept once, whichever thread met it first, and every reader finds it.
    void manyThreadsWhileItGrows()
    {
        StringTable table;
        constexpr int kTexts = 20000;
        constexpr int kThreads = 4;
        std::vector<std::vector<const QString *>> seen(kThreads, std::vector<const QString *>(kTexts));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&table, &seen, t] {
                for (int i = 0; i < kTexts; ++i) {
                    // 7919 shares no factor with 20000, so each thread meets every n exactly once,
                    // in a scattered order; t * 4001 shifts the start. Thread 0 asks for 0, 7919,
                    // 15838, 3757; thread 1 starts at 4001.
                    const int n = (i * 7919 + t * 4001) % kTexts;
                    // Each thread writes only to its own row, so seen needs no lock. The pointers
                    // are used after the table has grown, so growth must not move a kept string.
                    seen[size_t(t)][size_t(n)] = &table.intern(QString::number(n));
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(table.size(), size_t(kTexts));
        for (int n = 0; n < kTexts; ++n) {
            QCOMPARE(*seen[0][size_t(n)], QString::number(n));
            for (int t = 1; t < kThreads; ++t)
                QCOMPARE(seen[size_t(t)][size_t(n)], seen[0][size_t(n)]);
            QCOMPARE(table.find(QString::number(n)), seen[0][size_t(n)]);
        }
    }
};

PELK_TEST_CLASS(StringTableTest)
#include "StringTableTest.moc"
