/*
 * Pins how stored text and numbers become the roots, skip names, depth and timer periods of
 * repository discovery, by calling the parsers of RepoDiscoverySettings directly. Table rows come
 * from the _data slots, which Qt Test runs ahead of the slot of the same name. The cases turn on
 * fallbacks and limits: empty text, zero, negative and very large values.
 */
#include "TestRegistry.h"

#include "Git/Discovery/RepoFolderURL.h"
#include "Models/Navigation/PathExpansion.h"
#include "Models/Repositories/RepoDiscoverySettings.h"

#include <QTest>

using namespace Pelk;

// How the five discovery preferences read: what the settings pane stores is what discovery
// does.
class RepoDiscoverySettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roots_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("paths"); // "~" is the home folder
        QTest::newRow("the default") << QStringLiteral("~/") << QStringList{"~"};
        QTest::newRow("trimmed lines, blank ones dropped")
            << QStringLiteral("  ~/code\n\n\t/tmp \n") << QStringList{"~/code", "/tmp"};
        QTest::newRow("blank lines only") << QStringLiteral(" \n\t\n") << QStringList{"~"};
        QTest::newRow("empty") << QString() << QStringList{"~"};
        // A bad line costs that line alone: "code" is dropped and /srv/git is still returned.
        QTest::newRow("a relative path is no root") << QStringLiteral("code\n/srv/git") << QStringList{"/srv/git"};
        QTest::newRow("dot segments resolved") << QStringLiteral("/srv/./git/../repos/") << QStringList{"/srv/repos"};
    }
    void roots()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, paths);
        QList<QUrl> expected;
        for (QString path : paths) {
            // mid(1) drops the tilde, so "~" becomes the home folder itself and "~/code" the home
            // folder plus "/code".
            if (path.startsWith(QLatin1Char('~')))
                path = PathExpansion::homeFolder() + path.mid(1);
            expected << RepoFolderURL::fromPath(path);
        }
        QCOMPARE(RepoDiscoverySettings::parseRoots(text), expected);
    }

    void skipList()
    {
        QCOMPARE(RepoDiscoverySettings::parseSkipList(QString()), RepoDiscoveryConfig::defaultSkipNames());
        // Blank lines are not the same as no text: a null string gives the default names, while
        // blank lines give an empty set, so nothing is skipped.
        QCOMPARE(RepoDiscoverySettings::parseSkipList(QStringLiteral(" \n\n")), QSet<QString>());
        QCOMPARE(RepoDiscoverySettings::parseSkipList(QStringLiteral(" vendor \n\ttmp\n")), (QSet<QString>{"vendor", "tmp"}));
    }

    void numbers_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("rescan"); // seconds, -1: no timer
        QTest::addColumn<int>("status");
        // Zero falls back to depth 3 and a 60-second status period but means no rescan timer; -2
        // is raised to depth 1 and stops both timers; 9 is cut to depth 6 yet kept as a period.
        QTest::newRow("0") << qint64(0) << 3 << -1 << 60;
        QTest::newRow("negative") << qint64(-2) << 1 << -1 << -1;
        QTest::newRow("in range") << qint64(4) << 4 << 4 << 4;
        QTest::newRow("large") << qint64(9) << 6 << 9 << 9;
    }
    void numbers()
    {
        QFETCH(qint64, stored);
        QFETCH(int, depth);
        QFETCH(int, rescan);
        QFETCH(int, status);
        const auto seconds = [](std::optional<std::chrono::seconds> period) { return period ? int(period->count()) : -1; };
        QCOMPARE(RepoDiscoverySettings::depthFor(stored), depth);
        QCOMPARE(seconds(RepoDiscoverySettings::rescanPeriodFor(stored)), rescan);
        QCOMPARE(seconds(RepoDiscoverySettings::statusPeriodFor(stored)), status);
    }

    // A period no timer can wait is as long as the longest one, never a wrapped-around one.
    void hugePeriods()
    {
        const qint64 huge = qint64(1) << 50;
        // The count is read directly, because the int cast used in numbers() would turn 2^50 into
        // 0.
        QVERIFY(RepoDiscoverySettings::rescanPeriodFor(huge)->count() >= std::numeric_limits<int>::max());
        QVERIFY(RepoDiscoverySettings::statusPeriodFor(huge)->count() > 0);
    }
};

PELK_TEST_CLASS(RepoDiscoverySettingsTest)
#include "RepoDiscoverySettingsTest.moc"
