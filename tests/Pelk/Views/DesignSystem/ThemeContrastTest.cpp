#include "TestRegistry.h"
#include "ContrastProbe.h"
#include "TempTree.h"
#include "DrawnText.h"
#include "../Shell/WindowTestSupport.h"
#include "../../../PelkCore/Git/GitFixture.h"
#include "../Queue/QueueTestSupport.h"
#include "../Inspector/InspectorTestSupport.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Models/Queue/QueueViewModel.h"
#include "Transfers/TransferQueue.h"
#include "Views/DesignSystem/PelkContrast.h"
#include "Views/Git/BranchPicker.h"
#include "Views/Git/CommitDetailView.h"
#include "Views/Git/DiffHunksPanel.h"
#include "Views/Git/DiffView.h"
#include "Views/Git/HistoryView.h"
#include "Views/Git/StagingView.h"
#include "Views/Git/StashSheet.h"
#include "Views/Inspector/InspectorGitSection.h"
#include "Views/Launcher/LauncherCoordinator.h"
#include "Views/Launcher/LauncherPanel.h"
#include "Views/Queue/QueueJobList.h"
#include "Views/Queue/QueuePanel.h"
#include "Views/Queue/TransferRowView.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/Sheets/FileOperations/PermissionsSheet.h"
#include "Views/Settings/GroupedSettingsContainer.h"
#include "Views/Settings/PelkSettingsView.h"
#include "Views/Shell/WindowAppearance.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTest>

using namespace Pelk;

namespace {

using Check = std::function<void()>;

// The dominant colour of a picture: the window's background.
QColor background(const QImage &picture)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); y += 2) {
        for (int x = 0; x < picture.width(); x += 2)
            ++counts[picture.pixel(x, y) | 0xFF000000u];
    }
    QRgb most = 0;
    int count = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > count) {
            count = it.value();
            most = it.key();
        }
    }
    return QColor(most);
}

// For looking at the windows by eye: PELK_THEME_SHOTS=DIR saves each picture measured there,
// PELK_THEME_SIZE=WxH opens the main window (and the sheets on it) at that size.
QSize windowSize()
{
    const QStringList size = qEnvironmentVariable("PELK_THEME_SIZE").split(QLatin1Char('x'));
    if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0)
        return {size[0].toInt(), size[1].toInt()};
    return {1200, 800};
}

void keepPicture(const QImage &picture, const QString &name, const QString &scheme)
{
    const QString folder = qEnvironmentVariable("PELK_THEME_SHOTS");
    if (folder.isEmpty())
        return;
    QString file = name;
    file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    const QSize size = windowSize();
    picture.save(QStringLiteral("%1/%2-%3-%4x%5.png").arg(folder, file, scheme).arg(size.width()).arg(size.height()));
}

void setTheme(Theme theme)
{
    PreferencesStore::shared().setTheme(theme);
    QCoreApplication::processEvents();
}

// Whether one of the views of a window, shown, is still reading what it shows as it opens: a
// repository's status, log, diff, stashes or branches, an item's mode.
template<typename View, typename Busy>
bool anyBusy(QWidget *root, Busy busy)
{
    QList<View *> views = root->findChildren<View *>();
    if (auto *self = qobject_cast<View *>(root))
        views.prepend(self);
    return std::any_of(views.cbegin(), views.cend(), [&busy](View *view) { return view->isVisible() && busy(view); });
}

bool loading(QWidget *root)
{
    return anyBusy<StagingView>(root, [](StagingView *view) { return view->isLoading() || view->isLoadingDiff(); })
        || anyBusy<DiffView>(root, [](DiffView *view) { return view->isLoading(); })
        || anyBusy<HistoryView>(root, [](HistoryView *view) { return view->isLoading(); })
        || anyBusy<CommitDetailView>(root, [](CommitDetailView *view) { return view->isLoadingFiles() || view->isLoadingDiff(); })
        || anyBusy<StashSheet>(root, [](StashSheet *view) { return view->isLoading(); })
        || anyBusy<BranchPicker>(root, [](BranchPicker *view) { return view->isLoading(); })
        || anyBusy<PermissionsSheet>(root, [](PermissionsSheet *view) { return !view->isLoaded() && view->loadErrorText().isEmpty(); });
}

// Waits until a window shows what it had to read as it opened: nothing in it is still reading,
// and what arrived is laid out and painted (two pictures one after the other are the same).
bool settled(QWidget *root)
{
    QImage last;
    return QTest::qWaitFor(
        [root, &last] {
            if (loading(root)) {
                last = QImage();
                return false;
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QImage now = root->grab().toImage();
            const bool same = !last.isNull() && now == last;
            last = std::move(now);
            return same;
        },
        20000);
}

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

// The window painted in the light theme, then the dark one, then light again, each switched
// while it is open: its background follows the theme, and every text and symbol it shows
// stays legible on its own background.
void expectLegibleInBothThemes(QWidget *root, const QString &name)
{
    QStringList problems;
    for (const Theme theme : {Theme::light, Theme::dark, Theme::light}) {
        setTheme(theme);
        const PelkTest::ContrastProbe probe(root);
        const bool dark = theme == Theme::dark;
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        keepPicture(probe.picture(), name, scheme);
        const qreal luminance = PelkContrast::luminance(background(probe.picture()));
        if (!(dark ? luminance < 0.05 : luminance > 0.5))
            problems << QStringLiteral("%1 in the %2 theme has the background %3").arg(name, scheme, background(probe.picture()).name());
        if (probe.measured() == 0)
            problems << name + QStringLiteral(": nothing measured");
        if (!probe.failures().isEmpty())
            problems << QStringLiteral("%1 in the %2 theme:\n%3").arg(name, scheme, probe.report());
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

} // namespace

class ThemeContrastTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Glyphs drawn without smoothing, so that each one's pixels are its colour exactly.
        QFont font = QApplication::font();
        font.setStyleStrategy(QFont::NoAntialias);
        QApplication::setFont(font);
        WindowAppearance::followApplication();
        PelkTest::setGitIdentity();
    }
    void cleanup() { setTheme(Theme::system); }

    void mainWindow()
    {
        PelkTest::WindowFixture fixture(2, windowSize());
        fixture.tree.makeFile(QStringLiteral("notes.md"), "hello");
        fixture.tree.makeFile(QStringLiteral("report.pdf"), "%PDF");
        fixture.tree.makeDir(QStringLiteral("Projects"));
        fixture.tree.makeFile(QStringLiteral(".hidden-config"), "x");
        QVERIFY(fixture.show(0));
        QVERIFY(fixture.show(1));
        fixture.app->setSelectedURLs({fixture.url(QStringLiteral("notes.md"))});
        QTRY_VERIFY(fixture.rows(0)->selectionModel()->hasSelection());
        QVERIFY(settled(fixture.window.get()));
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
        window.resize(windowSize());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.tabs()->setCurrentIndex(tab);
        QVERIFY(settled(&window));
        // The whole column of the tab, scrolled or not, and the window around it.
        auto *container = static_cast<GroupedSettingsContainer *>(window.tabs()->currentWidget());
        expectLegibleInBothThemes(&window, QStringLiteral("the settings window at ") + window.tabs()->tabText(tab));
        expectLegibleInBothThemes(container->column(), QStringLiteral("the settings tab ") + window.tabs()->tabText(tab));
    }

    void sheets_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value"); // "folder", "file", "files", "repo" or "true"
        QTest::newRow("Search") << "searchScopeURL" << "folder";
        QTest::newRow("Go to Folder") << "isGoToFolderPresented" << "true";
        QTest::newRow("Clipboard History") << "isClipboardHistoryPresented" << "true";
        QTest::newRow("Snippets") << "isSnippetsPresented" << "true";
        QTest::newRow("New Connection") << "isAddConnectionPresented" << "true";
        QTest::newRow("Trash History") << "isTrashHistoryPresented" << "true";
        QTest::newRow("Save Workspace") << "isSaveWorkspacePresented" << "true";
        QTest::newRow("Load Workspace") << "isLoadWorkspacePresented" << "true";
        QTest::newRow("New File") << "isNewFilePresented" << "true";
        QTest::newRow("New from Template") << "isNewFromTemplatePresented" << "true";
        QTest::newRow("New Folder with Selection") << "isNewFolderWithSelectionPresented" << "true";
        QTest::newRow("Symlink") << "isSymlinkPresented" << "true";
        QTest::newRow("Compress") << "archiveURLs" << "files";
        QTest::newRow("Bulk Rename") << "bulkRenameURLs" << "files";
        QTest::newRow("Permissions") << "permissionsURL" << "file";
        QTest::newRow("Duplicates") << "duplicatesRoot" << "folder";
        QTest::newRow("Folder Sizes") << "sizesRoot" << "folder";
        QTest::newRow("Get Info") << "getInfoURL" << "file";
        QTest::newRow("Queue") << "isQueuePanelPresented" << "true";
        QTest::newRow("Folder Sync") << "isSyncPresented" << "true";
        QTest::newRow("Commit") << "commitRepo" << "repo";
        QTest::newRow("Diff") << "diffRepo" << "repo";
        QTest::newRow("History") << "historyURL" << "repo";
        QTest::newRow("Staging") << "stagingRepo" << "repo";
        QTest::newRow("Stashes") << "stashRepo" << "repo";
        QTest::newRow("Branches") << "branchPickerRepo" << "repo";
    }
    void sheets()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        PelkTest::WindowFixture fixture(1, windowSize());
        fixture.tree.makeFile(QStringLiteral("notes.md"), "hello\n");
        fixture.tree.makeFile(QStringLiteral("report.txt"), "numbers\n");
        PelkTest::GitRepo repo = PelkTest::GitRepo::withFirstCommit(fixture.tree.path(QStringLiteral("repo")));
        repo.write(QStringLiteral("a"), "changed\n");
        QVERIFY(fixture.show(0));
        const QList<QUrl> files{fixture.url(QStringLiteral("notes.md")), fixture.url(QStringLiteral("report.txt"))};
        fixture.app->setSelectedURLs({files.first()});
        fixture.sheets().setSyncLeft(fixture.url());
        fixture.sheets().setSyncRight(repo.url());
        fixture.sheets().setSymlinkSource(files.first());
        QVariant shown = true;
        if (value == QLatin1String("folder"))
            shown = fixture.url();
        else if (value == QLatin1String("file"))
            shown = files.first();
        else if (value == QLatin1String("files"))
            shown = QVariant::fromValue(files);
        else if (value == QLatin1String("repo"))
            shown = repo.url();
        QVERIFY(fixture.sheets().setProperty(field.toLatin1().constData(), shown));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.sheet() && fixture.sheet()->isVisible(), 10000);
        QDialog *sheet = fixture.sheet();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QVERIFY(settled(sheet)); // what the sheet loads as it opens (a repository's status, a listing)
        expectLegibleInBothThemes(sheet, QString::fromLatin1(QTest::currentDataTag()));
        sheet->close();
    }

    // Sheets showing what they found, not only their empty state: duplicate cards, the size
    // tree, a sync plan's lists.
    void sheetsWithResults_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("shows");
        QTest::newRow("Duplicates with results") << "duplicatesRoot" << "duplicates.scan" << "duplicateCard";
        QTest::newRow("Folder Sizes with results") << "sizesRoot" << "sizes.scan" << "sizes.tree";
        QTest::newRow("Folder Sync with a plan") << "isSyncPresented" << "Plan" << "syncBox";
    }
    void sheetsWithResults()
    {
        QFETCH(QString, field);
        QFETCH(QString, start);
        QFETCH(QString, shows);
        PelkTest::WindowFixture fixture(1, windowSize());
        fixture.tree.makeFile(QStringLiteral("notes.md"), "hello\n");
        fixture.tree.makeFile(QStringLiteral("more/notes.md"), "hello\n");
        fixture.tree.makeFile(QStringLiteral("more/report.txt"), "numbers\n");
        fixture.tree.makeFile(QStringLiteral("other/notes.md"), "changed\n");
        fixture.tree.makeFile(QStringLiteral("other/only-here.txt"), "x\n");
        fixture.tree.makeFile(QStringLiteral("more/clash"), "a file here\n"); // a folder on the other side: a conflict
        fixture.tree.makeFile(QStringLiteral("other/clash/inside.txt"), "x\n");
        QVERIFY(fixture.show(0));
        fixture.sheets().setSyncLeft(fixture.url(QStringLiteral("more")));
        fixture.sheets().setSyncRight(fixture.url(QStringLiteral("other")));
        const QVariant shown = field == QLatin1String("isSyncPresented") ? QVariant(true) : QVariant(fixture.url());
        QVERIFY(fixture.sheets().setProperty(field.toLatin1().constData(), shown));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.sheet() && fixture.sheet()->isVisible(), 10000);
        QDialog *sheet = fixture.sheet();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QPushButton *button = sheet->findChild<QPushButton *>(start);
        for (QPushButton *candidate : sheet->findChildren<QPushButton *>()) {
            if (!button && candidate->text() == start)
                button = candidate;
        }
        QVERIFY(button);
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 10000);
        button->click();
        const auto found = [sheet, &shows] {
            for (QWidget *widget : sheet->findChildren<QWidget *>(shows)) {
                if (!widget->isVisible())
                    continue;
                if (auto *tree = qobject_cast<QTreeWidget *>(widget); tree && tree->topLevelItemCount() == 0)
                    continue;
                return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(found(), 20000);
        if (auto *tree = sheet->findChild<QTreeWidget *>(shows))
            tree->topLevelItem(0)->setExpanded(true); // a folder's rows are made as it opens
        QVERIFY(settled(sheet));
        expectLegibleInBothThemes(sheet, QString::fromLatin1(QTest::currentDataTag()));
        sheet->close();
    }

    // Every section of Get Info, the ones below the fold too: its scrolled column painted whole.
    void getInfoSections_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("Get Info sections of a file") << "repo/notes.md";
        QTest::newRow("Get Info sections of a repository") << "repo";
    }
    void getInfoSections()
    {
        QFETCH(QString, item);
        PelkTest::WindowFixture fixture(1, windowSize());
        PelkTest::GitRepo repo = PelkTest::GitRepo::withFirstCommit(fixture.tree.path(QStringLiteral("repo")));
        repo.write(QStringLiteral("notes.md"), "# Notes\n\nhello\n");
        QVERIFY(fixture.show(0));
        QVERIFY(fixture.sheets().setProperty("getInfoURL", fixture.url(item)));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.sheet() && fixture.sheet()->isVisible(), 10000);
        QDialog *sheet = fixture.sheet();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        auto *scroll = sheet->findChild<QScrollArea *>();
        QVERIFY(scroll && scroll->widget());
        if (item == QLatin1String("repo"))
            QTRY_VERIFY_WITH_TIMEOUT(sheet->findChild<QWidget *>(QStringLiteral("getInfo.git")), 10000);
        QVERIFY(settled(sheet)); // what the sections load as they open (a preview, the statistics)
        expectLegibleInBothThemes(scroll->widget(), QString::fromLatin1(QTest::currentDataTag()));
        sheet->close();
    }

    // Git sheets showing what they hold, switched while it is shown: a chosen commit's details,
    // a file's diff beside the staging list, the hunks panel, a stash, a branch to switch to.
    void gitSheetsWithContent_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("History with a commit") << "historyURL";
        QTest::newRow("Staging with a diff") << "stagingRepo";
        QTest::newRow("Diff with hunks") << "diffRepo";
        QTest::newRow("Diff side by side") << "diffRepo";
        QTest::newRow("Stashes with a stash") << "stashRepo";
        QTest::newRow("Branches with another") << "branchPickerRepo";
    }
    void gitSheetsWithContent()
    {
        QFETCH(QString, field);
        PelkTest::WindowFixture fixture(1, windowSize());
        PelkTest::GitRepo repo = PelkTest::GitRepo::withFirstCommit(fixture.tree.path(QStringLiteral("repo")));
        repo.git({QStringLiteral("branch"), QStringLiteral("feature")});
        repo.write(QStringLiteral("a"), "kept for later\n");
        repo.git({QStringLiteral("stash"), QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("kept")});
        repo.write(QStringLiteral("a"), "changed\n");
        QVERIFY(fixture.show(0));
        QVERIFY(fixture.sheets().setProperty(field.toLatin1().constData(), repo.url()));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.sheet() && fixture.sheet()->isVisible(), 10000);
        QDialog *sheet = fixture.sheet();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        if (auto *history = qobject_cast<HistoryView *>(sheet)) {
            QTRY_VERIFY_WITH_TIMEOUT(!history->commits().isEmpty(), 10000);
            history->choose(history->commits().first().sha);
            QTRY_VERIFY_WITH_TIMEOUT(history->detailView() && !history->detailView()->isLoadingFiles(), 10000);
        } else if (auto *staging = qobject_cast<StagingView *>(sheet)) {
            QTRY_VERIFY_WITH_TIMEOUT(!staging->entries().isEmpty(), 10000);
            staging->setSelection(repo.url(QStringLiteral("a")));
            QTRY_VERIFY_WITH_TIMEOUT(staging->diffList()->model() && staging->diffList()->model()->rowCount() > 0, 10000);
        } else if (auto *diff = sheet->findChild<DiffView *>(); diff && QTest::currentDataTag() == QByteArray("Diff with hunks")) {
            diff->setShowHunks(true);
            QTRY_VERIFY_WITH_TIMEOUT(diff->hunksPanel()->isVisible(), 10000);
        } else if (diff) {
            diff->setSideBySide(true);
        }
        QVERIFY(settled(sheet)); // what the sheet loads as it opens
        expectLegibleInBothThemes(sheet, QString::fromLatin1(QTest::currentDataTag()));
        sheet->close();
    }

    // A transfer's state badge is painted, not a widget the probe can find: its text against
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
            const QImage picture = list->viewport()->grab().toImage();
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
