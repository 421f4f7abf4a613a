#include "TestRegistry.h"
#include "SettingsTestSupport.h"

#include "Models/Launcher/GlobalHotkeyChord.h"
#include "Platform/GlobalHotkey.h"
#include "Views/Settings/GeneralSettingsView.h"
#include "Views/Settings/GlobalHotkeyRow.h"
#include "Views/Settings/PelkSettingsView.h"
#include "Views/Sheets/SheetState.h"
#include "Views/Shell/ApplicationShell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>

using namespace Pelk;
using Role = GlobalHotkeyChord::Role;

namespace {

// A private X server for one run, on the first free display number from 150.
class PrivateXServer
{
public:
    PrivateXServer()
    {
        for (int number = 150; number < 200; ++number) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            m_display = QStringLiteral(":%1").arg(number);
            m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_server.start(QStringLiteral("/usr/bin/Xvfb"),
                           {m_display, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24"),
                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!m_server.waitForStarted(10000))
                return;
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            for (int i = 0; i < 200 && !QFileInfo::exists(socket) && m_server.state() == QProcess::Running; ++i)
                m_server.waitForFinished(50);
            if (QFileInfo::exists(socket) && m_server.state() == QProcess::Running)
                return;
            m_server.kill();
            m_server.waitForFinished(5000);
        }
        m_display.clear();
    }
    ~PrivateXServer()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    bool isRunning() const { return !m_display.isEmpty() && m_server.state() == QProcess::Running; }
    const QString &display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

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
                QSKIP("needs Xvfb and xdotool (scripts/packages/tests.txt)");
            PrivateXServer server;
            QVERIFY2(server.isRunning(), "the private X server did not start");
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("DISPLAY"), server.display());
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            environment.remove(QStringLiteral("XAUTHORITY"));
            child.setProcessEnvironment(environment);
            child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                        {QStringLiteral("--class"), QStringLiteral("GlobalHotkeyX11Test")});
            QVERIFY(child.waitForStarted(10000));
            QVERIFY(child.waitForFinished(180000));
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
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
        QSignalSpy ran(&sheets, &SheetState::comingSoonFeatureChanged);
        QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")}), 0);
        QTRY_COMPARE(sheets.comingSoonFeature(), QStringLiteral("Global Launcher"));
        sheets.setComingSoonFeature(QString());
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
        QTRY_COMPARE(sheets.comingSoonFeature(), QStringLiteral("Global Launcher"));

        // The window hot key's default, Shift+Meta (Super)+Space, is grabbed too.
        UserDefaults::standard().setBool(GlobalHotkeyChord::disabledDefaultsKey(Role::window), false);
        shell.applyHotkey(Role::window);
        QVERIFY(shell.windowHotkey()->isInstalled());
        settings->close();
    }
};

PELK_TEST_CLASS(GlobalHotkeyX11Test)
#include "GlobalHotkeyX11Test.moc"
