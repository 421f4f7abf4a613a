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
        QTRY_VERIFY(pane.bar->field()->hasFocus());
        QCOMPARE(pane.bar->field()->placeholderText(), QStringLiteral("Filter files in this folder"));
        QCOMPARE(pane.bar->hideButton()->toolTip(), QStringLiteral("Hide filter (Esc)"));
    }

    void clearButtonOnlyWhileThereIsText()
    {
        Pane pane;
        QVERIFY(QTest::qWaitForWindowActive(&pane.window));
        pane.bar->setExpanded(true);
        QSignalSpy queries(pane.bar, &FileSearchInlineBar::queryChanged);
        QVERIFY(!pane.bar->clearButton()->isVisibleTo(pane.bar));
        QTest::keyClicks(pane.bar->field(), QStringLiteral("re"));
        QCOMPARE(pane.bar->query(), QStringLiteral("re"));
        QCOMPARE(queries.count(), 2); // the list filters as the text changes
        QVERIFY(pane.bar->clearButton()->isVisibleTo(pane.bar));
        QCOMPARE(pane.bar->clearButton()->toolTip(), QStringLiteral("Clear filter"));
        QTest::mouseClick(pane.bar->clearButton(), Qt::LeftButton);
        QCOMPARE(pane.bar->query(), QString());
        QVERIFY(!pane.bar->clearButton()->isVisibleTo(pane.bar));
        QVERIFY(pane.bar->isExpanded());
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("staysOpen");
        QTest::newRow("escape hides and empties") << int(Qt::Key_Escape) << int(Qt::NoModifier) << false;
        QTest::newRow("shift-escape is not escape") << int(Qt::Key_Escape) << int(Qt::ShiftModifier) << true;
        QTest::newRow("return does nothing further") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, staysOpen);
        Pane pane;
        QVERIFY(QTest::qWaitForWindowActive(&pane.window));
        pane.bar->setExpanded(true);
        QTRY_VERIFY(pane.bar->field()->hasFocus());
        QTest::keyClicks(pane.bar->field(), QStringLiteral("draft"));
        QTest::keyClick(pane.bar->field(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(pane.bar->isExpanded(), staysOpen);
        QCOMPARE(pane.bar->query(), staysOpen ? QStringLiteral("draft") : QString());
        if (!staysOpen) {
            QVERIFY(!pane.bar->field()->hasFocus());
            QTRY_VERIFY(!pane.bar->isVisible());
        }
    }

    void hideButtonCollapses()
    {
        Pane pane;
        QVERIFY(QTest::qWaitForWindowActive(&pane.window));
        pane.bar->setExpanded(true);
        pane.bar->setQuery(QStringLiteral("x"));
        QSignalSpy expanded(pane.bar, &FileSearchInlineBar::expandedChanged);
        QTest::mouseClick(pane.bar->hideButton(), Qt::LeftButton);
        QCOMPARE(pane.bar->query(), QString());
        QCOMPARE(expanded.count(), 1);
        QCOMPARE(expanded.first().first().toBool(), false);
    }

    void escapeReachesTheBarFromItsScope()
    {
        Pane pane;
        QVERIFY(QTest::qWaitForWindowActive(&pane.window));
        pane.bar->setEscapeScope(&pane.window);
        pane.list->setFocus();
        QTest::keyClick(pane.list, Qt::Key_Escape); // closed: nothing to do
        QVERIFY(!pane.bar->isExpanded());
        pane.bar->setExpanded(true);
        pane.bar->setQuery(QStringLiteral("abc"));
        pane.list->setFocus();
        QTRY_VERIFY(pane.list->hasFocus());
        QTest::keyClick(pane.list, Qt::Key_Escape);
        QVERIFY(!pane.bar->isExpanded());
        QCOMPARE(pane.bar->query(), QString());
    }
};

PELK_TEST_CLASS(FileSearchInlineBarTest)
#include "FileSearchInlineBarTest.moc"
