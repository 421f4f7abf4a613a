#include "TestRegistry.h"
#include "SettingsTestSupport.h"
#include "PrivateXServer.h"

#include "Models/Launcher/GlobalHotkeyChord.h"
#include "Platform/GlobalHotkey.h"
#include "Views/Settings/GeneralSettingsView.h"
#include "Views/Settings/GlobalHotkeyRow.h"
#include "Views/Settings/PelkSettingsView.h"
#include "Models/AppState/SheetState.h"
#include "Views/Launcher/LauncherCoordinator.h"
#include "Views/Shell/ApplicationShell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalSpy>

using namespace Pelk;
using Role = GlobalHotkeyChord::Role;

namespace {

int xdotool(const QStringList &arguments)
{
    return PelkTest::runTool(QStringLiteral("/usr/bin/xdotool"), arguments);
}

} // namespace

// Global hot keys are X11 key grabs: this class runs itself again in a private X server (the
// suite runs offscreen), where the recorded chords are pressed with xdotool.
class GlobalHotkeyX11Test : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { PelkTest::resetStandardDefaults(); }

    void recordedChordRunsTheLauncherToggle()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            if (!QFileInfo::exists(QStringLiteral("/usr/bin/Xvfb")) || !QFileInfo::exists(QStringLiteral("/usr/bin/xdotool")))
                QSKIP("needs Xvfb and xdotool (scripts/packages/test/tests.txt)");
            PelkTest::PrivateXServer server;
            QVERIFY2(server.isRunning(), "the private X server did not start");
            QCOMPARE(server.runClass(QStringLiteral("GlobalHotkeyX11Test")), 0);
            return;
        }

        ApplicationShell shell;
        shell.setQuitFunction([] {});
        shell.setTrayAvailability([] { return true; });
        shell.showSettings();
        PelkSettingsView *settings = shell.settingsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        auto *general = static_cast<GeneralSettingsView *>(settings->pane(QStringLiteral("General")));
        GlobalHotkeyRow *launcher = general->launcherHotkey();

        // Recording installs at once, with the shell's own action: the launcher toggle.
        launcher->recorder()->click();
        PelkTest::pressChord(launcher->recorder(), {Qt::Key_Control, Qt::Key_Alt}, Qt::Key_Space);
        QCOMPARE(PelkTest::writtenDefaults().value(GlobalHotkeyChord::defaultsKey(Role::launcher)).toString(),
                 QStringLiteral("2304:49"));
        QVERIFY(shell.launcherHotkey()->isInstalled());
        SheetState &sheets = SheetState::shared();
        QSignalSpy ran(&sheets, &SheetState::globalLauncherVisibleChanged);
        QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")}), 0);
        QTRY_VERIFY(sheets.globalLauncherVisible());
        shell.launcher()->hide();
        QCOMPARE(ran.count(), 2);

        // Switched off: the grab goes at once, so the chord reaches the focused field instead.
        // The letter typed after it shows when both have been delivered.
        PelkTest::named<QComboBox>(general, QStringLiteral("launchFolder"))->setCurrentIndex(2);
        settings->activateWindow();
        general->customPathField()->setFocus();
        QTRY_VERIFY(general->customPathField()->hasFocus());
        launcher->disableSwitch()->click();
        QVERIFY(!shell.launcherHotkey()->isInstalled());
        QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space"), QStringLiteral("x")}), 0);
        QTRY_COMPARE(general->customPathField()->text(), QStringLiteral("x"));
        QCOMPARE(ran.count(), 2);

        // Switched on again: the stored chord is grabbed again.
        launcher->disableSwitch()->click();
        QVERIFY(shell.launcherHotkey()->isInstalled());
        QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")}), 0);
        QTRY_VERIFY(sheets.globalLauncherVisible());
        shell.launcher()->hide();

        // The window hot key's default, Shift+Meta (Super)+Space, is grabbed too.
        UserDefaults::standard().setBool(GlobalHotkeyChord::disabledDefaultsKey(Role::window), false);
        shell.applyHotkey(Role::window);
        QVERIFY(shell.windowHotkey()->isInstalled());
        settings->close();
    }
};

PELK_TEST_CLASS(GlobalHotkeyX11Test)
#include "GlobalHotkeyX11Test.moc"
