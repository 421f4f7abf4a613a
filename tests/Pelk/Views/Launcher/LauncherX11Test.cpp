#include "TestRegistry.h"
#include "SpawnedProcess.h"
#include "PrivateXServer.h"
#include "TempTree.h"

#include "Platform/GlobalHotkey.h"
#include "Views/Launcher/LauncherCoordinator.h"
#include "Views/Launcher/LauncherPanel.h"
#include "Views/Launcher/LauncherView.h"
#include "Views/MainWindow.h"
#include "Models/AppState/SheetState.h"
#include "Views/Shell/ApplicationShell.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Pelk;

namespace {

int xdotool(const QStringList &arguments)
{
    return PelkTest::runTool(QStringLiteral("/usr/bin/xdotool"), arguments);
}

int key(const QString &chord)
{
    return xdotool({QStringLiteral("key"), chord});
}

// What a window manager does when the focused window goes: the focus moves to another one.
// (Xvfb runs none; without it the focus stays nowhere, and a later request of Qt's made with
// an older event time is refused.)
int focusMovesTo(const QWidget *window)
{
    return xdotool({QStringLiteral("windowfocus"), QString::number(window->winId())});
}

// "720x440+600+232", as xwininfo reports the window.
QString geometryOf(WId window)
{
    QByteArray output;
    PelkTest::runTool(QStringLiteral("/usr/bin/xwininfo"), {QStringLiteral("-id"), QString::number(window)}, &output);
    const QString text = QString::fromUtf8(output);
    const auto field = [&text](const char *name) {
        const QRegularExpressionMatch match = QRegularExpression(QLatin1String(name) + QStringLiteral(":\\s+(-?\\d+)")).match(text);
        return match.captured(1);
    };
    return field("Width") + QLatin1Char('x') + field("Height") + QLatin1Char('+') + field("Absolute upper-left X")
           + QLatin1Char('+') + field("Absolute upper-left Y");
}

// The clipboard as another program reads it; the event loop runs meanwhile, so Pelk, which
// owns the clipboard, can answer.
QString clipboardFromOutside()
{
    PelkTest::SpawnedProcess xclip;
    PelkTest::SpawnedProcess::Options options;
    options.errors = PelkTest::SpawnedProcess::Stream::null;
    if (!xclip.start(QStringLiteral("/usr/bin/xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")}, options))
        return {};
    xclip.waitForExitServingEvents(10000);
    return QString::fromUtf8(xclip.output());
}

QStringList openedThroughTheDesktop()
{
    return QString::fromUtf8(PelkTest::readFile(qEnvironmentVariable("PELK_TEST_OPENED"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// The launcher as a user meets it: real key presses into a private X server (the suite runs
// offscreen, so this class runs itself again there), the global hot keys grabbed for real,
// the clipboard read by another program and web addresses handed to the desktop's opener
// (a recording stand-in on PATH).
class LauncherX11Test : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void launcherByRealKeys()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            for (const char *tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/xwininfo", "/usr/bin/xclip"}) {
                if (!QFileInfo::exists(QString::fromLatin1(tool)))
                    QSKIP("needs Xvfb, xdotool, xwininfo (x11-utils) and xclip (scripts/packages/test/tests.txt)");
            }
            QTemporaryDir tools;
            QFile opener(tools.filePath(QStringLiteral("xdg-open")));
            QVERIFY(opener.open(QIODevice::WriteOnly));
            opener.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$PELK_TEST_OPENED\"\n");
            opener.close();
            opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            PelkTest::PrivateXServer server(QSize(1920, 1080));
            QVERIFY2(server.isRunning(), "the private X server did not start");
            const QHash<QString, QString> environment{
                {QStringLiteral("PATH"), tools.path() + QLatin1Char(':') + qEnvironmentVariable("PATH")},
                {QStringLiteral("PELK_TEST_OPENED"), tools.filePath(QStringLiteral("opened"))}};
            QCOMPARE(server.runClass(QStringLiteral("LauncherX11Test"), environment), 0);
            return;
        }

        ApplicationShell shell;
        shell.setQuitFunction([] {});
        shell.setTrayAvailability([] { return true; });
        MainWindow *window = shell.openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(shell.launcherHotkey()->isInstalled());
        QTRY_VERIFY(shell.windowHotkey()->isInstalled());
        LauncherCoordinator *launcher = shell.launcher();
        SheetState &sheets = SheetState::shared();

        // The hot key shows the panel on the pointer's screen, a fifth of its height above the
        // middle; pressed again, it hides it.
        QCOMPARE(key(QStringLiteral("ctrl+shift+space")), 0);
        QTRY_VERIFY(launcher->isVisible());
        QVERIFY(sheets.globalLauncherVisible());
        LauncherPanel *panel = launcher->panel();
        QTRY_COMPARE(geometryOf(panel->winId()), QStringLiteral("720x440+600+232"));
        QCOMPARE(key(QStringLiteral("ctrl+shift+space")), 0);
        QTRY_VERIFY(!launcher->isVisible());
        QVERIFY(!sheets.globalLauncherVisible());

        // The window hot key brings the main window, never the panel, and makes no second one.
        QCOMPARE(key(QStringLiteral("super+shift+space")), 0);
        QTRY_VERIFY(window->isActiveWindow());
        QCOMPARE(shell.mainWindows().size(), 1);
        QVERIFY(!launcher->isVisible());

        // A sum typed for real: its value comes first, and Return copies it and hides.
        LauncherView *view = panel->view();
        QCOMPARE(key(QStringLiteral("ctrl+shift+space")), 0);
        QTRY_VERIFY(view->searchField()->hasFocus());
        QCOMPARE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("2+3*4")}), 0);
        QTRY_COMPARE(view->query(), QStringLiteral("2+3*4"));
        QCOMPARE(view->results().value(0).title, QStringLiteral("14"));
        QCOMPARE(key(QStringLiteral("Return")), 0);
        QTRY_VERIFY(!launcher->isVisible());
        QVERIFY(!sheets.globalLauncherVisible());
        QCOMPARE(focusMovesTo(window), 0);

        // A web search goes to the desktop's opener.
        QCOMPARE(key(QStringLiteral("ctrl+shift+space")), 0);
        QTRY_VERIFY(view->searchField()->hasFocus());
        QCOMPARE(view->query(), QStringLiteral("2+3*4")); // hiding keeps the text
        QCOMPARE(key(QStringLiteral("ctrl+a")), 0);
        QCOMPARE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("?weather")}), 0);
        QTRY_COMPARE(view->query(), QStringLiteral("?weather"));
        QCOMPARE(key(QStringLiteral("Return")), 0);
        QTRY_VERIFY(!launcher->isVisible());
        QTRY_COMPARE(openedThroughTheDesktop(), QStringList{QStringLiteral("https://duckduckgo.com/?q=weather")});
        QCOMPARE(focusMovesTo(window), 0);

        // Escape hides, and so does the focus going to another window.
        QCOMPARE(key(QStringLiteral("ctrl+shift+space")), 0);
        QTRY_VERIFY(view->searchField()->hasFocus());
        QCOMPARE(key(QStringLiteral("Escape")), 0);
        QTRY_VERIFY(!launcher->isVisible());
        QVERIFY(!sheets.globalLauncherVisible());
        QCOMPARE(focusMovesTo(window), 0);
        QCOMPARE(key(QStringLiteral("ctrl+shift+space")), 0);
        QTRY_VERIFY(view->searchField()->hasFocus());
        QVERIFY(sheets.globalLauncherVisible());
        QCOMPARE(focusMovesTo(window), 0);
        QTRY_VERIFY(!launcher->isVisible());
        QVERIFY(!sheets.globalLauncherVisible());
        QCOMPARE(clipboardFromOutside(), QStringLiteral("14"));
    }
};

PELK_TEST_CLASS(LauncherX11Test)
#include "LauncherX11Test.moc"
