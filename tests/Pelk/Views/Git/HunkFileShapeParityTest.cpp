// The diff sheet's hunk actions on files of other shapes leave the index and the work tree as
// git's own interactive commands do, and the sheet then shows what git prints (compared as
// HunkParityTest compares): no final newline, text in another encoding, lines that look like
// diff headers, a name that looks like an option, a file removed or only intended to be added,
// blank context lines; and in the sheet of the whole repository, beside a file a merge left
// unmerged and beside copies git finds under diff.renames=copies.
#include "TestRegistry.h"
#include "DiffTestSupport.h"
#include "HunkParitySupport.h"

#include "Git/HunkRemoval.h"

#include <QFile>
#include <QTest>

using namespace PelkTest;

namespace {

// A merge stopped on "conf.txt", and "a.txt" (which comes before it) changed and staged in one
// place (`one`) or three: git's staged diff ends with "* Unmerged path conf.txt".
Case duringMerge(bool one, int hunk)
{
    return {QStringLiteral("merge"),
            [](const GitRepo &repo) {
                repo.write("a.txt", threeChangesBase());
                repo.makeConflict({"conf.txt"});
            },
            [one](const GitRepo &repo) {
                repo.write("a.txt", one ? QByteArray(threeChangesBase()).replace("line 15\n", "new 15\n") : threeChanges());
                repo.git({"add", "a.txt"});
            },
            {}, Action::unstage, hunk};
}

// Under diff.renames=copies: "a.txt" staged as a copy of "m.txt" with one line changed, "m.txt"
// and "b.txt" changed. The copy's section comes first, "m.txt"'s last; unstaging the copy's
// hunk leaves it a copy of "m.txt" as committed (git's own interactive command knows no
// copies: the same index entry is written by hand).
Case stagedCopy()
{
    const QByteArray mBase = numbered(1, 40);
    const QByteArray bBase = QByteArray(numbered(1, 40)).replace("line", "row");
    const QByteArray blob = Pelk::HunkRemoval::blobId(mBase, false);
    return {QStringLiteral("copies, staged"),
            [=](const GitRepo &repo) {
                repo.write("m.txt", mBase);
                repo.write("b.txt", bBase);
                repo.commitAll("base");
            },
            [=](const GitRepo &repo) {
                repo.write("a.txt", QByteArray(mBase).replace("line 20\n", "copy 20\n"));
                repo.write("m.txt", QByteArray(mBase).replace("line 5\n", "new 5\n").replace("line 35\n", "new 35\n"));
                repo.write("b.txt", QByteArray(bBase).replace("row 5\n", "new 5\n"));
                repo.git({"add", "-A"});
            },
            {}, Action::unstage, 0, {"update-index", "--cacheinfo", "100644," + QString::fromLatin1(blob) + ",a.txt"}};
}

// Under diff.renames=copies: "n.txt" added with intent and most like "m.txt" as its change
// at lines 6 to 8 leaves it. Staging that change makes "m.txt" in the index so much like
// "n.txt" that git now finds a copy.
Case copyFoundOnceStaged()
{
    const QByteArray base = numbered(1, 20);
    const QByteArray firstChange = QByteArray(base).replace("line 6\n", "other 6\n").replace("line 7\n", "other 7\n").replace("line 8\n", "other 8\n");
    return {QStringLiteral("copies, intent to add"), [=](const GitRepo &repo) { commitFile(repo, "m.txt", base); },
            [=](const GitRepo &repo) {
                repo.write("n.txt", firstChange.first(firstChange.indexOf("line 12\n")));
                repo.git({"add", "-N", "n.txt"});
                repo.write("m.txt", QByteArray(firstChange).replace("line 18\n", "changed 18\n"));
            },
            {}, Action::stage, 0};
}

} // namespace

class HunkFileShapeParityTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setGitIdentity(); }

    void sameAsGitsOwn_data()
    {
        addParityColumns();

        const QByteArray base = threeChangesBase();
        const QByteArray work = threeChanges();
        // Without a final newline.
        const QByteArray cut = numbered(1, 20) + "last";
        addParityRow("no newline: last line changed", changed("n.txt", cut, numbered(1, 20) + "last, changed", Action::stage, 0));
        addParityRow("no newline: last line changed, discard", changed("n.txt", cut, numbered(1, 20) + "last, changed", Action::discard, 0));
        addParityRow("no newline: lines appended", changed("n.txt", "a\nb", "a\nb\nc\n", Action::stage, 0));
        addParityRow("no newline: lines appended, unstage", changed("n.txt", "a\nb", "a\nb\nc\n", Action::unstage, 0, true));
        addParityRow("no newline: lines removed", changed("n.txt", "a\nb\nc\n", "a\nb", Action::stage, 0));
        addParityRow("no newline: lines removed, discard", changed("n.txt", "a\nb\nc\n", "a\nb", Action::discard, 0));

        // Text in another encoding, lines that look like headers, a name that looks like an option.
        QByteArray latin = threeChanges();
        latin.replace("new 3a", "caf\xe9 cr\xe8me");
        addParityRow("Latin-1", changed("l.txt", base, latin, Action::stage, 0));
        QByteArray headers = threeChangesBase();
        headers.replace("line 15\n", "-- line 15\n").replace("line 16\n", "--\n");
        QByteArray headersWork = threeChanges();
        headersWork.replace("new 3b\n", "++ added\n");
        addParityRow("header-like lines: stage", changed("h.sql", headers, headersWork, Action::stage, 1));
        addParityRow("header-like lines: discard", changed("h.sql", headers, headersWork, Action::discard, 0));
        addParityRow("a name like an option", changed("-rf", base, work, Action::stage, 1));

        // Whole files: removed, intent to add.
        addParityRow("deleted file", Case{QStringLiteral("gone.txt"), [](const GitRepo &repo) { commitFile(repo, "gone.txt", "one\ntwo\n"); },
                                 [](const GitRepo &repo) { QFile::remove(repo.filePath("gone.txt")); }, "gone.txt", Action::stage, 0});
        addParityRow("intent to add", Case{QStringLiteral("x.txt"), [](const GitRepo &repo) { commitFile(repo, "x.txt", "x\n"); },
                                  [](const GitRepo &repo) {
                                      repo.write("new.txt", "one\ntwo\n");
                                      repo.git({"add", "-N", "new.txt"});
                                  },
                                  "new.txt", Action::stage, 0});

        QByteArray blanks = threeChangesBase();
        blanks.replace("line 10\n", "\n").replace("line 2\n", "\n");
        addParityRow("blank context lines, diff.suppressBlankEmpty",
            changed("b.txt", blanks, QByteArray(blanks).replace("line 3\n", "three\n"), Action::stage, 0), {"diff.suppressBlankEmpty=true"});

        // The whole repository's staged changes: git's line about the unmerged file stays.
        addParityRow("during a merge: unstage one of three hunks", duringMerge(false, 1));
        addParityRow("during a merge: unstage the last hunk", duringMerge(false, 2));
        addParityRow("during a merge: unstage the only hunk", duringMerge(true, 0));
        // Files git pairs across the diff: read again whole, in git's order.
        addParityRow("diff.renames=copies: unstage a copy's hunk", stagedCopy(), {"diff.renames=copies"});
        addParityRow("diff.renames=copies: stage what makes a copy", copyFoundOnceStaged(), {"diff.renames=copies"});
    }
    void sameAsGitsOwn() { expectRowSameAsGitsOwn(m_templates); }

private:
    RepoTemplates m_templates;
};

PELK_TEST_CLASS(HunkFileShapeParityTest)
#include "HunkFileShapeParityTest.moc"
