// Ctrl+Q quits from every window Pelk opens, as the Pelk menu's Quit says: a main window, the
// settings window, a sheet over a window, an alert, the launcher.
#include "TestRegistry.h"
#include "ShellTestSupport.h"

#include "Models/AppState/SheetState.h"
#include "Views/Launcher/LauncherCoordinator.h"
#include "Views/Launcher/LauncherPanel.h"
#include "Views/MainWindow.h"
#include "Views/Settings/PelkSettingsView.h"
#include "Views/Sheets/SheetHost.h"
#include "Views/Shell/ApplicationShell.h"

#include <QMessageBox>
#include <QTest>

using namespace Pelk;

namespace {

enum class Place { mainWindow, settings, sheet, alert, launcher };

// Opens the window of the place over the shell's main window and gives it the keyboard.
QWidget *open(Place place, ApplicationShell &shell, MainWindow *window)
{
    QWidget *opened = window;
    switch (place) {
    case Place::mainWindow: break;
    case Place::settings:
        shell.showSettings();
        opened = shell.settingsWindow();
        break;
    case Place::sheet:
        window->sheetState()->setTrashHistoryPresented(true);
        if (!QTest::qWaitFor([window] { return window->sheetHost()->currentSheet() != nullptr; }))
            return nullptr;
        opened = window->sheetHost()->currentSheet();
        break;
    case Place::alert:
        window->sheetState()->setComingSoonFeature(QStringLiteral("Something"));
        if (!QTest::qWaitFor([window] { return window->sheetHost()->comingSoonAlert() != nullptr; }))
            return nullptr;
        opened = window->sheetHost()->comingSoonAlert();
        break;
    case Place::launcher:
        shell.showLauncher();
        opened = shell.launcher()->panel();
        break;
    }
    if (!opened || !QTest::qWaitForWindowExposed(opened))
        return nullptr;
    QApplication::setActiveWindow(opened);
    return QTest::qWaitFor([opened] { return QApplication::activeWindow() == opened; }) ? opened : nullptr;
}

} // namespace

class QuitKeysTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { PelkTest::resetStandardDefaults(); }

    // The key pressed where the keyboard is in each window: without a tray it ends the process;
    // with one it closes every window (the launcher hides) and the process stays.
    void ctrlQQuitsFromEveryWindow_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<bool>("tray");
        const struct
        {
            const char *name;
            Place place;
        } places[] = {{"main window", Place::mainWindow}, {"settings", Place::settings}, {"sheet", Place::sheet},
                      {"alert", Place::alert},             {"launcher", Place::launcher}};
        for (const auto &entry : places) {
            QTest::addRow("%s, no tray", entry.name) << entry.place << false;
            QTest::addRow("%s, tray", entry.name) << entry.place << true;
        }
    }
    void ctrlQQuitsFromEveryWindow()
    {
        QFETCH(Place, place);
        QFETCH(bool, tray);
        ApplicationShell shell;
        int ended = 0;
        shell.setQuitFunction([&ended] { ++ended; });
        shell.setTrayAvailability([tray] { return tray; });
        MainWindow *window = shell.openMainWindow();
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QWidget *opened = open(place, shell, window);
        QVERIFY(opened);

        QWidget *keys = QApplication::focusWidget() ? QApplication::focusWidget() : opened;
        QCOMPARE(keys->window(), opened);
        QTest::keyClick(keys, Qt::Key_Q, Qt::ControlModifier);
        if (!tray) {
            QTRY_COMPARE(ended, 1);
            QVERIFY(shell.userRequestedQuit());
        } else {
            QTRY_VERIFY(shell.mainWindows().isEmpty());
            QTRY_VERIFY(!shell.settingsWindow() || !shell.settingsWindow()->isVisible());
            QVERIFY(!shell.launcher()->isVisible());
            QCOMPARE(ended, 0);
        }
    }
};

PELK_TEST_CLASS(QuitKeysTest)
#include "QuitKeysTest.moc"
