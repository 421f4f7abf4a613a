// The staging sheet over real repositories: sections and glyphs for the states git reports,
// whole-file operations by checkbox, key and button, failures, and a diff that only ever
// shows the selected file.
#include "TestRegistry.h"
#include "TempTree.h"
#include "DiffTestSupport.h"
#include "../../../PelkCore/Git/GitFixture.h"
#include "../Shell/ShellTestSupport.h"

#include "Git/UnifiedDiff.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Platform/BlockingWait.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkContrast.h"
#include "Views/FileViews/GitBadgeStyle.h"
#include "Views/Git/DiffRowsModel.h"
#include "Views/Git/GitBadge.h"
#include "Views/Git/StagingFilesModel.h"
#include "Views/Git/StagingView.h"
#include "Views/Sheets/ListSheetParts.h"
#include "Views/Sheets/SheetHost.h"
#include "Models/AppState/SheetState.h"
#include "Views/Shell/WindowAppearance.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using namespace Pelk;
using namespace PelkTest;

// git runs under the test's load; its answers take what they take.
#define WAIT_FOR(condition) QTRY_VERIFY_WITH_TIMEOUT(condition, 20000)

namespace {

using System = PelkColor::System;

// A repository whose files stand in the states of the table, each made by what a user does.
struct StatesRepo
{
    TestGitConfig config;
    TempTree tree;
    GitRepo repo{tree.path("repo")};

    StatesRepo()
    {
        for (const char *name : {"staged.txt", "unstaged.txt", "both.txt", "removed.txt", "deleted.txt", "old-name.txt", "link.txt", "kept.txt"})
            repo.write(name, QByteArray(name) + "\n");
        repo.makeConflict({"conflict.txt"}); // commits the files above as its base: "UU"
        repo.write("staged.txt", "staged change\n");
        repo.git({"add", "staged.txt"});                              // "M "
        repo.write("unstaged.txt", "work-tree change\n");            // " M"
        repo.write("both.txt", "index version\n");
        repo.git({"add", "both.txt"});
        repo.write("both.txt", "work-tree version\n");               // "MM"
        repo.write("added.txt", "new\n");
        repo.git({"add", "added.txt"});                               // "A "
        repo.write("added-changed.txt", "new\n");
        repo.git({"add", "added-changed.txt"});
        repo.write("added-changed.txt", "new, then changed\n");      // "AM"
        repo.git({"rm", "-q", "removed.txt"});                        // "D "
        QFile::remove(repo.filePath("deleted.txt"));                  // " D"
        repo.git({"mv", "old-name.txt", "new-name.txt"});             // "R "
        repo.write("untracked.txt", "?\n");                           // "??"
        QFile::remove(repo.filePath("link.txt"));
        QFile::link("staged.txt", repo.filePath("link.txt"));
        repo.git({"add", "link.txt"});                                // "T "
        repo.git({"rm", "-q", "--cached", "kept.txt"});               // "D " and "??"
    }
};

// A repository with one commit and the given work-tree files.
struct SmallRepo
{
    TestGitConfig config;
    TempTree tree;
    GitRepo repo{tree.path("repo")};

    SmallRepo()
    {
        repo.write("tracked.txt", "one\n");
        repo.commitAll("first");
    }
};

void loadAndWait(StagingView &view)
{
    blockingWait(view.load());
    QCOMPARE(view.mainArea(), view.entries().isEmpty() ? StagingView::MainArea::clean : StagingView::MainArea::split);
}

// The rows of a file in the list, as (section is "Staged") pairs.
QList<bool> sectionsOf(const StagingView &view, const QUrl &url)
{
    QList<bool> sections;
    for (const int row : view.filesModel()->rowsOf(url))
        sections << view.filesModel()->isStagedRow(row);
    return sections;
}

// Clicks the checkbox at the left of a row, as the user does.
void clickCheckbox(StagingView &view, int row)
{
    QListView *list = view.fileList();
    const QRect rect = list->visualRect(view.filesModel()->index(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 10, rect.center().y()));
}

int rowOf(const StagingView &view, const QString &name, bool staged)
{
    for (const int row : view.filesModel()->rowsOf(QUrl::fromLocalFile(name))) {
        if (view.filesModel()->isStagedRow(row) == staged)
            return row;
    }
    return -1;
}

QByteArray stagedNames(const GitRepo &repo)
{
    return repo.git({"diff", "--cached", "--name-only", "-z"});
}

} // namespace

class StagingViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<StatesRepo> m_states;
    std::unique_ptr<StagingView> m_statesView;

private Q_SLOTS:
    void initTestCase()
    {
        m_states = std::make_unique<StatesRepo>();
        m_statesView = std::make_unique<StagingView>(m_states->repo.url());
        loadAndWait(*m_statesView);
    }
    void cleanupTestCase()
    {
        m_statesView.reset();
        m_states.reset();
    }

    void statesLandInTheirSections_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("inStaged");
        QTest::addColumn<bool>("inWorkTree");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<int>("colour"); // PelkColor::System
        QTest::newRow("M ") << "staged.txt" << true << false << "M" << int(System::yellow);
        QTest::newRow(" M") << "unstaged.txt" << false << true << "M" << int(System::yellow);
        QTest::newRow("MM") << "both.txt" << true << true << "M" << int(System::yellow);
        QTest::newRow("A ") << "added.txt" << true << false << "A" << int(System::green);
        QTest::newRow("AM") << "added-changed.txt" << true << true << "M" << int(System::yellow);
        QTest::newRow("D ") << "removed.txt" << true << false << "D" << int(System::red);
        QTest::newRow(" D") << "deleted.txt" << false << true << "D" << int(System::red);
        QTest::newRow("R ") << "new-name.txt" << true << false << "R" << int(System::blue);
        QTest::newRow("??") << "untracked.txt" << false << true << "?" << int(System::gray);
        // An unmerged file is listed once, where staging it marks it resolved.
        QTest::newRow("UU") << "conflict.txt" << false << true << "U" << int(System::orange);
        QTest::newRow("T ") << "link.txt" << true << false << "M" << int(System::yellow);
    }
    void statesLandInTheirSections()
    {
        QFETCH(QString, name);
        QFETCH(bool, inStaged);
        QFETCH(bool, inWorkTree);
        QFETCH(QString, letter);
        QFETCH(int, colour);
        StagingView &view = *m_statesView;
        const QUrl url = m_states->repo.url(name);
        QList<bool> expected;
        if (inStaged)
            expected << true;
        if (inWorkTree)
            expected << false;
        QCOMPARE(sectionsOf(view, url), expected);
        // The same glyph in both sections.
        for (const int row : view.filesModel()->rowsOf(url)) {
            const QModelIndex index = view.filesModel()->index(row);
            const auto status = GitFileStatus(index.data(StagingFilesModel::StatusRole).toInt());
            QCOMPARE(GitBadge::letter(status).value_or(QString()), letter);
            QCOMPARE(GitBadgeStyle::colour(status, view.palette()), PelkColor::system(System(colour), view.palette()));
            QCOMPARE(index.data().toString(), name);
            QCOMPARE(index.data(Qt::CheckStateRole).toInt(), int(view.filesModel()->isStagedRow(row) ? Qt::Checked : Qt::Unchecked));
        }
        view.setSelection(url);
        QCOMPARE(view.diffNameLabel()->text(), name);
        const QString side = letter == QLatin1String("U") ? QStringLiteral("Conflict • combined diff")
                             : inStaged                   ? QStringLiteral("Index ↔ HEAD")
                                                          : QStringLiteral("Worktree ↔ Index");
        QCOMPARE(view.diffSideLabel()->text(), side);
    }

    // During a merge the conflicted file shows its conflict: git's combined diff of the
    // unmerged path, not an index diff that says only "Unmerged path".
    void conflictShowsItsCombinedDiff()
    {
        StagingView &view = *m_statesView;
        const QUrl url = m_states->repo.url("conflict.txt");
        view.setSelection(std::nullopt);
        view.setSelection(url);
        WAIT_FOR(view.diffArea() == StagingView::DiffArea::diff);
        QVERIFY2(view.diffText().startsWith("diff --cc conflict.txt"), view.diffText().constData());
        QVERIFY(view.diffText().contains("++<<<<<<<"));
        QCOMPARE(view.filesModel()->index(view.filesModel()->rowsOf(url).first()).data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("Conflicted: not merged yet"));
    }

    // The list holds the two titles and the rows above, and a rename shows only its new path.
    void listShape()
    {
        StagingView &view = *m_statesView;
        QCOMPARE(view.staged().size(), 8);
        QCOMPARE(view.unstaged().size(), 7);
        QCOMPARE(view.filesModel()->rowCount(), 8 + 7 + 2);
        QCOMPARE(view.filesModel()->index(0).data().toString(), QStringLiteral("Staged"));
        QCOMPARE(view.filesModel()->index(9).data().toString(), QStringLiteral("Working tree"));
        QCOMPARE(view.filesModel()->flags(view.filesModel()->index(9)), Qt::NoItemFlags);
        QVERIFY(view.filesModel()->rowsOf(m_states->repo.url("old-name.txt")).isEmpty());
        // A file no longer tracked is two entries: its staged removal and its untracked self.
        const QUrl kept = m_states->repo.url("kept.txt");
        QCOMPARE(sectionsOf(view, kept), (QList<bool>{true, false}));
        view.setSelection(kept);
        QCOMPARE(view.diffSideLabel()->text(), QStringLiteral("Index ↔ HEAD"));
    }

    // The section titles and the status letters keep to the theme in use, switched while the
    // view is open: titles legible on the list, letters in their status colour of that theme.
    void rowsFollowTheTheme()
    {
        SmallRepo fx;
        fx.repo.write("tracked.txt", "two\n");
        WindowAppearance::followApplication();
        StagingView view(fx.repo.url());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        loadAndWait(view);
        const QModelIndex title = view.filesModel()->index(0);
        const QModelIndex file = view.filesModel()->index(2);
        QVERIFY(title.data(StagingFilesModel::IsTitleRole).toBool());
        QCOMPARE(file.data(StagingFilesModel::UrlRole).toUrl(), fx.repo.url("tracked.txt"));
        for (const Theme theme : {Theme::dark, Theme::light, Theme::dark}) {
            PreferencesStore::shared().setTheme(theme);
            QCoreApplication::processEvents();
            const QPalette list = view.fileList()->palette();
            QCOMPARE(PelkColor::isDark(list), theme == Theme::dark);
            QVERIFY(PelkContrast::ratio(title.data(Qt::ForegroundRole).value<QColor>(), list.color(QPalette::Base)) >= PelkContrast::bodyText);
            const QIcon glyph = file.data(Qt::DecorationRole).value<QIcon>();
            const QImage picture = glyph.pixmap(glyph.availableSizes().value(0)).toImage().convertToFormat(QImage::Format_ARGB32);
            const QColor expected = GitBadgeStyle::colour(GitFileStatus::modified, QApplication::palette());
            bool found = false;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    if (qAlpha(picture.pixel(x, y)) == 255) {
                        QCOMPARE(QColor(picture.pixel(x, y)), expected);
                        found = true;
                    }
                }
            }
            QVERIFY(found);
            // On the selection the letter takes the selection's text colour.
            const QPalette app = QApplication::palette();
            const QImage chosen = glyph.pixmap(glyph.availableSizes().value(0), QIcon::Selected).toImage().convertToFormat(QImage::Format_ARGB32);
            found = false;
            for (int y = 0; y < chosen.height(); ++y) {
                for (int x = 0; x < chosen.width(); ++x) {
                    if (qAlpha(chosen.pixel(x, y)) == 255) {
                        QCOMPARE(QColor(chosen.pixel(x, y)), app.color(QPalette::Active, QPalette::HighlightedText));
                        found = true;
                    }
                }
            }
            QVERIFY(found);
        }
        PreferencesStore::shared().setTheme(Theme::system);
    }

    // A file in both sections shows its index diff, whichever row was chosen.
    void fileInBothShowsTheIndexDiff()
    {
        StagingView &view = *m_statesView;
        view.setSelection(std::nullopt);
        QCOMPARE(view.diffArea(), StagingView::DiffArea::pickAFile);
        const int workTreeRow = rowOf(view, m_states->repo.filePath("both.txt"), false);
        view.fileList()->setCurrentIndex(view.filesModel()->index(workTreeRow));
        QCOMPARE(view.selection(), std::optional<QUrl>(m_states->repo.url("both.txt")));
        // Both rows of the file are marked.
        QCOMPARE(view.fileList()->selectionModel()->selectedRows().size(), 2);
        WAIT_FOR(view.diffArea() == StagingView::DiffArea::diff);
        QVERIFY(view.diffText().contains("+index version"));
        QVERIFY(!view.diffText().contains("work-tree version"));
        QCOMPARE(view.diffSideLabel()->text(), QStringLiteral("Index ↔ HEAD"));
    }

    void displayPaths_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("two folders below") << "/r" << "/r/a/b/c.txt" << "a/b/c.txt";
        QTest::newRow("root with a slash") << "/r/" << "/r/c.txt" << "c.txt";
        QTest::newRow("outside") << "/r" << "/elsewhere/x/c.txt" << "c.txt";
        QTest::newRow("a sibling that starts alike") << "/r" << "/rr/c.txt" << "c.txt";
        QTest::newRow("untracked folder") << "/r" << "/r/new/" << "new/";
    }
    void displayPaths()
    {
        QFETCH(QString, root);
        QFETCH(QString, path);
        QFETCH(QString, shown);
        QCOMPARE(StagingFilesModel::displayPath(QUrl::fromLocalFile(root), QUrl::fromLocalFile(path)), shown);
    }

    // Ticking a row stages exactly that file, by its bytes: a name that is not UTF-8, and one
    // that would be a pattern. The file moves to "Staged" (a new file with a green "A"), and
    // the checkbox leaves the selection alone.
    void tickingStagesTheFile_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("plain") << QByteArray("untracked.txt");
        QTest::newRow("not UTF-8") << QByteArray("odd\xff.txt");
        QTest::newRow("a pattern") << QByteArray("*.txt");
    }
    void tickingStagesTheFile()
    {
        QFETCH(QByteArray, name);
        SmallRepo fx;
        writeRaw(QFile::encodeName(fx.repo.path()) + '/' + name, "new\n");
        fx.repo.write("other.txt", "also untracked\n");
        StagingView view(fx.repo.url());
        loadAndWait(view);
        const QUrl other = fx.repo.url("other.txt");
        view.setSelection(other);
        GitFileEntry entry;
        for (const GitFileEntry &e : view.entries()) {
            if (e.url != other)
                entry = e;
        }
        QCOMPARE(entry.workTreeStatus, GitFileStatus::untracked);
        const QList<int> rows = view.filesModel()->rowsOf(entry.url);
        QCOMPARE(rows.size(), 1);
        clickCheckbox(view, rows.first());
        WAIT_FOR(!view.isInFlight() && !view.isLoading());
        QCOMPARE(view.selection(), std::optional<QUrl>(other));
        QCOMPARE(stagedNames(fx.repo), name + '\0');
        QCOMPARE(sectionsOf(view, entry.url), QList<bool>{true});
        const int row = view.filesModel()->rowsOf(entry.url).first();
        const auto status = GitFileStatus(view.filesModel()->index(row).data(StagingFilesModel::StatusRole).toInt());
        QCOMPARE(status, GitFileStatus::added);
        QCOMPARE(GitBadgeStyle::colour(status, view.palette()), PelkColor::system(System::green, view.palette()));
    }

    // Two checkbox clicks in a row, the second before the first is done, both land.
    void quickClicksAllLand()
    {
        SmallRepo fx;
        const QStringList names{"a.txt", "b.txt", "c.txt", "d.txt"};
        for (const QString &name : names)
            fx.repo.write(name, "new\n");
        StagingView view(fx.repo.url());
        loadAndWait(view);
        for (const QString &name : names)
            clickCheckbox(view, rowOf(view, fx.repo.filePath(name), false));
        QVERIFY(view.isInFlight());
        WAIT_FOR(!view.isInFlight());
        QCOMPARE(view.error(), std::nullopt);
        QCOMPARE(stagedNames(fx.repo), QByteArray("a.txt\0b.txt\0c.txt\0d.txt\0", 24));
        // And back again, as quickly.
        for (const QString &name : names)
            clickCheckbox(view, rowOf(view, fx.repo.filePath(name), true));
        WAIT_FOR(!view.isInFlight());
        QCOMPARE(view.error(), std::nullopt);
        QCOMPARE(stagedNames(fx.repo), QByteArray());
    }

    // Ctrl+S stages the selected file, Space ticks the current row, Unstage and Discard act on
    // the selection; after Discard the file leaves the lists, stays selected and shows no diff.
    void keysAndButtons()
    {
        SmallRepo fx;
        fx.repo.write("tracked.txt", "two\n");
        fx.repo.write("second.txt", "new\n");
        StagingView view(fx.repo.url());
        view.show();
        WAIT_FOR(view.mainArea() == StagingView::MainArea::split);
        QVERIFY(!view.stageButton()->isEnabled());
        QApplication::setActiveWindow(&view);
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QCOMPARE(view.focusWidget(), view.fileList());
        // Down goes past the titles to the first file.
        QTest::keyClick(view.fileList(), Qt::Key_Down);
        const QUrl tracked = fx.repo.url("tracked.txt");
        QCOMPARE(view.selection(), std::optional<QUrl>(tracked));
        WAIT_FOR(view.diffArea() == StagingView::DiffArea::diff);
        QVERIFY(view.stageButton()->isEnabled());

        QSignalSpy pressed(view.stageButton(), &QPushButton::clicked);
        QTest::keyClick(&view, Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(pressed.size(), 1); // the button shows itself pressed for a moment first
        WAIT_FOR(!view.isInFlight());
        QCOMPARE(sectionsOf(view, tracked), QList<bool>{true});
        QCOMPARE(view.diffSideLabel()->text(), QStringLiteral("Index ↔ HEAD"));
        QVERIFY(view.diffText().contains("+two"));

        view.unstageButton()->click();
        WAIT_FOR(!view.isInFlight());
        QCOMPARE(sectionsOf(view, tracked), QList<bool>{false});

        QTest::keyClick(view.fileList(), Qt::Key_Down);
        QCOMPARE(view.selection(), std::optional<QUrl>(fx.repo.url("second.txt")));
        QTest::keyClick(view.fileList(), Qt::Key_Space);
        WAIT_FOR(!view.isInFlight());
        QCOMPARE(sectionsOf(view, fx.repo.url("second.txt")), QList<bool>{true});

        view.setSelection(tracked);
        WAIT_FOR(view.diffArea() == StagingView::DiffArea::diff);
        view.discardButton()->click();
        WAIT_FOR(!view.isInFlight());
        QCOMPARE(fx.tree.read("repo/tracked.txt"), QByteArray("one\n"));
        QVERIFY(sectionsOf(view, tracked).isEmpty());
        QCOMPARE(view.selection(), std::optional<QUrl>(tracked));
        QCOMPARE(view.diffArea(), StagingView::DiffArea::noDiff);
        QVERIFY(view.discardButton()->isEnabled());

        QTest::keyClick(&view, Qt::Key_Escape);
        QVERIFY(!view.isVisible());
    }

    // A failed operation shows git's own words in place of the lists until a read succeeds.
    void failureStandsUntilRefresh()
    {
        SmallRepo fx;
        fx.repo.write("untracked.txt", "?\n");
        StagingView view(fx.repo.url());
        loadAndWait(view);
        view.setSelection(fx.repo.url("untracked.txt"));
        WAIT_FOR(view.diffArea() == StagingView::DiffArea::noDiff);
        view.discardButton()->click();
        WAIT_FOR(!view.isInFlight());
        QCOMPARE(view.mainArea(), StagingView::MainArea::error);
        QCOMPARE(*view.error(), "error: pathspec '" + fx.repo.filePath("untracked.txt") + "' did not match any file(s) known to git");
        QCOMPARE(view.errorLabel()->text(), *view.error());
        QCOMPARE(view.errorLabel()->textFormat(), Qt::PlainText);
        QVERIFY(view.stageButton()->isEnabled());
        view.refreshButton()->click();
        WAIT_FOR(!view.isLoading());
        QCOMPARE(view.mainArea(), StagingView::MainArea::split);
        QCOMPARE(view.error(), std::nullopt);
    }

    void cleanRepository()
    {
        SmallRepo fx;
        StagingView view(fx.repo.url());
        QCOMPARE(view.mainArea(), StagingView::MainArea::spinner);
        loadAndWait(view);
        QCOMPARE(view.mainArea(), StagingView::MainArea::clean);
        QCOMPARE(view.cleanState()->title(), QStringLiteral("Working tree clean"));
        QCOMPARE(view.cleanState()->description(),
                 QStringLiteral("Nothing to stage. Make a change in this repo, then return — or pull from your upstream to fast-forward."));
        for (QPushButton *button : {view.discardButton(), view.unstageButton(), view.stageButton()})
            QVERIFY(!button->isEnabled());
        // A folder outside any repository: the status read fails, and says why.
        TempTree plain;
        StagingView outside(plain.url());
        blockingWait(outside.load());
        QCOMPARE(outside.mainArea(), StagingView::MainArea::error);
        QVERIFY2(outside.error()->contains("not a git repository"), qPrintable(*outside.error()));
    }

    // A slow diff of a file chosen earlier never replaces the diff of the file chosen since,
    // and the newer selection's spinner stays until its own text arrives.
    void onlyTheSelectedFilesDiffShows()
    {
        SmallRepo fx;
        fx.repo.write("slow.txt", "slow\n");
        fx.repo.git({"add", "slow.txt"});
        fx.repo.write("tracked.txt", "fast\n");
        QByteArray big;
        for (int i = 0; i < 6000; ++i)
            big += "line " + QByteArray::number(i) + '\n';
        fx.repo.write("big.txt", big);
        fx.repo.git({"add", "big.txt"});
        StagingView view(fx.repo.url());
        loadAndWait(view);

        // git answers for slow.txt only once the test opens the gate.
        FakeGit fake(FakeGit::Mode::Wrapper);
        const QString gate = fx.tree.path("gate");
        QVERIFY(::mkfifo(QFile::encodeName(gate).constData(), 0600) == 0);
        fake.makeScript("bin/git", "#!/bin/sh\ncase \"$*\" in *slow.txt*) read line < '" + QFile::encodeName(gate)
                                       + "';; esac\nexec " + QFile::encodeName(realGit()) + " \"$@\"\n");
        fake.putFirstOnPath();

        QSignalSpy finished(&view, &StagingView::diffLoadFinished);
        view.setSelection(fx.repo.url("slow.txt"));
        view.setSelection(fx.repo.url("big.txt"));
        QCOMPARE(view.diffArea(), StagingView::DiffArea::spinner);
        WAIT_FOR(finished.size() == 1);
        QCOMPARE(view.diffArea(), StagingView::DiffArea::diff);
        // Every line is shown: no cap.
        QCOMPARE(view.diffRows()->rowCount(), int(parseDiff(view.diffText()).size()));
        QVERIFY(view.diffRows()->rowCount() > DiffRowsModel::lineCap);

        QFile opener(gate);
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write("go\n");
        opener.close();
        WAIT_FOR(finished.size() == 2);
        QCOMPARE(view.selection(), std::optional<QUrl>(fx.repo.url("big.txt")));
        QVERIFY(view.diffText().contains("+line 5999"));
        QVERIFY(!view.diffText().contains("slow"));
    }

    // The window builds the sheet from its field; closing it clears the field and has the
    // file lists read their statuses again.
    void opensFromTheWindow()
    {
        SmallRepo fx;
        fx.repo.write("tracked.txt", "two\n");
        ShellWindow shell;
        SheetState &sheets = *shell.window->sheetState();
        QSignalSpy closed(shell.window->sheetHost(), &SheetHost::repositorySheetClosed);
        sheets.setStagingRepo(fx.repo.url());
        QTRY_VERIFY(qobject_cast<StagingView *>(shell.window->sheetHost()->currentSheet()));
        auto *view = static_cast<StagingView *>(shell.window->sheetHost()->currentSheet());
        QCOMPARE(view->repoRoot(), fx.repo.url());
        WAIT_FOR(view->mainArea() == StagingView::MainArea::split);
        QTest::keyClick(view, Qt::Key_Escape);
        QTRY_VERIFY(sheets.stagingRepo().isEmpty());
        QCOMPARE(closed.size(), 1);
    }
};

PELK_TEST_CLASS(StagingViewTest)
#include "StagingViewTest.moc"
