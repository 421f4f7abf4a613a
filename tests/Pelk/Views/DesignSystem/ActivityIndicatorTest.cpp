/*
 * Puts a bare indicator in a small window and reads its phase and its grabbed picture to tell
 * whether it advances while visible and keeps its place across a hide and a show.
 */
#include "TestRegistry.h"

#include "Views/DesignSystem/ActivityIndicator.h"

#include <QTest>

using namespace Pelk;

class ActivityIndicatorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Shown, the arc moves on and the picture changes; hidden, it stops.
    void turnsWhileShownOnly()
    {
        QWidget window;
        window.resize(40, 40);
        auto *indicator = new ActivityIndicator(12, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(indicator->isTurning());
        const int start = indicator->phase();
        const QImage first = indicator->grab().toImage();
        // The phase moves with time, so the event loop runs until it differs; the second picture
        // is taken only after that.
        QTRY_VERIFY(indicator->phase() != start);
        QVERIFY(indicator->grab().toImage() != first);
        indicator->hide();
        QVERIFY(!indicator->isTurning());
        const int stopped = indicator->phase();
        indicator->show();
        QVERIFY(indicator->isTurning());
        QCOMPARE(indicator->phase(), stopped);
    }
};

PELK_TEST_CLASS(ActivityIndicatorTest)

#include "ActivityIndicatorTest.moc"
