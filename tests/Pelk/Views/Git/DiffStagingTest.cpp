// Hunk and line staging against real repositories: after each action "git diff --cached" and
// "git diff" equal those of a repository the test builds itself from the contents it expects.
#include "TestRegistry.h"
#include "TempTree.h"
#include "DiffTestSupport.h"
#include "../../../PelkCore/Git/GitFixture.h"

#include "Git/UnifiedDiff.h"
#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"
#include "Views/Git/DiffHunksPanel.h"
#include "Views/Git/DiffView.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

using Lines = QList<QByteArray>;

// A file with three places that change, far enough apart for three hunks: one line replaced by
// two (line 3), two lines removed (lines 15 and 16), and the last line changed.
struct Sample
{
    QByteArray eol = "\n";
    bool finalEol = true;
    QByteArray filler; // "%1" is the line's number
    QByteArray x;      // replaced by y1 and y2
    QByteArray y1;
    QByteArray y2;
    Lines removed;
    QByteArray last;
    QByteArray lastChanged;

    QByteArray compose(const Lines &site1, bool removedGone, bool lastChangedToo) const
    {
        Lines lines;
        const auto fill = [&](int from, int to) {
            for (int i = from; i <= to; ++i)
                lines << QByteArray(filler).replace("%1", QByteArray::number(i));
        };
        fill(1, 2);
        lines << site1;
        fill(4, 14);
        if (!removedGone)
            lines << removed;
        fill(17, 27);
        lines << (lastChangedToo ? lastChanged : last);
        QByteArray text = lines.join(eol);
        if (finalEol)
            text += eol;
        return text;
    }
    QByteArray head() const { return compose({x}, false, false); }
    QByteArray changed() const { return compose({y1, y2}, true, true); }
};

Sample sample(const QString &kind)
{
    Sample s;
    if (kind == QLatin1String("latin-1")) {
        s = {"\n", true, "ligne %1 \xe9t\xe9", "caf\xe9 noir", "caf\xe9 cr\xe8me", "th\xe9 vert", {"r\xe9sum\xe9 1", "r\xe9sum\xe9 2"},
             "derni\xe8re", "derni\xe8re ligne \xe0 jour"};
    } else if (kind == QLatin1String("crlf")) {
        s = {"\r\n", true, "line %1", "black coffee", "white coffee", "green tea", {"summary 1", "summary 2"}, "last", "last, updated"};
    } else if (kind == QLatin1String("no newline at end")) {
        s = {"\n", false, "line %1", "black coffee", "white coffee", "green tea", {"summary 1", "summary 2"}, "last", "last, updated"};
    } else {
        // Removed comments "-- old comment" and "--" read "--- old comment" and "---" in the
        // diff, and the added "++ added" reads "+++ added".
        s = {"\n", true, "select %1;", "select 'x';", "select 'y';", "++ added", {"-- old comment", "--"}, "commit;", "commit; -- done"};
    }
    return s;
}

// The ids of the body lines of a hunk that read exactly so (a carriage return aside).
QSet<int> idsOf(const DiffHunk &hunk, const Lines &wanted)
{
    QSet<int> ids;
    const QList<QByteArrayView> lines = diffTextLines(hunk.body());
    for (int id = 0; id < lines.size(); ++id) {
        QByteArrayView line = lines.at(id);
        if (line.endsWith('\r'))
            line.chop(1);
        if (wanted.contains(line.toByteArray()))
            ids.insert(id);
    }
    return ids;
}

// The hunk whose body holds this line.
DiffHunk hunkWith(const QByteArray &raw, const QByteArray &line)
{
    for (const DiffHunk &hunk : extractHunks(raw)) {
        if (!idsOf(hunk, {line}).isEmpty())
            return hunk;
    }
    qWarning("no hunk holds %s", line.constData());
    return {};
}

class Fixture
{
public:
    explicit Fixture(const QByteArray &name = "f.txt") : m_name(name)
    {
        m_repo.git({"config", "core.autocrlf", "false"});
    }
    const GitRepo &repo() const { return m_repo; }
    QUrl root() const { return m_repo.url(); }
    QUrl file() const { return FileNameCodec::fileUrl(FileNameCodec::decode(QByteArray(QFile::encodeName(m_repo.path()) + '/' + m_name))); }
    void write(const QByteArray &contents) const { writeRaw(QFile::encodeName(m_repo.path()) + '/' + m_name, contents); }
    void commit(const QByteArray &contents)
    {
        write(contents);
        m_head = contents;
        m_repo.git({"add", "-A"});
        m_repo.git({"commit", "-q", "-m", "base"});
    }
    // Whether the repository's diffs are those of the expected index and work tree.
    bool holds(const QByteArray &index, const QByteArray &work)
    {
        const RepoDiffs expected = expectedDiffs(m_tree.path(QStringLiteral("expected%1").arg(m_checks++)), {{m_name, m_head, index, work}});
        const RepoDiffs actual = diffsOf(m_repo.path());
        if (actual == expected)
            return true;
        qWarning("staged:\n%s\nwanted:\n%s\nwork tree:\n%s\nwanted:\n%s", actual.staged.constData(), expected.staged.constData(),
                 actual.unstaged.constData(), expected.unstaged.constData());
        return false;
    }

private:
    TestGitConfig m_config;
    TempTree m_tree;
    GitRepo m_repo{m_tree.path("repo")};
    QByteArray m_name;
    QByteArray m_head;
    int m_checks = 0;
};

// Under diff.renames=copies, "new.txt" is a changed copy of the committed "old.txt", whose own
// change is staged with it.
struct StagedCopy
{
    Fixture fx{"old.txt"};
    const Sample s = sample(QStringLiteral("sql comments"));
    std::optional<TestGitConfig> user; // made after the commit, which needs the test's identity
    QByteArray oldChanged;

    StagedCopy()
    {
        fx.commit(s.head());
        user.emplace().set(QStringLiteral("diff.renames"), QStringLiteral("copies"));
        writeRaw(QFile::encodeName(fx.repo().filePath("new.txt")), s.changed());
        oldChanged = QByteArray(s.head()).replace("select 20;", "select 'twenty';");
        fx.write(oldChanged);
        fx.repo().git({"add", "-A"});
    }
};

void loadView(DiffView &view)
{
    blockingWait(view.load());
}

} // namespace

class DiffStagingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTrips_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"latin-1", "crlf", "no newline at end", "sql comments"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void roundTrips()
    {
        QFETCH(QString, kind);
        const Sample s = sample(kind);
        Fixture fx;
        fx.commit(s.head());
        fx.write(s.changed());

        DiffView work(fx.root(), fx.file(), false);
        loadView(work);
        QCOMPARE(extractHunks(work.raw()).size(), 3);

        // A whole hunk, then two of its lines, then the last one, from the work tree's side.
        blockingWait(work.stageHunk(hunkWith(work.raw(), "-" + s.removed.first()), false));
        QCOMPARE(work.hunkBanner(), std::optional<QString>("Hunk staged."));
        QVERIFY(fx.holds(s.compose({s.x}, true, false), s.changed()));
        QCOMPARE(extractHunks(work.raw()).size(), 2); // reloaded

        DiffHunk first = hunkWith(work.raw(), "-" + s.x);
        blockingWait(work.stagePartialHunk(first, idsOf(first, {"-" + s.x, "+" + s.y1})));
        QCOMPARE(work.hunkBanner(), std::optional<QString>("Staged 2 lines from this hunk."));
        QVERIFY(fx.holds(s.compose({s.y1}, true, false), s.changed()));

        first = hunkWith(work.raw(), "+" + s.y2);
        blockingWait(work.stagePartialHunk(first, idsOf(first, {"+" + s.y2})));
        QCOMPARE(work.hunkBanner(), std::optional<QString>("Staged 1 line from this hunk."));
        QVERIFY(fx.holds(s.compose({s.y1, s.y2}, true, false), s.changed()));

        blockingWait(work.discardHunk(hunkWith(work.raw(), "+" + s.lastChanged)));
        QCOMPARE(work.hunkBanner(), std::optional<QString>("Hunk discarded from working tree."));
        QVERIFY(fx.holds(s.compose({s.y1, s.y2}, true, false), s.compose({s.y1, s.y2}, true, false)));
        QVERIFY(work.raw().isEmpty());

        // From a sheet of staged changes: a whole hunk, then one line, leave the index.
        DiffView staged(fx.root(), fx.file(), true);
        loadView(staged);
        blockingWait(staged.stageHunk(hunkWith(staged.raw(), "-" + s.removed.first()), true));
        QCOMPARE(staged.hunkBanner(), std::optional<QString>("Hunk unstaged."));
        QVERIFY(fx.holds(s.compose({s.y1, s.y2}, false, false), s.compose({s.y1, s.y2}, true, false)));

        first = hunkWith(staged.raw(), "+" + s.y1);
        blockingWait(staged.stagePartialHunk(first, idsOf(first, {"+" + s.y1})));
        QCOMPARE(staged.hunkBanner(), std::optional<QString>("Unstaged 1 line from this hunk."));
        QVERIFY(fx.holds(s.compose({s.y2}, false, false), s.compose({s.y1, s.y2}, true, false)));
    }

    // Unstaging a hunk of a renamed file takes back that change only: the rename stays staged.
    void renameStaysStaged()
    {
        Fixture fx("old.txt");
        const Sample s = sample("crlf");
        fx.commit(s.head());
        fx.repo().git({"mv", "old.txt", "new.txt"});
        writeRaw(QFile::encodeName(fx.repo().filePath("new.txt")), s.changed());
        fx.repo().git({"add", "-A"});
        DiffView staged(fx.root(), std::nullopt, true);
        loadView(staged);
        QVERIFY(staged.raw().contains("rename from old.txt"));
        blockingWait(staged.stageHunk(hunkWith(staged.raw(), "-" + s.x), true));
        QCOMPARE(staged.hunkBanner(), std::optional<QString>("Hunk unstaged."));
        TempTree expected;
        const RepoDiffs wanted = expectedDiffs(expected.path("e"), {{"old.txt", s.head(), std::nullopt, std::nullopt},
                                                                     {"new.txt", std::nullopt, s.compose({s.x}, true, true), s.changed()}});
        QCOMPARE(diffsOf(fx.repo().path()), wanted);
        QCOMPARE(fx.repo().git({"status", "--porcelain"}), QByteArray("RM old.txt -> new.txt\n"));
    }

    // A file whose name is not UTF-8: its hunk and its lines stage like any other.
    void nameThatIsNotUtf8()
    {
        const QByteArray name = "caf\xe9.txt";
        Fixture fx(name);
        const Sample s = sample("latin-1");
        fx.commit(s.head());
        fx.write(s.changed());
        DiffView work(fx.root(), fx.file(), false);
        loadView(work);
        QCOMPARE(extractHunks(work.raw()).size(), 3);
        blockingWait(work.stageHunk(hunkWith(work.raw(), "-" + s.removed.first()), false));
        const DiffHunk first = hunkWith(work.raw(), "-" + s.x);
        blockingWait(work.stagePartialHunk(first, idsOf(first, {"+" + s.y2})));
        QCOMPARE(work.hunkBanner(), std::optional<QString>("Staged 1 line from this hunk."));
        QVERIFY(fx.holds(s.compose({s.x, s.y2}, true, false), s.changed()));
    }

    // A hunk whose context changed in the index since the diff was read: git refuses the
    // patch, the banner says so, nothing changes and the diff on screen stays.
    void contextChangedMeanwhile()
    {
        Fixture fx;
        const Sample s = sample("sql comments");
        fx.commit(s.head());
        fx.write(s.changed());
        DiffView work(fx.root(), fx.file(), false);
        loadView(work);
        const QByteArray shown = work.raw();
        const DiffHunk hunk = hunkWith(shown, "-" + s.x);

        const QByteArray other = QByteArray(s.head()).replace("select 2;", "select 'two';");
        fx.write(other);
        fx.repo().git({"add", "-A"});
        fx.write(s.changed());
        const RepoDiffs before = diffsOf(fx.repo().path());
        blockingWait(work.stageHunk(hunk, false));
        QVERIFY2(work.hunkBanner()->startsWith("Failed: error: patch failed: f.txt:"), qPrintable(*work.hunkBanner()));
        QCOMPARE(diffsOf(fx.repo().path()), before);
        QCOMPARE(work.raw(), shown);
        QVERIFY(!work.hunkActionInFlight());
    }

    // A binary change has no hunk: the panel lists none and nothing can be staged from it.
    void binaryChange()
    {
        Fixture fx("p.bin");
        fx.commit(QByteArray("\x89PNG\0\1\2", 7));
        fx.write(QByteArray("\x89PNG\0\3\4", 7));
        DiffView work(fx.root(), fx.file(), false);
        loadView(work);
        QVERIFY(work.raw().contains("Binary files a/p.bin and b/p.bin differ"));
        QVERIFY(extractHunks(work.raw()).isEmpty());
        QCOMPARE(Pelk::parseDiff(work.raw()).size(), 3);
    }

    // Picking some lines of a removed file stages those removals and keeps the file; picking
    // some lines of a newly added file unstages those lines and keeps it staged.
    void wholeFileCreationsAndRemovals()
    {
        Fixture fx("gone.txt");
        fx.commit("one\ntwo\nthree\n");
        ::unlink(QFile::encodeName(fx.repo().filePath("gone.txt")).constData());
        DiffView work(fx.root(), fx.file(), false);
        loadView(work);
        DiffHunk hunk = hunkWith(work.raw(), "-two");
        blockingWait(work.stagePartialHunk(hunk, idsOf(hunk, {"-two"})));
        QCOMPARE(work.hunkBanner(), std::optional<QString>("Staged 1 line from this hunk."));
        QCOMPARE(fx.repo().git({"show", ":gone.txt"}), QByteArray("one\nthree\n"));

        fx.repo().write("added.txt", "a\nb\nc\n");
        fx.repo().git({"add", "added.txt"});
        DiffView staged(fx.root(), fx.repo().url("added.txt"), true);
        loadView(staged);
        hunk = hunkWith(staged.raw(), "+b");
        blockingWait(staged.stagePartialHunk(hunk, idsOf(hunk, {"+a", "+c"})));
        QCOMPARE(staged.hunkBanner(), std::optional<QString>("Unstaged 2 lines from this hunk."));
        QCOMPARE(fx.repo().git({"show", ":added.txt"}), QByteArray("b\n"));
    }

    // The user's and the repository's settings that change how diffs look change nothing the
    // hunk actions do (a diff.context of 0 once put removed lines back at the end of the file),
    // and the repository's text conversion and external diff programs never run, for the diff
    // or the blame.
    void settingsOfTheUserAndTheRepository_data()
    {
        QTest::addColumn<QStringList>("settings"); // key=value, the user's configuration
        QTest::addColumn<QByteArray>("diffOptions"); // GIT_DIFF_OPTS in the application's environment
        const auto row = [](const char *name, const QStringList &settings, const QByteArray &options = {}) {
            QTest::newRow(name) << settings << options;
        };
        row("no prefixes, colours always", {"diff.noprefix=true", "color.ui=always"});
        row("mnemonic prefixes", {"diff.mnemonicPrefix=true"});
        row("diff.context 0", {"diff.context=0"});
        row("diff.context 1", {"diff.context=1"});
        row("diff.context 10", {"diff.context=10"});
        row("diff.interHunkContext", {"diff.interHunkContext=20"});
        row("diff.suppressBlankEmpty", {"diff.suppressBlankEmpty=true"});
        row("diff.indentHeuristic off", {"diff.indentHeuristic=false"});
        row("diff.algorithm", {"diff.algorithm=histogram"});
        row("GIT_DIFF_OPTS=-u0", {}, "-u0");
    }
    void settingsOfTheUserAndTheRepository()
    {
        QFETCH(QStringList, settings);
        QFETCH(QByteArray, diffOptions);
        Fixture fx("notes.txt");
        const Sample s = sample("crlf");
        fx.commit(s.head());
        fx.write(s.changed());
        TestGitConfig user;
        for (const QString &setting : std::as_const(settings))
            user.set(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        if (!diffOptions.isEmpty())
            qputenv("GIT_DIFF_OPTS", diffOptions);
        const auto unset = qScopeGuard([] { qunsetenv("GIT_DIFF_OPTS"); });
        TempTree scripts;
        const QString marker = scripts.path("ran");
        const QString program = scripts.makeFile("convert", "#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\ncat \"$1\"\n");
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        fx.repo().write(".git/info/attributes", "*.txt diff=convert\n");
        fx.repo().git({"config", "diff.convert.textconv", program});
        fx.repo().git({"config", "diff.external", program});
        qputenv("GIT_EXTERNAL_DIFF", QFile::encodeName(program));
        const auto unsetExternal = qScopeGuard([] { qunsetenv("GIT_EXTERNAL_DIFF"); });

        DiffView work(fx.root(), fx.file(), false);
        loadView(work);
        QVERIFY(work.raw().startsWith("diff --git a/notes.txt b/notes.txt\n"));
        QVERIFY(!work.raw().contains('\x1b'));
        QCOMPARE(extractHunks(work.raw()).size(), 3);
        blockingWait(work.stageHunk(hunkWith(work.raw(), "-" + s.x), false));
        QCOMPARE(work.hunkBanner(), std::optional<QString>("Hunk staged."));
        QVERIFY(fx.holds(s.compose({s.y1, s.y2}, false, false), s.changed()));
        blockingWait(work.discardHunk(hunkWith(work.raw(), "-" + s.removed.first())));
        QCOMPARE(work.hunkBanner(), std::optional<QString>("Hunk discarded from working tree."));
        QVERIFY(fx.holds(s.compose({s.y1, s.y2}, false, false), s.compose({s.y1, s.y2}, false, true)));

        DiffView staged(fx.root(), fx.file(), true);
        loadView(staged);
        blockingWait(staged.stageHunk(hunkWith(staged.raw(), "+" + s.y1), true));
        QCOMPARE(staged.hunkBanner(), std::optional<QString>("Hunk unstaged."));
        QVERIFY(fx.holds(s.head(), s.compose({s.y1, s.y2}, false, true)));

        work.setShowBlame(true);
        QTRY_VERIFY(!work.blameLoading());
        QVERIFY(!work.blameByNewLine().isEmpty());
        QVERIFY(!QFile::exists(marker));
    }

    // Lines picked at a missing final newline: the notice never leaves two lines joined, and
    // the result is what the picked lines say, from either sheet.
    void linesAtAMissingFinalNewline_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("work");
        QTest::addColumn<bool>("fromStaged"); // the change is staged and lines are taken out again
        QTest::addColumn<Lines>("picked");
        QTest::addColumn<QByteArray>("index"); // after the pick
        QTest::newRow("appended: the new line") << QByteArray("a\nb") << QByteArray("a\nb\nc\n") << false << Lines{"+c"}
                                                << QByteArray("a\nb\nc\n");
        QTest::newRow("appended: the line re-ended") << QByteArray("a\nb") << QByteArray("a\nb\nc\n") << false << Lines{"+b"}
                                                     << QByteArray("a\nb\nb\n");
        QTest::newRow("appended: the old end taken") << QByteArray("a\nb") << QByteArray("a\nb\nc\n") << false << Lines{"-b"}
                                                     << QByteArray("a\n");
        QTest::newRow("appended: old and new end") << QByteArray("a\nb") << QByteArray("a\nb\nc\n") << false << Lines{"-b", "+b"}
                                                   << QByteArray("a\nb\n");
        QTest::newRow("removed to no end: the new last line") << QByteArray("a\nb\nc\n") << QByteArray("a\nb") << false
                                                              << Lines{"+b"} << QByteArray("a\nb\nc\nb");
        QTest::newRow("removed to no end: one removal") << QByteArray("a\nb\nc\n") << QByteArray("a\nb") << false << Lines{"-c"}
                                                        << QByteArray("a\nb\n");
        QTest::newRow("last line changed: its removal") << QByteArray("x\nlast") << QByteArray("x\nlast, changed") << false
                                                        << Lines{"-last"} << QByteArray("x\n");
        QTest::newRow("last line changed: its new text") << QByteArray("x\nlast") << QByteArray("x\nlast, changed") << false
                                                         << Lines{"+last, changed"} << QByteArray("x\nlast\nlast, changed");
        QTest::newRow("staged append: the new line taken out") << QByteArray("a\nb") << QByteArray("a\nb\nc\n") << true
                                                               << Lines{"+c"} << QByteArray("a\nb\n");
        // Taking out only the line end that "c" needs after "b" would join them: b keeps it.
        QTest::newRow("staged append: the line end kept while a line follows")
            << QByteArray("a\nb") << QByteArray("a\nb\nc\n") << true << Lines{"-b", "+b"} << QByteArray("a\nb\nc\n");
    }
    void linesAtAMissingFinalNewline()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, work);
        QFETCH(bool, fromStaged);
        QFETCH(Lines, picked);
        QFETCH(QByteArray, index);
        Fixture fx;
        fx.commit(head);
        fx.write(work);
        if (fromStaged)
            fx.repo().git({"add", "-A"});
        DiffView view(fx.root(), fx.file(), fromStaged);
        loadView(view);
        const DiffHunk hunk = hunkWith(view.raw(), picked.first());
        blockingWait(view.stagePartialHunk(hunk, idsOf(hunk, picked)));
        QVERIFY2(!view.hunkBanner()->startsWith(QLatin1String("Failed")), qPrintable(*view.hunkBanner()));
        QVERIFY(fx.holds(index, work));
    }

    // An unmerged file's diff is git's combined diff; its hunks are shown but offer nothing
    // that could only fail.
    void conflictOffersNoHunkAction()
    {
        TestGitConfig config;
        TempTree tree;
        const GitRepo repo(tree.path("repo"));
        repo.makeConflict({"c.txt"});
        DiffView view(repo.url(), repo.url("c.txt"), false);
        view.setShowHunks(true);
        loadView(view);
        QVERIFY2(view.raw().startsWith("diff --cc c.txt"), view.raw().constData());
        QCOMPARE(extractHunks(view.raw()).size(), 1);
        for (const char *button : {"Stage", "Discard", "Edit lines…"})
            QVERIFY2(!view.hunksPanel()->rowButton(0, QString::fromUtf8(button)), button);
    }

    // After a hunk action in a sheet of the whole repository only the acted-on file's diff is
    // read again (a name git quotes by its bytes), and the text shown is the one a whole read
    // gives. A rename or copy is read whole (no path given): git pairs its files across the
    // whole diff.
    void actionReadsOnlyItsFilesDiff_data()
    {
        QTest::addColumn<QByteArray>("name");  // the file acted on
        QTest::addColumn<QByteArray>("from");  // staged as a rename ("R") or copy ("C") of this; empty: none
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("paths");        // the paths of the diff read after the action
        QTest::newRow("plain name") << QByteArray("f.txt") << QByteArray() << "" << 1;
        QTest::newRow("name with a space") << QByteArray("my notes.txt") << QByteArray() << "" << 1;
        QTest::newRow("name git quotes") << QByteArray("caf\xc3\xa9 \"q\".txt") << QByteArray() << "" << 1;
        QTest::newRow("tab and backslash") << QByteArray("a\tb\\c.txt") << QByteArray() << "" << 1;
        QTest::newRow("not UTF-8") << QByteArray("caf\xe9.txt") << QByteArray() << "" << 1;
        QTest::newRow("staged rename") << QByteArray("new name.txt") << QByteArray("old.txt") << "R" << 0;
        QTest::newRow("staged copy") << QByteArray("new.txt") << QByteArray("old.txt") << "C" << 0;
    }
    void actionReadsOnlyItsFilesDiff()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, from);
        QFETCH(QString, how);
        QFETCH(int, paths);
        TestGitConfig user;
        user.set(QStringLiteral("diff.renames"), how == QLatin1String("C") ? QStringLiteral("copies") : QStringLiteral("true"));
        TempTree tree;
        const GitRepo repo(tree.path("repo"));
        const QByteArray root = QFile::encodeName(repo.path()) + '/';
        const Sample s = sample("sql comments");
        writeRaw(root + (from.isEmpty() ? name : from), s.head());
        writeRaw(root + "zz other.txt", s.head());
        repo.git({"add", "-A"});
        repo.git({"commit", "-q", "-m", "base"});
        if (how == QLatin1String("R"))
            QVERIFY(QFile::rename(QFile::decodeName(root + from), QFile::decodeName(root + name)));
        if (how == QLatin1String("C"))
            writeRaw(root + from, QByteArray(s.head()).replace("select 20;", "select 'twenty';"));
        writeRaw(root + name, s.changed());
        writeRaw(root + "zz other.txt", QByteArray(s.head()).replace("select 5;", "select 'five';"));
        const bool staged = !how.isEmpty();
        if (staged)
            repo.git({"add", "-A"});

        DiffView view(repo.url(), std::nullopt, staged);
        loadView(view);
        QVERIFY2(!staged || view.raw().contains(how == QLatin1String("R") ? "rename from" : "copy from"), view.raw().constData());
        FakeGit fake(FakeGit::Mode::Wrapper);
        fake.putFirstOnPath();
        blockingWait(view.stageHunk(hunkWith(view.raw(), "-" + s.x), staged));
        QCOMPARE(view.hunkBanner(), std::optional<QString>(staged ? "Hunk unstaged." : "Hunk staged."));

        std::optional<QStringList> read;
        for (const FakeGit::Call &call : fake.calls()) {
            if (call.arguments.contains(QStringLiteral("diff"))) {
                const qsizetype dashes = call.arguments.indexOf(QStringLiteral("--"));
                read = dashes < 0 ? QStringList() : call.arguments.mid(dashes + 1);
            }
        }
        QVERIFY(read);
        QCOMPARE(read->size(), paths);
        DiffView whole(repo.url(), std::nullopt, staged);
        loadView(whole);
        QCOMPARE(view.raw(), whole.raw());
        QVERIFY(view.raw().contains("zz other.txt"));
    }

    // Whether a hunk's file is read through a filter is asked of git only where the
    // configuration names a driver with a clean or process command (the kept answer of the
    // read guard says so), and the filter runs, to hash the file as git reads it, only for a
    // file whose attributes name such a driver: a repository without one costs a hunk action
    // no process more.
    void filterLookupsOnlyWhereADriverReads_data()
    {
        QTest::addColumn<QStringList>("settings"); // the repository's configuration
        QTest::addColumn<QByteArray>("attributes");
        QTest::addColumn<int>("lookups"); // check-attr of "filter"
        QTest::addColumn<int>("hashes");  // hash-object, the filter running
        QTest::addColumn<bool>("noted");  // the sheet says it shows the file as it lies
        const QByteArray ours("*.sql filter=x\n");
        QTest::newRow("no driver") << QStringList() << ours << 0 << 0 << false;
        QTest::newRow("a driver that only smudges") << QStringList{"filter.x.smudge=cat"} << ours << 0 << 0 << false;
        QTest::newRow("a cleaning driver of other files") << QStringList{"filter.x.clean=cat"} << QByteArray("*.md filter=x\n") << 1 << 0
                                                          << false;
        QTest::newRow("a cleaning driver of the file's") << QStringList{"filter.x.clean=cat"} << ours << 1 << 1 << true;
        QTest::newRow("a process driver of the file's") << QStringList{"filter.x.process=cat"} << ours << 1 << 1 << true;
    }
    void filterLookupsOnlyWhereADriverReads()
    {
        QFETCH(QStringList, settings);
        QFETCH(QByteArray, attributes);
        QFETCH(int, lookups);
        QFETCH(int, hashes);
        QFETCH(bool, noted);
        Fixture fx("f.sql");
        const Sample s = sample("sql comments");
        fx.repo().write(".gitattributes", attributes);
        fx.commit(s.head());
        for (const QString &setting : std::as_const(settings))
            fx.repo().git({"config", setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1)});
        fx.write(s.changed());
        DiffView work(fx.root(), fx.file(), false);
        QSignalSpy found(&work, &DiffView::filterNoteFound);
        loadView(work);
        // The note's own lookup, once the diff is shown, is not the action's.
        QTRY_COMPARE(found.count(), 1);
        QCOMPARE(work.filterNote().has_value(), noted);
        FakeGit fake(FakeGit::Mode::Wrapper);
        fake.putFirstOnPath();
        blockingWait(work.stageHunk(hunkWith(work.raw(), "-" + s.x), false));
        QCOMPARE(work.hunkBanner(), std::optional<QString>("Hunk staged."));
        int lookedUp = 0;
        int hashed = 0;
        for (const FakeGit::Call &call : fake.calls()) {
            lookedUp += call.arguments.contains(QStringLiteral("check-attr")) && call.arguments.contains(QStringLiteral("filter")) ? 1 : 0;
            hashed += call.arguments.contains(QStringLiteral("hash-object")) ? 1 : 0;
        }
        QCOMPARE(lookedUp, lookups);
        QCOMPARE(hashed, hashes);
        QVERIFY(fx.holds(s.compose({s.y1, s.y2}, false, false), s.changed()));
    }

    // A staged copy: unstaging a hunk of the copy takes back that change of the new file only;
    // the copy stays staged and so does the change of the file it came from.
    void copyStaysStaged()
    {
        StagedCopy copy;
        const Fixture &fx = copy.fx;
        const Sample &s = copy.s;
        DiffView staged(fx.root(), std::nullopt, true);
        loadView(staged);
        QVERIFY2(staged.raw().contains("copy from old.txt\ncopy to new.txt"), staged.raw().constData());
        blockingWait(staged.stageHunk(hunkWith(staged.raw(), "+" + s.y1), true));
        QCOMPARE(staged.hunkBanner(), std::optional<QString>("Hunk unstaged."));
        QCOMPARE(fx.repo().git({"show", ":old.txt"}), copy.oldChanged);
        QCOMPARE(fx.repo().git({"show", ":new.txt"}), s.compose({s.x}, true, true));
    }

    // The file a copy came from: once its only hunk is unstaged it is no longer changed, so
    // git finds no copy and the other file shows as added; its section is read again with the
    // rest, not kept saying "copy from".
    void actionOnACopysSourceReadsTheCopyAgain()
    {
        StagedCopy copy;
        const Fixture &fx = copy.fx;
        DiffView staged(fx.root(), std::nullopt, true);
        loadView(staged);
        QVERIFY2(staged.raw().contains("copy from old.txt\ncopy to new.txt"), staged.raw().constData());
        blockingWait(staged.stageHunk(hunkWith(staged.raw(), "+select 'twenty';"), true));
        QCOMPARE(staged.hunkBanner(), std::optional<QString>("Hunk unstaged."));
        DiffView whole(fx.root(), std::nullopt, true);
        loadView(whole);
        QVERIFY2(!whole.raw().contains("copy from"), whole.raw().constData());
        QCOMPARE(staged.raw(), whole.raw());
    }
};

PELK_TEST_CLASS(DiffStagingTest)
#include "DiffStagingTest.moc"
