/*
 * Checks what the application's style paints by grabbing real widgets and looking at their pixels.
 * One test goes through the combinations of theme, control and enabled state, asks the style where
 * the indicator lies and lets ContrastProbe::measure find the strongest contrast there. The other
 * compares two pictures of a default button, without and with the focus. Both switch the theme in
 * the shared PreferencesStore and let events run before they build their widgets. That store
 * outlives a test, so the system theme is put back after each one.
 */
#include "TestRegistry.h"
#include "ContrastProbe.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Views/DesignSystem/PelkContrast.h"
#include "Views/DesignSystem/PelkStyle.h"
#include "Views/Shell/WindowAppearance.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QVBoxLayout>

using namespace Pelk;

// An unchecked box or radio button is seen by its outline alone: that outline stands out from
// the window in either theme, enabled or not.
class PelkStyleTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { WindowAppearance::followApplication(); }
    void cleanup() { PreferencesStore::shared().setTheme(Theme::system); }

    void outlinesStandOut_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("radio");
        QTest::addColumn<bool>("enabled");
        // Two themes, two controls and two states give eight rows, from "light, check box,
        // enabled" to "dark, radio button, disabled".
        for (const bool dark : {false, true}) {
            for (const bool radio : {false, true}) {
                for (const bool enabled : {true, false}) {
                    const QString name = QStringLiteral("%1, %2, %3")
                                             .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                  radio ? QStringLiteral("radio button") : QStringLiteral("check box"),
                                                  enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"));
                    QTest::newRow(qPrintable(name)) << dark << radio << enabled;
                }
            }
        }
    }
    void outlinesStandOut()
    {
        QFETCH(bool, dark);
        QFETCH(bool, radio);
        QFETCH(bool, enabled);
        // With another style in place the cast gives null and the test stops here, before it
        // measures outlines that are not PelkStyle's.
        QVERIFY(qobject_cast<PelkStyle *>(QApplication::style()));
        PreferencesStore::shared().setTheme(dark ? Theme::dark : Theme::light);
        QCoreApplication::processEvents();

        QWidget window;
        window.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&window);
        // Made without a text, so the cut-out measured below holds no letters that could pass for
        // the outline.
        QAbstractButton *button = radio ? static_cast<QAbstractButton *>(new QRadioButton(&window))
                                        : static_cast<QAbstractButton *>(new QCheckBox(&window));
        button->setEnabled(enabled);
        layout->addWidget(button);
        window.resize(120, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QStyleOptionButton option;
        option.initFrom(button);
        // The rectangle comes back in the button's own coordinates, which is why it is moved by
        // the button's position before it is used on the window's picture.
        const QRect indicator = button->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button);
        QVERIFY(!indicator.isEmpty());
        // Around the indicator, so that the window is the most frequent colour there.
        const QRect area = indicator.translated(button->pos()).adjusted(-4, -4, 4, 4);
        const QImage picture = window.grab().toImage();
        // The farthest colour counts however few pixels have it, so a thin outline is enough; an
        // outline in the window's own colour would leave a ratio of 1 and fail.
        const qreal ratio = PelkTest::ContrastProbe::measure(picture, area);
        QVERIFY2(ratio >= PelkContrast::graphic, qPrintable(QStringLiteral("outline at %1:1").arg(ratio, 0, 'f', 2)));
    }

    // The button Return presses looks different when it holds the focus, in either theme.
    void theDefaultButtonShowsTheFocus()
    {
        for (const Theme theme : {Theme::light, Theme::dark}) {
            PreferencesStore::shared().setTheme(theme);
            QCoreApplication::processEvents();
            QWidget window;
            auto *layout = new QVBoxLayout(&window);
            auto *field = new QLineEdit(&window);
            auto *button = new QPushButton(QStringLiteral("Stage & Commit"), &window);
            button->setDefault(true);
            layout->addWidget(field);
            layout->addWidget(button);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // A widget reports the focus only while its window is active, so the window is
            // activated before either focus is waited for.
            window.activateWindow();
            field->setFocus();
            QTRY_VERIFY(field->hasFocus());
            // Taken while the field has the focus: the button is the default one in both pictures,
            // which leaves the focus as the difference between them.
            const QImage unfocused = button->grab().toImage();
            button->setFocus();
            QTRY_VERIFY(button->hasFocus());
            QVERIFY(button->grab().toImage() != unfocused);
        }
    }
};

PELK_TEST_CLASS(PelkStyleTest)
#include "PelkStyleTest.moc"
