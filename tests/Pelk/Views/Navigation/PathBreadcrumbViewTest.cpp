/*
 * Drives the real breadcrumb widget at chosen widths and checks which levels of a path become
 * chips, which go into the ellipsis menu and which signal a click sends. A test sizes and shows
 * the view, gives it a local URL, then reads the chips and the menu back as lists of labels. Two
 * limits act together: the form, wide from 360 pixels and compact below, sets how many levels may
 * show, and the room in the row can lower that number further. Paths below the home folder start
 * with one Home chip in place of the levels above it.
 */
#include "TestRegistry.h"

#include "Models/Navigation/PathExpansion.h"
#include "Views/Navigation/PathBreadcrumbView.h"
#include "Views/Navigation/SegmentChip.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace Pelk;

namespace {

// Reads the text a chip carries, so a name that was cut short comes out cut.
QStringList chipLabels(const PathBreadcrumbView &view)
{
    QStringList labels;
    for (const SegmentChip *chip : view.chips())
        labels << chip->text();
    return labels;
}

// The ellipsis button is null when no level is hidden, so callers check for it before they ask for
// the menu's labels.
QStringList menuLabels(const PathBreadcrumbView &view)
{
    QStringList labels;
    for (const QAction *action : view.ellipsisButton()->menu()->actions())
        labels << action->text();
    return labels;
}

// Home counts as a level, which makes six: one more than the five that the wide form shows whole.
QString deepPath()
{
    return PathExpansion::homeFolder() + QStringLiteral("/a/b/c/d/e");
}

} // namespace

// The breadcrumb's two forms, its clicks and its ellipsis menu, on the real widget.
class PathBreadcrumbViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wideFormShowsHomeEllipsisAndLastThree()
    {
        PathBreadcrumbView view;
        view.resize(600, 24);
        view.show();
        view.setURL(QUrl::fromLocalFile(deepPath()), LocationScope::local());
        QVERIFY(!view.isCompact());
        // Of Home, a, b, c, d and e, the wide form keeps the first and the last three, which
        // leaves a and b for the menu.
        QCOMPARE(chipLabels(view), (QStringList{"Home", "c", "d", "e"}));
        QVERIFY(view.chips().first()->showsHouse());
        QVERIFY(view.chips().last()->isActive());
        QVERIFY(!view.chips().first()->isActive());
        QVERIFY(view.ellipsisButton());
        QCOMPARE(view.ellipsisButton()->accessibleName(), QStringLiteral("Hidden path segments"));
        QCOMPARE(view.accessibleName(), QStringLiteral("Path breadcrumbs"));
        QCOMPARE(view.chips().last()->accessibleName(), QStringLiteral("Path segment: e"));
        // The label is only the last name, so the description carries the full path for assistive
        // tools.
        QCOMPARE(view.chips().last()->accessibleDescription(), QStringLiteral("Navigate to ") + deepPath());

        // The ellipsis lists the hidden levels in path order and goes to the one chosen.
        const QList<QAction *> hidden = view.ellipsisButton()->menu()->actions();
        QCOMPARE(hidden.size(), 2);
        QCOMPARE(hidden.at(0)->text(), QStringLiteral("a"));
        QCOMPARE(hidden.at(1)->text(), QStringLiteral("b"));
        // A spy records only what is emitted after it is made, so it comes before the trigger.
        QSignalSpy navigations(&view, &PathBreadcrumbView::navigateRequested);
        hidden.at(0)->trigger();
        QCOMPARE(navigations.size(), 1);
        // A hidden level leads to its own folder, the path up to and including that name.
        QCOMPARE(navigations.at(0).at(0).toUrl(), QUrl::fromLocalFile(PathExpansion::homeFolder() + QStringLiteral("/a")));
    }

    void narrowFormShowsLastThreeWithoutHouse()
    {
        PathBreadcrumbView view;
        view.resize(600, 24);
        view.show();
        view.setURL(QUrl::fromLocalFile(deepPath()), LocationScope::local());
        // The path was laid out at 600 first, so this checks that a resize alone rebuilds the
        // chips. 359 is the widest compact width.
        view.resize(359, 24);
        QTRY_VERIFY(view.isCompact());
        QCOMPARE(chipLabels(view), (QStringList{"c", "d", "e"}));
        QVERIFY(!view.chips().first()->showsHouse());
        // The levels left out are one click away: the ellipsis before the chips lists them.
        QVERIFY(view.ellipsisButton());
        // Home has no reserved place in the compact form and joins the hidden levels, at the head
        // of the menu.
        QCOMPARE(menuLabels(view), (QStringList{"Home", "a", "b"}));
        // Strictly less: the button ends before the first chip begins, with no shared pixel
        // column.
        QVERIFY(view.ellipsisButton()->geometry().right() < view.chips().first()->geometry().left());
        // Wide again at once when there is room.
        view.resize(360, 24);
        // 360 itself already counts as wide.
        QTRY_VERIFY(!view.isCompact());
        QCOMPARE(chipLabels(view), (QStringList{"Home", "c", "d", "e"}));
    }

    void shortPathsAreShownWhole_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("labels");
        const QString home = PathExpansion::homeFolder();
        QTest::newRow("home alone") << home << 600 << QStringList{"Home"};
        QTest::newRow("root") << "/" << 600 << QStringList{"/"};
        // Five levels with Home is the most the wide form shows without an ellipsis; deepPath has
        // one more.
        QTest::newRow("five levels") << home + "/a/b/c/d" << 600 << QStringList{"Home", "a", "b", "c", "d"};
        // Three levels is the same limit for the compact form, and these short names fit in 200
        // pixels.
        QTest::newRow("three levels compact") << home + "/a/b" << 200 << QStringList{"Home", "a", "b"};
    }
    void shortPathsAreShownWhole()
    {
        QFETCH(QString, path);
        QFETCH(int, width);
        QFETCH(QStringList, labels);
        PathBreadcrumbView view;
        view.resize(width, 24);
        view.show();
        view.setURL(QUrl::fromLocalFile(path), LocationScope::local());
        QCOMPARE(chipLabels(view), labels);
        // No button at all when nothing is hidden, rather than an empty menu.
        QVERIFY(!view.ellipsisButton());
        // The house goes with the label Home, so the row for "/" expects a first chip without it.
        QCOMPARE(view.chips().first()->showsHouse(), labels.first() == QLatin1String("Home"));
        QVERIFY(view.chips().last()->isActive());
    }

    // However narrow the row, the chips never run past it: the levels that do not fit go into
    // the ellipsis menu, the earliest first, and the folder shown keeps its chip.
    void chipsThatDoNotFitGoIntoTheEllipsis_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("hidden");
        const QString home = PathExpansion::homeFolder();
        const QString longName = QStringLiteral("Quarterly reports, their appendices and every draft of them");
        // Four levels would be allowed by count; it is the width that pushes both long names out.
        // Home and the last folder stay.
        QTest::newRow("wide, long names") << home + "/" + longName + "/" + longName + " 2/x" << 420
                                          << QStringList{"Home", "x"} << QStringList{longName, longName + " 2"};
        // By count the compact form would keep both long names and x. Neither long name fits in
        // 300 pixels, so only x is left and the menu lists the other four levels from the root
        // down.
        QTest::newRow("compact, long names") << "/srv/" + longName + "/" + longName + " 2/x" << 300
                                             << QStringList{"x"} << QStringList{"/", "srv", longName, longName + " 2"};
        // A folder named Home that leads the compact form gets the house.
        QTest::newRow("leading Home folder") << "/x/y/Home/c/d" << 240 << QStringList{"Home", "c", "d"}
                                             << QStringList{"/", "x", "y"};
    }

    void chipsThatDoNotFitGoIntoTheEllipsis()
    {
        QFETCH(QString, path);
        QFETCH(int, width);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, hidden);
        QWidget window;
        // As a child of the window, the view keeps exactly the width set here. The window owns it
        // and deletes it.
        auto *view = new PathBreadcrumbView(&window);
        view->setGeometry(0, 0, width, 24);
        window.resize(width, 24);
        window.show();
        view->setURL(QUrl::fromLocalFile(path), LocationScope::local());
        QCOMPARE(chipLabels(*view), labels);
        QVERIFY(view->ellipsisButton());
        QCOMPARE(menuLabels(*view), hidden);
        QVERIFY(view->chips().last()->isActive());
        // In the "leading Home folder" row the chip is /x/y/Home, not the user's home folder, so
        // it is the label that brings the house.
        QCOMPARE(view->chips().first()->showsHouse(), labels.first() == QLatin1String("Home"));
        // right() is the last pixel column inside the chip, so a chip that ends exactly at the
        // edge still passes.
        QTRY_VERIFY(view->chips().last()->geometry().right() < width);
        // Every chip shown gets its whole label: none is squeezed to make room.
        for (const auto *chip : view->chips())
            QVERIFY(chip->width() >= chip->sizeHint().width());
    }

    // A path no item can have, as long as the address field takes, is one chip with its name
    // cut short: never a chip or menu entry per level, each holding the path so far.
    void pathsPastTheSystemLimitsAreOneShortChip_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("label");
        // 32,004 characters, far past the 4,096 bytes Linux allows for a path, though each name is
        // short. The label x therefore needs no cut.
        QTest::newRow("16,000 levels") << QStringLiteral("/srv") + QStringLiteral("/x").repeated(16000) << "x";
        // A name that is too long is cut to its first 64 characters plus one ellipsis character.
        QTest::newRow("one name of 32,000 characters") << QStringLiteral("/srv/") + QString(32000, QLatin1Char('n'))
                                                       << QString(64, QLatin1Char('n')) + QChar(0x2026);
        // One byte over the 255 that Linux file systems commonly allow for a name, in a path that
        // is itself short: the limit on names has to hold separately from the one on paths.
        QTest::newRow("a name of 256 bytes") << QStringLiteral("/srv/") + QString(256, QLatin1Char('n'))
                                             << QString(64, QLatin1Char('n')) + QChar(0x2026);
    }
    void pathsPastTheSystemLimitsAreOneShortChip()
    {
        QFETCH(QString, path);
        QFETCH(QString, label);
        PathBreadcrumbView view;
        view.resize(600, 24);
        view.show();
        view.setURL(QUrl::fromLocalFile(path), LocationScope::local());
        QCOMPARE(chipLabels(view), QStringList{label});
        QVERIFY(!view.ellipsisButton());
        QVERIFY(view.chips().first()->isActive());
        // The description must not carry the path either, which runs to about 32,000 characters in
        // two of the rows.
        QVERIFY(view.accessibleDescription().size() < 100);
        QSignalSpy navigations(&view, &PathBreadcrumbView::navigateRequested);
        QTest::mouseClick(view.chips().first(), Qt::LeftButton);
        QCOMPARE(navigations.size(), 1);
        // Only the label is shortened. The chip still leads to the complete path.
        QCOMPARE(navigations.at(0).at(0).toUrl(), QUrl::fromLocalFile(path));
    }

    void chipClickNavigatesAndEmptyClickEdits()
    {
        PathBreadcrumbView view;
        view.resize(700, 24);
        view.show();
        // The clicks below are aimed by the chips' geometry, so the window has to be on screen
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setURL(QUrl::fromLocalFile(PathExpansion::homeFolder() + QStringLiteral("/a/b")), LocationScope::local());
        QSignalSpy navigations(&view, &PathBreadcrumbView::navigateRequested);
        QSignalSpy edits(&view, &PathBreadcrumbView::beginEditingRequested);
        // The chips are Home, a and b, so index 1 is a.
        SegmentChip *middle = view.chips().at(1);
        QTest::mouseClick(middle, Qt::LeftButton);
        QCOMPARE(navigations.size(), 1);
        QCOMPARE(navigations.at(0).at(0).toUrl(), QUrl::fromLocalFile(PathExpansion::homeFolder() + QStringLiteral("/a")));
        // The chip uses up its click; were it passed on to the row behind, editing would start as
        // well.
        QCOMPARE(edits.size(), 0);
        // Between two chips, and after the last one.
        const QPoint between = view.chips().at(0)->geometry().topRight() + QPoint(6, 8);
        // The point is 6 pixels right of the Home chip's edge and 8 below its top, in the gap
        // before the next chip.
        QTest::mouseClick(&view, Qt::LeftButton, {}, between);
        // Three pixels from the right edge; three short chips leave the end of a 700 pixel row
        // empty.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(view.width() - 3, 12));
        QCOMPARE(edits.size(), 2);
        // Still the one navigation from the chip: clicks on empty space only ask for editing.
        QCOMPARE(navigations.size(), 1);
    }
};

PELK_TEST_CLASS(PathBreadcrumbViewTest)
#include "PathBreadcrumbViewTest.moc"
