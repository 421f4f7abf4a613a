/*
 * Drives the file operations settings pane through key presses, clicks and setters, then compares
 * what its widgets show with what has been written to the defaults. The pane and the shared
 * PreferencesStore are tied both ways: a changed control must reach the written defaults, and a
 * value set on the store must show up in an open pane. Tests build their own pane on that one
 * shared store, so they rely on the reset that runs before them.
 */
#include "TestRegistry.h"
#include "SettingsTestSupport.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Views/Settings/FileOperationsSettingsView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

#include <limits>

using namespace Pelk;

class FileOperationsSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function. The store is shared by the whole process, so
    // without the reset a value written by one test would be the starting value of the next.
    void init() { PelkTest::resetStandardDefaults(); }

    void aFreshInstallShowsTheDefaults()
    {
        FileOperationsSettingsView pane(PreferencesStore::shared());
        QCOMPARE(PelkTest::named<QComboBox>(&pane, QStringLiteral("conflictPolicy"))->currentText(), QStringLiteral("Ask"));
        QCOMPARE(pane.transferCount()->value(), 2);
        QCOMPARE(pane.bandwidthReadout()->text(), QStringLiteral("Unlimited"));
        QCOMPARE(pane.bandwidthSlider()->value(), 0);
        QVERIFY(!PelkTest::named<QCheckBox>(&pane, QStringLiteral("alwaysQueueCopy"))->isChecked());
        QVERIFY(PelkTest::named<QCheckBox>(&pane, QStringLiteral("autoResumeTransfers"))->isChecked());
        QVERIFY(!PelkTest::named<QCheckBox>(&pane, QStringLiteral("verifyAfterCopy"))->isChecked());
        QCOMPARE(pane.formatPicker()->currentText(), QStringLiteral("zip"));
        QCOMPARE(pane.compressionReadout()->text(), QStringLiteral("6"));
        QVERIFY(pane.compressionSlider()->isEnabled());
        QVERIFY(!PelkTest::named<QCheckBox>(&pane, QStringLiteral("encryptArchivesByDefault"))->isChecked());
        // Building the pane fills its controls from the defaults, and that must not count as a
        // change: nothing may be written until a control is really altered.
        QVERIFY(PelkTest::writtenDefaults().isEmpty());
    }

    // 7z and encryption can be chosen and are stored; the section's footer says the Compress sheet
    // does not read them yet.
    void sevenZipAndEncryptionAreStored()
    {
        FileOperationsSettingsView pane(PreferencesStore::shared());
        QCOMPARE(pane.formatPicker()->count(), 3);
        QCOMPARE(pane.formatPicker()->itemText(0), QStringLiteral("zip"));
        QCOMPARE(pane.formatPicker()->itemText(1), QStringLiteral("tar.gz"));
        QCOMPARE(pane.formatPicker()->itemText(2), QStringLiteral("7z"));
        // A programmatic index change does not emit activated(), so the write expected next shows
        // that the pane reacts to the index changing, not just to a user's pick.
        pane.formatPicker()->setCurrentIndex(2);
        // The stored name differs from the one shown: "7z" in the list is "sevenZ" in the
        // defaults.
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("defaultArchiveFormat")), QJsonValue(QStringLiteral("sevenZ")));
        QVERIFY(!pane.compressionSlider()->isEnabled());
        auto *encrypt = PelkTest::named<QCheckBox>(&pane, QStringLiteral("encryptArchivesByDefault"));
        QCOMPARE(encrypt->text(), QStringLiteral("Encrypt new archives by default"));
        encrypt->click();
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("encryptArchivesByDefault")), QJsonValue(true));
        // Switching back must write an explicit false. A removed key would read as undefined,
        // which does not equal QJsonValue(false).
        encrypt->click();
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("encryptArchivesByDefault")), QJsonValue(false));
        const QList<QLabel *> labels = pane.findChildren<QLabel *>();
        // The footer is looked up by its exact text among the pane's labels, so any change of
        // wording in the view has to be made here too.
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [](const QLabel *label) {
            return label->text()
                == QStringLiteral("Stored for later; the Compress sheet does not read these yet and starts at zip without a "
                                  "password. Compression 0 = store only, 9 = maximum compression.");
        }));
    }

    void theStepperStopsAtOneAndEight()
    {
        FileOperationsSettingsView pane(PreferencesStore::shared());
        QSpinBox *count = pane.transferCount();
        // From the default of 2 the first press reaches 1 and the other two must change nothing.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(count, Qt::Key_Down);
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("parallelTransferCount")).toInt(), 1);
        // From 1, seven presses reach 8 and the last three must change nothing.
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(count, Qt::Key_Up);
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("parallelTransferCount")).toInt(), 8);
        // Typed digits beyond the range are refused.
        count->selectAll();
        QTest::keyClicks(count, QStringLiteral("12"));
        QTest::keyClick(count, Qt::Key_Return);
        // Only the upper bound is checked, so the test does not depend on which permitted number
        // the box settles on after the typing.
        QVERIFY(PreferencesStore::shared().parallelTransferCount() <= 8);
    }

    void bandwidthReadsUnlimitedAtZero()
    {
        PreferencesStore &prefs = PreferencesStore::shared();
        FileOperationsSettingsView pane(prefs);
        // One arrow step is one whole MB/s, so a single press from 0 gives 1.
        QTest::keyClick(pane.bandwidthSlider(), Qt::Key_Right);
        QCOMPARE(pane.bandwidthReadout()->text(), QStringLiteral("1 MB/s"));
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("bandwidthLimit")).toDouble(), 1.0);
        QTest::keyClick(pane.bandwidthSlider(), Qt::Key_Left);
        QCOMPARE(pane.bandwidthReadout()->text(), QStringLiteral("Unlimited"));
        // The fallback of -1 tells a stored 0 from a missing key, which would otherwise read as 0
        // as well.
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("bandwidthLimit")).toDouble(-1), 0.0);
        // Values from outside the pane: truncated, clamped for the slider, "—" when not a number.
        prefs.setBandwidthLimit(2.9);
        // 2.9 shows as 2; rounding would have given 3.
        QCOMPARE(pane.bandwidthReadout()->text(), QStringLiteral("2 MB/s"));
        // 1e300 does not fit in an int, and converting such a double directly is undefined in C++,
        // so the limit has to be applied before the conversion.
        prefs.setBandwidthLimit(1e300);
        QCOMPARE(pane.bandwidthSlider()->value(), 100);
        // NaN compares false with everything, so range checks alone do not catch it. The slider
        // drops from 100 to 0 here while the readout shows a dash, so a slider at 0 does not by
        // itself mean "Unlimited".
        prefs.setBandwidthLimit(std::numeric_limits<double>::quiet_NaN());
        QCOMPARE(pane.bandwidthReadout()->text(), QStringLiteral("—"));
        QCOMPARE(pane.bandwidthSlider()->value(), 0);
    }

    // "tar.gz" disables the compression slider alone and keeps the level; the high end
    // stores the whole number 9.
    void compressionFollowsTheFormat()
    {
        FileOperationsSettingsView pane(PreferencesStore::shared());
        // One step down from "zip" at index 0 lands on "tar.gz" at index 1, which is stored
        // without the dot as "targz".
        QTest::keyClick(pane.formatPicker(), Qt::Key_Down);
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("defaultArchiveFormat")), QJsonValue(QStringLiteral("targz")));
        QVERIFY(!pane.compressionSlider()->isEnabled());
        QVERIFY(pane.compressionReadout()->isEnabled());
        QCOMPARE(pane.compressionReadout()->text(), QStringLiteral("6"));
        QVERIFY(pane.transferCount()->isEnabled());
        QTest::keyClick(pane.formatPicker(), Qt::Key_Up);
        QVERIFY(pane.compressionSlider()->isEnabled());

        // End jumps a slider to its maximum, here 9.
        QTest::keyClick(pane.compressionSlider(), Qt::Key_End);
        const QJsonValue level = PelkTest::writtenDefaults().value(QStringLiteral("zipCompressionLevel"));
        QCOMPARE(level.toDouble(), 9.0);
        // toInteger gives back its fallback when the number is not whole, so this would yield -1
        // for a level such as 8.5.
        QCOMPARE(level.toInteger(-1), 9);
        QCOMPARE(PreferencesStore::shared().zipCompressionLevel(), 9);
        QCOMPARE(pane.compressionReadout()->text(), QStringLiteral("9"));
    }
};

// Q_OBJECT is used in a .cpp file, so the generated .moc has to be included after the class;
// without it the meta-object code is not compiled in.
PELK_TEST_CLASS(FileOperationsSettingsTest)
#include "FileOperationsSettingsTest.moc"
