// A type change or a submodule is one entry to git, which takes it only whole: whichever of its
// hunks the diff sheet acts on, the index and the work tree end as git's command for the whole
// entry leaves them on a copy ("git add", "git reset", "git checkout", a submodule's update),
// compared as HunkParityTest compares; and lines of such an entry cannot be picked.
#include "TestRegistry.h"
#include "DiffTestSupport.h"
#include "HunkParitySupport.h"
#include "TempTree.h"

#include "Git/UnifiedDiff.h"
#include "Platform/BlockingWait.h"
#include "Views/Git/DiffHunksPanel.h"
#include "Views/Git/DiffView.h"

#include <QTest>

using namespace Pelk;
using namespace PelkTest;

class WholeEntryParityTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setGitIdentity(); }

    void sameAsGitsOwn_data()
    {
        addParityColumns();
        addParityRow("type change: stage", typeChange(true, Action::stage, 1, {"add", "--", "t.txt"}));
        addParityRow("type change: stage from the removal", typeChange(true, Action::stage, 0, {"add", "--", "t.txt"}));
        addParityRow("type change: unstage", typeChange(true, Action::unstage, 0, {"reset", "-q", "--", "t.txt"}));
        addParityRow("type change: discard", typeChange(true, Action::discard, 1, {"checkout", "--", "t.txt"}));
        addParityRow("type change, link to file: stage", typeChange(false, Action::stage, 0, {"add", "--", "t.txt"}));
        addParityRow("type change, link to file: discard", typeChange(false, Action::discard, 0, {"checkout", "--", "t.txt"}));
        addParityRow("type change of an empty file: stage", typeChange(true, Action::stage, 0, {"add", "--", "t.txt"}, true));
        // A submodule's commit: git's hunk commands stage and unstage it; its checkout leaves a
        // submodule where it is, and moving it back is its update's work, refused over changes
        // made inside it.
        addParityRow("submodule: stage", submodule(Action::stage));
        addParityRow("submodule: unstage", submodule(Action::unstage));
        addParityRow("submodule: discard", submodule(Action::discard, {"submodule", "update", "--checkout", "--", "sub"}));
        addParityRow("submodule: discard refused over changes inside it",
            submodule(Action::discard, {"submodule", "update", "--checkout", "--", "sub"}, true, QStringLiteral("Failed: ")));
    }
    void sameAsGitsOwn() { expectRowSameAsGitsOwn(m_templates); }

    // Lines of an entry git takes only whole can't be picked: the sheet says so and nothing
    // changes (git itself would fail with "already exists in index").
    void wholeEntriesOfferNoLines_data()
    {
        QTest::addColumn<Case>("row");
        QTest::newRow("type change") << typeChange(true, Action::stage, 1, {});
        QTest::newRow("type change, staged") << typeChange(true, Action::unstage, 0, {});
        QTest::newRow("submodule") << submodule(Action::stage);
    }
    void wholeEntriesOfferNoLines()
    {
        QFETCH(Case, row);
        TestGitConfig config;
        TempTree tree;
        const GitRepo repo = m_templates.copy(row.kind + QLatin1Char('\n'), row.base, tree.path("repo"));
        QVERIFY(!QTest::currentTestFailed());
        row.change(repo);
        const Snapshot before = snapshotOf(repo);
        DiffView view(repo.url(), repo.url(QString::fromUtf8(row.file)), row.action == Action::unstage);
        blockingWait(view.load());
        const QList<DiffHunk> hunks = extractHunks(view.raw());
        QVERIFY(row.hunk < hunks.size());
        const DiffHunk &hunk = hunks.at(row.hunk);
        QVERIFY(hunk.isWholeEntry());
        view.setShowHunks(true);
        QTRY_VERIFY(view.hunksPanel()->madeRows() > row.hunk);
        QVERIFY(!view.hunksPanel()->rowButton(row.hunk, QStringLiteral("Edit lines…")));
        QVERIFY(view.hunksPanel()->rowButton(row.hunk, row.action == Action::unstage ? QStringLiteral("Unstage") : QStringLiteral("Stage")));
        blockingWait(view.stagePartialHunk(hunk, allChangeLineIDs(hunk)));
        QCOMPARE(view.hunkBanner(), std::optional<QString>(QStringLiteral(
                                        "Lines of a type change or a submodule can't be picked: stage the whole entry.")));
        QVERIFY(snapshotOf(repo) == before);
    }

private:
    RepoTemplates m_templates;
};

PELK_TEST_CLASS(WholeEntryParityTest)
#include "WholeEntryParityTest.moc"
