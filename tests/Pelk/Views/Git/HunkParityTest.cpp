// Every hunk action of the diff sheet leaves the index and the work tree exactly as git's own
// interactive commands do. Each row builds a repository, copies it, acts with the diff sheet on
// one copy and with "git add -p", "git reset -p" or "git checkout -p" on the other, then
// compares both byte for byte: the staged and unstaged diffs, the index entries and every file
// of the work tree. Where git itself cannot apply a hunk, both sides stay as they were.
#include "TestRegistry.h"
#include "TempTree.h"
#include "DiffTestSupport.h"
#include "../../../PelkCore/Git/GitFixture.h"

#include "Git/UnifiedDiff.h"
#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"
#include "Views/Git/DiffView.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <functional>

using namespace Pelk;
using namespace PelkTest;

namespace {

QByteArray numbered(int from, int to, const QByteArray &eol = "\n")
{
    QByteArray text;
    for (int i = from; i <= to; ++i)
        text += "line " + QByteArray::number(i) + eol;
    return text;
}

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
    QProcess process;
    process.setWorkingDirectory(twin.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("GIT_DIFF_OPTS"));
    environment.remove(QStringLiteral("GIT_EXTERNAL_DIFF"));
    process.setProcessEnvironment(environment);
    process.start(realGit(), arguments);
    process.write(answers);
    process.closeWriteChannel();
    process.waitForFinished(60000);
}

enum class Action { stage, unstage, discard };

struct Case
{
    std::function<void(const GitRepo &)> make; // leaves the repository in the state to act on
    QByteArray file;
    Action action = Action::stage;
    int hunk = 0;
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

        const QByteArray base = threeChangesBase();
        const QByteArray work = threeChanges();
        const auto add = [](const char *name, const Case &row, const QStringList &settings = {}) {
            QTest::newRow(name) << row << settings;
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
    }
    void sameAsGitsOwn()
    {
        QFETCH(Case, row);
        QFETCH(QStringList, settings);
        TestGitConfig config;
        for (const QString &setting : std::as_const(settings))
            config.set(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        TempTree tree;
        const GitRepo repo(tree.path("repo"));
        row.make(repo);
        QProcess copy;
        copy.start(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), repo.path(), tree.path("twin")});
        QVERIFY(copy.waitForFinished(60000) && copy.exitCode() == 0);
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
        answer(twin, command, answers);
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
        QVERIFY2(got != before, "the action changed nothing");
    }
};

PELK_TEST_CLASS(HunkParityTest)
#include "HunkParityTest.moc"
