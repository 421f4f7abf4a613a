// The window's panels and popovers in both themes, measured for legibility as
// ThemeContrastTest measures the windows: the terminal panel, the preview panel, the sidebar
// with a repository in it, the shortcuts popover and a file row's menu, each switched light,
// dark and light while it is open. The inspector is InspectorContrastTest's, the queue panel
// ThemeContrastTest's.
#include "TestRegistry.h"
#include "ThemeContrastSupport.h"
#include "../Shell/WindowTestSupport.h"
#include "../../../PelkCore/Git/GitFixture.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Models/Repositories/RepoDiscovery.h"
#include "Platform/BlockingWait.h"
#include "Views/FileList/FileRowContextMenu.h"
#include "Views/QuickLook/PreviewPanel.h"
#include "Views/QuickLook/PreviewTextView.h"
#include "Views/Shell/WindowSlot.h"
#include "Views/Terminal/TerminalPanel.h"
#include "Views/Toolbar/ToolbarButton.h"
#include "Views/Toolbar/ShortcutsPopover.h"
#include "Views/ToolbarContent/PelkToolbar.h"

#include <QMenu>
#include <QTest>

using namespace Pelk;
using PelkTest::expectLegibleInBothThemes;
using PelkTest::setTheme;
using PelkTest::settled;
using PelkTest::themeWindowSize;

// Each test builds its own WindowFixture, brings one panel up, waits until its content is there
// and only then measures it, since a panel measured too early would pass on the little it shows.
class PanelContrastTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PelkTest::prepareContrastChecks(); }
    // QTest runs this after each test function, a failed one too, so a theme left behind by a
    // measure cut short does not reach the next test.
    void cleanup() { setTheme(Theme::system); }

    void terminalPanel()
    {
        PelkTest::WindowFixture fixture(1, themeWindowSize());
        QVERIFY(fixture.show(0));
        fixture.sheets().setTerminalVisible(true);
        TerminalPanel *panel = nullptr;
        // The assignment inside the condition looks the panel up anew on each try, because it may
        // not exist when the flag has just been set; the && keeps isVisible() from being called on
        // null.
        QTRY_VERIFY((panel = fixture.window->findChild<TerminalPanel *>()) && panel->isVisible());
        QVERIFY(settled(fixture.window.get()));
        expectLegibleInBothThemes(fixture.window.get(), QStringLiteral("the window with the terminal panel"));
    }

    void previewPanel()
    {
        PelkTest::WindowFixture fixture(1, themeWindowSize());
        // A keyword, a comment, a string and a number, so that any colours the preview gives to
        // kinds of token are on show to be measured.
        fixture.tree.makeFile(QStringLiteral("tool.py"), "def main():\n    # a comment\n    return \"text\" + str(42)\n");
        QVERIFY(fixture.show(0));
        fixture.sheets().setQuickLookURL(fixture.url(QStringLiteral("tool.py")));
        PreviewPanel *panel = nullptr;
        QTRY_VERIFY((panel = fixture.window->findChild<PreviewPanel *>()) && panel->isVisible());
        // A visible panel may still be loading, and its text view is the piece that matters here,
        // so both are waited for.
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isLoading() && panel->findChild<PreviewTextView *>(), 10000);
        QVERIFY(settled(fixture.window.get()));
        expectLegibleInBothThemes(panel, QStringLiteral("the preview panel"));
    }

    void sidebarWithARepository()
    {
        PelkTest::WindowFixture fixture(1, themeWindowSize());
        const PelkTest::GitRepo repo = PelkTest::GitRepo::withFirstCommit(fixture.tree.path(QStringLiteral("project")));
        // Added before the window is shown and waited for, so the sidebar is not measured while
        // the repository is still being registered.
        QVERIFY(blockingWait(RepoDiscovery::shared().addManualRepo(repo.url())));
        QVERIFY(fixture.show(0));
        QWidget *sidebar = fixture.window->sidebarSlot();
        QVERIFY(sidebar && sidebar->isVisible());
        QVERIFY(settled(fixture.window.get()));
        expectLegibleInBothThemes(sidebar, QStringLiteral("the sidebar"));
    }

    void shortcutsPopover()
    {
        PelkTest::WindowFixture fixture(1, themeWindowSize());
        QVERIFY(fixture.show(0));
        QTest::mouseClick(fixture.window->toolbar()->shortcutsButton(), Qt::LeftButton);
        QTRY_VERIFY(fixture.window->toolbar()->isShortcutsPopoverShown());
        ShortcutsPopover *popover = fixture.window->toolbar()->shortcutsPopover();
        // The probe passes over children that are windows of their own, so the popover is exposed,
        // settled and measured by itself and not through the main window.
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        QVERIFY(settled(popover));
        expectLegibleInBothThemes(popover, QStringLiteral("the shortcuts popover"));
    }

    void fileRowMenu()
    {
        PelkTest::WindowFixture fixture(1, themeWindowSize());
        fixture.tree.makeFile(QStringLiteral("notes.md"), "hello");
        QVERIFY(fixture.show(0));
        // The optional is empty when the model has no row for the file, so it is checked before
        // the popup call dereferences it.
        const std::optional<FileEntry> entry = fixture.controller(0)->model()->entry(fixture.url(QStringLiteral("notes.md")));
        QVERIFY(entry);
        // The callback sets this flag through a reference, and the wait below runs the event loop
        // until it has done so; only then is there an active popup to ask for.
        bool up = false;
        FileRowContextMenu::popup(*entry, *fixture.controller(0), fixture.rows(0), fixture.window->mapToGlobal(QPoint(300, 200)),
                                  [&up] { up = true; });
        QTRY_VERIFY_WITH_TIMEOUT(up, 10000);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        expectLegibleInBothThemes(menu, QStringLiteral("a file row's menu"));
        menu->close();
    }
};

PELK_TEST_CLASS(PanelContrastTest)

#include "PanelContrastTest.moc"
