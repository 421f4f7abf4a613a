// Picked lines of a hunk, staged or unstaged with the diff sheet, leave the index as git's own
// "git add -p" and "git reset -p" do when their hunk is edited as their guide says (a change
// not picked is made context where it stays, deleted where it goes), compared as
// HunkParityTest compares. Above all at a missing final newline, where a line's end is a change
// of its own: a line not picked that stays where it was keeps the end it had, on either side.
#include "TestRegistry.h"
#include "DiffTestSupport.h"
#include "HunkParitySupport.h"

#include <QTest>

using namespace PelkTest;

class HunkLineParityTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setGitIdentity(); }

    void sameAsGitsOwn_data()
    {
        addParityColumns();

        // The first hunk replaces "line 3" by "new 3a" and "new 3b".
        const QByteArray base = threeChangesBase();
        const QByteArray work = threeChanges();
        addParityRow("stage one of two added lines", changedLines("f.txt", base, work, Action::stage, 0, {"+new 3b"}));
        addParityRow("stage a removal alone", changedLines("f.txt", base, work, Action::stage, 0, {"-line 3"}));
        addParityRow("stage in a later hunk", changedLines("f.txt", base, work, Action::stage, 2, {"+last, changed"}));
        addParityRow("unstage one of two added lines", changedLines("f.txt", base, work, Action::unstage, 0, {"+new 3a"}, true));
        addParityRow("unstage a removal alone", changedLines("f.txt", base, work, Action::unstage, 0, {"-line 3"}, true));

        // Without a final newline. A removal not picked stays in the index as it was, without
        // its line end; an addition not picked stays staged as it was, without its line end.
        addParityRow("no newline: stage a removal, the last line's removal not picked",
                     changedLines("n.txt", "x\na\nb", "x\nc", Action::stage, 0, {"-a"}));
        addParityRow("no newline: unstage an addition, the last addition not picked",
                     changedLines("n.txt", "a\n", "a\nb\nc", Action::unstage, 0, {"+b"}, true));
        addParityRow("no newline: unstage the last addition alone",
                     changedLines("n.txt", "a\n", "a\nb\nc", Action::unstage, 0, {"+c"}, true));
        // The last line is context, without its end on both sides.
        addParityRow("no newline: context at the end", changedLines("n.txt", "a\nb\nc", "A\nb\nc", Action::stage, 0, {"+A"}));
        addParityRow("no newline: unstage beside context at the end",
                     changedLines("n.txt", "a\nb\nc", "A\nb\nc", Action::unstage, 0, {"-a"}, true));
    }
    void sameAsGitsOwn() { expectRowSameAsGitsOwn(m_templates); }

private:
    RepoTemplates m_templates;
};

PELK_TEST_CLASS(HunkLineParityTest)
#include "HunkLineParityTest.moc"
