// Every window in both themes, measured for legibility: the main window, its menus, the
// settings tabs, the queue, the launcher, and what they paint rather than make of widgets (the
// queue's badges and rows, the inspector git card's dots). The sheets are SheetContrastTest's.
#include "TestRegistry.h"
#include "ContrastProbe.h"
#include "DrawnText.h"
#include "TempTree.h"
#include "ThemeContrastSupport.h"
#include "../Shell/WindowTestSupport.h"
#include "../../../PelkCore/Git/GitFixture.h"
#include "../Queue/QueueTestSupport.h"
#include "../Inspector/InspectorTestSupport.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Models/Queue/QueueViewModel.h"
#include "Transfers/TransferQueue.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkContrast.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/FileList/FileListRoles.h"
#include "Views/FileList/FileRowDelegate.h"
#include "Views/Inspector/InspectorGitSection.h"
#include "Views/Launcher/LauncherCoordinator.h"
#include "Views/Launcher/LauncherPanel.h"
#include "Views/Navigation/PathBreadcrumbView.h"
#include "Views/Queue/QueueJobList.h"
#include "Views/Queue/QueuePanel.h"
#include "Views/Queue/TransferRowView.h"
#include "Views/Settings/GroupedSettingsContainer.h"
#include "Views/Settings/PelkSettingsView.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace Pelk;
using PelkTest::expectLegibleInBothThemes;
using PelkTest::setTheme;
using PelkTest::settled;
using PelkTest::themeWindowSize;

namespace {

// Leaves a file of the repository in a state the inspector's git card colours: "modified"
// (in the index and again in the work tree), "added" (then modified), "untracked" or
// "conflicted" (a merge stopped on it); the file's name.
QString leaveFileIn(const PelkTest::GitRepo &repo, const QString &state)
{
    if (state == QLatin1String("conflicted")) {
        repo.makeConflict({QStringLiteral("c")});
        return QStringLiteral("c");
    }
    if (state == QLatin1String("modified")) {
        repo.write(QStringLiteral("a"), "2\n");
        repo.git({QStringLiteral("add"), QStringLiteral("a")});
        repo.write(QStringLiteral("a"), "3\n");
        return QStringLiteral("a");
    }
    repo.write(QStringLiteral("b"), "new\n");
    if (state == QLatin1String("added")) {
        repo.git({QStringLiteral("add"), QStringLiteral("b")});
        repo.write(QStringLiteral("b"), "newer\n");
    }
    return QStringLiteral("b");
}

// A transfer in each state its badge can show.
const QList<TransferStatus> &badgeStates()
{
    static const QList<TransferStatus> states{TransferStatus::running(), TransferStatus::queued(),  TransferStatus::paused(),
                                              TransferStatus::completed(), TransferStatus::skipped(),
                                              TransferStatus::failed(TransferError::sourceMissing())};
    return states;
}

} // namespace

class ThemeContrastTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PelkTest::prepareContrastChecks(); }
    void cleanup() { setTheme(Theme::system); }

    void mainWindow()
    {
        PelkTest::WindowFixture fixture(2, themeWindowSize());
        // A path too long for the address bar: its hidden levels are behind the "…" button.
        const QString deep = QStringLiteral("work/clients/acme/projects/2024/site");
        fixture.tree.makeFile(deep + QStringLiteral("/notes.md"), "hello");
        fixture.tree.makeFile(deep + QStringLiteral("/report.pdf"), "%PDF");
        fixture.tree.makeDir(deep + QStringLiteral("/Projects"));
        fixture.tree.makeFile(deep + QStringLiteral("/.hidden-config"), "x");
        QVERIFY(fixture.show(0, deep));
        QVERIFY(fixture.show(1));
        fixture.app->setSelectedURLs({fixture.url(deep + QStringLiteral("/notes.md"))});
        QTRY_VERIFY(fixture.rows(0)->selectionModel()->hasSelection());
        QVERIFY(settled(fixture.window.get()));
        const QList<PathBreadcrumbView *> bars = fixture.window->findChildren<PathBreadcrumbView *>();
        QVERIFY(std::any_of(bars.cbegin(), bars.cend(), [](PathBreadcrumbView *bar) {
            return bar->isVisible() && bar->ellipsisButton() && bar->ellipsisButton()->isVisible();
        }));
        expectLegibleInBothThemes(fixture.window.get(), QStringLiteral("the main window"));
    }

    void menuBar()
    {
        PelkTest::WindowFixture fixture(1);
        QMenuBar *bar = fixture.window->menuBar();
        expectLegibleInBothThemes(bar, QStringLiteral("the menu bar"));
        for (QAction *entry : bar->actions()) {
            QMenu *menu = entry->menu();
            if (!menu)
                continue;
            menu->popup(QPoint(0, 0));
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            expectLegibleInBothThemes(menu, QStringLiteral("the menu ") + entry->text());
            menu->hide();
        }
    }

    void settingsTabs_data()
    {
        QTest::addColumn<int>("tab");
        QTest::newRow("Basics") << 0;
        QTest::newRow("Files & Tools") << 1;
        QTest::newRow("Power") << 2;
        QTest::newRow("About") << 3;
    }
    void settingsTabs()
    {
        QFETCH(int, tab);
        PelkTest::resetStandardDefaults();
        SettingsContext context;
        PelkSettingsView window(context);
        window.resize(themeWindowSize());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.tabs()->setCurrentIndex(tab);
        QVERIFY(settled(&window));
        // The whole column of the tab, scrolled or not, and the window around it.
        auto *container = static_cast<GroupedSettingsContainer *>(window.tabs()->currentWidget());
        expectLegibleInBothThemes(&window, QStringLiteral("the settings window at ") + window.tabs()->tabText(tab));
        expectLegibleInBothThemes(container->column(), QStringLiteral("the settings tab ") + window.tabs()->tabText(tab));
    }

    // Settings opened in one theme and left open while the theme changes: its tab symbols, its
    // groups' symbols and every other picture follow the palette of the moment.
    void settingsOpenedInEitherTheme_data()
    {
        QTest::addColumn<bool>("darkFirst");
        QTest::newRow("opened dark") << true;
        QTest::newRow("opened light") << false;
    }
    void settingsOpenedInEitherTheme()
    {
        QFETCH(bool, darkFirst);
        PelkTest::resetStandardDefaults();
        setTheme(darkFirst ? Theme::dark : Theme::light);
        SettingsContext context;
        PelkSettingsView window(context);
        window.resize(themeWindowSize());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(settled(&window));
        QVERIFY(!window.tabs()->tabBar()->tabIcon(0).isNull());
        expectLegibleInBothThemes(&window, QStringLiteral("the settings window opened %1").arg(darkFirst ? "dark" : "light"));
        auto *container = static_cast<GroupedSettingsContainer *>(window.tabs()->currentWidget());
        expectLegibleInBothThemes(container->column(), QStringLiteral("its first tab"));
    }

    // the badge's own tinted fill, on the window of each theme.
    void queueBadges_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("state");
        for (int state = 0; state < int(badgeStates().size()); ++state) {
            const QByteArray name = TransferRowView::badgeText(badgeStates().at(state)).toUtf8();
            QTest::addRow("%s, light", name.constData()) << false << state;
            QTest::addRow("%s, dark", name.constData()) << true << state;
        }
    }
    void queueBadges()
    {
        QFETCH(bool, dark);
        QFETCH(int, state);
        setTheme(dark ? Theme::dark : Theme::light);
        const TransferStatus status = badgeStates().at(state);
        const QPalette palette = QApplication::palette();
        const QColor window = palette.color(QPalette::Window);
        const QColor fill = PelkContrast::over(PelkColor::withAlpha(TransferRowView::statusColour(status, palette), TransferRowView::badgeFillOpacity), window);
        const qreal ratio = PelkContrast::ratio(TransferRowView::badgeTextColour(status, palette), fill);
        QVERIFY2(ratio + 0.005 >= PelkContrast::bodyText,
                 qPrintable(QStringLiteral("%1: %2:1").arg(TransferRowView::badgeText(status)).arg(ratio, 0, 'f', 2)));
    }

    // The queue with a transfer of each state in it: rows, states and their tints.
    void queueWithTransfers()
    {
        TransferQueue queue;
        QueueViewModel vm(queue);
        QVERIFY(PelkTest::waitForFirstList(vm));
        QueuePanel panel(vm);
        vm.receive({PelkTest::job(TransferStatus::running(), 10, 100), PelkTest::job(TransferStatus::queued()),
                    PelkTest::job(TransferStatus::paused(), 40, 100), PelkTest::job(TransferStatus::completed(), 100, 100),
                    PelkTest::job(TransferStatus::failed(TransferError::sourceMissing())), PelkTest::job(TransferStatus::skipped())});
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QTRY_VERIFY(!panel.isShowingEmptyState());
        expectLegibleInBothThemes(&panel, QStringLiteral("Queue with transfers"));

        // The rows are painted, not widgets the probe can find: each one's name, destination
        // folder, badge and progress text found in the picture, legible on what is behind it.
        QListView *list = panel.listView();
        const QFont font = list->font();
        QFont badgeFont = PelkFont::caption2(font);
        badgeFont.setWeight(QFont::Medium);
        QStringList problems;
        for (const Theme theme : {Theme::light, Theme::dark}) {
            setTheme(theme);
            QVERIFY(settled(&panel));
            const QImage picture = PelkTest::seenPicture(list->viewport());
            for (int row = 0; row < list->model()->rowCount(); ++row) {
                const QModelIndex index = list->model()->index(row, 0);
                const auto job = index.data(QueueJobsModel::JobRole).value<TransferJob>();
                const QRect rect = list->visualRect(index);
                const std::pair<QString, QFont> pieces[] = {{TransferRowView::sourceName(job), PelkFont::body(font)},
                                                            {TransferRowView::destinationFolder(job), PelkFont::secondary(font)},
                                                            {TransferRowView::badgeText(job.status), badgeFont},
                                                            {TransferRowView::progressLabel(job), PelkFont::caption(font)}};
                for (const auto &[text, pieceFont] : pieces) {
                    const std::optional<PelkTest::DrawnText> drawn = PelkTest::findDrawnText(picture, text, pieceFont, rect);
                    const qreal ratio = drawn ? PelkContrast::ratio(drawn->ink, drawn->ground) : 0;
                    if (ratio + 0.005 < PelkContrast::bodyText)
                        problems << QStringLiteral("row %1, \"%2\": %3").arg(row).arg(text, drawn ? QString::number(ratio, 'f', 2) + QStringLiteral(":1") : QStringLiteral("not drawn"));
                }
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The inspector's git card marks an item's index and work-tree states, and a repository
    // with changes, with coloured dots, painted rather than widgets the probe finds: each one,
    // found in the picture, stands out from what is behind it (3:1) in both themes. Each row
    // leaves the file in states of other colours: modified (yellow), added (green), untracked
    // (grey), conflicted (orange, as the repository's dot).
    void inspectorGitDots_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("modified in the index and the work tree") << "modified";
        QTest::newRow("added, then modified") << "added";
        QTest::newRow("untracked") << "untracked";
        QTest::newRow("conflicted") << "conflicted";
    }
    void inspectorGitDots()
    {
        QFETCH(QString, state);
        PelkTest::TempTree tree;
        const PelkTest::GitRepo repo = state == QLatin1String("conflicted")
            ? PelkTest::GitRepo(tree.path(QStringLiteral("repo")))
            : PelkTest::GitRepo::withFirstCommit(tree.path(QStringLiteral("repo")));
        const QString file = leaveFileIn(repo, state);
        QStringList problems;
        for (const Theme theme : {Theme::light, Theme::dark, Theme::light}) {
            setTheme(theme);
            // Made in the theme: the card takes its colours as it is built.
            PelkTest::SectionWindow<InspectorGitSection> shown;
            shown.show(repo.url(file));
            QWidget *card = shown.section->card();
            QVERIFY(card && card->isVisible());
            QVERIFY(settled(&shown.window));
            const QImage picture = shown.window.grab().toImage().convertToFormat(QImage::Format_RGB32);
            int dots = 0;
            for (QWidget *holder : card->findChildren<QWidget *>()) {
                const QString name = holder->objectName();
                if (!name.startsWith(QLatin1String("inspector.git.status:")) && name != QLatin1String("inspector.git.dirty"))
                    continue;
                for (QWidget *dot : holder->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
                    if (qobject_cast<QLabel *>(dot) || !dot->isVisible())
                        continue;
                    // The dot with a little of what is behind it around it.
                    const QRect area(dot->mapTo(&shown.window, QPoint(-3, -3)), dot->size() + QSize(6, 6));
                    const qreal ratio = PelkTest::ContrastProbe::measure(picture, area);
                    ++dots;
                    if (ratio + 0.005 < PelkContrast::graphic)
                        problems << QStringLiteral("%1 theme, %2: %3:1")
                                        .arg(theme == Theme::dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                             holder->accessibleName().isEmpty() ? name : holder->accessibleName())
                                        .arg(ratio, 0, 'f', 2);
                }
            }
            QCOMPARE(dots, 3); // the index's, the work tree's and the repository's
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // A file's git badge is painted, not a widget the probe finds: its letter, found in the
    // picture, stands out from the badge's tint (3:1) in both themes, on a selected row too,
    // where the selection's tint lies under the badge's.
    void gitBadgeLetters_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::newRow("a selected row") << true;
        QTest::newRow("a row") << false;
    }
    void gitBadgeLetters()
    {
        QFETCH(bool, selected);
        PelkTest::WindowFixture fixture(1, themeWindowSize());
        const PelkTest::GitRepo repo = PelkTest::GitRepo::withFirstCommit(fixture.tree.path(QStringLiteral("repo")));
        repo.write(QStringLiteral("a"), "changed\n"); // modified: the yellow "M"
        repo.write(QStringLiteral("new.txt"), "new\n");  // untracked: the grey "?"
        QVERIFY(fixture.show(0, QStringLiteral("repo")));
        if (selected)
            fixture.app->setSelectedURLs({fixture.url(QStringLiteral("repo/a")), fixture.url(QStringLiteral("repo/new.txt"))});
        QAbstractItemView *rows = fixture.rows(0);
        const auto *delegate = qobject_cast<FileRowDelegate *>(rows->itemDelegate());
        QVERIFY(delegate);
        const QFont letterFont = PelkFont::monospacedBold(delegate->rowFont(), 10);
        const std::pair<QString, QString> files[] = {{QStringLiteral("a"), QStringLiteral("M")}, {QStringLiteral("new.txt"), QStringLiteral("?")}};
        const auto indexOf = [&](const QString &name) {
            for (int row = 0; row < rows->model()->rowCount(); ++row) {
                const QModelIndex index = rows->model()->index(row, 0);
                if (index.data(Qt::DisplayRole).toString() == name)
                    return index;
            }
            return QModelIndex();
        };
        for (const auto &[name, letter] : files)
            QTRY_VERIFY_WITH_TIMEOUT(indexOf(name).data(FileListRole::GitEntry).isValid(), 20000);
        QStringList problems;
        for (const Theme theme : {Theme::light, Theme::dark}) {
            setTheme(theme);
            QVERIFY(settled(fixture.window.get()));
            const QImage picture = PelkTest::seenPicture(rows->viewport());
            for (const auto &[name, letter] : files) {
                const QModelIndex index = indexOf(name);
                QCOMPARE(rows->selectionModel()->isSelected(index), selected);
                const QRect rect = rows->visualRect(index);
                // Right of the name, where the badge follows it.
                const std::optional<PelkTest::DrawnText> shownName = PelkTest::findDrawnText(picture, name, delegate->rowFont(), rect);
                QVERIFY(shownName);
                const QRect after(shownName->rect.right() + 1, rect.top(), 60, rect.height());
                const std::optional<PelkTest::DrawnText> drawn = PelkTest::findDrawnText(picture, letter, letterFont, after);
                const qreal ratio = drawn ? PelkContrast::ratio(drawn->ink, drawn->ground) : 0;
                if (ratio + 0.005 < PelkContrast::graphic)
                    problems << QStringLiteral("%1 theme, %2 of %3: %4")
                                    .arg(theme == Theme::dark ? QStringLiteral("dark") : QStringLiteral("light"), letter, name,
                                         drawn ? QString::number(ratio, 'f', 2) + QStringLiteral(":1") : QStringLiteral("not drawn"));
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void launcher()
    {
        PelkTest::resetStandardDefaults();
        LauncherCoordinator coordinator({[] {}, [] {}});
        coordinator.show();
        QWidget *panel = coordinator.panel();
        QVERIFY(panel);
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QVERIFY(settled(panel));
        expectLegibleInBothThemes(panel, QStringLiteral("the launcher"));
    }
};

PELK_TEST_CLASS(ThemeContrastTest)

#include "ThemeContrastTest.moc"