/*
 * Drives the filter bar that sits above a file list and checks what it shows, what it reports and
 * where the keyboard focus goes. Each test builds its own Pane, waits for the window to become
 * active, since a widget can't hold the focus in an inactive window, and then expands the bar,
 * which starts out hidden. Input goes through the bar's own field and buttons; the result is read
 * back from the bar's state or counted from its signals.
 */
#include "TestRegistry.h"

#include "Views/FileList/FileSearchInlineBar.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Pelk;

namespace {
// A pane stand-in: the bar above a list that can hold the focus.
struct Pane
{
    // Owns bar and list as child widgets: they are deleted with the window when the Pane goes out
    // of scope, so neither pointer may be deleted by hand.
    QWidget window;
    FileSearchInlineBar *bar;
    QLineEdit *list; // any focusable widget below the bar

    Pane()
    {
        auto *layout = new QVBoxLayout(&window);
        bar = new FileSearchInlineBar(&window);
        list = new QLineEdit(&window);
        layout->addWidget(bar);
        layout->addWidget(list);
        window.resize(500, 300);
        window.show();
        // Activation is only requested here and granted by the platform later, which is why the
        // tests wait for it before they look at the focus.
        window.activateWindow();
    }
};
} // namespace

// Focus and keys of the inline filter bar.
class FileSearchInlineBarTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void openingPutsTheFocusInTheField()
    {
        Pane pane;
        QVERIFY(QTest::qWaitForWindowActive(&pane.window));
        QVERIFY(!pane.bar->isVisible());
        pane.bar->setExpanded(true);
        QVERIFY(pane.bar->isVisible());
        // Being visible is checked at once, but the focus is polled for, as it may arrive only
        // after further events.
        QTRY_VERIFY(pane.bar->field()->hasFocus());
        QCOMPARE(pane.bar->field()->placeholderText(), QStringLiteral("Filter files in this folder"));
        QCOMPARE(pane.bar->hideButton()->toolTip(), QStringLiteral("Hide filter (Esc)"));
    }

    void clearButtonOnlyWhileThereIsText()
    {
        Pane pane;
        QVERIFY(QTest::qWaitForWindowActive(&pane.window));
        pane.bar->setExpanded(true);
        // Made after the bar is expanded, so that only the typing below is counted.
        QSignalSpy queries(pane.bar, &FileSearchInlineBar::queryChanged);
        // isVisibleTo() asks about the button relative to the bar, so the answer doesn't depend on
        // the state of the window around it.
        QVERIFY(!pane.bar->clearButton()->isVisibleTo(pane.bar));
        QTest::keyClicks(pane.bar->field(), QStringLiteral("re"));
        QCOMPARE(pane.bar->query(), QStringLiteral("re"));
        // One signal for each key: "r", then "re".
        QCOMPARE(queries.count(), 2); // the list filters as the text changes
        QVERIFY(pane.bar->clearButton()->isVisibleTo(pane.bar));
        QCOMPARE(pane.bar->clearButton()->toolTip(), QStringLiteral("Clear filter"));
        QTest::mouseClick(pane.bar->clearButton(), Qt::LeftButton);
        QCOMPARE(pane.bar->query(), QString());
        QVERIFY(!pane.bar->clearButton()->isVisibleTo(pane.bar));
        // Clearing empties the field but, unlike hiding, leaves the bar open.
        QVERIFY(pane.bar->isExpanded());
    }

    // Escape is the file list's (FileListKeyboardTest); Return in the field does nothing more
    // than the filtering that already happened.
    void returnDoesNothingFurther()
    {
        Pane pane;
        QVERIFY(QTest::qWaitForWindowActive(&pane.window));
        pane.bar->setExpanded(true);
        QTRY_VERIFY(pane.bar->field()->hasFocus());
        QTest::keyClicks(pane.bar->field(), QStringLiteral("draft"));
        QTest::keyClick(pane.bar->field(), Qt::Key_Return);
        QVERIFY(pane.bar->isExpanded());
        QCOMPARE(pane.bar->query(), QStringLiteral("draft"));
    }

    void collapseEmptiesHidesAndGivesUpTheFocus()
    {
        Pane pane;
        QVERIFY(QTest::qWaitForWindowActive(&pane.window));
        pane.bar->setExpanded(true);
        QTRY_VERIFY(pane.bar->field()->hasFocus());
        QTest::keyClicks(pane.bar->field(), QStringLiteral("draft"));
        pane.bar->collapse();
        QVERIFY(!pane.bar->isExpanded());
        QCOMPARE(pane.bar->query(), QString());
        QVERIFY(!pane.bar->field()->hasFocus());
        // Polled, unlike the checks above: the expanded state, the query and the focus must have
        // changed by the time collapse() returns, while the bar may vanish a little later.
        QTRY_VERIFY(!pane.bar->isVisible());
    }

    void hideButtonCollapses()
    {
        Pane pane;
        QVERIFY(QTest::qWaitForWindowActive(&pane.window));
        pane.bar->setExpanded(true);
        pane.bar->setQuery(QStringLiteral("x"));
        // Listens only from here, so the expansion above is not counted and the one signal
        // expected is the collapse.
        QSignalSpy expanded(pane.bar, &FileSearchInlineBar::expandedChanged);
        QTest::mouseClick(pane.bar->hideButton(), Qt::LeftButton);
        QCOMPARE(pane.bar->query(), QString());
        QCOMPARE(expanded.count(), 1);
        QCOMPARE(expanded.first().first().toBool(), false);
    }
};

PELK_TEST_CLASS(FileSearchInlineBarTest)
#include "FileSearchInlineBarTest.moc"
