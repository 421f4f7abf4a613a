/*
 * Stages and commits through scripting calls that travel over a message bus, then asks git itself
 * what reached the index and the log. The bus starts once for the class, while each test gets a
 * new shell window and a new repository in a temporary tree. A test sends a call, checks that the
 * bus delivered it, compares the true or false it answered, and only then looks at the repository.
 * The search for a repository root is tested directly, without the bus.
 */
#include "TestRegistry.h"
#include "TempTree.h"
#include "ScriptingBusFixture.h"

#include "Git/GitService.h"
#include "Models/Scripting/ScriptingSuite.h"
#include "Platform/BlockingWait.h"
#include "Platform/ScriptingBus.h"
#include "Views/Shell/ApplicationShell.h"

#include <QFile>
#include <QTest>

using namespace Pelk;
using PelkTest::TempTree;

namespace {

const QString scripting = QStringLiteral("dev.pelk.Scripting");

// A failing git only prints a warning; its output is returned all the same, so the failure shows
// in the comparison that follows. With -C the process's own working folder does not matter:
// {"add", "a"} runs as git -C repo add a.
QByteArray git(const QString &repo, const QStringList &arguments)
{
    QByteArray output;
    const int status = PelkTest::runTool(QStringLiteral("git"), QStringList{QStringLiteral("-C"), repo} + arguments, &output);
    if (status != 0)
        qWarning("git %s: %s", qPrintable(arguments.join(QLatin1Char(' '))), output.constData());
    return output;
}

// Paths come back relative to the repository root, in git's own order. Before the first commit
// every staged file counts as a difference. Skipping empty parts makes "nothing staged" an empty
// list instead of a list with one empty name.
QStringList staged(const QString &repo)
{
    return QString::fromUtf8(git(repo, {QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("--name-only")}))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString lastSubject(const QString &repo)
{
    return QString::fromUtf8(git(repo, {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s")})).trimmed();
}

} // namespace

// Staging and committing from scripts, with the real git and real hooks.
class ScriptingGitTest : public QObject
{
    Q_OBJECT

    PelkTest::ScriptingBusFixture m_bus;
    // Both are set anew by init. m_repo points into the tree that m_tree holds, so it is of use
    // only until cleanup resets it.
    std::unique_ptr<TempTree> m_tree;
    QString m_repo;

    // The signature is a D-Bus type string, one "s" for each string in arguments, so Stage takes
    // "s" and Commit "ss".
    PelkTest::ScriptingBusFixture::Reply call(const QString &method, const QString &signature, const QStringList &arguments)
    {
        return m_bus.busctl(scripting, method, signature, arguments);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Git takes these variables ahead of its configuration and child processes inherit them,
        // so commits work on a machine where no identity is set up.
        qputenv("GIT_AUTHOR_NAME", "Pelk Tester");
        qputenv("GIT_AUTHOR_EMAIL", "tester@example.invalid");
        qputenv("GIT_COMMITTER_NAME", "Pelk Tester");
        qputenv("GIT_COMMITTER_EMAIL", "tester@example.invalid");
        // startBus answers with the reason it could not start, and an empty string means success.
        // A skip here skips every test of the class.
        if (const QString why = m_bus.startBus(); !why.isEmpty())
            QSKIP(qPrintable(why));
    }
    void init()
    {
        QVERIFY(m_bus.openShell());
        m_tree = std::make_unique<TempTree>();
        m_repo = m_tree->makeDir(QStringLiteral("repo"));
        // The branch is named so that the user's default branch setting plays no part.
        git(m_repo, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
        m_tree->makeFile(QStringLiteral("repo/a"), "a\n");
        m_tree->makeFile(QStringLiteral("repo/sub/b"), "b\n");
        // A legal file name that is also a pattern. Read as a pattern it would match d.txt as
        // well, which is why both files exist.
        m_tree->makeFile(QStringLiteral("repo/*.txt"), "star\n");
        m_tree->makeFile(QStringLiteral("repo/d.txt"), "d\n");
        m_tree->makeFile(QStringLiteral("outside/e"), "e\n");
    }
    void cleanup()
    {
        // The window closes while the folders it may be showing still exist; the tree goes
        // afterwards.
        m_bus.closeShell();
        m_tree.reset();
    }
    void cleanupTestCase() { m_bus.stopBus(); }

    // The walk starts from the cleaned path: "sub/../.." must not climb through "sub" into
    // the repository it names on the way.
    void repositoryRootIsTheNearestFolderWithGit_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("root");
        QTest::newRow("the root") << QStringLiteral("repo") << QStringLiteral("repo");
        QTest::newRow("a folder inside") << QStringLiteral("repo/sub") << QStringLiteral("repo");
        QTest::newRow("a file inside") << QStringLiteral("repo/sub/b") << QStringLiteral("repo");
        // Neither "missing" nor "deeper" exists, so the walk must climb by name without needing a
        // real starting point.
        QTest::newRow("a missing path inside") << QStringLiteral("repo/sub/missing/deeper") << QStringLiteral("repo");
        // Linked worktrees and submodules have a .git file instead of a folder, and that marks a
        // root too.
        QTest::newRow("a .git file") << QStringLiteral("linked/inner") << QStringLiteral("linked");
        // An empty root stands for "no repository" and becomes nullopt in the comparison.
        QTest::newRow("outside") << QStringLiteral("outside/e") << QString();
        QTest::newRow("cleaned first") << QStringLiteral("repo/sub/../../outside/e") << QString();
        QTest::newRow("a trailing slash") << QStringLiteral("repo/sub/") << QStringLiteral("repo");
    }
    void repositoryRootIsTheNearestFolderWithGit()
    {
        QFETCH(QString, path);
        QFETCH(QString, root);
        // The folder named in the file need not exist: the presence of .git is enough to be found.
        m_tree->makeFile(QStringLiteral("linked/.git"), "gitdir: /nowhere\n");
        m_tree->makeDir(QStringLiteral("linked/inner"));
        // Joined as plain text, so that the ".." parts and the trailing slash of a row reach
        // repositoryRoot unchanged.
        const std::optional<QString> found = ScriptingSuite::repositoryRoot(m_tree->root() + QLatin1Char('/') + path);
        QCOMPARE(found, root.isEmpty() ? std::nullopt : std::optional<QString>(m_tree->path(root)));
    }

    // The root stages everything; anything else stages that item alone, its name taken
    // literally ("*.txt" is one file, not a pattern).
    void stageTakesTheNamedItem_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("expected");
        // The expected names follow git's byte order, in which "*" comes before the letters.
        QTest::newRow("the root") << QStringLiteral("repo") << true
                                  << QStringList{QStringLiteral("*.txt"), QStringLiteral("a"), QStringLiteral("d.txt"), QStringLiteral("sub/b")};
        QTest::newRow("a folder") << QStringLiteral("repo/sub") << true << QStringList{QStringLiteral("sub/b")};
        QTest::newRow("a file named *.txt") << QStringLiteral("repo/*.txt") << true << QStringList{QStringLiteral("*.txt")};
        QTest::newRow("missing") << QStringLiteral("repo/missing") << false << QStringList{};
        QTest::newRow("outside any repository") << QStringLiteral("outside/e") << false << QStringList{};
    }
    void stageTakesTheNamedItem()
    {
        QFETCH(QString, path);
        QFETCH(bool, answer);
        QFETCH(QStringList, expected);
        const auto reply = call(QStringLiteral("Stage"), QStringLiteral("s"), {m_tree->path(path)});
        // A refusal is an answer of false and not a bus error, so the call itself must succeed in
        // every row.
        QVERIFY2(reply.ok, qPrintable(reply.error));
        QCOMPARE(reply.values, QJsonArray{answer});
        QCOMPARE(staged(m_repo), expected);
    }

    void commitTakesWhatIsStaged()
    {
        // Nothing staged: git refuses, and so does the call.
        QCOMPARE(call(QStringLiteral("Commit"), QStringLiteral("ss"), {m_repo, QString()}).values, QJsonArray{false});

        QCOMPARE(call(QStringLiteral("Stage"), QStringLiteral("s"), {m_repo + QStringLiteral("/a")}).values, QJsonArray{true});
        // An empty message makes the call use its own default subject, checked on the next line.
        QCOMPARE(call(QStringLiteral("Commit"), QStringLiteral("ss"), {m_repo, QString()}).values, QJsonArray{true});
        QCOMPARE(lastSubject(m_repo), QStringLiteral("Pelk: scripted commit"));
        // Only "a" was staged, and once committed the index equals HEAD again, although the other
        // files are still untracked.
        QVERIFY(staged(m_repo).isEmpty());

        // Any path inside names the repository; the message is the caller's.
        QCOMPARE(call(QStringLiteral("Stage"), QStringLiteral("s"), {m_repo + QStringLiteral("/sub")}).values, QJsonArray{true});
        // The message starts like an option and holds a shell character, yet has to come back word
        // for word as the subject.
        QCOMPARE(call(QStringLiteral("Commit"), QStringLiteral("ss"), {m_repo + QStringLiteral("/sub/b"), QStringLiteral("-m Second & last")}).values,
                 QJsonArray{true});
        QCOMPARE(lastSubject(m_repo), QStringLiteral("-m Second & last"));

        QCOMPARE(call(QStringLiteral("Commit"), QStringLiteral("ss"), {m_tree->path(QStringLiteral("outside")), QString()}).values,
                 QJsonArray{false});
    }

    // A hook that never ends holds neither the window nor the bus: other calls are answered
    // while it runs, and the commit answers false at the time limit with the hook ended.
    void aHangingHookIsEndedAtTheTimeLimit()
    {
        // Ten seconds is well below the hook's sleep of sixty, so the hook cannot end by itself
        // before the limit.
        m_bus.shell()->scripting()->suite()->setGitService(GitService(QStringLiteral("git"), std::nullopt, std::chrono::seconds(10)));
        const QString pidFile = m_tree->path(QStringLiteral("hook.pid"));
        // exec turns the shell into sleep under the same process id. Without it sleep would be a
        // child with another id, and the id in the file would say nothing about it.
        const QString hook = m_tree->makeFile(QStringLiteral("repo/.git/hooks/pre-commit"),
                                              "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nexec sleep 60\n");
        // Git passes over a hook that is not executable.
        QFile::setPermissions(hook, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        git(m_repo, {QStringLiteral("add"), QStringLiteral("a")});

        QFuture<ProcessResult> commit = m_bus.busctlLater(scripting, QStringLiteral("Commit"), QStringLiteral("ss"), {m_repo, QString()});
        // The shell creates the file before echo writes to it, so the wait is for content and not
        // for existence. Events are processed meanwhile, which the window in this same process
        // needs.
        QTRY_VERIFY_WITH_TIMEOUT(!PelkTest::readFile(pidFile).trimmed().isEmpty(), 30000);
        const qint64 hookPid = PelkTest::readFile(pidFile).trimmed().toLongLong();
        // Shows that the id names a living process; otherwise the isGone check at the end would
        // prove nothing.
        QVERIFY(!PelkTest::isGone(hookPid));

        const auto selection = m_bus.busctl(scripting, QStringLiteral("ListSelection"));
        QVERIFY2(selection.ok, qPrintable(selection.error));
        // Must come after the ListSelection reply: only a commit still running here shows that the
        // other call did not wait for it.
        QVERIFY(!commit.isFinished());

        const auto reply = PelkTest::ScriptingBusFixture::decode(blockingWait(commit));
        QVERIFY2(reply.ok, qPrintable(reply.error));
        QCOMPARE(reply.values, QJsonArray{false});
        QVERIFY(PelkTest::isGone(hookPid));
        // The commit never happened, so "a" is still staged.
        QCOMPARE(staged(m_repo), QStringList{QStringLiteral("a")});
    }
};

PELK_TEST_CLASS(ScriptingGitTest)
#include "ScriptingGitTest.moc"
