// The terminal's command line under X11, whose key scheme makes Ctrl+K an editing chord
// (delete to the end of the line) that the offscreen platform's does not: real key presses
// into a private X server (the suite runs offscreen, so this class runs itself again there).
#include "TestRegistry.h"
#include "TerminalViewTestSupport.h"
#include "PrivateXServer.h"
#include "TempTree.h"

#include "Views/FileList/FileListView.h"
#include "Views/PaneContainerView.h"
#include "Views/Panes/PaneView.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>

using namespace Pelk;
using PelkTest::kShellWait;

namespace {

int xdotool(const QStringList &arguments)
{
    return PelkTest::runTool(QStringLiteral("/usr/bin/xdotool"), arguments);
}

int keys(const QString &chords)
{
    return xdotool(QStringList{QStringLiteral("key")} + chords.split(QLatin1Char(' ')));
}

} // namespace

class TerminalKeysX11Test : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Ctrl+K from the command line opens the palette as from anywhere in the window, and
    // deletes nothing of the line; Escape gives the line its keys back. A field that keeps
    // every chord (the list's filter) keeps Ctrl+K as delete-to-end.
    void paletteKeyFromTheCommandLine()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            for (const char *tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool"}) {
                if (!QFileInfo::exists(QString::fromLatin1(tool)))
                    QSKIP("needs Xvfb and xdotool (scripts/packages/test/tests.txt)");
            }
            PelkTest::PrivateXServer server;
            QVERIFY2(server.isRunning(), "the private X server did not start");
            QCOMPARE(server.runClass(QStringLiteral("TerminalKeysX11Test")), 0);
            return;
        }
        PelkTest::TempTree tree;
        PelkTest::TerminalWindow w(tree.url());
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        QCOMPARE(xdotool({QStringLiteral("windowfocus"), QString::number(w.window->winId())}), 0);
        QTRY_VERIFY(w.window->isActiveWindow());
        QTRY_VERIFY_WITH_TIMEOUT(w.view() && w.session() && w.session()->hasShell(), kShellWait);
        w.view()->focusLine();
        QTRY_VERIFY(w.line()->hasFocus());

        QCOMPARE(xdotool({QStringLiteral("type"), QStringLiteral("echo one two")}), 0);
        QTRY_COMPARE(w.line()->text(), QStringLiteral("echo one two"));
        QCOMPARE(keys(QStringLiteral("Home ctrl+k")), 0);
        QTRY_VERIFY(w.app->commandPaletteVisible());
        QCOMPARE(w.line()->text(), QStringLiteral("echo one two"));
        QCOMPARE(keys(QStringLiteral("Escape")), 0);
        QTRY_VERIFY(!w.app->commandPaletteVisible());
        QTRY_VERIFY(w.line()->hasFocus());

        // The filter: Ctrl+K is the field's.
        FileListView *list = w.window->paneContainer()->activePaneView()->fileList();
        list->focusRows();
        QCOMPARE(keys(QStringLiteral("ctrl+f")), 0);
        QLineEdit *filter = nullptr;
        QTRY_VERIFY((filter = qobject_cast<QLineEdit *>(QApplication::focusWidget())) && list->isAncestorOf(filter));
        QCOMPARE(xdotool({QStringLiteral("type"), QStringLiteral("abc")}), 0);
        QTRY_COMPARE(filter->text(), QStringLiteral("abc"));
        QCOMPARE(keys(QStringLiteral("Left ctrl+k")), 0);
        QTRY_COMPARE(filter->text(), QStringLiteral("ab"));
        QVERIFY(!w.app->commandPaletteVisible());
    }
};

PELK_TEST_CLASS(TerminalKeysX11Test)
#include "TerminalKeysX11Test.moc"
