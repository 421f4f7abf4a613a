#include "TestRegistry.h"
#include "SettingsTestSupport.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Views/Settings/AccentSwatchPicker.h"
#include "Views/Settings/AppearanceSettingsView.h"
#include "Views/Settings/DensityPreviewRow.h"
#include "Views/Settings/SettingsControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>

#include <limits>

using namespace Pelk;

class AppearanceSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { PelkTest::resetStandardDefaults(); }

    void aFreshInstallShowsTheDefaults()
    {
        AppearanceSettingsView pane(PreferencesStore::shared());
        QCOMPARE(pane.themePicker()->label(pane.themePicker()->currentIndex()), QStringLiteral("System"));
        QCOMPARE(pane.accentPicker()->selection(), AccentChoice::systemBlue);
        for (AccentSwatch *swatch : pane.accentPicker()->swatches())
            QCOMPARE(swatch->isChecked(), swatch->accent() == AccentChoice::systemBlue);
        QCOMPARE(pane.densityPicker()->label(pane.densityPicker()->currentIndex()), QStringLiteral("Comfortable"));
        QCOMPARE(pane.spacingReadout()->text(), QStringLiteral("0 pt"));
        QCOMPARE(PelkTest::named<QComboBox>(&pane, QStringLiteral("sidebarStyle"))->currentText(), QStringLiteral("Translucent"));
        QCOMPARE(PelkTest::named<QComboBox>(&pane, QStringLiteral("folderIconStyle"))->currentText(), QStringLiteral("System"));
        for (const char *on : {"colorCodeGitStatus", "highlightActivePane", "showQueueStrip", "showStatusBar"})
            QVERIFY2(PelkTest::named<QCheckBox>(&pane, QLatin1String(on))->isChecked(), on);
        QVERIFY(!PelkTest::named<QCheckBox>(&pane, QStringLiteral("showInspectorByDefault"))->isChecked());
        QCOMPARE(pane.opacityReadout()->text(), QStringLiteral("100%"));
        QCOMPARE(PelkTest::named<QComboBox>(&pane, QStringLiteral("animationSpeed"))->currentText(), QStringLiteral("Normal"));
        QVERIFY(PelkTest::writtenDefaults().isEmpty()); // showing writes nothing
    }

    // The orange swatch takes the check mark, and the pane's tint and the preview follow.
    void theOrangeSwatchMovesMarkTintAndPreview()
    {
        AppearanceSettingsView pane(PreferencesStore::shared());
        AccentSwatch *orange = PelkTest::named<AccentSwatch>(&pane, QStringLiteral("orange"));
        orange->setFocus();
        QTest::keyClick(orange, Qt::Key_Space);
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("accent")).toString(), QStringLiteral("orange"));
        for (AccentSwatch *swatch : pane.accentPicker()->swatches())
            QCOMPARE(swatch->isChecked(), swatch == orange);
        QCOMPARE(pane.palette().color(QPalette::Highlight), accentColor(AccentChoice::orange));
        QCOMPARE(pane.preview()->symbolColour(), accentColor(AccentChoice::orange));
        // Pressing the chosen swatch again keeps it chosen.
        QTest::keyClick(orange, Qt::Key_Space);
        QVERIFY(orange->isChecked());
    }

    void densityAndSpacingSetThePreviewsInsets_data()
    {
        QTest::addColumn<int>("densityKeys"); // presses of Right from Comfortable
        QTest::addColumn<int>("spacing");
        QTest::addColumn<qreal>("inset");
        QTest::addColumn<qreal>("nameSize");
        QTest::newRow("comfortable, 0") << 0 << 0 << 8.0 << 14.0;
        QTest::newRow("cozy, 4") << 1 << 4 << 7.0 << 13.0;
        QTest::newRow("compact, 10") << 2 << 10 << 7.0 << 12.0;
    }
    void densityAndSpacingSetThePreviewsInsets()
    {
        QFETCH(int, densityKeys);
        QFETCH(int, spacing);
        QFETCH(qreal, inset);
        QFETCH(qreal, nameSize);
        AppearanceSettingsView pane(PreferencesStore::shared());
        for (int i = 0; i < densityKeys; ++i)
            QTest::keyClick(pane.densityPicker(), Qt::Key_Right);
        for (int i = 0; i < spacing; ++i)
            QTest::keyClick(pane.spacingSlider(), Qt::Key_Right);
        QCOMPARE(pane.spacingReadout()->text(), QString::number(spacing) + QStringLiteral(" pt"));
        const DensityPreviewRow::Metrics metrics = pane.preview()->metrics();
        QCOMPARE(metrics.verticalInset, inset);
        QCOMPARE(metrics.nameSize, nameSize);
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("rowLineSpacing")).toDouble(spacing ? -1 : 0), double(spacing));
    }

    // The opacity slider runs 0.80..1.00; a stored value that is not a number reads "—" and puts
    // the slider at its low end, one outside the range at the nearest end.
    void opacityReadsWholePercents()
    {
        PreferencesStore &prefs = PreferencesStore::shared();
        AppearanceSettingsView pane(prefs);
        QTest::keyClick(pane.opacitySlider(), Qt::Key_Home);
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("windowOpacity")).toDouble(), 0.8);
        QCOMPARE(pane.opacityReadout()->text(), QStringLiteral("80%"));
        QTest::keyClick(pane.opacitySlider(), Qt::Key_Left);
        QCOMPARE(prefs.windowOpacity(), 0.8);
        QTest::keyClick(pane.opacitySlider(), Qt::Key_Right);
        QCOMPARE(pane.opacityReadout()->text(), QStringLiteral("81%"));

        prefs.setWindowOpacity(std::numeric_limits<double>::quiet_NaN());
        QCOMPARE(pane.opacityReadout()->text(), QStringLiteral("—"));
        QCOMPARE(pane.opacitySlider()->value(), 80);
        prefs.setWindowOpacity(std::numeric_limits<double>::infinity());
        QCOMPARE(pane.opacityReadout()->text(), QStringLiteral("—"));
        prefs.setWindowOpacity(1e300);
        QCOMPARE(pane.opacitySlider()->value(), 100);
        prefs.setRowLineSpacing(-std::numeric_limits<double>::infinity());
        QCOMPARE(pane.spacingReadout()->text(), QStringLiteral("—"));
        QCOMPARE(pane.spacingSlider()->value(), 0);
        prefs.setRowLineSpacing(3.9);
        QCOMPARE(pane.spacingReadout()->text(), QStringLiteral("3 pt"));
    }

    // Every control writes its own key, from the keyboard.
    void eachControlWritesItsKey_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<QJsonValue>("written");
        QTest::newRow("theme") << "theme" << int(Qt::Key_End) << QJsonValue(QStringLiteral("dark"));
        QTest::newRow("density") << "density" << int(Qt::Key_End) << QJsonValue(QStringLiteral("compact"));
        QTest::newRow("sidebar") << "sidebarStyle" << int(Qt::Key_Down) << QJsonValue(QStringLiteral("solid"));
        QTest::newRow("folders") << "folderIconStyle" << int(Qt::Key_Down) << QJsonValue(QStringLiteral("filled"));
        QTest::newRow("git") << "colorCodeGitStatus" << int(Qt::Key_Space) << QJsonValue(false);
        QTest::newRow("active pane") << "highlightActivePane" << int(Qt::Key_Space) << QJsonValue(false);
        QTest::newRow("inspector") << "showInspectorByDefault" << int(Qt::Key_Space) << QJsonValue(true);
        QTest::newRow("queue") << "showQueueStrip" << int(Qt::Key_Space) << QJsonValue(false);
        QTest::newRow("status bar") << "showStatusBar" << int(Qt::Key_Space) << QJsonValue(false);
        QTest::newRow("speed") << "animationSpeed" << int(Qt::Key_Down) << QJsonValue(QStringLiteral("reduced"));
    }
    void eachControlWritesItsKey()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(QJsonValue, written);
        AppearanceSettingsView pane(PreferencesStore::shared());
        QWidget *widget = pane.findChild<QWidget *>(control);
        QVERIFY(widget);
        QTest::keyClick(widget, Qt::Key(key));
        const QJsonObject stored = PelkTest::writtenDefaults();
        QCOMPARE(stored.value(control), written);
        QCOMPARE(stored.size(), 1);
    }
};

PELK_TEST_CLASS(AppearanceSettingsTest)
#include "AppearanceSettingsTest.moc"
