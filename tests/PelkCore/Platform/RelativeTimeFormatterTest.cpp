/*
 * Checks how RelativeTimeFormatter::format words a distance in time in its three unit styles. Each
 * data row holds a distance in seconds and the three texts expected for it; the test turns the
 * distance into a moment around a fixed "now", so the result doesn't depend on the clock.
 */
#include "TestRegistry.h"

#include "Platform/RelativeTimeFormatter.h"

#include <QTest>

using namespace Pelk;

class RelativeTimeFormatterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void formats_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("shortText");
        QTest::addColumn<QString>("abbreviatedText");
        QTest::addColumn<QString>("fullText");
        QTest::newRow("now") << qint64(0) << "now" << "now" << "now";
        QTest::newRow("seconds") << qint64(5) << "5 sec. ago" << "5s ago" << "5 seconds ago";
        // 190 seconds read as 3 minutes: the 10 left over are dropped, not rounded, like the odd
        // day of the 15-day row below.
        QTest::newRow("minutes") << qint64(3 * 60 + 10) << "3 min. ago" << "3m ago" << "3 minutes ago";
        QTest::newRow("an hour") << qint64(3600) << "1 hr. ago" << "1h ago" << "1 hour ago";
        QTest::newRow("a day") << qint64(86400 + 5) << "1 day ago" << "1d ago" << "1 day ago";
        QTest::newRow("days") << qint64(4 * 86400) << "4 days ago" << "4d ago" << "4 days ago";
        QTest::newRow("weeks") << qint64(15 * 86400) << "2 wk. ago" << "2w ago" << "2 weeks ago";
        QTest::newRow("months") << qint64(70 * 86400) << "2 mo. ago" << "2mo ago" << "2 months ago";
        QTest::newRow("years") << qint64(800 * 86400) << "2 yr. ago" << "2y ago" << "2 years ago";
        QTest::newRow("ahead") << qint64(-2 * 3600) << "in 2 hr." << "in 2h" << "in 2 hours";
    }
    void formats()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, shortText);
        QFETCH(QString, abbreviatedText);
        QFETCH(QString, fullText);
        using RelativeTimeFormatter::UnitsStyle;
        const QDateTime now(QDate(2024, 6, 1), QTime(12, 0));
        // A negative distance lands in the future: -7200 gives 14:00, two hours after now.
        const QDateTime when = now.addSecs(-secondsAgo);
        // Called without a style, format must give the short wording.
        QCOMPARE(RelativeTimeFormatter::format(when, now), shortText);
        QCOMPARE(RelativeTimeFormatter::format(when, now, UnitsStyle::abbreviatedUnits), abbreviatedText);
        QCOMPARE(RelativeTimeFormatter::format(when, now, UnitsStyle::fullUnits), fullText);
    }
};

PELK_TEST_CLASS(RelativeTimeFormatterTest)
#include "RelativeTimeFormatterTest.moc"
