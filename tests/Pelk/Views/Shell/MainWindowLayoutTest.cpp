/*
 * Checks how the main window lays out its parts and follows the state behind them. Some tests
 * change AppState, SheetState or the stored preferences and then look at the visibility, size or
 * palette of the widgets; others call TerminalArea's height functions directly with plain numbers.
 * Preferences and UserDefaults are shared by the whole process and outlive a single window, so a
 * value set in one test can be seen by the next. Checks written with QTRY wait for changes that
 * may reach the widgets only through the event loop.
 */
#include "TestRegistry.h"
#include "ShellTestSupport.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/Shell/TerminalArea.h"
#include "Views/Shell/WindowAppearance.h"
#include "Views/Shell/WindowSlot.h"
#include "Views/Shell/WorkArea.h"
#include "Models/AppState/SheetState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>

using namespace Pelk;
using PelkTest::ShellWindow;

class MainWindowLayoutTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void windowSizesAndSlots()
    {
        ShellWindow shell;
        MainWindow &window = *shell.window;
        QCOMPARE(window.minimumSize(), QSize(900, 600));
        QCOMPARE(window.size(), QSize(1200, 800));
        QCOMPARE(window.sidebarSlot()->minimumWidth(), 220);
        QCOMPARE(window.sidebarSlot()->maximumWidth(), 360);
        // The queue strip's slot is on show before it has been given a strip, while the
        // inspector's slot stays hidden until the app state asks for it.
        QVERIFY(window.queueStripSlot()->isVisible());
        QVERIFY(!window.inspectorSlot()->isVisible());
        auto *strip = new QLabel(QStringLiteral("strip"));
        window.setQueueStrip(strip);
        QCOMPARE(window.queueStripSlot()->content(), strip);
        shell.app->setInspectorVisible(true);
        QVERIFY(window.inspectorSlot()->isVisible());
        QCOMPARE(window.inspectorSlot()->width(), 280);
        shell.app->setInspectorVisible(false);
        QVERIFY(!window.terminalArea()->isVisible());
        QVERIFY(window.terminalToggleSlot()->isVisible());
    }

    void terminalHeights_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<int>("height"); // -1: fills the column
        // Stored heights are raised to at least 120 but not capped, so 50 gives 120 and 1500
        // stays. Minimised gives 28 whatever is stored, and maximised wins when both flags are
        // set.
        QTest::newRow("default") << 240.0 << false << false << 240;
        QTest::newRow("below the floor") << 50.0 << false << false << 120;
        QTest::newRow("large stays") << 1500.0 << false << false << 1500;
        QTest::newRow("minimised") << 240.0 << false << true << 28;
        QTest::newRow("maximised") << 240.0 << true << false << -1;
        QTest::newRow("both") << 240.0 << true << true << -1;
    }
    void terminalHeights()
    {
        QFETCH(double, stored);
        QFETCH(bool, maximized);
        QFETCH(bool, minimized);
        QFETCH(int, height);
        // An empty result means no fixed height, and -1 stands for it so that it fits the int
        // column.
        QCOMPARE(TerminalArea::areaHeight(stored, maximized, minimized).value_or(-1), height);
    }

    void splitterDragsStayWithinBounds()
    {
        // Dragging up is negative and makes the terminal taller: 240 - (-100) = 340. The result is
        // held between 120 and 1000, so 5240 becomes 1000 and -4760 becomes 120. A height of 50 is
        // raised to 120 even when the drag is zero.
        QCOMPARE(TerminalArea::draggedHeight(240, -100), 340.0);
        QCOMPARE(TerminalArea::draggedHeight(240, -5000), 1000.0);
        QCOMPARE(TerminalArea::draggedHeight(240, 5000), 120.0);
        QCOMPARE(TerminalArea::draggedHeight(50, 0), 120.0);
    }

    void maximisedTerminalTakesTheColumn()
    {
        ShellWindow shell;
        MainWindow &window = *shell.window;
        SheetState &sheets = *window.sheetState();
        sheets.setTerminalVisible(true);
        QVERIFY(window.terminalArea()->isVisible());
        QVERIFY(window.terminalArea()->splitter()->isVisible());
        QCOMPARE(window.terminalArea()->panel()->height(), 240);
        // Only the stored flag is changed here; the window has to notice it by itself and hide the
        // work area, the queue strip and the splitter.
        UserDefaults::standard().setBool(TerminalArea::maximizedKey(), true);
        QTRY_VERIFY(!window.workArea()->isVisible());
        QVERIFY(!window.queueStripSlot()->isVisible());
        QVERIFY(!window.terminalArea()->splitter()->isVisible());
        // Maximised has to be off for the minimised height to show, because it wins when both
        // flags are set.
        UserDefaults::standard().setBool(TerminalArea::maximizedKey(), false);
        UserDefaults::standard().setBool(TerminalArea::minimizedKey(), true);
        QTRY_VERIFY(window.workArea()->isVisible());
        QTRY_COMPARE(window.terminalArea()->panel()->height(), 28);
        sheets.setTerminalVisible(false);
        QVERIFY(!window.terminalArea()->isVisible());
    }

    // A click outside the palette closes it and never reaches the panes.
    void clickOutsideThePaletteClosesIt()
    {
        ShellWindow shell;
        // With animations reduced, the checks after the click can be made at once, without waiting
        // for the palette to fade or move away.
        PreferencesStore::shared().setAnimationSpeed(AnimationSpeedPref::reduced);
        shell.app->setCommandPaletteVisible(true);
        QWidget *layer = shell.window->workArea()->paletteLayer();
        QVERIFY(layer->isVisible());
        // The click goes to the layer near its top left corner, a point that counts as outside the
        // palette. Both the app state and the layer must then say it is closed.
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!shell.app->commandPaletteVisible());
        QVERIFY(!layer->isVisible());
        PreferencesStore::shared().setAnimationSpeed(AnimationSpeedPref::normal);
    }

    void themeAndAccentApply()
    {
        ShellWindow shell;
        PreferencesStore &preferences = PreferencesStore::shared();
        preferences.setTheme(Theme::dark);
        preferences.setAccent(AccentChoice::teal);
        // The application's palette reaches the window as it takes the change in; the accent is
        // the selection, deepened where its text needs it.
        QTRY_VERIFY(PelkColor::isDark(shell.window->palette()));
        // The expected colour comes from the same function that builds the palette, so this checks
        // that dark and teal reach the window, not which shade teal becomes.
        const QColor selection = WindowAppearance::palette(ColorScheme::dark, accentColor(AccentChoice::teal), QPalette())
                                     .color(QPalette::Active, QPalette::Highlight);
        QTRY_COMPARE(shell.window->palette().color(QPalette::Active, QPalette::Highlight), selection);
        preferences.setTheme(Theme::light);
        QTRY_VERIFY(!PelkColor::isDark(shell.window->palette()));
        preferences.setDensity(Density::compact);
        QCOMPARE(shell.window->property("pelkDensity").toString(), QStringLiteral("compact"));
        // The preferences store is shared, so theme, accent and density are set again here for the
        // tests that run later.
        preferences.setTheme(Theme::system);
        preferences.setAccent(AccentChoice::systemBlue);
        preferences.setDensity(Density::comfortable);
    }

    void dividersSpanTheirAxis()
    {
        QWidget row;
        auto *layout = new QHBoxLayout(&row);
        // Without this the layout's margins would take some of the 90 pixels, and the divider
        // could not be as tall as the row.
        layout->setContentsMargins(0, 0, 0, 0);
        // The stretch gives the spare width to the plain widget, which leaves the divider at its
        // own width of 1.
        layout->addWidget(new QWidget(&row), 1);
        auto *vertical = new PelkDivider(PelkDivider::Axis::vertical, &row);
        layout->addWidget(vertical);
        row.resize(300, 90);
        row.show();
        QTRY_COMPARE(vertical->width(), 1);
        QCOMPARE(vertical->height(), 90);
    }
};

PELK_TEST_CLASS(MainWindowLayoutTest)
#include "MainWindowLayoutTest.moc"
