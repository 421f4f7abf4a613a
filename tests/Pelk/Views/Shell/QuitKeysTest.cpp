// Ctrl+Q quits from every window Pelk opens, as the Pelk menu's Quit says: a main window, the
// settings window, a sheet over a window, an alert, the launcher; and from every text field in
// them, which keeps every other chord of the window.
#include "TestRegistry.h"
#include "ShellTestSupport.h"

#include "Models/AppState/SheetState.h"
#include "Views/Launcher/LauncherCoordinator.h"
#include "Views/Launcher/LauncherPanel.h"
#include "Views/MainWindow.h"
#include "Views/Settings/PelkSettingsView.h"
#include "Views/Sheets/SheetHost.h"
#include "Views/Shell/ApplicationShell.h"

#include "Views/CommandPalette/CommandPaletteView.h"
#include "Views/Sheets/AddConnectionSheet/AddConnectionSheet.h"
#include "Views/Sheets/AddConnectionSheet/KindCard.h"
#include "Views/FileList/FileListView.h"
#include "Views/PaneContainerView.h"
#include "Views/Panes/PaneView.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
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

enum class Field { filter, addressBar, goToFolder, palette, search, connection, settings };

QLineEdit *focusedField()
{
    auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    return field && !field->isReadOnly() ? field : nullptr;
}

// The first field of window one can type into (a field of its own, not a spin box's part).
QLineEdit *firstField(QWidget *window)
{
    for (QLineEdit *field : window->findChildren<QLineEdit *>()) {
        const QWidget *holder = field->parentWidget();
        const bool part = qobject_cast<const QAbstractSpinBox *>(holder) || qobject_cast<const QComboBox *>(holder);
        if (field->isVisible() && field->isEnabled() && !field->isReadOnly() && !part)
            return field;
    }
    return nullptr;
}

// Gives the keyboard to the field, opened as a user opens it; the field, or null.
QLineEdit *openField(Field field, ApplicationShell &shell, MainWindow *window)
{
    QWidget *rows = window->paneContainer()->activePaneView()->fileList()->currentBody();
    const auto press = [rows](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        rows->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(rows, key, modifiers);
    };
    QWidget *other = nullptr;
    switch (field) {
    case Field::filter: press(Qt::Key_F, Qt::ControlModifier); break;
    case Field::addressBar: press(Qt::Key_L, Qt::ControlModifier); break;
    case Field::goToFolder: press(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier); break;
    case Field::palette: press(Qt::Key_K, Qt::ControlModifier); break;
    case Field::search: press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier); break;
    case Field::connection:
        window->sheetState()->setAddConnectionPresented(true);
        if (!QTest::qWaitFor([window] { return window->sheetHost()->currentSheet() != nullptr; }))
            return nullptr;
        other = window->sheetHost()->currentSheet();
        break;
    case Field::settings:
        shell.showSettings();
        other = shell.settingsWindow();
        break;
    }
    if (other) {
        if (!QTest::qWaitForWindowExposed(other))
            return nullptr;
        QApplication::setActiveWindow(other);
        // The form comes once a kind is chosen; the settings' fields are on the second tab.
        if (auto *sheet = qobject_cast<AddConnectionSheet *>(other))
            sheet->cards().first()->click();
        if (auto *settings = qobject_cast<PelkSettingsView *>(other))
            settings->tabs()->setCurrentIndex(1);
        QLineEdit *first = nullptr;
        if (!QTest::qWaitFor([other, &first] { return (first = firstField(other)) != nullptr; }))
            return nullptr;
        first->setFocus(Qt::OtherFocusReason);
    }
    QLineEdit *typed = nullptr;
    return QTest::qWaitFor([&typed] { return (typed = focusedField()) != nullptr; }) ? typed : nullptr;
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

    // Ctrl+Q typed into a text field quits as it does from the rows, in the window and in the
    // sheets and the settings window over it: the one chord a field leaves its window.
    void ctrlQQuitsFromEveryField_data()
    {
        QTest::addColumn<Field>("field");
        QTest::newRow("filter") << Field::filter;
        QTest::newRow("address bar") << Field::addressBar;
        QTest::newRow("Go to Folder") << Field::goToFolder;
        QTest::newRow("command palette") << Field::palette;
        QTest::newRow("search") << Field::search;
        QTest::newRow("connection form") << Field::connection;
        QTest::newRow("settings") << Field::settings;
    }
    void ctrlQQuitsFromEveryField()
    {
        QFETCH(Field, field);
        ApplicationShell shell;
        int ended = 0;
        shell.setQuitFunction([&ended] { ++ended; });
        shell.setTrayAvailability([] { return false; });
        MainWindow *window = shell.openMainWindow();
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QLineEdit *typed = openField(field, shell, window);
        QVERIFY(typed);
        QTest::keyClicks(typed, QStringLiteral("xy"));
        QVERIFY(typed->text().endsWith(QLatin1String("xy")));

        QTest::keyClick(typed, Qt::Key_Q, Qt::ControlModifier);
        QTRY_COMPARE(ended, 1);
        QVERIFY(shell.userRequestedQuit());
    }
};

PELK_TEST_CLASS(QuitKeysTest)
#include "QuitKeysTest.moc"
