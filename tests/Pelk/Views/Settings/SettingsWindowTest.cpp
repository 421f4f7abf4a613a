#include "TestRegistry.h"
#include "SettingsTestSupport.h"

#include "Models/AppState/AppState.h"
#include "Views/Commands/ActionRegistry.h"
#include "Views/MainWindow.h"
#include "Views/Settings/GeneralSettingsView.h"
#include "Views/Settings/GroupHeader.h"
#include "Views/Settings/GroupedSettingsContainer.h"
#include "Views/Settings/PelkSettingsView.h"
#include "Views/Settings/SettingsGroups.h"
#include "Views/Shell/ApplicationShell.h"
#include "Views/Shell/TrayMenu.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QPointer>
#include <QTabWidget>

#include <algorithm>

using namespace Pelk;

namespace {

// The group headers of each tab, in order: "Tab: Group, Group".
QStringList groupsByTab(const PelkSettingsView &view)
{
    QStringList tabs;
    for (int i = 0; i < view.tabs()->count(); ++i) {
        auto *container = static_cast<GroupedSettingsContainer *>(view.tabs()->widget(i));
        QStringList titles;
        QList<GroupHeader *> headers = container->column()->findChildren<GroupHeader *>();
        std::sort(headers.begin(), headers.end(), [](GroupHeader *a, GroupHeader *b) { return a->y() < b->y(); });
        for (const GroupHeader *header : headers)
            titles << header->title();
        tabs << view.tabs()->tabText(i).replace(QStringLiteral("&&"), QStringLiteral("&")) + QStringLiteral(": ") + titles.join(QStringLiteral(", "));
    }
    return tabs;
}

} // namespace

class SettingsWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { PelkTest::resetStandardDefaults(); }

    // Four tabs with their groups in order, every pane not built yet named honestly, and a
    // window that never gets smaller than 720 by 600 and scrolls its groups as one column.
    void tabsGroupsAndSize()
    {
        PelkSettingsView view{SettingsContext{}};
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(groupsByTab(view),
                 (QStringList{"Basics: General, Appearance", "Files & Tools: File Operations, Tools",
                              "Power: Sidebar, Search, Shortcuts, Cloud Drives, AI", "About: Privacy, Updates, About"}));
        QVERIFY(view.findChild<QWidget *>(QStringLiteral("AISettingsView")));
        QVERIFY(view.findChild<QWidget *>(QStringLiteral("cloudDrivesSettings")));
        QCOMPARE(SettingsGroups::cloudDriveProviders().size(), 3);
        QCOMPARE(SettingsGroups::cloudDriveProviders().at(0).first, ConnectionKind::googleDrive);
        QCOMPARE(SettingsGroups::cloudDriveProviders().at(2).first, ConnectionKind::oneDrive);

        view.resize(500, 400);
        QCOMPARE(view.size(), QSize(720, 600));
        view.resize(1600, 1200);
        QCOMPARE(view.size(), QSize(1600, 1200));

        // The Power tab is taller than the window: its column scrolls, headers with it.
        view.resize(720, 600);
        view.tabs()->setCurrentIndex(2);
        auto *power = static_cast<GroupedSettingsContainer *>(view.tabs()->currentWidget());
        QTRY_VERIFY(power->verticalScrollBar()->maximum() > 0);
        GroupHeader *shortcuts = nullptr;
        for (GroupHeader *header : power->findChildren<GroupHeader *>()) {
            if (header->title() == QLatin1String("Shortcuts"))
                shortcuts = header;
        }
        QVERIFY(shortcuts);
        const QPoint before = shortcuts->mapTo(power->viewport(), QPoint());
        power->verticalScrollBar()->setValue(200);
        QCOMPARE(shortcuts->mapTo(power->viewport(), QPoint()), before - QPoint(0, 200));
    }

    // Ctrl+, in a window, the tray's entry and the shell's own request reach one window; a
    // second request raises the same one. Closing it during an edit keeps what was typed.
    void oneWindowFromEveryRequest()
    {
        ApplicationShell shell;
        shell.setQuitFunction([] {});
        shell.setTrayAvailability([] { return true; });
        MainWindow *main = shell.openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main));

        main->actions()->action(CommandID::openSettings)->trigger();
        QPointer<PelkSettingsView> first = shell.settingsWindow();
        QVERIFY(first);
        QTRY_VERIFY(first->isVisible());

        shell.installTray();
        QAction *trayEntry = nullptr;
        for (QAction *action : shell.trayMenu()->menu()->actions()) {
            if (action->text().section(QLatin1Char('\t'), 0, 0) == QStringLiteral("Settings…")) // the key follows a tab
                trayEntry = action;
        }
        QVERIFY(trayEntry);
        trayEntry->trigger();
        shell.showSettings();
        QCOMPARE(shell.settingsWindow(), first.data());
        const QList<PelkSettingsView *> windows = [] {
            QList<PelkSettingsView *> found;
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *view = qobject_cast<PelkSettingsView *>(widget))
                    found << view;
            }
            return found;
        }();
        QCOMPARE(windows.size(), 1);

        // An edit under way, then the window goes: the typed text is stored all the same.
        auto *general = static_cast<GeneralSettingsView *>(first->pane(QStringLiteral("General")));
        general->customPathField()->setFocus();
        QTest::keyClicks(general->customPathField(), QStringLiteral("/srv/half"));
        first->close();
        QTRY_VERIFY(!first);
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("launchFolderCustomPath")).toString(),
                 QStringLiteral("/srv/half"));

        // Ctrl+, again: a new window that shows what was stored.
        main->actions()->action(CommandID::openSettings)->trigger();
        QVERIFY(shell.settingsWindow());
        auto *again = static_cast<GeneralSettingsView *>(shell.settingsWindow()->pane(QStringLiteral("General")));
        QCOMPARE(again->customPathField()->text(), QStringLiteral("/srv/half"));
        shell.settingsWindow()->close();
    }
};

PELK_TEST_CLASS(SettingsWindowTest)
#include "SettingsWindowTest.moc"
