/*
 * Checks the exact command lines GitService hands to git, together with the folder each one runs
 * in and whether it may take optional locks. operations() maps a name to one call on the service,
 * and argumentVectors_data() gives the invocations expected for that name, in order.
 * argumentVectors() runs the call against a FakeGit placed first on PATH and compares the fake's
 * log with the row. The two tables are joined by string alone, so a new case needs an entry in
 * both under the same operation name.
 */
#include "TestRegistry.h"
#include "TempTree.h"
#include "GitFixture.h"

#include "Git/GitService.h"
#include "Platform/BlockingWait.h"

#include <QTest>

#include <functional>
#include <map>

using namespace Pelk;
using namespace PelkTest;

using Operation = std::function<void(GitService &, const QString &root)>;
using Invocations = QList<QStringList>;

namespace {

QUrl at(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

// 0x1F stands between fields and 0x1E ends a commit, because the body (`%b`) can run over several
// lines and a newline could not mark where the next commit starts.
QString logFormat()
{
    return QStringLiteral("--pretty=format:%H") + QChar(0x1F) + "%an" + QChar(0x1F) + "%aI" + QChar(0x1F) + "%s"
        + QChar(0x1F) + "%b" + QChar(0x1E);
}

// Paths that would be patterns if git read them as pathspecs.
QString star(const QString &root) { return root + "/*.txt"; }
// Read as a glob, `[1]` is a character class, so this name would also reach a file `a1.c`.
QString bracket(const QString &root) { return root + "/a[1].c"; }

// Each call is waited for before its lambda returns, so the fake's log is complete when it is
// compared. Branch names such as `-D`, `--detach` and `--orphan` look like options on purpose, as
// the paths look like patterns: they matter only if the arguments guard against being misread.
const std::map<QString, Operation> &operations()
{
    static const std::map<QString, Operation> table = {
        {"discoverRepo", [](GitService &g, const QString &r) { blockingWait(g.discoverRepo(at(r))); }},
        {"status", [](GitService &g, const QString &r) { blockingWait(g.status(at(r))); }},
        {"stage", [](GitService &g, const QString &r) { blockingWait(g.stage({at(star(r)), at(bracket(r))}, at(r))); }},
        {"stage nothing", [](GitService &g, const QString &r) { blockingWait(g.stage({}, at(r))); }},
        {"unstage", [](GitService &g, const QString &r) { blockingWait(g.unstage({at(star(r))}, at(r))); }},
        {"unstage nothing", [](GitService &g, const QString &r) { blockingWait(g.unstage({}, at(r))); }},
        {"discard", [](GitService &g, const QString &r) { blockingWait(g.discard({at(star(r)), at(bracket(r))}, at(r))); }},
        {"discard nothing", [](GitService &g, const QString &r) { blockingWait(g.discard({}, at(r))); }},
        {"applyPatch", [](GitService &g, const QString &r) { blockingWait(g.applyPatch("patch", false, false, at(r))); }},
        {"applyPatch cached reverse", [](GitService &g, const QString &r) { blockingWait(g.applyPatch("patch", true, true, at(r))); }},
        {"commit", [](GitService &g, const QString &r) { QCOMPARE(blockingWait(g.commit("Subject", std::nullopt, false, at(r))), QStringLiteral("0123456789abcdef0123456789abcdef01234567")); }},
        {"commit empty body", [](GitService &g, const QString &r) { blockingWait(g.commit("Subject", QString(), false, at(r))); }},
        {"commit body signOff", [](GitService &g, const QString &r) { blockingWait(g.commit("Subject", QString("Body"), true, at(r))); }},
        {"amendLast", [](GitService &g, const QString &r) { blockingWait(g.amendLast(std::nullopt, at(r))); }},
        {"amendLast empty", [](GitService &g, const QString &r) { blockingWait(g.amendLast(QString(), at(r))); }},
        {"currentBranch", [](GitService &g, const QString &r) { blockingWait(g.currentBranch(at(r))); }},
        {"branches", [](GitService &g, const QString &r) { blockingWait(g.branches(at(r))); }},
        {"switchBranch", [](GitService &g, const QString &r) { blockingWait(g.switchBranch("--detach", at(r))); }},
        {"createBranch", [](GitService &g, const QString &r) { blockingWait(g.createBranch("-D", std::nullopt, at(r))); }},
        {"createBranch from", [](GitService &g, const QString &r) { blockingWait(g.createBranch("topic", QString("--orphan"), at(r))); }},
        {"pull", [](GitService &g, const QString &r) { blockingWait(g.pull(at(r))); }},
        {"push", [](GitService &g, const QString &r) { blockingWait(g.push(at(r))); }},
        {"fetch", [](GitService &g, const QString &r) { blockingWait(g.fetch(at(r))); }},
        {"stashList", [](GitService &g, const QString &r) { blockingWait(g.stashList(at(r))); }},
        {"stashPush", [](GitService &g, const QString &r) { blockingWait(g.stashPush(QString("note"), at(r))); }},
        {"stashPush empty", [](GitService &g, const QString &r) { blockingWait(g.stashPush(QString(), at(r))); }},
        {"stashApply", [](GitService &g, const QString &r) { blockingWait(g.stashApply(2, at(r))); }},
        {"stashPop", [](GitService &g, const QString &r) { blockingWait(g.stashPop(0, at(r))); }},
        {"stashDrop", [](GitService &g, const QString &r) { blockingWait(g.stashDrop(11, at(r))); }},
        {"diff", [](GitService &g, const QString &r) { blockingWait(g.diff(std::nullopt, false, at(r))); }},
        {"diff staged file", [](GitService &g, const QString &r) { blockingWait(g.diff(at(star(r)), true, at(r))); }},
        {"diffBytes file", [](GitService &g, const QString &r) { blockingWait(g.diffBytes(at(bracket(r)), false, at(r))); }},
        {"log", [](GitService &g, const QString &r) { blockingWait(g.log(std::nullopt, at(r), 50)); }},
        {"log file", [](GitService &g, const QString &r) { blockingWait(g.log(at(bracket(r)), at(r), 0)); }},
        {"blame", [](GitService &g, const QString &r) { blockingWait(g.blame(at(star(r)), at(r))); }},
        {"commitSubjects", [](GitService &g, const QString &r) {
             // One hash twice, the all-zero hash and a word that is no hash: the row expects a
             // single `log` for the lot. The fake prints nothing for it, so the result is empty.
             const QString a(40, 'a'), zero(40, '0');
             QVERIFY(blockingWait(g.commitSubjects({a, zero, a, "not-a-hash"}, at(r))).isEmpty());
         }},
        {"commitSubjects of nothing", [](GitService &g, const QString &r) { blockingWait(g.commitSubjects({QString(40, '0')}, at(r))); }},
        {"runRaw", [](GitService &g, const QString &r) { blockingWait(g.runRaw({"rev-list", "--all"}, at(r))); }},
    };
    return table;
}

} // namespace

class GitArgumentsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // 18 characters up to `%H`, then `%an` and `%aI` with 3 each, `%s` and `%b` with 2 each, and
    // five separators: 18 + 6 + 4 + 5 = 33. A separator that got lost or was written out as text
    // would change the sum.
    void logFormatIsOneArgumentOf33Characters() { QCOMPARE(logFormat().size(), 33); }

    void argumentVectors_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("readOnly"); // a read: nothing the repository names runs
        QTest::addColumn<Invocations>("expected");
        const QString R = "$ROOT";
        // Settings given with `-c` belong to git itself and so stand before the subcommand.
        // argumentVectors() recognises a read by finding `core.fsmonitor=false` at index 1, so
        // that pair has to stay first.
        const QStringList bg = {"-c", "core.fsmonitor=false", "-c", "log.showSignature=false", "-c", "protocol.allow=never"};
        const QString lit = "--literal-pathspecs";
        // No end mark as in logFormat(): a reflog subject is a single line, so the newline git
        // puts between entries keeps them apart.
        const QString stashFormat = QStringLiteral("--pretty=format:%gd") + QChar(0x1F) + "%H" + QChar(0x1F) + "%gs";

        // A read first finds which filter drivers the configuration names, to keep them from
        // running (once for a folder while its configuration stays), and never enters a
        // submodule. Finding the top needs no such guard.
        const QStringList filters = bg + QStringList{"config", "-z", "--show-origin", "--name-only", "--list"};
        // Three runs in this order. The fake answers `--show-toplevel` with the folder it was
        // started in, which gives the service the root where the two later runs are expected.
        QTest::newRow("discoverRepo") << "discoverRepo" << true << Invocations{
            bg + QStringList{"rev-parse", "--show-toplevel"},
            filters,
            bg + QStringList{"status", "--ignore-submodules=dirty", "--porcelain=v2", "-z", "--branch", "--show-stash", "--ignored=no", "--untracked-files=normal"}};
        QTest::newRow("status") << "status" << true
                                << Invocations{filters, bg + QStringList{"status", "--ignore-submodules=dirty", "--porcelain=v1", "-z", "--ignored=no", "--untracked-files=normal"}};
        QTest::newRow("stage") << "stage" << false << Invocations{{lit, "add", "--", star(R), bracket(R)}};
        QTest::newRow("stage nothing") << "stage nothing" << false << Invocations{};
        QTest::newRow("unstage") << "unstage" << false << Invocations{{lit, "reset", "-q", "--", star(R)}};
        // Starting no process matters here: `git reset -q --` without a path would unstage
        // everything in the index.
        QTest::newRow("unstage nothing") << "unstage nothing" << false << Invocations{};
        QTest::newRow("discard") << "discard" << false << Invocations{{lit, "checkout", "--", star(R), bracket(R)}};
        QTest::newRow("discard nothing") << "discard nothing" << false << Invocations{};
        // One process, and no --whitespace: git apply follows the user's whitespace settings itself.
        QTest::newRow("applyPatch") << "applyPatch" << false << Invocations{{"apply", "-"}};
        QTest::newRow("applyPatch cached reverse") << "applyPatch cached reverse" << false
                                                   << Invocations{{"apply", "--cached", "--reverse", "-"}};
        // The second run fetches the new commit's hash. The fake answers exactly `rev-parse HEAD`
        // with a fixed one, which the `commit` entry of operations() compares with the service's
        // result.
        QTest::newRow("commit") << "commit" << false << Invocations{{"commit", "-m", "Subject"}, {"rev-parse", "HEAD"}};
        // An empty body counts as none: no second `-m` with an empty string is passed.
        QTest::newRow("commit empty body") << "commit empty body" << false << Invocations{{"commit", "-m", "Subject"}, {"rev-parse", "HEAD"}};
        QTest::newRow("commit body signOff") << "commit body signOff" << false
                                             << Invocations{{"commit", "-m", "Subject", "-m", "Body", "--signoff"}, {"rev-parse", "HEAD"}};
        QTest::newRow("amendLast") << "amendLast" << false << Invocations{{"commit", "--amend", "--no-edit"}};
        // Here empty and absent differ, unlike the body of a commit: std::nullopt keeps the old
        // message with `--no-edit`, while an empty string is passed on as the new message.
        QTest::newRow("amendLast empty") << "amendLast empty" << false << Invocations{{"commit", "--amend", "-m", ""}};
        QTest::newRow("currentBranch") << "currentBranch" << true << Invocations{filters, bg + QStringList{"rev-parse", "--abbrev-ref", "HEAD"}};
        QTest::newRow("branches") << "branches" << true
                                  << Invocations{filters, bg + QStringList{"for-each-ref", "--format=%(refname:short)", "refs/heads/"}};
        // After `--end-of-options` git takes `--detach` as a branch name and not as its own
        // option.
        QTest::newRow("switchBranch") << "switchBranch" << false << Invocations{{"switch", "--end-of-options", "--detach"}};
        QTest::newRow("createBranch") << "createBranch" << false << Invocations{{"branch", "--end-of-options", "-D"}};
        QTest::newRow("createBranch from") << "createBranch from" << false << Invocations{{"branch", "--end-of-options", "topic", "--orphan"}};
        QTest::newRow("pull") << "pull" << false << Invocations{{"pull", "--ff-only"}};
        QTest::newRow("push") << "push" << false << Invocations{{"push"}};
        QTest::newRow("fetch") << "fetch" << false << Invocations{{"fetch", "--all", "--prune"}};
        QTest::newRow("stashList") << "stashList" << true
                                   << Invocations{filters, bg + QStringList{"stash", "list", "--no-show-signature", stashFormat}};
        QTest::newRow("stashPush") << "stashPush" << false << Invocations{{"stash", "push", "-m", "note"}};
        QTest::newRow("stashPush empty") << "stashPush empty" << false << Invocations{{"stash", "push"}};
        QTest::newRow("stashApply") << "stashApply" << false << Invocations{{"stash", "apply", "stash@{2}"}};
        QTest::newRow("stashPop") << "stashPop" << false << Invocations{{"stash", "pop", "stash@{0}"}};
        QTest::newRow("stashDrop") << "stashDrop" << false << Invocations{{"stash", "drop", "stash@{11}"}};
        // Whatever the user's settings say (diff.noprefix, color.ui, diff.context, a textconv or
        // external diff of the repository), the text is plain, of one shape, and has the
        // prefixes git apply expects.
        const QStringList diff = bg + QStringList{"-c", "diff.suppressBlankEmpty=false"};
        // The list begins with the subcommand, so whatever goes to git itself, the `-c` pairs and
        // `--literal-pathspecs`, has to be put in front of it, and `--cached` or a path behind.
        const QStringList shape = {"diff", "--no-color", "--no-ext-diff", "--no-textconv", "--src-prefix=a/", "--dst-prefix=b/", "-U3",
                                   "--inter-hunk-context=0", "--no-relative", "--diff-algorithm=myers", "--indent-heuristic",
                                   "--submodule=short", "--ignore-submodules=dirty"};
        QTest::newRow("diff") << "diff" << true << Invocations{filters, diff + shape};
        QTest::newRow("diff staged file") << "diff staged file" << true
                                          << Invocations{filters, diff + QStringList{lit} + shape + QStringList{"--cached", "--", star(R)}};
        QTest::newRow("diffBytes file") << "diffBytes file" << true
                                        << Invocations{filters, diff + QStringList{lit} + shape + QStringList{"--", bracket(R)}};
        QTest::newRow("log") << "log" << true << Invocations{filters, bg + QStringList{"log", "--no-show-signature", logFormat(), "-n", "50"}};
        // A limit of 0 is passed on as it is and does not come to mean "no limit".
        QTest::newRow("log file") << "log file" << true
                                  << Invocations{filters, bg + QStringList{lit, "log", "--no-show-signature", logFormat(), "-n", "0", "--", bracket(R)}};
        QTest::newRow("blame") << "blame" << true
                               << Invocations{filters, bg + QStringList{lit, "blame", "--porcelain", "--no-textconv", "--", star(R)}};
        // One run for all subjects, the hashes on standard input; the all-zero hash is no commit.
        QTest::newRow("commitSubjects") << "commitSubjects" << true
                                        << Invocations{filters, bg + QStringList{"log", "--no-walk=unsorted", "--stdin", "--no-show-signature",
                                                                                 "--format=%H%x1F%s"}};
        // With no hash left to ask about, not even the filter listing runs. There is then no call
        // to check, so `readOnly` has no effect in this row.
        QTest::newRow("commitSubjects of nothing") << "commitSubjects of nothing" << false << Invocations{};
        // The arguments go through untouched, without the settings for a read, so `readOnly` is
        // false although `rev-list` changes nothing.
        QTest::newRow("runRaw") << "runRaw" << false << Invocations{{"rev-list", "--all"}};
    }

    // Folder, fake and service are made anew for each row, so no remembered configuration can drop
    // the `filters` run and the log holds this row's calls alone.
    void argumentVectors()
    {
        QFETCH(QString, operation);
        QFETCH(bool, readOnly);
        QFETCH(Invocations, expected);
        TempTree tree;
        FakeGit fake;
        // Has to come before the operation, since the service finds `git` through PATH. The fake's
        // destructor puts PATH back, also when a check returns early.
        fake.putFirstOnPath();
        GitService service; // "git", found on PATH at each call
        operations().at(operation)(service, tree.root());
        // A failed QCOMPARE or QVERIFY in the lambda returns from the lambda alone, so without
        // this check the comparison below would go on.
        if (QTest::currentTestFailed())
            return;

        const auto calls = fake.calls();
        // The sizes have to agree first, as the loop uses one index for both lists.
        QCOMPARE(calls.size(), expected.size());
        for (int i = 0; i < calls.size(); ++i) {
            QStringList wanted = expected.at(i);
            wanted.replaceInStrings("$ROOT", tree.root());
            QCOMPARE(calls.at(i).arguments, wanted);
            QCOMPARE(calls.at(i).cwd, tree.root());
            // Each of an operation's reads takes no optional lock; its writes keep git's rules.
            const bool read = wanted.size() > 1 && wanted.at(1) == QLatin1String("core.fsmonitor=false");
            // Checked for each run of the row, so one unguarded process among several fails it.
            // The reverse is not asked: with `readOnly` false a guarded run passes too.
            if (readOnly)
                QVERIFY(read);
            // The fake logs an unset GIT_OPTIONAL_LOCKS as an empty string, so a write must leave
            // the variable unset or empty, and a read must set it to `0`.
            QCOMPARE(calls.at(i).optionalLocks, read ? QStringLiteral("0") : QString());
        }
    }
};

PELK_TEST_CLASS(GitArgumentsTest)
#include "GitArgumentsTest.moc"
