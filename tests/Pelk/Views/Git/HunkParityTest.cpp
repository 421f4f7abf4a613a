// Every hunk action of the diff sheet leaves the index and the work tree exactly as git's own
// interactive commands do. Each row copies a repository in its state twice, acts with the diff
// sheet on one copy and with "git add -p", "git reset -p" or "git checkout -p" on the other,
// then compares both byte for byte: the staged and unstaged diffs, the index entries and every
// file of the work tree. Here: each hunk of a file with several, and line endings. Files of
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
    }
    void sameAsGitsOwn() { expectRowSameAsGitsOwn(m_templates); }

private:
    RepoTemplates m_templates;
};

PELK_TEST_CLASS(HunkParityTest)
#include "HunkParityTest.moc"
