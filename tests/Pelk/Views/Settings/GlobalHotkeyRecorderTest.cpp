/*
 * Tests the rows that record a global hot key, for the launcher and for the window. A recording
 * starts at the recorder button, takes key presses until a usable chord, Escape or an interruption
 * ends it, and then shows, stores and applies the result. HotkeyPane replaces the applying step
 * with a callback that notes the role, so the tests can check how often and for which row it was
 * called. The written defaults and that list are checked together: a chord that is refused may
 * leave a trace in neither.
 */
#include "TestRegistry.h"
#include "SettingsTestSupport.h"

#include "Models/Launcher/GlobalHotkeyChord.h"
#include "Views/Settings/GeneralSettingsView.h"
#include "Views/Settings/GlobalHotkeyRow.h"
#include "Views/Settings/PelkSettingsView.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace Pelk;
using Role = GlobalHotkeyChord::Role;

namespace {

// One chord: the modifiers go down in the listed order, then the key. An empty list means the key
// alone, and a modifier may itself be the key.
struct Press
{
    QList<Qt::Key> modifiers;
    Qt::Key key;
};

// A General pane whose hot-key changes are noted instead of installed.
struct HotkeyPane
{
    // Declared before pane so that it is destroyed after it, because the callback held by the pane
    // appends to this list.
    QList<Role> applied;
    std::unique_ptr<GeneralSettingsView> pane;

    HotkeyPane()
    {
        SettingsContext context;
        // The lambda holds this, so a HotkeyPane must not be moved once it is built.
        context.applyHotkey = [this](Role role) { applied << role; };
        pane = std::make_unique<GeneralSettingsView>(context);
        pane->show();
    }
    GlobalHotkeyRow *row(Role role) const
    {
        return role == Role::launcher ? pane->launcherHotkey() : pane->windowHotkey();
    }
};

// Gives an undefined value when nothing is stored. That differs from a stored empty string, which
// stands for the default chord.
QJsonValue storedChord(Role role)
{
    return PelkTest::writtenDefaults().value(GlobalHotkeyChord::defaultsKey(role));
}

} // namespace

// Lets the list of presses be used as a column type in recording_data; it has to stand outside the
// namespaces.
Q_DECLARE_METATYPE(QList<Press>)

class GlobalHotkeyRecorderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { PelkTest::resetStandardDefaults(); }

    // With nothing stored each row shows its default chord, and the texts around it name the
    // chord each default really is.
    void defaultsAreShownInThisDesktopsTerms()
    {
        HotkeyPane hotkeys;
        QCOMPARE(hotkeys.row(Role::launcher)->recorder()->text(), QStringLiteral("Ctrl+Shift+Space"));
        QCOMPARE(hotkeys.row(Role::window)->recorder()->text(), QStringLiteral("Shift+Meta+Space"));
        // Captions, tooltips and footers spell the default chord out, so a changed default has to
        // show up in all of these texts.
        QCOMPARE(GlobalHotkeyRow::caption(Role::launcher),
                 QStringLiteral("Opens Pelk's launcher from anywhere on Linux, even when Pelk isn't in front. Default "
                                "Ctrl+Shift+Space."));
        QVERIFY(GlobalHotkeyRow::caption(Role::window).endsWith(QLatin1String("Default Shift+Meta+Space.")));
        QCOMPARE(hotkeys.row(Role::window)->defaultButton()->toolTip(), QStringLiteral("Restore Shift+Meta+Space"));
        QCOMPARE(hotkeys.row(Role::launcher)->defaultButton()->toolTip(), QStringLiteral("Restore Ctrl+Shift+Space"));
        QVERIFY(GlobalHotkeyRow::footer(Role::window).startsWith(QLatin1String("Default Shift+Meta+Space avoids the "
                                                                               "common Ctrl+Space / Meta+Space / "
                                                                               "Ctrl+Shift+Space collisions.")));
        QVERIFY(GlobalHotkeyRow::footer(Role::launcher).contains(QLatin1String("input-method switching (Ctrl+Space), the window menu (Alt+Space)")));
        QVERIFY(hotkeys.applied.isEmpty()); // showing the pane installs nothing
    }

    // Recording, keys pressed modifiers first: what is stored, shown and installed, and whether
    // recording goes on.
    void recording_data()
    {
        // The role travels as an int and is turned back with Role(role) in the test.
        QTest::addColumn<int>("role");
        QTest::addColumn<QList<Press>>("presses");
        QTest::addColumn<QString>("stored"); // empty: nothing stored
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("stillRecording");
        const auto launcher = int(Role::launcher);
        const auto window = int(Role::window);
        // A stored chord is the sum of its modifiers, a colon and the key's code. The rows agree
        // with each other: Shift is 512, Ctrl+Shift is 768, so Ctrl adds 256, and Ctrl+Alt at 2304
        // leaves 2048 for Alt. Both Space rows end in 49.
        QTest::newRow("Ctrl+Alt+Space") << launcher << QList<Press>{{{Qt::Key_Control, Qt::Key_Alt}, Qt::Key_Space}}
                                        << "2304:49" << "Ctrl+Alt+Space" << false;
        // Meta is pressed before Alt, yet the label reads "Alt+Meta+Space": the label has a fixed
        // order that does not follow the presses.
        QTest::newRow("Meta+Alt+Space") << window << QList<Press>{{{Qt::Key_Meta, Qt::Key_Alt}, Qt::Key_Space}}
                                        << "6144:49" << "Alt+Meta+Space" << false;
        QTest::newRow("Ctrl+Shift+K") << launcher << QList<Press>{{{Qt::Key_Control, Qt::Key_Shift}, Qt::Key_K}}
                                      << "768:40" << "Ctrl+Shift+K" << false;
        // Shift with a letter is ordinary typing, so it is not accepted as a global chord. With a
        // function key or an arrow, as in later rows, Shift alone is enough.
        QTest::newRow("Shift+A keeps recording") << launcher << QList<Press>{{{Qt::Key_Shift}, Qt::Key_A}} << ""
                                                 << "Press shortcut…" << true;
        // Two presses in one row: the second shows that the recorder still listens after refusing
        // the first, and that a bare function key is refused too.
        QTest::newRow("a plain key keeps recording") << launcher << QList<Press>{{{}, Qt::Key_A}, {{}, Qt::Key_F5}} << ""
                                                     << "Press shortcut…" << true;
        // Pressing a modifier or a lock key is at most the start of a chord, so it must not end
        // the recording.
        QTest::newRow("modifiers alone keep recording")
            << launcher << QList<Press>{{{}, Qt::Key_Control}, {{}, Qt::Key_AltGr}, {{}, Qt::Key_CapsLock}, {{}, Qt::Key_NumLock}}
            << "" << "Press shortcut…" << true;
        QTest::newRow("a key with no code here keeps recording") << launcher
                                                                 << QList<Press>{{{Qt::Key_Control}, Qt::Key_Print}} << ""
                                                                 << "Press shortcut…" << true;
        QTest::newRow("Shift with a function key") << window << QList<Press>{{{Qt::Key_Shift}, Qt::Key_F5}} << "512:96"
                                                   << "Shift+F5" << false;
        QTest::newRow("Shift with an arrow") << window << QList<Press>{{{Qt::Key_Shift}, Qt::Key_Left}} << "512:123"
                                             << "Shift+Left" << false;
        // Escape ends the recording and the label goes back to the chord in force, here the
        // default. The next row shows that holding Ctrl does not turn Escape into a chord.
        QTest::newRow("Escape stores nothing") << launcher << QList<Press>{{{}, Qt::Key_Escape}} << ""
                                               << "Ctrl+Shift+Space" << false;
        QTest::newRow("Ctrl+Escape stores nothing") << launcher << QList<Press>{{{Qt::Key_Control}, Qt::Key_Escape}} << ""
                                                    << "Ctrl+Shift+Space" << false;
        // Shift+1 can arrive as an exclamation mark. It has to be traced back to the key itself,
        // or the label would name a symbol that already includes the Shift.
        QTest::newRow("a shifted symbol is its key") << launcher
                                                     << QList<Press>{{{Qt::Key_Control, Qt::Key_Shift}, Qt::Key_Exclam}}
                                                     << "768:18" << "Ctrl+Shift+1" << false;
    }
    void recording()
    {
        QFETCH(int, role);
        QFETCH(QList<Press>, presses);
        QFETCH(QString, stored);
        QFETCH(QString, label);
        QFETCH(bool, stillRecording);
        HotkeyPane hotkeys;
        GlobalHotkeyRow *row = hotkeys.row(Role(role));
        KeyRecorderButton *recorder = row->recorder();
        recorder->setFocus();
        QTest::keyClick(recorder, Qt::Key_Space); // starts recording
        QVERIFY(recorder->isRecording());
        for (const Press &press : presses)
            PelkTest::pressChord(recorder, press.modifiers, press.key);
        QCOMPARE(recorder->isRecording(), stillRecording);
        QCOMPARE(recorder->text(), label);
        if (stored.isEmpty()) {
            // Undefined, not just empty: a refused or cancelled recording must not write the key
            // at all.
            QVERIFY(storedChord(Role(role)).isUndefined());
            QVERIFY(hotkeys.applied.isEmpty());
        } else {
            QCOMPARE(storedChord(Role(role)).toString(), stored);
            // Comparing the whole list shows that the chord was applied exactly once and for the
            // right row.
            QCOMPARE(hotkeys.applied, QList<Role>{Role(role)});
        }
    }

    // While a row records, the keys are its own: no other control or shortcut gets them; once
    // it stops, they reach the application again.
    void recordingTakesEveryKeyUntilItEnds()
    {
        HotkeyPane hotkeys;
        auto *field = hotkeys.pane->customPathField();
        KeyRecorderButton *recorder = hotkeys.row(Role::launcher)->recorder();
        recorder->click();
        // The keys are sent straight to another field, so they stay out of it only if the recorder
        // catches them before they are delivered. Neither one makes a chord, so the recording goes
        // on.
        QTest::keyClick(field, Qt::Key_A);
        QTest::keyClick(field, Qt::Key_Tab);
        QCOMPARE(field->text(), QString());
        QVERIFY(recorder->isRecording());
        recorder->click(); // a second click stops without storing
        QVERIFY(!recorder->isRecording());
        QTest::keyClick(field, Qt::Key_A);
        QCOMPARE(field->text(), QStringLiteral("a"));
        QVERIFY(storedChord(Role::launcher).isUndefined());
    }

    // "Default" stores the empty text and installs; the switch removes the hot key, disables
    // the row (ending a recording) and installs it again when turned off.
    void defaultAndSwitch()
    {
        // Stored before the pane is built, so the first label has to come from the defaults.
        UserDefaults::standard().setString(GlobalHotkeyChord::defaultsKey(Role::launcher), QStringLiteral("2304:49"));
        HotkeyPane hotkeys;
        GlobalHotkeyRow *row = hotkeys.row(Role::launcher);
        QCOMPARE(row->recorder()->text(), QStringLiteral("Ctrl+Alt+Space"));
        row->defaultButton()->click();
        // The default is stored as an empty string, not by removing the key and not by writing out
        // the chord.
        QCOMPARE(storedChord(Role::launcher), QJsonValue(QString()));
        QCOMPARE(row->recorder()->text(), QStringLiteral("Ctrl+Shift+Space"));
        QCOMPARE(hotkeys.applied, QList<Role>{Role::launcher});

        // A recording is left running on purpose, to see that the switch ends it.
        row->recorder()->click();
        QVERIFY(row->recorder()->isRecording());
        row->disableSwitch()->click();
        QCOMPARE(PelkTest::writtenDefaults().value(GlobalHotkeyChord::disabledDefaultsKey(Role::launcher)), QJsonValue(true));
        QVERIFY(!row->recorder()->isRecording());
        QVERIFY(!row->recorder()->isEnabled());
        QVERIFY(!row->defaultButton()->isEnabled());
        // Switching off goes through the same callback as a new chord. It receives just the role,
        // so whoever handles it has to find out separately whether the key is disabled.
        QCOMPARE(hotkeys.applied.size(), 2);
        QVERIFY(hotkeys.row(Role::window)->recorder()->isEnabled()); // the other row stays as it was

        row->disableSwitch()->click();
        QCOMPARE(PelkTest::writtenDefaults().value(GlobalHotkeyChord::disabledDefaultsKey(Role::launcher)), QJsonValue(false));
        QVERIFY(row->recorder()->isEnabled());
        // Three calls by now: for the default, for switching off and for switching on again.
        QCOMPARE(hotkeys.applied, (QList<Role>{Role::launcher, Role::launcher, Role::launcher}));
        QCOMPARE(storedChord(Role::launcher), QJsonValue(QString())); // the chord stayed
    }

    // Changing tabs while a row records ends the recording and gives the keys back.
    void changingTabsEndsRecording()
    {
        PelkSettingsView view{SettingsContext{}};
        view.show();
        // static_cast does no check at run time, so this relies on the pane named "General" really
        // being a GeneralSettingsView.
        auto *general = static_cast<GeneralSettingsView *>(view.pane(QStringLiteral("General")));
        KeyRecorderButton *recorder = general->windowHotkey()->recorder();
        recorder->click();
        QVERIFY(recorder->isRecording());
        // The recorder is hidden by the change, not destroyed. A recording that went on unseen
        // would keep swallowing keys meant for the other tabs.
        view.tabs()->setCurrentIndex(2);
        QVERIFY(!recorder->isRecording());
        view.tabs()->setCurrentIndex(0);
        // Typing on the first tab again shows that the keys are free and that coming back does not
        // resume the recording.
        QTest::keyClick(general->customPathField(), Qt::Key_B);
        QCOMPARE(general->customPathField()->text(), QStringLiteral("b"));
        QVERIFY(storedChord(Role::window).isUndefined());
    }
};

PELK_TEST_CLASS(GlobalHotkeyRecorderTest)
#include "GlobalHotkeyRecorderTest.moc"
