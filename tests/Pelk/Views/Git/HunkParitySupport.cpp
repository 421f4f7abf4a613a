/*
 * Builds small repositories in a chosen state, performs one change on them twice, through the diff
 * sheet's DiffView and through git's own command, and fails the test unless both end the same. A
 * row's base is made once and kept as a template; its change and the repository's settings are
 * applied to a copy, which is then copied again as the twin. Git's answers are fed to the twin,
 * the sheet acts on the first copy, and snapshots of both are compared. Helpers that fail a check
 * return only from themselves, so callers look at QTest::currentTestFailed() before going on.
 */
#include "HunkParitySupport.h"

#include "DiffTestSupport.h"
#include "TempTree.h"

#include "Git/GitService.h"
#include "Git/UnifiedDiff.h"
#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"
#include "Views/Git/DiffView.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

namespace PelkTest {

QByteArray threeChanges(const QByteArray &eol)
{
    // Eleven unchanged lines (4 to 14, then 17 to 27) lie between the changes. That is more than
    // the six that git's three lines of context on both sides can bridge, so the diff has three
    // hunks, numbered 0 to 2.
    return numbered(1, 2, eol) + "new 3a" + eol + "new 3b" + eol + numbered(4, 14, eol) + numbered(17, 27, eol) + "last, changed" + eol;
}

QByteArray threeChangesBase(const QByteArray &eol)
{
    return numbered(1, 27, eol) + "last" + eol;
}

QByteArray whitespaceBase()
{
    return numbered(1, 11) + "line 12 \n" + numbered(13, 21) + "line 22\t\n" + numbered(23, 30);
}

QByteArray whitespaceWork()
{
    // Eight unchanged lines after the first change and nine after the second keep these as hunks
    // 0, 1 and 2. Fewer than seven between two changes would merge them and shift the numbers that
    // addWhitespaceRows() uses.
    return numbered(1, 2) + "new 3 \n \tnew 3b\n" + numbered(4, 11) + "line 12\n" + numbered(13, 21) + "        new 22\n"
        + numbered(23, 30);
}

Snapshot snapshotOf(const GitRepo &repo)
{
    Snapshot shot;
    shot.staged = repo.git({"diff", "--cached", "--binary", "-M", "-C"});
    shot.unstaged = repo.git({"diff", "--binary"});
    shot.index = repo.git({"ls-files", "-s", "-z"});
    // QDir::System makes the iterator list links whose target does not exist, such as the one
    // typeChange() makes.
    QDirIterator files(repo.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    QStringList names;
    while (files.hasNext()) {
        // The repository's path is cut off the names, since the two snapshots compared come from
        // different folders. What lies under ".git" is left out: it can differ between two
        // repositories in the same state.
        const QString path = files.next();
        if (!path.contains(QLatin1String("/.git/")))
            names << path.mid(repo.path().size());
    }
    // QDirIterator promises no order, so without sorting equal trees could give different bytes.
    names.sort();
    for (const QString &name : names) {
        QFile file(repo.path() + name);
        file.open(QIODevice::ReadOnly);
        shot.files += name.toUtf8() + '\0' + file.readAll() + '\0';
    }
    return shot;
}

void compareSnapshots(const Snapshot &got, const Snapshot &wanted)
{
    // A QCOMPARE that fails returns from this function alone; the caller must check
    // QTest::currentTestFailed() before it relies on the two being equal.
    QCOMPARE(got.staged, wanted.staged);
    QCOMPARE(got.unstaged, wanted.unstaged);
    QCOMPARE(got.index, wanted.index);
    QCOMPARE(got.files, wanted.files);
}

QByteArray historyOf(const GitRepo &repo)
{
    // The commit is told by its tree (%T) and message, not by its own hash, which also depends on
    // the time it was made.
    return repo.git({"stash", "list", "-p", "--format=%gs"}) + '\0' + repo.git({"log", "-1", "--format=%T %s%n%b"}, {}, true);
}

void commitFile(const GitRepo &repo, const QByteArray &name, const QByteArray &contents)
{
    writeRaw(QFile::encodeName(repo.path()) + '/' + name, contents);
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "base"});
}

namespace {

// git's hunk editor for a row that picks lines: a change that is not picked is taken back as
// the guide at the file's end says (made context when it stays on the side the hunk is
// applied to, deleted with its "\ No newline" mark otherwise); comments go.
QByteArray hunkEditor()
{
    return "#!/bin/sh\n"
           "LC_ALL=C awk -v reverse=\"$PELK_REVERSE\" '\n"
           "BEGIN { n = split(ENVIRON[\"PELK_PICKED\"], want, \"\\n\"); for (i = 1; i <= n; i++) picked[want[i]] = 1 }\n"
           "/^#/ { next }\n"
           "/^@@/ { print; next }\n"
           "{\n"
           "  c = substr($0, 1, 1)\n"
           "  if (c == \"\\\\\") { if (!dropped) print; next }\n"
           "  dropped = 0\n"
           "  if (c == \" \" || ($0 in picked)) { print; next }\n"
           "  if ((c == \"-\" && reverse != \"1\") || (c == \"+\" && reverse == \"1\")) { print \" \" substr($0, 2); next }\n"
           "  dropped = 1\n"
           "}' \"$1\" > \"$1.edited\" && mv \"$1.edited\" \"$1\"\n";
}

// Runs an interactive git command on the twin, answering its questions in order; a row that
// picks lines has git's editor keep those.
void answer(const GitRepo &twin, const QStringList &arguments, const QByteArray &answers, const Case &row = {})
{
    ToolOptions options;
    options.workingDirectory = twin.path();
    options.environment = QProcessEnvironment::systemEnvironment();
    // Either variable could change the diff git cuts into hunks, for instance its number of
    // context lines, and the answers count those hunks.
    options.environment.remove(QStringLiteral("GIT_DIFF_OPTS"));
    options.environment.remove(QStringLiteral("GIT_EXTERNAL_DIFF"));
    if (!row.lines.isEmpty()) {
        // Beside the twin, not in it, or the script would turn up among the files of its snapshot.
        const QString editor = twin.path() + QStringLiteral("-editor");
        writeRaw(QFile::encodeName(editor), hunkEditor());
        QFile::setPermissions(editor, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // GIT_EDITOR comes before core.editor, VISUAL and EDITOR, so no editor of the user's is
        // started.
        options.environment.insert(QStringLiteral("GIT_EDITOR"), editor);
        // The lines pass through a QString, so they must be valid UTF-8 to match the hunk again in
        // the script.
        options.environment.insert(QStringLiteral("PELK_PICKED"), QString::fromUtf8(row.lines.join('\n')));
        // "reset -p" applies the staged change in reverse, so the side that stays is the one with
        // the additions: there "+c" not picked becomes " c", where staging would delete it.
        options.environment.insert(QStringLiteral("PELK_REVERSE"), row.action == Action::unstage ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // For hunk 2 these are "n", "n", "y", "q", or "n", "n", "e", "q" when lines are picked. One
    // answer too few or too many would act on another hunk.
    options.input = answers;
    options.separateErrors = true;
    options.timeoutMs = 60000;
    runTool(realGit(), arguments, options);
}

QStringList gitsOwnCommand(const Case &row)
{
    // A command given by the row is run as it stands: neither "--" nor the file is added, so it
    // must name its own paths.
    if (!row.gitCommand.isEmpty())
        return row.gitCommand;
    QStringList command = row.action == Action::stage     ? QStringList{"add", "-p"}
                        : row.action == Action::unstage ? QStringList{"reset", "-p"}
                                                        : QStringList{"checkout", "-p"};
    command << QStringLiteral("--");
    if (!row.file.isEmpty())
        command << Pelk::FileNameCodec::decode(row.file);
    return command;
}

// The diff sheet's action on the row's hunk of the repository; `now` is what git prints for
// the sheet (its file or the whole repository, staged or not) once it is done.
void actWithTheSheet(const GitRepo &repo, const Case &row, QByteArray *shown, QString *banner, QByteArray *now)
{
    const std::optional<QUrl> file = row.file.isEmpty()
        ? std::nullopt
        : std::optional<QUrl>(Pelk::FileNameCodec::fileUrl(Pelk::FileNameCodec::decode(QByteArray(QFile::encodeName(repo.path()) + '/' + row.file))));
    // Unstaging works on the staged diff; staging and discarding work on the unstaged one.
    const bool staged = row.action == Action::unstage;
    Pelk::DiffView view(repo.url(), file, staged);
    Pelk::blockingWait(view.load());
    const QList<Pelk::DiffHunk> hunks = Pelk::extractHunks(view.raw());
    if (row.hunk < hunks.size() && !row.lines.isEmpty()) {
        const Pelk::DiffHunk &hunk = hunks.at(row.hunk);
        QSet<int> picked;
        const QList<QByteArrayView> lines = Pelk::diffTextLines(hunk.body());
        for (int id = 1; id < lines.size(); ++id) {
            QByteArrayView line = lines.at(id);
            if (line.endsWith('\r')) // a line of a file with carriage returns is picked by its text
                line.chop(1);
            if (row.lines.contains(line.toByteArray()))
                picked.insert(id);
        }
        // Fails when a wanted line is not in the hunk, and also when it occurs there twice, since
        // both places would be picked. A row's lines must therefore be unique within their hunk.
        QCOMPARE(picked.size(), row.lines.size());
        Pelk::blockingWait(view.stagePartialHunk(hunk, picked));
    } else if (row.hunk < hunks.size()) {
        const Pelk::DiffHunk &hunk = hunks.at(row.hunk);
        if (row.action == Action::discard)
            Pelk::blockingWait(view.discardHunk(hunk));
        else
            Pelk::blockingWait(view.stageHunk(hunk, row.action == Action::unstage));
    }
    *shown = view.raw();
    *banner = view.hunkBanner().value_or(QString());
    *now = Pelk::blockingWait(Pelk::GitService::shared().diffBytes(file, staged, repo.url()));
}

} // namespace

Case changed(const QByteArray &name, const QByteArray &base, const QByteArray &work, Action action, int hunk, bool stageFirst)
{
    // The kind holds all that the base depends on, so rows that differ in action, hunk or work
    // share one template. Hex keeps names and contents that are not valid text apart.
    const QString kind = QStringLiteral("file %1, %2").arg(QString::fromLatin1(name.toHex()), QString::fromLatin1(base.toHex()));
    return {kind, [=](const GitRepo &repo) { commitFile(repo, name, base); },
            [=](const GitRepo &repo) {
                writeRaw(QFile::encodeName(repo.path()) + '/' + name, work);
                if (stageFirst)
                    repo.git({"add", "-A"});
            },
            name, action, hunk};
}

Case changedLines(const QByteArray &name, const QByteArray &base, const QByteArray &work, Action action, int hunk,
                  const QByteArrayList &lines, bool stageFirst)
{
    Case row = changed(name, base, work, action, hunk, stageFirst);
    row.lines = lines;
    return row;
}

Case typeChange(bool toLink, Action action, int hunk, const QStringList &gitCommand, bool emptyFile)
{
    // Both flags shape the base, so both are in the kind: a link replacing a non-empty file gives
    // "type change 10".
    const QString kind = QStringLiteral("type change %1%2").arg(int(toLink)).arg(int(emptyFile));
    const auto base = [=](const GitRepo &repo) {
        if (toLink) {
            commitFile(repo, "t.txt", emptyFile ? "" : "one\ntwo\n");
        } else {
            // On failure QVERIFY leaves the lambda alone; RepoTemplates::copy() checks for that
            // once the base has run.
            QVERIFY(QFile::link(QStringLiteral("target"), repo.filePath("t.txt")));
            repo.git({"add", "-A"});
            repo.git({"commit", "-q", "-m", "base"});
        }
    };
    const auto change = [=](const GitRepo &repo) {
        const QString path = repo.filePath("t.txt");
        // The old entry must go first: QFile::link() does not replace an existing file, and
        // writing to a link would write to its target.
        QFile::remove(path);
        if (toLink)
            QVERIFY(QFile::link(QStringLiteral("target"), path));
        else
            repo.write("t.txt", "one\ntwo\n");
        if (action == Action::unstage)
            repo.git({"add", "-A"});
    };
    return {kind, base, change, "t.txt", action, hunk, gitCommand};
}

Case submodule(Action action, const QStringList &gitCommand, bool dirty, const QString &refusal)
{
    // The submodule is cloned at its second commit, then set back to the first before the outer
    // commit records it. The base captures nothing, which is why one fixed kind serves all these
    // rows.
    const auto base = [](const GitRepo &repo) {
        const GitRepo inner(repo.path() + QStringLiteral("-inner"));
        inner.write("a", "one\n");
        inner.commitAll("one");
        inner.write("a", "two\n");
        inner.commitAll("two");
        repo.write("top.txt", "top\n");
        // Git refuses to clone a submodule from a local path by default, so the file protocol is
        // allowed for this one command.
        repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.path(), "sub"});
        repo.git({"-C", "sub", "checkout", "-q", "HEAD~1"});
        repo.git({"add", "-A"});
        repo.git({"commit", "-q", "-m", "base"});
    };
    const auto change = [=](const GitRepo &repo) {
        // Moves the submodule on to the second commit, which is the change the row acts on.
        repo.git({"-C", "sub", "checkout", "-q", "main"});
        if (dirty)
            repo.write("sub/a", "changed inside\n");
        if (action == Action::unstage)
            repo.git({"add", "sub"});
    };
    return {QStringLiteral("submodule"), base, change, "sub", action, 0, gitCommand, refusal};
}

GitRepo RepoTemplates::copy(const QString &kind, const std::function<void(const GitRepo &)> &base, const QString &path)
{
    // Keyed by kind alone: two different bases under the same kind would both get the repository
    // of whichever ran first.
    auto made = m_made.constFind(kind);
    if (made == m_made.constEnd()) {
        // Each in a folder of its own: a submodule's upstream is made beside its repository.
        const QString folder = m_dir.path() + QLatin1Char('/') + QString::number(m_made.size());
        const GitRepo repo(folder + QStringLiteral("/repo"));
        base(repo);
        // A base that failed is not entered in m_made, so no later row copies a half-made
        // repository. Nothing has been copied to `path` then, and the caller must stop.
        if (QTest::currentTestFailed())
            return GitRepo::existing(path);
        made = m_made.insert(kind, repo.path());
    }
    // `path` must not exist yet, or cp would put the copy inside it. QTest::qFail() is called
    // directly because QFAIL returns without a value, which this function cannot do.
    if (runTool(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), made.value(), path}) != 0)
        QTest::qFail("the repository of its kind could not be copied", __FILE__, __LINE__);
    return GitRepo::existing(path);
}

void expectSameAsGitsOwn(RepoTemplates &templates, const Case &row, const QStringList &settings, const QStringList &repoSettings)
{
    TestGitConfig config;
    // Split at the first "=", so the value may hold more of them: "core.whitespace=-blank-at-eol"
    // sets core.whitespace to "-blank-at-eol".
    for (const QString &setting : settings)
        config.set(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    TempTree tree;
    // The user's settings were in force when the commits were made: they are part of the kind.
    const GitRepo repo = templates.copy(row.kind + QLatin1Char('\n') + settings.join(QLatin1Char('\n')), row.base, tree.path("repo"));
    if (QTest::currentTestFailed())
        return;
    row.change(repo);
    if (QTest::currentTestFailed())
        return;
    // Set after the commits, so unlike the user's settings they are no part of the kind, and
    // before the twin is copied, so that it has them too.
    for (const QString &setting : repoSettings)
        repo.git({"config", setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1)});
    QCOMPARE(runTool(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), repo.path(), tree.path("twin")}), 0);
    const GitRepo twin = GitRepo::existing(tree.path("twin"));
    // Taken before either side acts; it tells later whether the action changed anything.
    const Snapshot before = snapshotOf(repo);

    // git's own: skip the hunks before, take this one (or edit it), leave the rest.
    if (row.refusedHere.isEmpty())
        answer(twin, gitsOwnCommand(row), QByteArray("n\n").repeated(row.hunk) + (row.lines.isEmpty() ? "y\nq\n" : "e\nq\n"), row);
    const Snapshot wanted = row.refusedHere.isEmpty() ? snapshotOf(twin) : before;

    QByteArray shown;
    QString banner;
    QByteArray gitsNow;
    actWithTheSheet(repo, row, &shown, &banner, &gitsNow);
    if (QTest::currentTestFailed())
        return;
    const Snapshot got = snapshotOf(repo);
    if (!(got == wanted)) {
        qWarning("diff shown:\n%s", shown.constData());
        qWarning("banner: %s", qPrintable(banner));
    }
    compareSnapshots(got, wanted);
    if (QTest::currentTestFailed())
        return;
    // The sheet shows what git prints now, not a picture of its own.
    QCOMPARE(shown, gitsNow);
    if (!row.refusedHere.isEmpty()) {
        QVERIFY2(banner.startsWith(row.refusedHere), qPrintable(banner));
    } else if (row.refusal.isEmpty()) {
        // Two sides that both did nothing would compare equal, so a row with no refusal must also
        // differ from its start.
        QVERIFY2(got != before, "the action changed nothing");
        QVERIFY2(!banner.startsWith(QLatin1String("Failed")) && !banner.startsWith(QLatin1String("Nothing")), qPrintable(banner));
    } else {
        // `got` already equals the twin's snapshot here, so this shows that git's own command
        // changed nothing either.
        QVERIFY2(got == before, "git's own changed something");
        QVERIFY2(banner.startsWith(row.refusal), qPrintable(banner));
    }
}

void addParityColumns()
{
    QTest::addColumn<Case>("row");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QStringList>("repoSettings");
}

void addParityRow(const QByteArray &name, const Case &row, const QStringList &settings, const QStringList &repoSettings)
{
    // The values must follow the order and types of addParityColumns(), which has to run first.
    QTest::newRow(name.constData()) << row << settings << repoSettings;
}

void addWhitespaceRows(bool inRepository)
{
    addParityColumns();
    const QByteArray wsBase = whitespaceBase();
    const QByteArray wsWork = whitespaceWork();
    const QString refused = QStringLiteral("Failed: Nothing was changed: the change has whitespace errors");
    const auto add = [inRepository](const QByteArray &name, const Case &row, const QStringList &settings) {
        addParityRow(name, row, inRepository ? QStringList() : settings, inRepository ? settings : QStringList());
    };
    // The middle hunk takes a trailing blank away: taken back under "fix", the blank is fixed
    // away again and git leaves the file as it was, which the sheet says.
    const QString unchanged = QStringLiteral("Nothing changed: git left “w.txt” as it was.");
    for (int hunk = 0; hunk < 3; ++hunk) {
        const QByteArray n = QByteArray::number(hunk);
        add("apply.whitespace=fix: stage " + n, changed("w.txt", wsBase, wsWork, Action::stage, hunk), {"apply.whitespace=fix"});
        Case unstage = changed("w.txt", wsBase, wsWork, Action::unstage, hunk, true);
        Case discard = changed("w.txt", wsBase, wsWork, Action::discard, hunk);
        if (hunk == 1)
            unstage.refusal = discard.refusal = unchanged;
        add("apply.whitespace=fix: unstage " + n, unstage, {"apply.whitespace=fix"});
        add("apply.whitespace=fix: discard " + n, discard, {"apply.whitespace=fix"});
    }
    // With blank-at-eol off, "new 3 " keeps its trailing blank, while tab-in-indent still has the
    // tab before "new 3b" corrected.
    add("apply.whitespace=strip, core.whitespace: stage", changed("w.txt", wsBase, wsWork, Action::stage, 0),
        {"apply.whitespace=strip", "core.whitespace=-blank-at-eol,tab-in-indent"});
    add("apply.whitespace=fix, core.whitespace: discard", changed("w.txt", wsBase, wsWork, Action::discard, 2),
        {"apply.whitespace=fix", "core.whitespace=-blank-at-eol,indent-with-non-tab"});
    Case refusedStage = changed("w.txt", wsBase, wsWork, Action::stage, 0);
    refusedStage.refusal = refused;
    add("apply.whitespace=error: stage refused", refusedStage, {"apply.whitespace=error"});
    Case refusedDiscard = changed("w.txt", wsBase, wsWork, Action::discard, 1);
    refusedDiscard.refusal = refused;
    add("apply.whitespace=error-all: discard refused", refusedDiscard, {"apply.whitespace=error-all"});
    add("apply.whitespace=error: a clean hunk is staged", changed("f.txt", threeChangesBase(), threeChanges(), Action::stage, 1),
        {"apply.whitespace=error"});
}

void expectRowSameAsGitsOwn(RepoTemplates &templates)
{
    QFETCH(Case, row);
    QFETCH(QStringList, settings);
    QFETCH(QStringList, repoSettings);
    expectSameAsGitsOwn(templates, row, settings, repoSettings);
}

} // namespace PelkTest
