// The blame sheet over real repositories; a recording git counts the runs.
#include "TestRegistry.h"
#include "TempTree.h"
#include "DiffTestSupport.h"
#include "../../../PelkCore/Git/GitFixture.h"
#include "../Shell/ShellTestSupport.h"

#include "Platform/BlockingWait.h"
#include "Views/Git/BlameRowsModel.h"
#include "Views/Git/BlameSheetWrapper.h"
#include "Views/Git/BlameView.h"
#include "Views/Git/DiffSheetParts.h"
#include "Views/Sheets/ListSheetParts.h"
#include "Views/Sheets/SheetHost.h"
#include "Models/AppState/SheetState.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

using namespace Pelk;
using namespace PelkTest;

namespace {

// "docs/guide/notes.txt": two lines by Ada's commit, one changed by Grace's, one not committed.
struct BlameRepo
{
    TestGitConfig config;
    TempTree tree;
    GitRepo repo{tree.path("repo")};
    QString ada;
    QString grace;

    BlameRepo()
    {
        repo.write("docs/guide/notes.txt", "one\ntwo\nthree\n");
        ada = repo.commitAll("Write the <b>notes</b>", "Ada Lovelace");
        repo.write("docs/guide/notes.txt", "one\nTWO\nthree\n");
        grace = repo.commitAll("Shout the second line", "Grace Hopper");
        repo.write("docs/guide/notes.txt", "one\nTWO\nthree\n\tfour\n");
    }
    QUrl file() const { return repo.url("docs/guide/notes.txt"); }
};

// How long a blame may take to come back: a few git runs, each a process start that a loaded
// machine delays by seconds.
constexpr int kBlameWait = 20000;

// The wrapper, shown, once its blame view has loaded.
BlameView *openedBlame(BlameSheetWrapper &sheet)
{
    sheet.show();
    if (!QTest::qWaitFor([&sheet] { return sheet.blameView() && !sheet.blameView()->isLoading(); }, kBlameWait))
        return nullptr;
    return sheet.blameView();
}

int callsWith(const FakeGit &fake, const QString &verb)
{
    int count = 0;
    for (const FakeGit::Call &call : fake.calls())
        count += call.arguments.contains(verb) ? 1 : 0;
    return count;
}

} // namespace

class BlameViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // From a file two folders down: every line, its commit's band and subject; the subjects
    // of all commits cost one git run.
    void blamesAFileInASubfolder()
    {
        BlameRepo fx;
        FakeGit fake(FakeGit::Mode::Wrapper);
        fake.putFirstOnPath();
        BlameSheetWrapper sheet(fx.file());
        BlameView *view = openedBlame(sheet);
        QVERIFY(view);
        QCOMPARE(sheet.repoRoot(), std::optional<QUrl>(fx.repo.url()));
        QCOMPARE(view->body(), BlameView::Body::lines);
        const QAbstractItemModel *rows = view->lineList()->model();
        QCOMPARE(rows->rowCount(), 4);
        const auto cell = [rows](int row, int role) { return rows->index(row, 0).data(role); };
        QCOMPARE(cell(0, BlameRowsModel::ShortShaRole).toString(), fx.ada.left(8));
        QCOMPARE(cell(0, BlameRowsModel::AuthorRole).toString(), QStringLiteral("Ada Lovelace"));
        QCOMPARE(cell(0, BlameRowsModel::HashToolTipRole).toString(), QStringLiteral("Write the <b>notes</b>"));
        QCOMPARE(cell(1, BlameRowsModel::HashToolTipRole).toString(), QStringLiteral("Shout the second line"));
        QCOMPARE(cell(1, BlameRowsModel::LineNumberRole).toInt(), 2);
        QCOMPARE(cell(0, BlameRowsModel::TintRole), cell(2, BlameRowsModel::TintRole)); // one commit, one band
        QCOMPARE(cell(0, BlameRowsModel::TintRole).toInt(), BlameRowsModel::tintLevel(fx.ada));
        QCOMPARE(cell(3, Qt::DisplayRole).toString(), QStringLiteral("    four"));
        // Not committed yet: eight zeros, and the whole hash as the tooltip.
        QCOMPARE(cell(3, BlameRowsModel::ShortShaRole).toString(), QStringLiteral("00000000"));
        QCOMPARE(cell(3, BlameRowsModel::HashToolTipRole).toString(), QString(40, QLatin1Char('0')));
        QCOMPARE(view->commitSubjects().size(), 2);
        QCOMPARE(callsWith(fake, "blame"), 1);
        QCOMPARE(callsWith(fake, "log"), 1);
        QCOMPARE(view->accessibleName(), QStringLiteral("Blame view of notes.txt"));
    }

    // A subject that looks like markup shows as written in its tooltip; Qt would render it.
    void toolTipsShowSubjectsAsWritten()
    {
        const QString subject = QStringLiteral("Write the <b>notes</b> & <i>more</i>");
        QVERIFY(Qt::mightBeRichText(subject));
        QTextDocument shown;
        shown.setHtml(DiffSheetParts::plainToolTip(subject));
        QCOMPARE(shown.toPlainText(), subject);
    }

    void emptyAndFailingBlames()
    {
        BlameRepo fx;
        fx.repo.write("empty.txt", "");
        fx.repo.commitAll("empty file");
        BlameView empty(fx.repo.url("empty.txt"), fx.repo.url());
        blockingWait(empty.load());
        QCOMPARE(empty.body(), BlameView::Body::empty);
        QCOMPARE(empty.emptyState()->title(), QStringLiteral("No blame data"));

        fx.repo.write("untracked.txt", "u\n");
        BlameView untracked(fx.repo.url("untracked.txt"), fx.repo.url());
        blockingWait(untracked.load());
        QCOMPARE(untracked.body(), BlameView::Body::error);
        QCOMPARE(untracked.errorLabel()->text(), QStringLiteral("fatal: no such path 'untracked.txt' in HEAD"));
    }

    // Outside a repository: the sentence and "Done", nothing else.
    void outsideARepository()
    {
        TempTree tree;
        tree.makeFile("loose/file.txt", "x\n");
        BlameSheetWrapper sheet(tree.url("loose/file.txt"));
        sheet.show();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.error(), kBlameWait);
        QCOMPARE(*sheet.error(), QStringLiteral("Not in a git repository"));
        QCOMPARE(sheet.errorLabel()->text(), QStringLiteral("Not in a git repository"));
        QVERIFY(!sheet.blameView());
        QVERIFY(sheet.doneButton()->isVisible());
        sheet.doneButton()->click();
        QVERIFY(!sheet.isVisible());
    }

    // From the window; Escape closes it from the blame view.
    void opensFromTheWindow()
    {
        BlameRepo fx;
        ShellWindow shell;
        SheetState &sheets = *shell.window->sheetState();
        sheets.setBlameURL(fx.file());
        QTRY_VERIFY(qobject_cast<BlameSheetWrapper *>(shell.window->sheetHost()->currentSheet()));
        auto *sheet = static_cast<BlameSheetWrapper *>(shell.window->sheetHost()->currentSheet());
        QTRY_VERIFY_WITH_TIMEOUT(sheet->blameView() && sheet->blameView()->body() == BlameView::Body::lines, kBlameWait);
        QTest::keyClick(sheet->blameView()->lineList(), Qt::Key_Escape);
        QTRY_VERIFY(sheets.blameURL().isEmpty());
    }
};

PELK_TEST_CLASS(BlameViewTest)
#include "BlameViewTest.moc"
