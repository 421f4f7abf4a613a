#include "TestRegistry.h"
#include "TempTree.h"
#include "GitFixture.h"

#include "Git/GitService.h"
#include "Platform/BlockingWait.h"

#include <QTest>

using namespace Pelk;
using namespace PelkTest;

// A commit asked for with the entries a list showed is made only when the index changes no
// other path against HEAD (a file staged elsewhere meanwhile is not committed behind the
// user's back); an entry covers itself and what lies in it as a folder, never a path that
// merely starts with its name. An unmerged path is no staged change: git's own refusal says
// why nothing was committed.
class GitCommitShownTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setGitIdentity(); }

    void commitTakesOnlyTheShownEntries_data()
    {
        QTest::addColumn<QStringList>("staged");    // staged before the commit
        QTest::addColumn<QStringList>("shown");     // the entries the list showed ticked
        QTest::addColumn<QStringList>("committed"); // empty: nothing is
        QTest::addColumn<QString>("said");          // the refusal's sentence, or git's first line
        const QString stagedSince = QStringLiteral(
            "Nothing was committed: “%1” was staged since the list was read. The list now shows the index as it is.");
        QTest::newRow("what was shown") << QStringList{"a", "ab"} << QStringList{"a", "ab"} << QStringList{"a", "ab"} << QString();
        QTest::newRow("a staged elsewhere, ab sharing its start")
            << QStringList{"a", "ab"} << QStringList{"a"} << QStringList() << stagedSince.arg("ab");
        QTest::newRow("a folder's files") << QStringList{"dir/x", "dir/y"} << QStringList{"dir"} << QStringList{"dir/x", "dir/y"} << QString();
        QTest::newRow("a folder, dir2 sharing its start")
            << QStringList{"dir/x", "dir2/y"} << QStringList{"dir"} << QStringList() << stagedSince.arg("dir2/y");
        QTest::newRow("a file, a folder of its name plus more")
            << QStringList{"a", "a.d/z"} << QStringList{"a"} << QStringList() << stagedSince.arg("a.d/z");
        QTest::newRow("during a merge, the conflict unticked")
            << QStringList{"merge"} << QStringList{"merged.txt"} << QStringList()
            << QStringLiteral("error: Committing is not possible because you have unmerged files.");
    }
    void commitTakesOnlyTheShownEntries()
    {
        QFETCH(QStringList, staged);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, committed);
        QFETCH(QString, said);
        GitService git;
        TempTree tree;
        const GitRepo repo = GitRepo::withFirstCommit(tree.path("repo"));
        if (staged == QStringList{"merge"}) {
            // conf.txt in conflict (UU), merged.txt staged beside it.
            repo.write("merged.txt", "base\n");
            repo.makeConflict({"conf.txt"});
            repo.write("merged.txt", "from the merge\n");
            repo.git({"add", "merged.txt"});
            QCOMPARE(repo.git({"status", "--porcelain"}), QByteArray("UU conf.txt\nM  merged.txt\n"));
        } else {
            for (const QString &path : staged)
                repo.write(path, path.toUtf8() + "\n");
            repo.git(QStringList{"add", "--"} + staged);
        }
        const QString before = repo.head();
        QList<QUrl> entries;
        for (const QString &path : shown)
            entries << repo.url(path);
        const std::optional<GitError> error = failureOf(git.commit("Shown", std::nullopt, false, repo.url(), entries));
        if (committed.isEmpty()) {
            QVERIFY(error);
            const QString first = error->kind() == GitError::Kind::commandFailed ? error->stderrText().section('\n', 0, 0) : error->message();
            QCOMPARE(first, said);
            QCOMPARE(repo.head(), before);
        } else {
            QVERIFY2(!error, error ? qPrintable(error->message()) : "");
            QCOMPARE(QString::fromUtf8(repo.git({"show", "--name-only", "--format=", "HEAD"})).split('\n', Qt::SkipEmptyParts), committed);
        }
    }

    // With the user's colours always on, git colours its hints even into a pipe: the words a
    // sheet shows carry none of its escapes, whichever command printed them.
    void gitsWordsComeWithoutColours()
    {
        GitService git;
        TempTree tree;
        const GitRepo repo = GitRepo::withFirstCommit(tree.path("repo"));
        repo.git({"config", "color.ui", "always"});
        repo.makeConflict({"conf.txt"});
        const std::optional<GitError> error = failureOf(git.commit("Colours", std::nullopt, false, repo.url()));
        QVERIFY(error);
        QCOMPARE(error->kind(), GitError::Kind::commandFailed);
        QVERIFY2(!error->stderrText().contains(QChar(0x1B)), qPrintable(error->stderrText().toUtf8().toPercentEncoding(" :\n'<>/,.")));
        QVERIFY(error->stderrText().startsWith("error: Committing is not possible because you have unmerged files.\nhint: Fix them up"));
        QVERIFY(!error->message().contains(QChar(0x1B)));
    }
};

PELK_TEST_CLASS(GitCommitShownTest)
#include "GitCommitShownTest.moc"
