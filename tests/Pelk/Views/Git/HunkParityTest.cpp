// Every hunk action of the diff sheet leaves the index and the work tree exactly as git's own
// interactive commands do. Each row builds a repository, copies it, acts with the diff sheet on
// one copy and with "git add -p", "git reset -p" or "git checkout -p" on the other, then
// compares both byte for byte: the staged and unstaged diffs, the index entries and every file
// of the work tree. Where git itself cannot apply a hunk, both sides stay as they were. A type
// change or a submodule, which git takes only whole, is compared with git's command for the
// whole entry, and the file menu's stash and the commit sheet with "git stash push" and
// "git commit". Settings are given in the user's configuration or in the repository's.
#include "TestRegistry.h"
#include "TempTree.h"
#include "DiffTestSupport.h"
#include "../../../PelkCore/Git/GitFixture.h"

#include "Git/UnifiedDiff.h"
#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"
#include "Git/GitService.h"
#include "Models/FileActions/GitFileActions.h"
#include "Views/Git/DiffHunksPanel.h"
#include "Views/Git/DiffView.h"
#include "Views/Sheets/CommitSheet/CommitFilesModel.h"
#include "Views/Sheets/CommitSheet/CommitSheet.h"

#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QLineEdit>
#include <QTest>

#include <functional>

using namespace Pelk;
using namespace PelkTest;

namespace {

// Three places far apart: a line replaced by two (line 3), two lines removed (15, 16), the last
// line changed.
QByteArray threeChanges(const QByteArray &eol = "\n")
{
    return numbered(1, 2, eol) + "new 3a" + eol + "new 3b" + eol + numbered(4, 14, eol) + numbered(17, 27, eol) + "last, changed" + eol;
}
QByteArray threeChangesBase(const QByteArray &eol = "\n")
{
    return numbered(1, 27, eol) + "last" + eol;
}

struct Snapshot
{
    QByteArray staged;
    QByteArray unstaged;
    QByteArray index;
    QByteArray files;
    friend bool operator==(const Snapshot &, const Snapshot &) = default;
};

Snapshot snapshotOf(const GitRepo &repo)
{
    Snapshot shot;
    shot.staged = repo.git({"diff", "--cached", "--binary", "-M", "-C"});
    shot.unstaged = repo.git({"diff", "--binary"});
    shot.index = repo.git({"ls-files", "-s", "-z"});
    QDirIterator files(repo.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    QStringList names;
    while (files.hasNext()) {
        const QString path = files.next();
        if (!path.contains(QLatin1String("/.git/")))
            names << path.mid(repo.path().size());
    }
    names.sort();
    for (const QString &name : names) {
        QFile file(repo.path() + name);
        file.open(QIODevice::ReadOnly);
        shot.files += name.toUtf8() + '\0' + file.readAll() + '\0';
    }
    return shot;
}

// Runs an interactive git command on the twin, answering its questions in order.
void answer(const GitRepo &twin, const QStringList &arguments, const QByteArray &answers)
{
    ToolOptions options;
    options.workingDirectory = twin.path();
    options.environment = QProcessEnvironment::systemEnvironment();
    options.environment.remove(QStringLiteral("GIT_DIFF_OPTS"));
    options.environment.remove(QStringLiteral("GIT_EXTERNAL_DIFF"));
    options.input = answers;
    options.separateErrors = true;
    options.timeoutMs = 60000;
    runTool(realGit(), arguments, options);
}

enum class Action { stage, unstage, discard };

struct Case
{
    std::function<void(const GitRepo &)> make; // leaves the repository in the state to act on
    QByteArray file;
    Action action = Action::stage;
    int hunk = 0;
    // git's own command when it is not the interactive one (a whole entry's).
    QStringList gitCommand = {};
    // How the sheet's banner begins when git refuses or changes nothing; then neither side
    // changes. Empty: the action changes something, and the banner says what.
    QString refusal = {};
};

void commitFile(const GitRepo &repo, const QByteArray &name, const QByteArray &contents)
{
    writeRaw(QFile::encodeName(repo.path()) + '/' + name, contents);
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "base"});
}

Case changed(const QByteArray &name, const QByteArray &base, const QByteArray &work, Action action, int hunk, bool stageFirst = false)
{
    return {[=](const GitRepo &repo) {
                commitFile(repo, name, base);
                writeRaw(QFile::encodeName(repo.path()) + '/' + name, work);
                if (stageFirst)
                    repo.git({"add", "-A"});
            },
            name, action, hunk};
}

// A file with a change every few lines that git's whitespace rules judge: lines added with a
// trailing blank, with a space before a tab and indented by spaces, and (for the reverse
// actions) old lines that carried a trailing blank.
QByteArray whitespaceBase()
{
    return numbered(1, 11) + "line 12 \n" + numbered(13, 21) + "line 22\t\n" + numbered(23, 30);
}
QByteArray whitespaceWork()
{
    return numbered(1, 2) + "new 3 \n \tnew 3b\n" + numbered(4, 11) + "line 12\n" + numbered(13, 21) + "        new 22\n"
        + numbered(23, 30);
}

QCoro::Task<> noPause(std::chrono::milliseconds)
{
    co_return;
}

// A repository whose "t.txt" is committed as one kind of entry and is the other in the work
// tree (staged too when `stage`).
Case typeChange(bool toLink, Action action, int hunk, const QStringList &gitCommand, bool emptyFile = false)
{
    return {[=](const GitRepo &repo) {
                const QString path = repo.filePath("t.txt");
                if (toLink) {
                    commitFile(repo, "t.txt", emptyFile ? "" : "one\ntwo\n");
                    QFile::remove(path);
                    QVERIFY(QFile::link(QStringLiteral("target"), path));
                } else {
                    QVERIFY(QFile::link(QStringLiteral("target"), path));
                    repo.git({"add", "-A"});
                    repo.git({"commit", "-q", "-m", "base"});
                    QFile::remove(path);
                    repo.write("t.txt", "one\ntwo\n");
                }
                if (action == Action::unstage)
                    repo.git({"add", "-A"});
            },
            "t.txt", action, hunk, gitCommand};
}

// A repository whose submodule "sub" is checked out one commit past the one recorded (staged
// too when unstaging); `dirty` leaves a change inside the submodule that moving it would lose.
Case submodule(Action action, const QStringList &gitCommand = {}, bool dirty = false, const QString &refusal = {})
{
    return {[=](const GitRepo &repo) {
                const GitRepo inner(repo.path() + QStringLiteral("-inner"));
                inner.write("a", "one\n");
                inner.commitAll("one");
                inner.write("a", "two\n");
                inner.commitAll("two");
                repo.write("top.txt", "top\n");
                repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.path(), "sub"});
                repo.git({"-C", "sub", "checkout", "-q", "HEAD~1"});
                repo.git({"add", "-A"});
                repo.git({"commit", "-q", "-m", "base"});
                repo.git({"-C", "sub", "checkout", "-q", "main"});
                if (dirty)
                    repo.write("sub/a", "changed inside\n");
                if (action == Action::unstage)
                    repo.git({"add", "sub"});
            },
            "sub", action, 0, gitCommand, refusal};
}

// The stash list and the last commit, besides the files: what a stash or a commit made.
QByteArray historyOf(const GitRepo &repo)
{
    return repo.git({"stash", "list", "-p", "--format=%gs"}) + '\0' + repo.git({"log", "-1", "--format=%T %s%n%b"}, {}, true);
}

} // namespace

Q_DECLARE_METATYPE(Case)

class HunkParityTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setGitIdentity(); }

    void sameAsGitsOwn_data()
    {
        QTest::addColumn<Case>("row");
        QTest::addColumn<QStringList>("settings"); // key=value pairs of the user's configuration
        QTest::addColumn<QStringList>("repoSettings"); // and of the repository's

        const QByteArray base = threeChangesBase();
        const QByteArray work = threeChanges();
        const auto add = [](const char *name, const Case &row, const QStringList &settings = {}, const QStringList &repoSettings = {}) {
            QTest::newRow(name) << row << settings << repoSettings;
        };
        for (int hunk = 0; hunk < 3; ++hunk) {
            const QByteArray n = QByteArray::number(hunk);
            add(QByteArray("several hunks: stage " + n).constData(), changed("f.txt", base, work, Action::stage, hunk));
            add(QByteArray("several hunks: discard " + n).constData(), changed("f.txt", base, work, Action::discard, hunk));
            add(QByteArray("several hunks: unstage " + n).constData(), changed("f.txt", base, work, Action::unstage, hunk, true));
        }
        const QByteArray crlfBase = threeChangesBase("\r\n");
        const QByteArray crlfWork = threeChanges("\r\n");
        add("CRLF: stage", changed("c.txt", crlfBase, crlfWork, Action::stage, 1));
        add("CRLF: discard", changed("c.txt", crlfBase, crlfWork, Action::discard, 2));
        add("CRLF: unstage", changed("c.txt", crlfBase, crlfWork, Action::unstage, 0, true));
        add("core.autocrlf: stage", changed("a.txt", base, crlfWork, Action::stage, 1), {"core.autocrlf=true"});
        add("core.autocrlf: discard", changed("a.txt", base, crlfWork, Action::discard, 2), {"core.autocrlf=true"});

        // Without a final newline.
        const QByteArray cut = numbered(1, 20) + "last";
        add("no newline: last line changed", changed("n.txt", cut, numbered(1, 20) + "last, changed", Action::stage, 0));
        add("no newline: last line changed, discard", changed("n.txt", cut, numbered(1, 20) + "last, changed", Action::discard, 0));
        add("no newline: lines appended", changed("n.txt", "a\nb", "a\nb\nc\n", Action::stage, 0));
        add("no newline: lines appended, unstage", changed("n.txt", "a\nb", "a\nb\nc\n", Action::unstage, 0, true));
        add("no newline: lines removed", changed("n.txt", "a\nb\nc\n", "a\nb", Action::stage, 0));
        add("no newline: lines removed, discard", changed("n.txt", "a\nb\nc\n", "a\nb", Action::discard, 0));

        // Text in another encoding, lines that look like headers, a name that looks like an option.
        QByteArray latin = threeChanges();
        latin.replace("new 3a", "caf\xe9 cr\xe8me");
        add("Latin-1", changed("l.txt", base, latin, Action::stage, 0));
        QByteArray headers = threeChangesBase();
        headers.replace("line 15\n", "-- line 15\n").replace("line 16\n", "--\n");
        QByteArray headersWork = threeChanges();
        headersWork.replace("new 3b\n", "++ added\n");
        add("header-like lines: stage", changed("h.sql", headers, headersWork, Action::stage, 1));
        add("header-like lines: discard", changed("h.sql", headers, headersWork, Action::discard, 0));
        add("a name like an option", changed("-rf", base, work, Action::stage, 1));

        // Whole files: removed, intent to add.
        add("deleted file", Case{[](const GitRepo &repo) {
                                     commitFile(repo, "gone.txt", "one\ntwo\n");
                                     QFile::remove(repo.filePath("gone.txt"));
                                 },
                                 "gone.txt", Action::stage, 0});
        add("intent to add", Case{[](const GitRepo &repo) {
                                      commitFile(repo, "x.txt", "x\n");
                                      repo.write("new.txt", "one\ntwo\n");
                                      repo.git({"add", "-N", "new.txt"});
                                  },
                                  "new.txt", Action::stage, 0});

        QByteArray blanks = threeChangesBase();
        blanks.replace("line 10\n", "\n").replace("line 2\n", "\n");
        add("blank context lines, diff.suppressBlankEmpty", changed("b.txt", blanks, QByteArray(blanks).replace("line 3\n", "three\n"),
                                                                    Action::stage, 0),
            {"diff.suppressBlankEmpty=true"});

        // git's interactive commands apply their hunks under apply.whitespace and core.whitespace,
        // wherever they are set: the bytes written follow them, and "error" refuses.
        const QByteArray wsBase = whitespaceBase();
        const QByteArray wsWork = whitespaceWork();
        const QString refused = QStringLiteral("Failed: Nothing was changed: the change has whitespace errors");
        for (const bool inRepository : {false, true}) {
            const QByteArray where = inRepository ? " (repository)" : " (user)";
            const auto addIn = [&](const QByteArray &name, const Case &row, const QStringList &settings) {
                add(QByteArray(name + where).constData(), row, inRepository ? QStringList() : settings, inRepository ? settings : QStringList());
            };
            // The middle hunk takes a trailing blank away: taken back under "fix", the blank is
            // fixed away again and git leaves the file as it was, which the sheet says.
            const QString unchanged = QStringLiteral("Nothing changed: git left “w.txt” as it was.");
            for (int hunk = 0; hunk < 3; ++hunk) {
                const QByteArray n = QByteArray::number(hunk);
                addIn("apply.whitespace=fix: stage " + n, changed("w.txt", wsBase, wsWork, Action::stage, hunk), {"apply.whitespace=fix"});
                Case unstage = changed("w.txt", wsBase, wsWork, Action::unstage, hunk, true);
                Case discard = changed("w.txt", wsBase, wsWork, Action::discard, hunk);
                if (hunk == 1)
                    unstage.refusal = discard.refusal = unchanged;
                addIn("apply.whitespace=fix: unstage " + n, unstage, {"apply.whitespace=fix"});
                addIn("apply.whitespace=fix: discard " + n, discard, {"apply.whitespace=fix"});
            }
            addIn("apply.whitespace=strip, core.whitespace: stage", changed("w.txt", wsBase, wsWork, Action::stage, 0),
                  {"apply.whitespace=strip", "core.whitespace=-blank-at-eol,tab-in-indent"});
            addIn("apply.whitespace=fix, core.whitespace: discard", changed("w.txt", wsBase, wsWork, Action::discard, 2),
                  {"apply.whitespace=fix", "core.whitespace=-blank-at-eol,indent-with-non-tab"});
            Case refusedStage = changed("w.txt", wsBase, wsWork, Action::stage, 0);
            refusedStage.refusal = refused;
            addIn("apply.whitespace=error: stage refused", refusedStage, {"apply.whitespace=error"});
            Case refusedDiscard = changed("w.txt", wsBase, wsWork, Action::discard, 1);
            refusedDiscard.refusal = refused;
            addIn("apply.whitespace=error-all: discard refused", refusedDiscard, {"apply.whitespace=error-all"});
            addIn("apply.whitespace=error: a clean hunk is staged", changed("f.txt", base, work, Action::stage, 1), {"apply.whitespace=error"});
        }

        // A type change is one entry to git, whichever of its two hunks is acted on.
        add("type change: stage", typeChange(true, Action::stage, 1, {"add", "--", "t.txt"}));
        add("type change: stage from the removal", typeChange(true, Action::stage, 0, {"add", "--", "t.txt"}));
        add("type change: unstage", typeChange(true, Action::unstage, 0, {"reset", "-q", "--", "t.txt"}));
        add("type change: discard", typeChange(true, Action::discard, 1, {"checkout", "--", "t.txt"}));
        add("type change, link to file: stage", typeChange(false, Action::stage, 0, {"add", "--", "t.txt"}));
        add("type change, link to file: discard", typeChange(false, Action::discard, 0, {"checkout", "--", "t.txt"}));
        add("type change of an empty file: stage", typeChange(true, Action::stage, 0, {"add", "--", "t.txt"}, true));
        // A submodule's commit: git's hunk commands stage and unstage it; its checkout leaves a
        // submodule where it is, and moving it back is its update's work, refused over changes
        // made inside it.
        add("submodule: stage", submodule(Action::stage));
        add("submodule: unstage", submodule(Action::unstage));
        add("submodule: discard", submodule(Action::discard, {"submodule", "update", "--checkout", "--", "sub"}));
        add("submodule: discard refused over changes inside it",
            submodule(Action::discard, {"submodule", "update", "--checkout", "--", "sub"}, true, QStringLiteral("Failed: ")));
    }
    void sameAsGitsOwn()
    {
        QFETCH(Case, row);
        QFETCH(QStringList, settings);
        QFETCH(QStringList, repoSettings);
        TestGitConfig config;
        for (const QString &setting : std::as_const(settings))
            config.set(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        TempTree tree;
        const GitRepo repo(tree.path("repo"));
        row.make(repo);
        if (QTest::currentTestFailed())
            return;
        for (const QString &setting : std::as_const(repoSettings))
            repo.git({"config", setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1)});
        QCOMPARE(runTool(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), repo.path(), tree.path("twin")}), 0);
        const GitRepo twin(tree.path("twin"));
        const Snapshot before = snapshotOf(repo);
        QCOMPARE(snapshotOf(twin), before);

        // git's own: skip the hunks before, take this one, leave the rest.
        const QByteArray answers = QByteArray("n\n").repeated(row.hunk) + "y\nq\n";
        QStringList command = row.action == Action::stage     ? QStringList{"add", "-p"}
                            : row.action == Action::unstage ? QStringList{"reset", "-p"}
                                                            : QStringList{"checkout", "-p"};
        command << QStringLiteral("--");
        if (!row.file.isEmpty())
            command << FileNameCodec::decode(row.file);
        answer(twin, row.gitCommand.isEmpty() ? command : row.gitCommand, answers);
        const Snapshot wanted = snapshotOf(twin);

        // The diff sheet's.
        const std::optional<QUrl> file = row.file.isEmpty()
            ? std::nullopt
            : std::optional<QUrl>(FileNameCodec::fileUrl(FileNameCodec::decode(QByteArray(QFile::encodeName(repo.path()) + '/' + row.file))));
        DiffView view(repo.url(), file, row.action == Action::unstage);
        blockingWait(view.load());
        const QList<DiffHunk> hunks = extractHunks(view.raw());
        if (row.hunk < hunks.size()) {
            const DiffHunk &hunk = hunks.at(row.hunk);
            if (row.action == Action::discard)
                blockingWait(view.discardHunk(hunk));
            else
                blockingWait(view.stageHunk(hunk, row.action == Action::unstage));
        }
        const Snapshot got = snapshotOf(repo);
        if (!(got == wanted)) {
            qWarning("diff shown:\n%s", view.raw().constData());
            qWarning("banner: %s", qPrintable(view.hunkBanner().value_or(QString())));
        }
        QCOMPARE(got.staged, wanted.staged);
        QCOMPARE(got.unstaged, wanted.unstaged);
        QCOMPARE(got.index, wanted.index);
        QCOMPARE(got.files, wanted.files);
        const QString banner = view.hunkBanner().value_or(QString());
        if (row.refusal.isEmpty()) {
            QVERIFY2(got != before, "the action changed nothing");
            QVERIFY2(!banner.startsWith(QLatin1String("Failed")) && !banner.startsWith(QLatin1String("Nothing")), qPrintable(banner));
        } else {
            QVERIFY2(got == before, "git's own changed something");
            QVERIFY2(banner.startsWith(row.refusal), qPrintable(banner));
        }
    }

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
        const GitRepo repo(tree.path("repo"));
        row.make(repo);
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

    // The file menu's "Stash This File" and the commit sheet do what "git stash push" and
    // "git add" with "git commit" do on an identical copy.
    void fileActionsSameAsGitsOwn_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QStringList>("repoSettings");
        QTest::newRow("stash a submodule") << "stash sub" << QStringList() << QStringList();
        QTest::newRow("stash two files") << "stash two" << QStringList() << QStringList();
        QTest::newRow("commit an untracked file, status.showUntrackedFiles=no (user)")
            << "commit new" << QStringList{"status.showUntrackedFiles=no"} << QStringList();
        QTest::newRow("commit an untracked file, status.showUntrackedFiles=no (repository)")
            << "commit new" << QStringList() << QStringList{"status.showUntrackedFiles=no"};
        QTest::newRow("commit a file in a new folder, status.showUntrackedFiles=all")
            << "commit folder" << QStringList{"status.showUntrackedFiles=all"} << QStringList();
    }
    void fileActionsSameAsGitsOwn()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, settings);
        QFETCH(QStringList, repoSettings);
        TestGitConfig config;
        for (const QString &setting : std::as_const(settings))
            config.set(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        // The same dates on both sides, so that both commits are the same.
        qputenv("GIT_AUTHOR_DATE", "2024-03-01T10:00:00+01:00");
        qputenv("GIT_COMMITTER_DATE", "2024-03-01T10:00:00+01:00");
        const auto dates = qScopeGuard([] {
            qunsetenv("GIT_AUTHOR_DATE");
            qunsetenv("GIT_COMMITTER_DATE");
        });
        TempTree tree;
        const GitRepo repo(tree.path("repo"));
        if (action == QLatin1String("stash sub")) {
            // Changed inside too: the submodule's own files are no entry of the outer stash.
            submodule(Action::stage, {}, true).make(repo);
            repo.write("top.txt", "changed\n");
        } else {
            commitFile(repo, "a.txt", "a\n");
            commitFile(repo, "b.txt", "b\n");
            repo.write("a.txt", "a, changed\n");
            repo.write("b.txt", "b, changed\n");
            repo.write("c.txt", "untouched\n");
            repo.write("new.txt", "new\n");
            repo.write("folder/inner.txt", "inner\n");
        }
        for (const QString &setting : std::as_const(repoSettings))
            repo.git({"config", setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1)});
        QCOMPARE(runTool(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), repo.path(), tree.path("twin")}), 0);
        const GitRepo twin(tree.path("twin"));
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
            QCOMPARE(sheet.filesModel()->entries().size(), 5); // every change is listed
            for (const GitFileEntry &entry : sheet.filesModel()->entries()) {
                if (FileNameCodec::localPath(entry.url).endsWith(QLatin1Char('/') + path))
                    sheet.filesModel()->setTicked(entry.url, true);
            }
            QCOMPARE(sheet.filesModel()->ticked().size(), 1);
            sheet.subjectField()->setText(QStringLiteral("Add it"));
            blockingWait(sheet.commit());
            QCOMPARE(sheet.error(), std::nullopt);
        }
        const Snapshot got = snapshotOf(repo);
        const Snapshot wanted = snapshotOf(twin);
        QCOMPARE(got.staged, wanted.staged);
        QCOMPARE(got.unstaged, wanted.unstaged);
        QCOMPARE(got.index, wanted.index);
        QCOMPARE(got.files, wanted.files);
        QCOMPARE(historyOf(repo), historyOf(twin));
        if (action != QLatin1String("stash sub"))
            QVERIFY(got != before);
    }
};

PELK_TEST_CLASS(HunkParityTest)
#include "HunkParityTest.moc"
