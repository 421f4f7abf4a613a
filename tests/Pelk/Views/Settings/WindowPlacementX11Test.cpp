#include "TestRegistry.h"
#include "PrivateXServer.h"
#include "../Shell/WindowTestSupport.h"

#include "Views/DesignSystem/ScreenFit.h"
#include "Views/Settings/PelkSettingsView.h"

#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

using namespace Pelk;

namespace {

constexpr QSize screenSize(1600, 1000);

QString describe(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect room = window->screen()->availableGeometry();
    return QStringLiteral("%1 at %2,%3 %4x%5 on %6x%7")
        .arg(window->windowTitle())
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(room.width())
        .arg(room.height());
}

} // namespace

// Every window and sheet opens inside the room of its screen, sized down where it would not
// fit. Real placement needs a real window system: the class runs itself again in a private X
// server of 1600 by 1000 pixels (the suite runs offscreen), once at one device pixel a pixel
// and once at two (where that screen is 800 by 500 pixels of the application's).
class WindowPlacementX11Test : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            return;
        if (!QFileInfo::exists(QStringLiteral("/usr/bin/Xvfb")))
            QSKIP("needs Xvfb (scripts/packages/test/tests.txt)");
        PelkTest::PrivateXServer server(screenSize);
        QVERIFY2(server.isRunning(), "the private X server did not start");
        QCOMPARE(server.runClass(QStringLiteral("WindowPlacementX11Test")), 0);
        QCOMPARE(server.runClass(QStringLiteral("WindowPlacementX11Test"), {{QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2")}}), 0);
        QSKIP("ran in the private X server");
    }

    void settingsWindow()
    {
        const qreal scale = qEnvironmentVariableIntValue("QT_SCALE_FACTOR") > 0 ? qEnvironmentVariableIntValue("QT_SCALE_FACTOR") : 1;
        QCOMPARE(QGuiApplication::primaryScreen()->size() * scale, screenSize);
        PelkTest::resetStandardDefaults();
        SettingsContext context;
        PelkSettingsView window(context);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect room = window.screen()->availableGeometry();
        QVERIFY2(room.contains(window.frameGeometry()), qPrintable(describe(&window)));
    }

    // Sheets over a window as large as the screen (a main window asked to be larger keeps
    // inside it too), each as it opens.
    void sheets_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("Go to Folder") << "isGoToFolderPresented";
        QTest::newRow("Clipboard History") << "isClipboardHistoryPresented";
        QTest::newRow("Trash History") << "isTrashHistoryPresented";
        QTest::newRow("Duplicates") << "duplicatesRoot";
        QTest::newRow("Folder Sizes") << "sizesRoot";
        QTest::newRow("Search") << "searchScopeURL";
        QTest::newRow("Queue") << "isQueuePanelPresented";
        QTest::newRow("Folder Sync") << "isSyncPresented";
    }
    void sheets()
    {
        QFETCH(QString, field);
        PelkTest::WindowFixture fixture(1, screenSize);
        QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
        QVERIFY2(fixture.window->screen()->availableGeometry().contains(fixture.window->frameGeometry()),
                 qPrintable(describe(fixture.window.get())));
        QVERIFY(fixture.show(0));
        const bool flag = field.startsWith(QLatin1String("is"));
        QVERIFY(fixture.sheets().setProperty(field.toLatin1().constData(), flag ? QVariant(true) : QVariant(fixture.url())));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.sheet() && fixture.sheet()->isVisible(), 10000);
        QDialog *sheet = fixture.sheet();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        const QRect room = sheet->screen()->availableGeometry();
        QVERIFY2(room.contains(sheet->frameGeometry()), qPrintable(describe(sheet)));
        sheet->close();
    }

    // Whatever the screen: a window or sheet larger than the room is made as large as the
    // room and moved into it; one that fits keeps its size and, moved out, comes back inside.
    void fitted_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("room");
        QTest::addColumn<QRect>("fitted");
        const QRect room(0, 32, 1600, 968);
        QTest::newRow("inside") << QRect(100, 100, 800, 720) << room << QRect(100, 100, 800, 720);
        QTest::newRow("taller than the room") << QRect(100, 100, 800, 1200) << room << QRect(100, 32, 800, 968);
        QTest::newRow("wider than the room") << QRect(-50, 40, 1900, 600) << room << QRect(0, 40, 1600, 600);
        QTest::newRow("past the bottom right") << QRect(1200, 800, 800, 720) << room << QRect(800, 280, 800, 720);
        QTest::newRow("above the room") << QRect(10, 0, 800, 600) << room << QRect(10, 32, 800, 600);
        QTest::newRow("a room beside another screen") << QRect(1500, 100, 800, 600) << QRect(1600, 0, 1280, 1024)
                                                       << QRect(1600, 100, 800, 600);
    }
    void fitted()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, room);
        QFETCH(QRect, fitted);
        QCOMPARE(ScreenFit::fitted(frame, room), fitted);
    }
};

PELK_TEST_CLASS(WindowPlacementX11Test)

#include "WindowPlacementX11Test.moc"
