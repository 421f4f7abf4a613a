// Every sheet of the window in both themes, measured for legibility as ThemeContrastTest
// measures the windows: each sheet as it opens, sheets showing what they found, every section
// of Get Info, and the git sheets showing what they hold.
#include "TestRegistry.h"
#include "DrawnText.h"
#include "ThemeContrastSupport.h"
#include "../Shell/WindowTestSupport.h"
#include "../../../PelkCore/Git/GitFixture.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Views/DesignSystem/PelkContrast.h"
#include "Views/Git/CommitDetailView.h"
#include "Views/Git/DiffHunksPanel.h"
#include "Views/Git/DiffView.h"
#include "Views/Git/HistoryView.h"
#include "Views/Git/StagingView.h"

#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTreeWidget>

using namespace Pelk;
using PelkTest::expectLegibleInBothThemes;
using PelkTest::setTheme;
using PelkTest::settled;
using PelkTest::themeWindowSize;

// Sheets are opened through state, not by clicks: a property of fixture.sheets() is set by its
// name, fixture.sheet() then gives the dialog that comes up, and the test waits for its content
// before measuring. Each row starts from a new fixture, so nothing chosen in one sheet carries
// over to the next.
class SheetContrastTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PelkTest::prepareContrastChecks(); }
    void cleanup() { setTheme(Theme::system); }

    // The first column is the name of the property that opens the sheet. The second names only a
    // kind of value, because the real URLs exist no sooner than the fixture has made its tree;
    // sheets() turns one into the other.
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
        PelkTest::WindowFixture fixture(1, themeWindowSize());
        fixture.tree.makeFile(QStringLiteral("notes.md"), "hello\n");
        fixture.tree.makeFile(QStringLiteral("report.txt"), "numbers\n");
        PelkTest::GitRepo repo = PelkTest::GitRepo::withFirstCommit(fixture.tree.path(QStringLiteral("repo")));
        // Written after the first commit, so the git sheets have a change in the work tree to
        // show.
        repo.write(QStringLiteral("a"), "changed\n");
        QVERIFY(fixture.show(0));
        const QList<QUrl> files{fixture.url(QStringLiteral("notes.md")), fixture.url(QStringLiteral("report.txt"))};
        // A sheet opened by a plain true is handed no item, so the selection, both sides of the
        // sync and the source of the symlink are set for every row, before the property that opens
        // the sheet.
        fixture.app->setSelectedURLs({files.first()});
        fixture.sheets().setSyncLeft(fixture.url());
        fixture.sheets().setSyncRight(repo.url());
        fixture.sheets().setSymlinkSource(files.first());
        // Stays true for the rows whose value is "true". "Compress", for example, has "files" and
        // gets the list of both URLs, wrapped with fromValue because QVariant has no constructor
        // for such a list.
        QVariant shown = true;
        if (value == QLatin1String("folder"))
            shown = fixture.url();
        else if (value == QLatin1String("file"))
            shown = files.first();
        else if (value == QLatin1String("files"))
            shown = QVariant::fromValue(files);
        else if (value == QLatin1String("repo"))
            shown = repo.url();
        // setProperty() returns false for a name the object does not declare or a value it cannot
        // convert, so a misspelt field fails here at once and not as a timeout in the wait for the
        // sheet.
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
        // The column "start" is the object name or, failing that, the caption of the button that
        // begins the work; "shows" is the object name of a widget that stands for the results.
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
        PelkTest::WindowFixture fixture(1, themeWindowSize());
        // The root and more/ hold the same notes.md, which gives the duplicate scan a pair to
        // find. For the sync, with more/ on the left and other/ on the right, notes.md differs,
        // report.txt is on the left only, only-here.txt is on the right only, and clash is a file
        // against a folder.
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
        // The sync sheet opens by a flag and takes its two folders from the lines above; the other
        // two sheets take the folder to scan as their value.
        const QVariant shown = field == QLatin1String("isSyncPresented") ? QVariant(true) : QVariant(fixture.url());
        QVERIFY(fixture.sheets().setProperty(field.toLatin1().constData(), shown));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.sheet() && fixture.sheet()->isVisible(), 10000);
        QDialog *sheet = fixture.sheet();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // The object name goes first. "duplicates.scan" is found this way and the loop then
        // changes nothing; "Plan" is a caption, so the first button with that text is taken.
        QPushButton *button = sheet->findChild<QPushButton *>(start);
        for (QPushButton *candidate : sheet->findChildren<QPushButton *>()) {
            if (!button && candidate->text() == start)
                button = candidate;
        }
        QVERIFY(button);
        // click() does nothing on a disabled button, and the wait for results would then run out,
        // so the button has to be enabled first.
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 10000);
        button->click();
        // True once a visible widget has the expected name. A tree with no rows is passed over, as
        // it can be on show before the scan has put anything in it.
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
        // Applies only where the results are a tree. found() accepts a tree only once it has a
        // top-level item, which topLevelItem(0) relies on.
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
        PelkTest::WindowFixture fixture(1, themeWindowSize());
        PelkTest::GitRepo repo = PelkTest::GitRepo::withFirstCommit(fixture.tree.path(QStringLiteral("repo")));
        repo.write(QStringLiteral("notes.md"), "# Notes\n\nhello\n");
        QVERIFY(fixture.show(0));
        QVERIFY(fixture.sheets().setProperty("getInfoURL", fixture.url(item)));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.sheet() && fixture.sheet()->isVisible(), 10000);
        QDialog *sheet = fixture.sheet();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        auto *scroll = sheet->findChild<QScrollArea *>();
        QVERIFY(scroll && scroll->widget());
        // The git section may come in after the sheet is exposed, so the repository's row waits
        // for it by name; otherwise the column could be measured without it.
        if (item == QLatin1String("repo"))
            QTRY_VERIFY_WITH_TIMEOUT(sheet->findChild<QWidget *>(QStringLiteral("getInfo.git")), 10000);
        QVERIFY(settled(sheet)); // what the sections load as they open (a preview, the statistics)
        // The probe clips each piece to its parents up to the widget it was given. Given the
        // sheet, it would lose what the scroll area cuts off; given the scrolled content, it never
        // reaches the viewport, and the sections below the fold count too.
        expectLegibleInBothThemes(scroll->widget(), QString::fromLatin1(QTest::currentDataTag()));
        sheet->close();
    }

    // Git sheets showing what they hold, switched while it is shown: a chosen commit's details,
    // a file's diff beside the staging list, the hunks panel, a stash, a branch to switch to.
    void gitSheetsWithContent_data()
    {
        // Two rows open the same diff sheet, so the field alone does not say what to show in it;
        // the row's tag decides between hunks and side by side.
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
        PelkTest::WindowFixture fixture(1, themeWindowSize());
        PelkTest::GitRepo repo = PelkTest::GitRepo::withFirstCommit(fixture.tree.path(QStringLiteral("repo")));
        repo.git({QStringLiteral("branch"), QStringLiteral("feature")});
        // The order matters: the stash takes this change away and puts the file back as committed,
        // so a second write is needed to leave Staging and Diff something to show. A plain stash
        // leaves untracked files alone, so the file has to be part of the first commit.
        repo.write(QStringLiteral("a"), "kept for later\n");
        repo.git({QStringLiteral("stash"), QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("kept")});
        repo.write(QStringLiteral("a"), "changed\n");
        QVERIFY(fixture.show(0));
        QVERIFY(fixture.sheets().setProperty(field.toLatin1().constData(), repo.url()));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.sheet() && fixture.sheet()->isVisible(), 10000);
        QDialog *sheet = fixture.sheet();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // History and Staging are recognised by the type of the sheet itself, while the diff view
        // is looked for inside it. The sheets for stashes and branches are given no further choice
        // here and are measured as they open.
        if (auto *history = qobject_cast<HistoryView *>(sheet)) {
            QTRY_VERIFY_WITH_TIMEOUT(!history->commits().isEmpty(), 10000);
            // There must be a commit before first() may be called, and the details of the chosen
            // one load afterwards, hence a wait on either side.
            history->choose(history->commits().first().sha);
            QTRY_VERIFY_WITH_TIMEOUT(history->detailView() && !history->detailView()->isLoadingFiles(), 10000);
        } else if (auto *staging = qobject_cast<StagingView *>(sheet)) {
            QTRY_VERIFY_WITH_TIMEOUT(!staging->entries().isEmpty(), 10000);
            // Choosing the changed file fills the diff list. Its model may still be null at that
            // moment, so the wait checks for it before asking for rows.
            staging->setSelection(repo.url(QStringLiteral("a")));
            QTRY_VERIFY_WITH_TIMEOUT(staging->diffList()->model() && staging->diffList()->model()->rowCount() > 0, 10000);
        } else if (auto *diff = sheet->findChild<DiffView *>(); diff && QTest::currentDataTag() == QByteArray("Diff with hunks")) {
            diff->setShowHunks(true);
            QTRY_VERIFY_WITH_TIMEOUT(diff->hunksPanel()->isVisible(), 10000);
        } else if (diff) {
            // Nothing is waited for in this branch; settled() below gives the changed layout its
            // time.
            diff->setSideBySide(true);
        }
        QVERIFY(settled(sheet)); // what the sheet loads as it opens
        expectLegibleInBothThemes(sheet, QString::fromLatin1(QTest::currentDataTag()));
        sheet->close();
    }

    // The arrow of each row of the bulk rename preview is a mark on its own, no text the probe
    // measures. Drawn smoothed, as on the screen, a thin mark is only its smoothed pixels, and
    // its darkest one is no measure of it: its stroke, at least half the mark's side in pixels,
    // stands out from the list (3:1) in both themes.
    void renameArrows()
    {
        PelkTest::WindowFixture fixture(1, themeWindowSize());
        fixture.tree.makeFile(QStringLiteral("notes.md"), "hello\n");
        fixture.tree.makeFile(QStringLiteral("report.txt"), "numbers\n");
        QVERIFY(fixture.show(0));
        const QList<QUrl> files{fixture.url(QStringLiteral("notes.md")), fixture.url(QStringLiteral("report.txt"))};
        QVERIFY(fixture.sheets().setProperty("bulkRenameURLs", QVariant::fromValue(files)));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.sheet() && fixture.sheet()->isVisible(), 10000);
        QDialog *sheet = fixture.sheet();
        auto *preview = sheet->findChild<QTreeWidget *>(QStringLiteral("rename.preview"));
        QVERIFY(preview);
        // One row for each of the two files: with fewer, the loop below would pass over an arrow
        // without a word.
        QTRY_COMPARE(preview->topLevelItemCount(), 2);
        // A copy of the preview's own font, so its family and size stay and only the smoothing
        // changes.
        QFont smooth = preview->font();
        smooth.setStyleStrategy(QFont::PreferAntialias);
        preview->setFont(smooth);
        constexpr int strokePixels = 6;
        // Shortfalls are gathered and reported together at the end, so one run names each theme
        // and row that falls short.
        QStringList problems;
        for (const Theme theme : {Theme::light, Theme::dark}) {
            setTheme(theme);
            QVERIFY(settled(sheet));
            // visualRect() answers in the viewport's coordinates, so the viewport is what gets
            // painted, not the tree with its header and frame.
            const QImage picture = PelkTest::seenPicture(preview->viewport());
            for (int row = 0; row < preview->topLevelItemCount(); ++row) {
                // Column 1 is the one with the arrow. The cell is cut to the picture so that no
                // pixel outside the image is read, and an empty rest fails the test.
                const QRect cell = preview->visualRect(preview->model()->index(row, 1)) & picture.rect();
                QVERIFY(!cell.isEmpty());
                // The cell's corner pixel is taken as the background, which holds as long as the
                // arrow stays clear of that corner.
                const QColor ground = picture.pixelColor(cell.topLeft());
                // Counted anew for each row, so a clear arrow in one cannot make up for a faint
                // one in another.
                int standOut = 0;
                for (int y = cell.top(); y <= cell.bottom(); ++y) {
                    // Each comparison adds 0 or 1. The 0.005 is the same allowance the probe
                    // makes: against 3, a ratio of 2.996 becomes 3.001 and counts, while 2.99
                    // becomes 2.995 and does not.
                    for (int x = cell.left(); x <= cell.right(); ++x)
                        standOut += PelkContrast::ratio(picture.pixelColor(x, y), ground) + 0.005 >= PelkContrast::graphic;
                }
                // Five such pixels in the second row of the dark theme would be reported as "dark
                // theme, row 1: 5 pixels at 3:1", as rows count from 0; six would pass.
                if (standOut < strokePixels)
                    problems << QStringLiteral("%1 theme, row %2: %3 pixels at 3:1")
                                    .arg(theme == Theme::dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                    .arg(row)
                                    .arg(standOut);
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        sheet->close();
    }

    // A transfer's state badge is painted, not a widget the probe can find: its text against
};

PELK_TEST_CLASS(SheetContrastTest)

#include "SheetContrastTest.moc"
