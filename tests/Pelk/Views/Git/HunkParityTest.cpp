// Every hunk action of the diff sheet leaves the index and the work tree exactly as git's own
// interactive commands do. Each row copies a repository in its state twice, acts with the diff
// sheet on one copy and with "git add -p", "git reset -p" or "git checkout -p" on the other,
// then compares both byte for byte: the staged and unstaged diffs, the index entries and every
// file of the work tree, and the diff the sheet then shows with git's. Here: each hunk of a
// file with several, and line endings. Files of
// other shapes (HunkFileShapeParityTest), git's whitespace rules (HunkWhitespaceParityTest,
// HunkRepoWhitespaceParityTest), whole entries (WholeEntryParityTest) and the file menu's
// actions (FileActionParityTest) have classes of their own.
#include "TestRegistry.h"
#include "DiffTestSupport.h"
#include "HunkParitySupport.h"

#include <QTest>

using namespace PelkTest;

class HunkParityTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setGitIdentity(); }

    void sameAsGitsOwn_data()
    {
        addParityColumns();

        const QByteArray base = threeChangesBase();
        const QByteArray work = threeChanges();
        for (int hunk = 0; hunk < 3; ++hunk) {
            const QByteArray n = QByteArray::number(hunk);
            addParityRow("several hunks: stage " + n, changed("f.txt", base, work, Action::stage, hunk));
            addParityRow("several hunks: discard " + n, changed("f.txt", base, work, Action::discard, hunk));
            addParityRow("several hunks: unstage " + n, changed("f.txt", base, work, Action::unstage, hunk, true));
        }
        const QByteArray crlfBase = threeChangesBase("\r\n");
        const QByteArray crlfWork = threeChanges("\r\n");
        addParityRow("CRLF: stage", changed("c.txt", crlfBase, crlfWork, Action::stage, 1));
        addParityRow("CRLF: discard", changed("c.txt", crlfBase, crlfWork, Action::discard, 2));
        addParityRow("CRLF: unstage", changed("c.txt", crlfBase, crlfWork, Action::unstage, 0, true));
        addParityRow("core.autocrlf: stage", changed("a.txt", base, crlfWork, Action::stage, 1), {"core.autocrlf=true"});
        addParityRow("core.autocrlf: discard", changed("a.txt", base, crlfWork, Action::discard, 2), {"core.autocrlf=true"});
        // Mixed line endings committed, core.autocrlf set after: the index holds carriage
        // returns, so git compares the work tree as it lies, and a discard (git's own too)
        // writes every line ending anew.
        const QByteArray mixed = numbered(1, 14) + numbered(15, 27, "\r\n") + numbered(28, 40);
        const QByteArray mixedWork = QByteArray(mixed).replace("line 5\n", "new 5\n").replace("line 35\n", "new 35\n");
        const QStringList autocrlf{"core.autocrlf=true"};
        addParityRow("mixed endings, core.autocrlf: discard", changed("m.txt", mixed, mixedWork, Action::discard, 0), {}, autocrlf);
        addParityRow("mixed endings, core.autocrlf: discard the last", changed("m.txt", mixed, mixedWork, Action::discard, 1), {}, autocrlf);
        addParityRow("mixed endings, core.autocrlf: discard the only hunk",
                     changed("m.txt", mixed, QByteArray(mixed).replace("line 5\n", "new 5\n"), Action::discard, 0), {}, autocrlf);
        addParityRow("mixed endings, core.autocrlf: stage", changed("m.txt", mixed, mixedWork, Action::stage, 1), {}, autocrlf);
        addParityRow("mixed endings, core.autocrlf: unstage", changed("m.txt", mixed, mixedWork, Action::unstage, 0, true), {}, autocrlf);
    }
    void sameAsGitsOwn() { expectRowSameAsGitsOwn(m_templates); }

private:
    RepoTemplates m_templates;
};

PELK_TEST_CLASS(HunkParityTest)
#include "HunkParityTest.moc"
