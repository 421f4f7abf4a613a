/*
 * Checks how a location is split into labelled levels, which levels stay visible when there are
 * many, and when a jump to a project root is offered. Results are compared mostly as lists of
 * labels taken from the segments. The home folder is a fixed path handed to the code under test,
 * so the expected levels do not depend on the account that runs the tests.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Models/Navigation/BreadcrumbPath.h"

#include <QTest>

using namespace Pelk;

namespace {
const QString home = QStringLiteral("/Users/ann");

QStringList labels(const QList<BreadcrumbSegment> &segments)
{
    QStringList result;
    for (const BreadcrumbSegment &segment : segments)
        result << segment.label;
    return result;
}

// Builds Home and count - 1 folders nested below it, named a, b, c and so on. numbered(3) gives
// Home, a, b, with the last URL at /Users/ann/a/b. Home is added even for a count below 1, and the
// letters reach z at a count of 27.
QList<BreadcrumbSegment> numbered(int count)
{
    QList<BreadcrumbSegment> segments;
    QString path = home;
    segments.append({QStringLiteral("Home"), QUrl::fromLocalFile(home)});
    for (int i = 1; i < count; ++i) {
        // The path grows with each round, so every segment is a child of the one before it, as in
        // a real location.
        path += QLatin1Char('/') + QChar(QLatin1Char('a' + i - 1));
        segments.append({QString(QChar(QLatin1Char('a' + i - 1))), QUrl::fromLocalFile(path)});
    }
    return segments;
}
} // namespace

// The levels of a location and which of them get chips.
class BreadcrumbPathTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void segments_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("last");
        QTest::newRow("home") << home << QStringList{"Home"} << home;
        QTest::newRow("root") << "/" << QStringList{"/"} << "/";
        QTest::newRow("deep in home") << home + "/a/b/c/d/e" << QStringList{"Home", "a", "b", "c", "d", "e"} << home + "/a/b/c/d/e";
        // "/Users/anna" begins with the text "/Users/ann" but is not inside it, so home has to be
        // matched by whole folder names.
        QTest::newRow("sibling of home starts at the root") << "/Users/anna/x" << QStringList{"/", "Users", "anna", "x"}
                                                            << "/Users/anna/x";
        // "a/.." cancels out, and neither "." nor the trailing slash makes a level of its own.
        QTest::newRow("dot-dot resolved") << home + "/a/../b/./c/" << QStringList{"Home", "b", "c"} << home + "/b/c";
        QTest::newRow("another volume") << "/media/usb/photos" << QStringList{"/", "media", "usb", "photos"} << "/media/usb/photos";
    }
    void segments()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, labels);
        QFETCH(QString, last);
        const QList<BreadcrumbSegment> all = BreadcrumbPath::segments(QUrl::fromLocalFile(path), LocationScope::local(), home);
        // The fetched column is also called labels and hides the helper function, hence the
        // leading colons.
        QCOMPARE(::labels(all), labels);
        QCOMPARE(all.last().url, QUrl::fromLocalFile(last));
        // The first level is either the home folder or the root, and its label tells which URL to
        // expect.
        QCOMPARE(all.first().url, QUrl::fromLocalFile(labels.first() == QLatin1String("Home") ? home : QStringLiteral("/")));
    }

    void remoteSegmentsStayOnTheConnection()
    {
        const QUrl location(QStringLiteral("pelk-sftp://0F0F0F0F-0000-0000-0000-000000000001:2222/Users/ann/x"));
        const LocationScope scope = LocationScope::of(location);
        QVERIFY(!scope.isLocal());
        // The remote folder that happens to share the local home folder's path is no "Home".
        const QList<BreadcrumbSegment> all = BreadcrumbPath::segments(location, scope, home);
        QCOMPARE(labels(all), (QStringList{"/", "Users", "ann", "x"}));
        // Each level must keep scheme, host and port; a level that lost one of them would lead off
        // the connection.
        for (const BreadcrumbSegment &segment : all) {
            QCOMPARE(segment.url.scheme(), location.scheme());
            QCOMPARE(segment.url.host(), location.host());
            QCOMPARE(segment.url.port(), 2222);
        }
        // Index 2 is "ann", after "/" and "Users"; its path ends there and does not run on to "x".
        QCOMPARE(all.at(2).url.path(), QStringLiteral("/Users/ann"));
    }

    void visibleSegments_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QStringList>("visible");
        QTest::newRow("one") << 1 << true << QStringList{"Home"};
        // First plus last three would leave out just "a" here, yet all five are shown. Levels
        // start to be hidden at six.
        QTest::newRow("five wide: all") << 5 << false << QStringList{"Home", "a", "b", "c", "d"};
        QTest::newRow("six wide: first and last three") << 6 << false << QStringList{"Home", "c", "d", "e"};
        // The compact form gives up the first level too, so Home is missing here although the wide
        // form keeps it.
        QTest::newRow("six compact: last three") << 6 << true << QStringList{"c", "d", "e"};
        QTest::newRow("three compact: all") << 3 << true << QStringList{"Home", "a", "b"};
        QTest::newRow("two compact: all") << 2 << true << QStringList{"Home", "a"};
    }
    void visibleSegments()
    {
        QFETCH(int, count);
        QFETCH(bool, compact);
        QFETCH(QStringList, visible);
        // The 3 is the number of levels kept at the end, which is why the shortened rows end in c,
        // d, e.
        QCOMPARE(labels(BreadcrumbPath::visibleSegments(numbered(count), compact, 3)), visible);
    }

    void hiddenSegmentsInPathOrder()
    {
        const QList<BreadcrumbSegment> all = numbered(6);
        // Home, c, d and e are visible, which leaves a and b as the hidden ones, in the order of
        // the path.
        const QList<BreadcrumbSegment> visible = BreadcrumbPath::visibleSegments(all, false, 3);
        QCOMPARE(labels(BreadcrumbPath::hiddenSegments(all, visible)), (QStringList{"a", "b"}));
        QVERIFY(BreadcrumbPath::hiddenSegments(all, all).isEmpty());
    }

    void jumpEntryOnlyForAnotherFolder()
    {
        using WorkspaceDetection::Root;
        const PelkTest::TempTree tree;
        const QUrl chip = tree.url(QStringLiteral("proj/src"));
        QVERIFY(!BreadcrumbPath::jumpToRootTitle(chip, std::nullopt));
        // The root is the very folder of the chip, so a jump would lead nowhere new and no title
        // is given.
        const Root own{tree.url(QStringLiteral("proj/src")), Root::Kind::Git};
        QVERIFY(!BreadcrumbPath::jumpToRootTitle(chip, own));
        const Root above{tree.url(QStringLiteral("proj")), Root::Kind::Git};
        QCOMPARE(BreadcrumbPath::jumpToRootTitle(chip, above).value_or(QString()), QStringLiteral("Jump to git root (proj)"));
        // The root folder has no last name to show, so the title falls back to "/".
        const Root maven{QUrl::fromLocalFile(QStringLiteral("/")), Root::Kind::Maven};
        QCOMPARE(BreadcrumbPath::jumpToRootTitle(chip, maven).value_or(QString()), QStringLiteral("Jump to Maven project root (/)"));
    }
};

PELK_TEST_CLASS(BreadcrumbPathTest)
#include "BreadcrumbPathTest.moc"
