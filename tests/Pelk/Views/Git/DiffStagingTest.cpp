// Hunk and line staging against real repositories: after each action "git diff --cached" and
// "git diff" equal those of a repository the test builds itself from the contents it expects.
#include "TestRegistry.h"
#include "TempTree.h"
#include "DiffTestSupport.h"
#include "../../../PelkCore/Git/GitFixture.h"

#include "Git/UnifiedDiff.h"
#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"
#include "Views/Git/DiffView.h"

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
    const QList<QByteArrayView> lines = diffTextLines(hunk.body);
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
        QCOMPARE(work.hunkBanner(), std::optional<QString>("Hunk staged. Reload diff to see updated state."));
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
        QCOMPARE(staged.hunkBanner(), std::optional<QString>("Hunk unstaged. Reload diff to see updated state."));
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
        QCOMPARE(staged.hunkBanner(), std::optional<QString>("Hunk unstaged. Reload diff to see updated state."));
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

    // The user's settings that change how diffs look (no prefixes, mnemonic prefixes, colours
    // always) change nothing, and the repository's text conversion and external diff programs
    // never run, for the diff or the blame.
    void settingsOfTheUserAndTheRepository()
    {
        Fixture fx("notes.txt");
        const Sample s = sample("crlf");
        fx.commit(s.head());
        fx.write(s.changed());
        TestGitConfig hostile;
        for (const auto &[key, value] : {std::pair{"diff.noprefix", "true"}, {"diff.mnemonicPrefix", "true"}, {"color.ui", "always"}})
            hostile.set(QString::fromLatin1(key), QString::fromLatin1(value));
        TempTree scripts;
        const QString marker = scripts.path("ran");
        const QString program = scripts.makeFile("convert", "#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\ncat \"$1\"\n");
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        fx.repo().write(".git/info/attributes", "*.txt diff=convert\n");
        fx.repo().git({"config", "diff.convert.textconv", program});
        fx.repo().git({"config", "diff.external", program});

        DiffView work(fx.root(), fx.file(), false);
        loadView(work);
        QVERIFY(work.raw().startsWith("diff --git a/notes.txt b/notes.txt\n"));
        QVERIFY(!work.raw().contains('\x1b'));
        blockingWait(work.stageHunk(hunkWith(work.raw(), "-" + s.x), false));
        QCOMPARE(work.hunkBanner(), std::optional<QString>("Hunk staged. Reload diff to see updated state."));
        work.setShowBlame(true);
        QTRY_VERIFY(!work.blameLoading());
        QVERIFY(!work.blameByNewLine().isEmpty());
        QVERIFY(!QFile::exists(marker));
    }
};

PELK_TEST_CLASS(DiffStagingTest)
#include "DiffStagingTest.moc"
