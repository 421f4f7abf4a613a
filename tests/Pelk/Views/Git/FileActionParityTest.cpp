// The file menu's "Stash This File" and the commit sheet do what "git stash push" and "git add"
// with "git commit" do on an identical copy: the same diffs, index, work tree, stash list and
// last commit, under the settings of the user's or the repository's configuration that change
// what the commit sheet lists.
#include "TestRegistry.h"
#include "DiffTestSupport.h"
#include "HunkParitySupport.h"
#include "TempTree.h"

#include "Git/GitService.h"
#include "Models/FileActions/GitFileActions.h"
#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"
#include "Views/Sheets/CommitSheet/CommitFilesModel.h"
#include "Views/Sheets/CommitSheet/CommitSheet.h"

#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

// Handed to the commit sheet in place of its pause: it ignores the duration and finishes at once,
// so no test waits for real time.
QCoro::Task<> noPause(std::chrono::milliseconds)
{
    co_return;
}

// Two committed files, both changed, beside an untracked file and an untracked folder.
Case twoChangedFiles()
{
    // The first function makes the commits and the second the uncommitted changes. They are
    // separate so that the committed state can be prepared once and copied, with the changes made
    // in each copy.
    return {QStringLiteral("two files"),
            [](const GitRepo &repo) {
                commitFile(repo, "a.txt", "a\n");
                commitFile(repo, "b.txt", "b\n");
            },
            [](const GitRepo &repo) {
                repo.write("a.txt", "a, changed\n");
                repo.write("b.txt", "b, changed\n");
                repo.write("c.txt", "untouched\n");
                repo.write("new.txt", "new\n");
                repo.write("folder/inner.txt", "inner\n");
            },
            {}};
}

} // namespace

// Each row prepares one repository, copies it as a twin, runs git's own command in the twin and
// the app's action in the first, then compares the two. The copy is taken after the last
// preparation, so a difference can come from the action alone.
class FileActionParityTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setGitIdentity(); }

    void sameAsGitsOwn_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("settings");
        // Both lists hold "key=value" texts: `settings` go into the user's configuration,
        // `repoSettings` into the repository's own.
        QTest::addColumn<QStringList>("repoSettings");
        QTest::newRow("stash a submodule") << "stash sub" << QStringList() << QStringList();
        QTest::newRow("stash two files") << "stash two" << QStringList() << QStringList();
        // With this setting a plain "git status" leaves untracked files out, but the commit sheet
        // must list them all the same.
        QTest::newRow("commit an untracked file, status.showUntrackedFiles=no (user)")
            << "commit new" << QStringList{"status.showUntrackedFiles=no"} << QStringList();
        QTest::newRow("commit an untracked file, status.showUntrackedFiles=no (repository)")
            << "commit new" << QStringList() << QStringList{"status.showUntrackedFiles=no"};
        // With "all" git names the files inside a new folder one by one, while the sheet is
        // expected to keep "folder/" as a single entry.
        QTest::newRow("commit a file in a new folder, status.showUntrackedFiles=all")
            << "commit folder" << QStringList{"status.showUntrackedFiles=all"} << QStringList();
    }
    void sameAsGitsOwn()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, settings);
        QFETCH(QStringList, repoSettings);
        TestGitConfig config;
        // Splits at the first "=": the key is the part before it, and the value is everything
        // after it, further "=" signs included.
        for (const QString &setting : std::as_const(settings))
            config.set(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        // The same dates on both sides, so that both commits are the same.
        qputenv("GIT_AUTHOR_DATE", "2024-03-01T10:00:00+01:00");
        qputenv("GIT_COMMITTER_DATE", "2024-03-01T10:00:00+01:00");
        // A failing check returns from the middle of the test, so the dates are removed by a
        // guard. Left in the environment, they would date the commits of tests run later in this
        // process.
        const auto dates = qScopeGuard([] {
            qunsetenv("GIT_AUTHOR_DATE");
            qunsetenv("GIT_COMMITTER_DATE");
        });
        TempTree tree;
        // Changed inside too: the submodule's own files are no entry of the outer stash.
        const Case made = action == QLatin1String("stash sub") ? submodule(Action::stage, {}, true) : twoChangedFiles();
        // The key names the user settings as well as the kind, since the commits are made under
        // those settings. The repository settings are not part of it because they are applied to
        // the copy further down.
        const GitRepo repo = m_templates.copy(made.kind + QLatin1Char('\n') + settings.join(QLatin1Char('\n')), made.base, tree.path("repo"));
        // A check that fails inside a helper returns from the helper alone, so its failure has to
        // be asked for here.
        QVERIFY(!QTest::currentTestFailed());
        made.change(repo);
        if (action == QLatin1String("stash sub"))
            repo.write("top.txt", "changed\n");
        // Set before the twin is copied, so both repositories have them.
        for (const QString &setting : std::as_const(repoSettings))
            repo.git({"config", setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1)});
        // "-a" keeps modes, times and links, and the copy takes the .git folder with it.
        QCOMPARE(runTool(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), repo.path(), tree.path("twin")}), 0);
        const GitRepo twin = GitRepo::existing(tree.path("twin"));
        const Snapshot before = snapshotOf(repo);

        GitService &git = GitService::shared();
        if (action.startsWith(QLatin1String("stash"))) {
            const QStringList paths = action == QLatin1String("stash sub") ? QStringList{"sub"} : QStringList{"a.txt", "b.txt"};
            twin.git(QStringList{"stash", "push", "--"} + paths, {}, true);
            QList<QUrl> urls;
            for (const QString &path : paths)
                urls << repo.url(path);
            blockingWait(GitFileActions::stashFiles(git, urls));
        } else {
            const QString path = action == QLatin1String("commit new") ? QStringLiteral("new.txt") : QStringLiteral("folder/");
            twin.git({"add", "--", path});
            twin.git({"commit", "-q", "-m", "Add it"});
            CommitSheet sheet(repo.url(), nullptr, nullptr, &noPause);
            blockingWait(sheet.load());
            // The five are a.txt, b.txt, c.txt, new.txt and the folder as one entry. c.txt is
            // never committed, so it is untracked too.
            QCOMPARE(sheet.filesModel()->entries().size(), 5); // every change is listed
            for (const GitFileEntry &entry : sheet.filesModel()->entries()) {
                // The slash in front makes the whole last name match. "folder/" keeps its slash at
                // the end, since the entry of a folder ends with one.
                if (FileNameCodec::localPath(entry.url).endsWith(QLatin1Char('/') + path))
                    sheet.filesModel()->setTicked(entry.url, true);
            }
            // Fails if the path matched no entry, or if the sheet had ticked something by itself.
            QCOMPARE(sheet.filesModel()->ticked().size(), 1);
            // The message has to be the twin's, as it is part of what makes two commits the same.
            sheet.subjectField()->setText(QStringLiteral("Add it"));
            blockingWait(sheet.commit());
            QCOMPARE(sheet.error(), std::nullopt);
        }
        const Snapshot got = snapshotOf(repo);
        compareSnapshots(got, snapshotOf(twin));
        // compareSnapshots() reports its failure without leaving this function; stop here so that
        // the first difference is the one reported.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(historyOf(repo), historyOf(twin));
        // Guards against two repositories that are equal because neither action did anything. The
        // submodule row is left out, so there an unchanged repository is accepted.
        if (action != QLatin1String("stash sub"))
            QVERIFY(got != before);
    }

private:
    // A field, so that prepared repositories last from row to row: "stash two files" and the row
    // with the repository setting have the same key.
    RepoTemplates m_templates;
};

PELK_TEST_CLASS(FileActionParityTest)
#include "FileActionParityTest.moc"
