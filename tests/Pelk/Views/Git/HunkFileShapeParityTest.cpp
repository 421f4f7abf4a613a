// The diff sheet's hunk actions on files of other shapes leave the index and the work tree as
// git's own interactive commands do (compared as HunkParityTest compares): no final newline,
// text in another encoding, lines that look like diff headers, a name that looks like an
// option, a file removed or only intended to be added, blank context lines.
#include "TestRegistry.h"
#include "DiffTestSupport.h"
#include "HunkParitySupport.h"

#include <QFile>
#include <QTest>

using namespace PelkTest;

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
    }
    void sameAsGitsOwn() { expectRowSameAsGitsOwn(m_templates); }

private:
    RepoTemplates m_templates;
};

PELK_TEST_CLASS(HunkFileShapeParityTest)
#include "HunkFileShapeParityTest.moc"
