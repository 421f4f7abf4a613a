/*
 * Runs the diff view, its row model, its hunks panel and the sheet around them against ready-made
 * diff text or small repositories built for the test. Ready-made text goes in through the
 * constructor or setSource() and needs no repository, while the repository cases change a work
 * tree and let the view read it through git. Loading is asynchronous, so a test waits for load()
 * or polls with the QTRY macros before it reads rows, blame or banners. Where the number of git
 * runs matters, a FakeGit is put first on PATH before the view is made, and its recorded calls are
 * counted.
 */
#include "TestRegistry.h"
#include "TempTree.h"
#include "DiffTestSupport.h"
#include "../../../PelkCore/Git/GitFixture.h"
#include "../Shell/ShellTestSupport.h"

#include "Git/UnifiedDiff.h"
#include "Platform/BlockingWait.h"
#include "Views/Git/DiffHunksPanel.h"
#include "Views/Git/DiffRowDelegate.h"
#include "Views/Git/DiffRowsModel.h"
#include "Views/Git/DiffSheet.h"
#include "Views/Git/DiffView.h"
#include "Views/Sheets/SheetHost.h"
#include "Models/AppState/SheetState.h"

#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

// A diff text of exactly `lines` parsed lines.
QByteArray linesOfDiff(int lines)
{
    // The "@@" line is itself one parsed line, so the header and the loop both account for lines -
    // 1 context lines: for 6000 the header says "-1,5999 +1,5999" and 5999 lines follow.
    QByteArray text = "@@ -1," + QByteArray::number(lines - 1) + " +1," + QByteArray::number(lines - 1) + " @@\n";
    for (int i = 1; i < lines; ++i)
        text += " line\n";
    return text;
}

// A repository whose file "f" has lines by two authors and a work tree with three lines
// inserted at the top, so that context lines have different numbers on the two sides.
struct BlameRepo
{
    // Members are built in this order: the configuration has to be in the environment before the
    // repository runs git, and the repository needs the path of the temporary tree. They go in the
    // reverse order, so the environment is put back last.
    TestGitConfig config;
    TempTree tree;
    GitRepo repo{tree.path("repo")};
    QString graceCommit;

    BlameRepo()
    {
        repo.write("f", numbered(1, 12));
        repo.commitAll("first", "Ada Lovelace");
        QByteArray second = numbered(1, 12);
        second.replace("line 9\n", "line nine\n");
        repo.write("f", second);
        graceCommit = repo.commitAll("second", "Grace Hopper");
        repo.write("f", "new a\nnew b\nnew c\n" + second.replace("line 11\n", "line eleven\n"));
    }
    QUrl file() const { return repo.url("f"); }
};

// Counts just the runs with a "blame" argument, so the diffs that the view reads through the same
// fake don't disturb the numbers.
int blameCalls(const FakeGit &fake)
{
    int count = 0;
    for (const FakeGit::Call &call : fake.calls())
        count += call.arguments.contains(QStringLiteral("blame")) ? 1 : 0;
    return count;
}

} // namespace

// The class has no fields: each slot builds its own views and repositories, and a slot ending in
// _data supplies the rows for the slot of the same name. They can run in any order.
class DiffViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // In the unified layout "Load remaining" comes after the last shown line: it covers no
    // line, and is reached by scrolling to the end.
    void loadRemainingFollowsTheLastRow()
    {
        // 6000 lines are 1000 over the number shown at first, which makes the button appear. The
        // folder need not exist because the text is handed in.
        DiffView view(QUrl::fromLocalFile("/nowhere"), std::nullopt, false, linesOfDiff(6000));
        blockingWait(view.load());
        view.resize(900, 600);
        view.show();
        // Positions are read below, so the window must be on screen and laid out first.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QListView *list = view.unifiedList();
        QPushButton *button = view.loadRemainingButton();
        // As a child of the viewport the button has its geometry in viewport coordinates, the same
        // that visualRect() gives, so the two can be compared directly.
        QCOMPARE(button->parentWidget(), list->viewport());
        QVERIFY(button->isVisible());
        // Before scrolling, the button must start at or below the lower edge of the visible part.
        QVERIFY2(button->geometry().top() >= list->viewport()->height(), "the button covers the first lines");
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        // Lets events queued by the scrolling be handled before the positions are read.
        QCoreApplication::processEvents();
        const QRect last = list->visualRect(view.rows()->index(view.rows()->rowCount() - 1, 0));
        QVERIFY2(button->geometry().top() > last.bottom(), "the button covers the last line");
        QVERIFY2(list->viewport()->rect().contains(button->geometry()), "the button is out of reach at the end");
    }

    void lineCap_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("button"); // empty: none
        // The cap is inclusive: 5000 lines are all shown, and 5001 is the smallest text that
        // leaves something to load.
        QTest::newRow("5000") << 5000 << QString();
        QTest::newRow("5001") << 5001 << "Load remaining 1 lines";
        QTest::newRow("6000") << 6000 << "Load remaining 1000 lines";
    }
    void lineCap()
    {
        QFETCH(int, lines);
        QFETCH(QString, button);
        DiffView view(QUrl::fromLocalFile("/nowhere"), std::nullopt, false, linesOfDiff(lines));
        blockingWait(view.load());
        QCOMPARE(view.rows()->rowCount(), std::min(lines, 5000));
        // The view is never shown here, so isVisible() would be false in every row; isVisibleTo()
        // tells whether the button would appear along with the view.
        QCOMPARE(view.loadRemainingButton()->isVisibleTo(&view), !button.isEmpty());
        if (button.isEmpty())
            return;
        QCOMPARE(view.loadRemainingButton()->text(), button);
        view.setSideBySide(true);
        QCOMPARE(view.loadRemainingButton()->isVisibleTo(&view), true); // over the side-by-side layout too
        view.loadRemainingButton()->click();
        // The text has no added or removed lines, so nothing is paired or filled up and the row
        // count equals the line count in both layouts.
        QCOMPARE(view.rows()->rowCount(), lines);
        QVERIFY(!view.loadRemainingButton()->isVisibleTo(&view));
        view.setSideBySide(false);
        QCOMPARE(view.rows()->rowCount(), lines);
        blockingWait(view.load()); // and after a reload
        QCOMPARE(view.rows()->rowCount(), lines);
    }

    // Ready-made text (a commit's diff): no git runs, no "Hunks" or "Blame" switch; the text of
    // another commit of the same path, or of another repository, loads again.
    void prefetchedText()
    {
        // With the fake first on PATH, a git run by the view would be recorded; the last check of
        // this test wants that record empty.
        FakeGit fake;
        fake.putFirstOnPath();
        TempTree tree;
        DiffView view(tree.url(), tree.url("src/a.c"), false, QByteArray("@@ -1 +1 @@\n-a\n+b\n"));
        view.show();
        QTRY_VERIFY(!view.isLoading());
        QCOMPARE(view.mainArea(), DiffView::MainArea::diff);
        QVERIFY(!view.hunksSwitch()->isVisible());
        QVERIFY(!view.blameSwitch()->isVisible());
        QVERIFY(view.sideBySideSwitch()->isVisible());
        QCOMPARE(view.headerTitle(), QStringLiteral("a.c"));

        // Made after the first load, so the spy counts just the two changes of source. The counts
        // are compared without waiting: ready-made text has to be loaded by the time setSource()
        // returns.
        QSignalSpy loaded(&view, &DiffView::loaded);
        view.setSource(tree.url(), tree.url("src/a.c"), false, QByteArray("@@ -1 +1 @@\n-c\n+d\n"));
        QCOMPARE(loaded.size(), 1);
        QVERIFY(view.raw().contains("+d"));
        // Text, path and side are as before and the repository alone differs, which must still
        // count as a new source.
        view.setSource(tree.url("other"), tree.url("src/a.c"), false, QByteArray("@@ -1 +1 @@\n-c\n+d\n"));
        QCOMPARE(loaded.size(), 2);
        // An empty QByteArray is still a given text, unlike std::nullopt: the view shows its empty
        // area and does not turn to git.
        view.setSource(tree.url("other"), tree.url("src/a.c"), false, QByteArray());
        QCOMPARE(view.mainArea(), DiffView::MainArea::empty);
        // The blame switch is hidden for such text, but the setter can still be called, and it
        // must not start a run either.
        view.setShowBlame(true);
        QVERIFY(fake.calls().isEmpty());
    }

    void headerTexts_data()
    {
        QTest::addColumn<QString>("file"); // empty: the whole repository
        QTest::addColumn<bool>("staged");
        QTest::addColumn<bool>("prefetched");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("file") << "/r/repo/src/main.c" << false << false << "main.c" << "/r/repo/src/main.c • worktree ↔ index • repo";
        QTest::newRow("staged file") << "/r/repo/a" << true << false << "a" << "/r/repo/a • index ↔ HEAD • repo";
        QTest::newRow("work tree") << "" << false << false << "Working-tree changes" << "worktree ↔ index • repo";
        QTest::newRow("index") << "" << true << false << "Staged changes" << "index ↔ HEAD • repo";
        QTest::newRow("commit's file") << "/r/repo/b.txt" << false << true << "b.txt" << "/r/repo/b.txt • worktree ↔ index • repo";
        // With ready-made text and no file the title is the repository's folder name, where a live
        // diff would say "Working-tree changes".
        QTest::newRow("commit") << "" << false << true << "repo" << "worktree ↔ index • repo";
        QTest::newRow("markup is text") << "/r/repo/<i>x<i>" << false << false << "<i>x<i>" << "/r/repo/<i>x<i> • worktree ↔ index • repo";
    }
    void headerTexts()
    {
        QFETCH(QString, file);
        QFETCH(bool, staged);
        QFETCH(bool, prefetched);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        const std::optional<QUrl> url = file.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl::fromLocalFile(file));
        // The prefetched text is empty but present, so the header must go by whether there is a
        // text and not by what it holds. Nothing is loaded: the header is complete once the view
        // is made.
        DiffView view(QUrl::fromLocalFile("/r/repo"), url, staged, prefetched ? std::optional<QByteArray>("") : std::nullopt);
        QCOMPARE(view.headerTitle(), title);
        QCOMPARE(view.headerSubtitle(), subtitle);
        auto *label = view.findChild<QLabel *>(QStringLiteral("diffTitle"));
        QCOMPARE(label->text(), title);
        // Plain text keeps a file name such as "<i>x<i>" from being drawn as markup.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // Blame needs one file and a live diff, so the switch is expected in the "file", "staged
        // file" and "markup is text" rows and in no other.
        QCOMPARE(view.blameSwitch()->isVisibleTo(&view), url && !prefetched);
    }

    // "-a -b +c +d": a deletion shares a row with the addition right after it only; an empty
    // cell is a transparent filler as high as a row.
    void sideBySideRows()
    {
        DiffView view(QUrl::fromLocalFile("/r"), std::nullopt, false, QByteArray("@@ -1,2 +1,2 @@\n-a\n-b\n+c\n+d\n"));
        blockingWait(view.load());
        view.setSideBySide(true);
        DiffRowsModel *rows = view.rows();
        QStringList shown;
        for (int row = 0; row < rows->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < 2; ++column) {
                const QModelIndex index = rows->index(row, column);
                // Fillers are written as "∅", so that a filler can't be mistaken for a cell whose
                // text is just empty.
                cells << (index.data(DiffRowsModel::FillerRole).toBool() ? QStringLiteral("∅") : index.data().toString());
            }
            shown << cells.join(QLatin1Char('|'));
        }
        // The header fills both columns. "-a" is followed by another deletion and stays alone,
        // "-b" meets "+c" right after it, and "+d" has no deletion left to share with: four rows
        // from five parsed lines.
        QCOMPARE(shown, (QStringList{"@@ -1,2 +1,2 @@|@@ -1,2 +1,2 @@", "-a|∅", "-b|+c", "∅|+d"}));
        // The list on the right reads column 1 of the same model, so both sides have equal row
        // counts.
        QCOMPARE(view.afterList()->modelColumn(), 1);
        DiffRowDelegate delegate;
        QStyleOptionViewItem option;
        // Row 1, column 1 is the filler beside "-a". It needs the full row height, or the two
        // lists would drift apart line by line.
        QCOMPARE(delegate.sizeHint(option, rows->index(1, 1)).height(), 18);
    }

    // The blame is of the work tree: context rows take the entry of their new-side number;
    // added and removed rows show "·", in both layouts.
    void blameFollowsNewSideNumbers()
    {
        BlameRepo fx;
        DiffView view(fx.repo.url(), fx.file(), false);
        blockingWait(view.load());
        view.setShowBlame(true);
        // The blame arrives some time after the switch is turned on; the row data below depends on
        // it.
        QTRY_VERIFY(!view.blameByNewLine().isEmpty());
        DiffRowsModel *rows = view.rows();
        QVERIFY(rows->blameShown());
        // Finds a row by its unified text, with the leading space, "+" or "-". A text that is not
        // there gives -1, hence an invalid index whose data is empty, and the comparison using it
        // fails.
        const auto rowOf = [&](const QString &text) {
            for (int row = 0; row < rows->rowCount(); ++row) {
                if (rows->index(row, 0).data().toString() == text)
                    return row;
            }
            return -1;
        };
        const int nine = rowOf(" line nine");
        QCOMPARE(rows->index(nine, 0).data(DiffRowsModel::OldLineRole).toInt(), 9);
        QCOMPARE(rows->index(nine, 0).data(DiffRowsModel::NewLineRole).toInt(), 12);
        QCOMPARE(rows->index(nine, 0).data(DiffRowsModel::BlameTextRole).toString(), fx.graceCommit.left(7) + " Grace Hopper");
        QCOMPARE(rows->index(nine, 0).data(DiffRowsModel::BlameToolTipRole).toString(), "Grace Hopper · " + fx.graceCommit);
        QCOMPARE(rows->index(rowOf("+new a"), 0).data(DiffRowsModel::BlameTextRole).toString(), QStringLiteral("·"));
        QCOMPARE(rows->index(rowOf("-line 11"), 0).data(DiffRowsModel::BlameTextRole).toString(), QStringLiteral("·"));
        // The text is a short hash, a space and the author; section(' ', 1) drops the hash.
        QCOMPARE(rows->index(rowOf(" line 8"), 0).data(DiffRowsModel::BlameTextRole).toString().section(' ', 1), "Ada Lovelace");

        view.setSideBySide(true);
        // Side by side, each cell that isn't a filler must still show something in the blame
        // column, be it an author or "·".
        for (int row = 0; row < rows->rowCount(); ++row) {
            for (int column = 0; column < 2; ++column) {
                const QModelIndex index = rows->index(row, column);
                if (!index.data(DiffRowsModel::FillerRole).toBool())
                    QVERIFY(!index.data(DiffRowsModel::BlameTextRole).toString().isEmpty());
            }
        }
    }

    // Two quick switch-ons run one blame; a failed blame runs again on the next switch-on; a
    // Discard while the switch is on reads the blame again.
    void blameRuns()
    {
        BlameRepo fx;
        // In this mode the calls are recorded and git's answers still come through, as the blame
        // that is read below is not empty.
        FakeGit fake(FakeGit::Mode::Wrapper);
        fake.putFirstOnPath();
        DiffView view(fx.repo.url(), fx.file(), false);
        blockingWait(view.load());
        // Switched on, off and on again before the first run can have been answered: the second
        // switch-on has to join the run under way.
        view.setShowBlame(true);
        view.setShowBlame(false);
        view.setShowBlame(true);
        QTRY_VERIFY(!view.blameByNewLine().isEmpty());
        QCOMPARE(blameCalls(fake), 1);
        view.setShowBlame(false);
        // The blame is already there, so turning the switch on once more shows it without another
        // run.
        view.setShowBlame(true);
        QCOMPARE(blameCalls(fake), 1);

        view.setShowHunks(true);
        // The first hunk is the three lines inserted at the top. Dropping them moves the lines
        // below, so the blame read earlier no longer matches the new line numbers.
        blockingWait(view.discardHunk(view.hunksPanel()->hunks().first()));
        QCOMPARE(view.hunkBanner(), std::optional<QString>("Hunk discarded from working tree."));
        QTRY_COMPARE(blameCalls(fake), 2);
        // A run is counted when git is called, which can be before its answer has been read, so
        // wait for the loading to end too.
        QTRY_VERIFY(!view.blameLoading());
        QVERIFY(!view.blameByNewLine().isEmpty());

        // git has no history for an untracked file, so its blame fails: no entries, and no blame
        // column in the rows.
        fx.repo.write("untracked.txt", "u\n");
        DiffView untracked(fx.repo.url(), fx.repo.url("untracked.txt"), false, std::nullopt);
        untracked.setShowBlame(true);
        QTRY_VERIFY(!untracked.blameLoading());
        QVERIFY(untracked.blameByNewLine().isEmpty());
        QVERIFY(!untracked.rows()->blameShown());
        untracked.setShowBlame(false);
        untracked.setShowBlame(true);
        // Two runs from the first view and two from this one: the failed run is not kept as a
        // result, so the second switch-on asks git again.
        QTRY_COMPARE(blameCalls(fake), 4);
    }

    // A failing diff shows git's own words; the text of the last success stays behind the
    // hunks panel.
    void failingDiff()
    {
        BlameRepo fx;
        DiffView view(fx.repo.url(), fx.file(), false);
        blockingWait(view.load());
        view.setShowHunks(true);
        // Kept for comparison: a failed load must leave the last good text in place.
        const QByteArray shown = view.raw();
        // Twelve bytes are too short for an index, so the next git diff ends with a fatal error.
        fx.repo.write(".git/index", "not an index");
        blockingWait(view.load());
        QCOMPARE(view.mainArea(), DiffView::MainArea::error);
        QCOMPARE(*view.error(), QStringLiteral("fatal: .git/index: index file smaller than expected"));
        QCOMPARE(view.errorLabel()->text(), *view.error());
        QCOMPARE(view.raw(), shown);
        QVERIFY(view.hunksPanel()->isVisibleTo(&view));
        // The old text is still held, but while the error shows there must be no offer to
        // summarise it.
        QVERIFY(!view.summariseButton()->isVisibleTo(&view));
    }

    // The rows of the hunks panel offer what the sheet's side allows.
    void hunkRows()
    {
        BlameRepo fx;
        // The order matters: the unstaged round needs the changes in the work tree, and the staged
        // round then moves the same two hunks into the index with "git add".
        for (const bool staged : {false, true}) {
            if (staged)
                fx.repo.git({"add", "f"});
            DiffView view(fx.repo.url(), fx.file(), staged);
            blockingWait(view.load());
            view.setShowHunks(true);
            DiffHunksPanel *panel = view.hunksPanel();
            QCOMPARE(panel->titleLabel()->text(), QStringLiteral("Hunks (2)"));
            QVERIFY(panel->rowButton(0, "Edit lines…"));
            // rowButton() gives null for an action that the row doesn't have, so bool() turns "is
            // offered" into a value to compare.
            QCOMPARE(bool(panel->rowButton(0, "Stage")), !staged);
            QCOMPARE(bool(panel->rowButton(0, "Unstage")), staged);
            QCOMPARE(bool(panel->rowButton(0, "Discard")), !staged);
            QCOMPARE(panel->rowButton(0, "Discard") ? panel->rowButton(0, "Discard")->toolTip() : QString(),
                     staged ? QString() : QStringLiteral("Drop this hunk from the working tree"));
        }
    }

    // Thousands of hunks: the rows are made a batch at a time as the list scrolls, and filling
    // the panel again after an action keeps its place.
    void hunkRowsAreMadeAsTheyScroll()
    {
        QByteArray text = "diff --git a/f b/f\n--- a/f\n+++ b/f\n";
        for (int i = 0; i < 3000; ++i)
            text += "@@ -" + QByteArray::number(i * 10 + 1) + " +" + QByteArray::number(i * 10 + 1) + " @@\n-a\n+b\n";
        DiffHunksPanel panel;
        panel.resize(800, 300);
        panel.show();
        panel.setHunks(extractHunks(text), false);
        QCOMPARE(panel.titleLabel()->text(), QStringLiteral("Hunks (3000)"));
        // One batch is 40 rows. Reaching the end of the list makes the next 40, and the other
        // hunks have no widgets yet.
        QCOMPARE(panel.madeRows(), 40);
        QScrollBar *bar = panel.scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QCOMPARE(panel.madeRows(), 80);
        // The scroll range grows once the new rows are laid out. The place is noted after that,
        // when it is no longer the end of the list, so that keeping it can be told from jumping to
        // the end.
        QTRY_VERIFY(bar->maximum() > bar->value());
        const int place = bar->value();
        panel.setHunks(extractHunks(text), false);
        QTRY_COMPARE(bar->value(), place);
        // Row 79 is the last of the 80 made before: the refill must make that many again, or the
        // old place could not be reached.
        QVERIFY(panel.rowButton(79, "Stage"));
    }

    // Filled again after an action, the panel keeps the rows of hunks that look the same (one
    // hunk gone, the others' "@@" lines moved) and makes them again when they don't; either way
    // every row shows, and its buttons act on, the hunk now in its place.
    void hunkRowsAreKeptAfterAnAction_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QList<int>>("keptFrom"); // per row after: the row before it was, or -1
        const QByteArray head = "diff --git a/f b/f\n--- a/f\n+++ b/f\n";
        // The second hunk adds one line more than it removes, which is why the third starts at 20
        // on the old side and 21 on the new.
        const QByteArray three = head + "@@ -1 +1 @@ one\n-a\n+b\n@@ -10 +10,2 @@ two\n-c\n+d\n+e\n@@ -20 +21 @@ three\n-f\n+g\n";
        // With the middle hunk staged, its extra line is part of the old side too, so the third
        // header moves from "-20 +21" to "-21 +21" while its lines stay the same. Its row is kept.
        QTest::newRow("the middle hunk staged")
            << three << head + "@@ -1 +1 @@ one\n-a\n+b\n@@ -21 +21 @@ three\n-f\n+g\n" << QList<int>{0, 2};
        QTest::newRow("the first hunk staged")
            << three << head + "@@ -10 +10,2 @@ two\n-c\n+d\n+e\n@@ -20 +21 @@ three\n-f\n+g\n" << QList<int>{1, 2};
        QTest::newRow("the last hunk staged")
            << three << head + "@@ -1 +1 @@ one\n-a\n+b\n@@ -10 +10,2 @@ two\n-c\n+d\n+e\n" << QList<int>{0, 1};
        QTest::newRow("the same hunks read again") << three << three << QList<int>{0, 1, 2};
        // The last hunk now has two deletions instead of one. The first hunk is unchanged, yet its
        // row is made again as well: rows are kept for the whole list or not at all.
        QTest::newRow("another shape: rows made again")
            << three << head + "@@ -1 +1 @@ one\n-a\n+b\n@@ -21,2 +21 @@ three\n-f\n-h\n+g\n" << QList<int>{-1, -1};
        // Rows are kept when at most one hunk has gone; here the one left is the same as before
        // and still gets a new row.
        QTest::newRow("two hunks gone: rows made again")
            << three << head + "@@ -1 +1 @@ one\n-a\n+b\n" << QList<int>{-1};
    }

    void hunkRowsAreKeptAfterAnAction()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QList<int>, keptFrom);
        DiffHunksPanel panel;
        panel.resize(800, 300);
        panel.show();
        panel.setHunks(extractHunks(before), false);
        // A QPointer turns null when its widget is deleted, so the end of the test can tell which
        // rows are gone.
        QList<QPointer<QWidget>> rowsBefore;
        for (int i = 0; i < panel.madeRows(); ++i)
            rowsBefore << panel.rowButton(i, "Stage")->parentWidget();
        const QList<DiffHunk> hunks = extractHunks(after);
        panel.setHunks(hunks, false);
        QCOMPARE(panel.titleLabel()->text(), QStringLiteral("Hunks (%1)").arg(hunks.size()));
        QCOMPARE(panel.madeRows(), hunks.size());
        QList<QByteArray> staged;
        // Collects the hunk that each click sends, to show that a kept row acts on its new hunk
        // and not on the one it was made for.
        connect(&panel, &DiffHunksPanel::stageRequested, &panel, [&staged](const DiffHunk &hunk) { staged << hunk.body().toByteArray(); });
        for (int i = 0; i < hunks.size(); ++i) {
            QWidget *row = panel.rowButton(i, "Stage")->parentWidget();
            if (keptFrom.at(i) >= 0)
                QCOMPARE(row, rowsBefore.at(keptFrom.at(i)).data());
            else
                QVERIFY(!rowsBefore.contains(row));
            QCOMPARE(row->findChild<QLabel *>(QStringLiteral("hunkLabel"))->toolTip(), hunks.at(i).label());
            // Apart from the hunk's own label a row must have exactly two labels, the additions
            // and then the deletions.
            QStringList counts;
            for (const QLabel *label : row->findChildren<QLabel *>())
                if (label->objectName() != QLatin1String("hunkLabel"))
                    counts << label->text();
            QCOMPARE(counts, QStringList({QStringLiteral("+%1").arg(hunks.at(i).additions), QStringLiteral("-%1").arg(hunks.at(i).deletions)}));
            panel.rowButton(i, "Stage")->click();
            // value() gives an empty text if the click sent nothing, so a missing signal fails the
            // comparison instead of reading past the end of the list.
            QCOMPARE(staged.value(i), hunks.at(i).body().toByteArray());
        }
        // Nothing here waits for a deferred deletion, so rows that are not kept must be gone
        // already.
        for (int i = 0; i < rowsBefore.size(); ++i) // rows not kept are gone
            QCOMPARE(bool(rowsBefore.at(i)), keptFrom.contains(i));
    }

    // "Edit lines…" opens the picker over the sheet; Return applies the ticked lines, which
    // stages them, and closes it.
    void pickerFromTheSheet()
    {
        BlameRepo fx;
        DiffSheet sheet(fx.repo.url(), fx.file(), false);
        DiffView *view = sheet.view();
        sheet.show();
        QTRY_VERIFY(!view->isLoading());
        // Uses the switch itself instead of setShowHunks(), so the path of a user's click is
        // covered.
        view->hunksSwitch()->click();
        QVERIFY(view->hunksPanel()->isVisible());
        view->hunksPanel()->rowButton(0, "Edit lines…")->click();
        QVERIFY(view->editingHunk());
        HunkLinePickerSheet *picker = view->linePicker();
        QVERIFY(picker && picker->isVisible());
        QCOMPARE(picker->picked().size(), 3); // three added lines
        QTest::keyClick(picker->list(), Qt::Key_Space); // unticks the first
        QTest::keyClick(picker->list(), Qt::Key_Return);
        // Staging runs git in the background, so the banner is waited for; it counts the two lines
        // still ticked.
        QTRY_COMPARE(view->hunkBanner(), std::optional<QString>("Staged 2 lines from this hunk."));
        QVERIFY(!view->editingHunk());
        QTRY_VERIFY(!view->linePicker());
        // Asks git itself: two lines added and none removed in the index, so the unticked line
        // stayed out.
        QCOMPARE(fx.repo.git({"diff", "--cached", "--numstat"}), QByteArray("2\t0\tf\n"));
        QTest::keyClick(view, Qt::Key_Escape);
        QVERIFY(!sheet.isVisible());
    }

    // The window opens the sheet from the fields the context menu sets, and Escape closes it
    // like "Done": the repository field is cleared, the file stays.
    void opensFromTheWindow()
    {
        BlameRepo fx;
        ShellWindow shell;
        SheetState &sheets = *shell.window->sheetState();
        sheets.setDiffURL(fx.file());
        sheets.setDiffStaged(false);
        // The repository goes last, so that the file and the side are in place by the time it is
        // set.
        sheets.setDiffRepo(fx.repo.url());
        QTRY_VERIFY(qobject_cast<DiffSheet *>(shell.window->sheetHost()->currentSheet()));
        // The check above has confirmed the type and leaves the test if it fails, so the static
        // cast can't meet another sheet.
        auto *sheet = static_cast<DiffSheet *>(shell.window->sheetHost()->currentSheet());
        QCOMPARE(sheet->view()->source().url, std::optional<QUrl>(fx.file()));
        QCOMPARE(sheet->view()->source().repoRoot, fx.repo.url());
        QTRY_COMPARE(sheet->view()->mainArea(), DiffView::MainArea::diff);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(sheets.diffRepo().isEmpty());
        QCOMPARE(sheets.diffURL(), fx.file());
    }
};

PELK_TEST_CLASS(DiffViewTest)
#include "DiffViewTest.moc"
