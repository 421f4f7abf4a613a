/*
 * Builds small git repositories for the benches and galleries by writing files and running git
 * through GitService, one blocking step after another. Each maker commits a base and then changes
 * the work tree, so there is something to diff, stage or merge. The makers build on each other:
 * the merge repository starts from the staging one, and that from the gallery one, so a change to
 * an earlier step shows in the later ones. They expect a folder that holds no repository yet.
 */
#include "GitSamples.h"

#include "Git/GitService.h"
#include "Platform/BlockingWait.h"

#include <QDir>
#include <QFile>

namespace PelkBench::GitSamples {

namespace {

// Waits for the command to end, because the next step relies on its result. Errors leave as
// exceptions, and only the merge below catches them.
void git(const QString &folder, QStringList arguments)
{
    Pelk::blockingWait(Pelk::GitService::shared().runRaw(arguments, QUrl::fromLocalFile(folder)));
}

// Stages the paths and commits with a name and address of its own, so it works on a machine
// without a git identity. The default -A takes in every change, removals included. The commit
// covers the whole index, so anything staged earlier goes in too. --date sets the author date
// only; the committer date is the current time, so commit ids differ from run to run.
void commitAs(const QString &folder, const QString &author, const QString &date, const QString &message,
              const QStringList &paths = {QStringLiteral("-A")})
{
    git(folder, QStringList{QStringLiteral("add")} + paths);
    git(folder, {QStringLiteral("-c"), QStringLiteral("user.name=") + author, QStringLiteral("-c"),
                 QStringLiteral("user.email=gallery@example.invalid"), QStringLiteral("commit"), QStringLiteral("-q"),
                 QStringLiteral("--date=") + date, QStringLiteral("-m"), message});
}

// Creates missing parent folders first and replaces the old contents completely.
void write(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(contents);
}

// The branch is named here and not left to the user's git configuration, because
// makeMergeGalleryRepo() later switches back to "main".
void init(const QString &folder)
{
    QDir().mkpath(folder);
    git(folder, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
}

// makeGalleryRepo() edits this text by searching for exact pieces of it. QByteArray::replace()
// changes nothing when a piece is not found, so an edit here, even of spaces, has to be repeated
// in the search strings there.
const char *const firstVersion = R"("""Helpers for half-open ranges of line numbers."""

from dataclasses import dataclass


@dataclass(frozen=True)
class Span:
    start: int
    end: int

    def __len__(self):
        return self.end - self.start

    def contains(self, line):
        return self.start <= line < self.end


def merge(spans):
    """Joins spans that touch or overlap, in order."""
    result = []
    for span in sorted(spans, key=lambda s: s.start):
        if result and span.start <= result[-1].end:
            last = result.pop()
            span = Span(last.start, max(last.end, span.end))
        result.append(span)
    return result


def total(spans):
    return sum(len(span) for span in merge(spans))


def gaps(spans, limit):
    """The lines up to limit that no span covers."""
    covered = merge(spans)
    cursor = 0
    for span in covered:
        if span.start > cursor:
            yield Span(cursor, span.start)
        cursor = span.end
    if cursor < limit:
        yield Span(cursor, limit)


def describe(span):
    # Kept for the old report format.
    return "%d-%d" % (span.start, span.end)
)";

} // namespace

// Leaves two commits by different authors, so blame has more than one to show, and an uncommitted
// edit on top. Returns the edited file.
QUrl makeGalleryRepo(const QString &folder)
{
    init(folder);
    const QString file = folder + QStringLiteral("/src/ranges.py");
    write(file, firstVersion);
    commitAs(folder, QStringLiteral("Ada Lovelace"), QStringLiteral("2024-01-15T09:30:00+00:00"), QStringLiteral("Add span helpers"));
    QByteArray second(firstVersion);
    second.replace("def total(spans):\n    return sum(len(span) for span in merge(spans))",
                   "def total(spans):\n    \"\"\"Lines covered by at least one span.\"\"\"\n    return sum(len(span) for span in merge(spans))");
    second.replace("    result = []\n", "    result = []  # merged so far, by start\n");
    write(file, second);
    commitAs(folder, QStringLiteral("Grace Hopper"), QStringLiteral("2024-03-02T14:05:00+00:00"), QStringLiteral("Document total"));

    // Starts from the second version, so these searches must match the text as the two
    // replacements above left it. The edits fall at the imports, inside merge() and at the end of
    // the file, far enough apart to make three hunks with git's usual three lines of context.
    QByteArray work(second);
    work.replace("from dataclasses import dataclass\n", "from dataclasses import dataclass\nfrom itertools import pairwise\n");
    work.replace("        if result and span.start <= result[-1].end:\n            last = result.pop()\n",
                 "        if result and span.start <= result[-1].end:  # touching spans join too\n"
                 "            last = result[-1]\n            result.pop()\n");
    work.replace("    if cursor < limit:\n        yield Span(cursor, limit)\n",
                 "    if cursor < limit:\n        yield Span(cursor, limit)\n\n\ndef count_gaps(spans, limit):\n"
                 "    return sum(1 for _ in gaps(spans, limit))\n");
    // Cuts out describe(), which directly follows the function added above, so the addition and
    // the removal share one hunk.
    work.replace("\n\ndef describe(span):\n    # Kept for the old report format.\n    return \"%d-%d\" % (span.start, span.end)\n", "\n");
    write(file, work);
    return QUrl::fromLocalFile(file);
}

// Makes a file whose diff has about diffLines lines. Every fourth line changes, and a changed line
// counts twice, as removed and as added, so four file lines give five diff lines. For 1000 diff
// lines the file has 800 lines: 600 unchanged, 200 removed and 200 added. The size never falls
// below 8 lines.
QUrl makeLargeChangeRepo(const QString &folder, int diffLines)
{
    init(folder);
    const int lines = std::max(8, diffLines * 4 / 5);
    QByteArray before;
    QByteArray after;
    before.reserve(lines * 24);
    after.reserve(lines * 24);
    for (int i = 1; i <= lines; ++i) {
        const QByteArray number = QByteArray::number(i);
        before += "line " + number + " of the generated file\n";
        // Only three unchanged lines lie between two changes, so with the usual context they all
        // run together into one big hunk.
        after += (i % 4 == 0 ? "changed line " : "line ") + number + " of the generated file\n";
    }
    const QString file = folder + QStringLiteral("/big.txt");
    write(file, before);
    commitAs(folder, QStringLiteral("Bench"), QStringLiteral("2024-01-01T00:00:00+00:00"), QStringLiteral("Generated file"));
    write(file, after);
    return QUrl::fromLocalFile(file);
}

QUrl makeHunksRepo(const QString &folder, int lines, int hunks)
{
    init(folder);
    QByteArray before;
    QByteArray after;
    // The cast makes the multiplication run in qsizetype, where a large line count does not
    // overflow an int.
    before.reserve(qsizetype(lines) * 32);
    after.reserve(qsizetype(lines) * 32);
    // One changed line every `step` lines: far enough apart that each is a hunk of its own.
    const int step = std::max(8, lines / std::max(1, hunks));
    for (int i = 1; i <= lines; ++i) {
        const QByteArray number = QByteArray::number(i);
        before += "line " + number + " of the generated file\n";
        after += (i % step == step / 2 ? "changed line " : "line ") + number + " of the generated file\n";
    }
    const QString file = folder + QStringLiteral("/hunks.txt");
    write(file, before);
    commitAs(folder, QStringLiteral("Bench"), QStringLiteral("2024-01-01T00:00:00+00:00"), QStringLiteral("Generated file"));
    write(file, after);
    return QUrl::fromLocalFile(file);
}

// Returns the conflicted setup.cfg and not the file the staging repository returns.
QUrl makeMergeGalleryRepo(const QString &folder)
{
    const QUrl staging = makeStagingGalleryRepo(folder);
    // Everything so far is the base; a side branch and main then change the same lines of
    // setup.cfg, and main merges the side branch: a merge stopped on that conflict, with a
    // change merged cleanly beside it.
    write(folder + QStringLiteral("/setup.cfg"), "[metadata]\nname = ranges\nversion = 0.4\n");
    // Commits all that the staging repository left staged, edited or untracked. The tree has to be
    // clean here, or the leftovers would follow the branch switches and get in the way of the
    // merge.
    commitAs(folder, QStringLiteral("Ada Lovelace"), QStringLiteral("2024-03-06T10:00:00+00:00"), QStringLiteral("Release 0.4"));
    git(folder, {QStringLiteral("switch"), QStringLiteral("-q"), QStringLiteral("-c"), QStringLiteral("packaging")});
    write(folder + QStringLiteral("/setup.cfg"), "[metadata]\nname = ranges\nversion = 0.5\nlicense = MIT\n");
    // Only the side branch touches the guide, so this change merges without a conflict.
    write(folder + QStringLiteral("/docs/guide.md"), "# Spans\n\nA span is a half-open range of line numbers.\n\nSee merge().\n");
    commitAs(folder, QStringLiteral("Grace Hopper"), QStringLiteral("2024-03-07T10:00:00+00:00"), QStringLiteral("Version 0.5, MIT"));
    // Puts setup.cfg back to version 0.4, so that the next edit starts from the common base.
    git(folder, {QStringLiteral("switch"), QStringLiteral("-q"), QStringLiteral("main")});
    write(folder + QStringLiteral("/setup.cfg"), "[metadata]\nname = ranges\nversion = 0.4.1\n");
    commitAs(folder, QStringLiteral("Ada Lovelace"), QStringLiteral("2024-03-08T10:00:00+00:00"), QStringLiteral("Fix release 0.4.1"));
    // git ends with an error when a merge stops, so the exception is the expected outcome. Only
    // GitError is caught; others go on to the caller.
    try {
        git(folder, {QStringLiteral("merge"), QStringLiteral("packaging")});
    } catch (const Pelk::GitError &) {
        // stopped on the conflict, as wanted
    }
    Q_UNUSED(staging);
    return QUrl::fromLocalFile(folder + QStringLiteral("/setup.cfg"));
}

// Leaves changes in each state the staging sheet tells apart, on top of the gallery repository.
// Returns the span helpers, whose edit is not staged.
QUrl makeStagingGalleryRepo(const QString &folder)
{
    const QUrl ranges = makeGalleryRepo(folder);
    write(folder + QStringLiteral("/docs/guide.md"), "# Spans\n\nA span is a half-open range of lines.\n");
    write(folder + QStringLiteral("/src/legacy_report.py"), "def report(spans):\n    return ', '.join(map(str, spans))\n");
    write(folder + QStringLiteral("/setup.cfg"), "[metadata]\nname = ranges\nversion = 0.3\n");
    // The paths are listed because the default -A would also commit the pending edit of
    // src/ranges.py, which has to stay in the work tree.
    commitAs(folder, QStringLiteral("Ada Lovelace"), QStringLiteral("2024-03-05T10:00:00+00:00"), QStringLiteral("Docs and packaging"),
             {QStringLiteral("docs"), QStringLiteral("src/legacy_report.py"), QStringLiteral("setup.cfg")});
    // Staged: a new file, an edit, a removal; both: an edit staged and edited again; work tree:
    // the span helpers (the diff shown) and a file not tracked yet.
    write(folder + QStringLiteral("/tests/test_ranges.py"), "from src.ranges import Span, merge\n");
    git(folder, {QStringLiteral("add"), QStringLiteral("tests/test_ranges.py")});
    write(folder + QStringLiteral("/docs/guide.md"), "# Spans\n\nA span is a half-open range of line numbers.\n");
    git(folder, {QStringLiteral("add"), QStringLiteral("docs/guide.md")});
    // git rm deletes the file from the work tree and stages the removal in one go.
    git(folder, {QStringLiteral("rm"), QStringLiteral("-q"), QStringLiteral("src/legacy_report.py")});
    write(folder + QStringLiteral("/setup.cfg"), "[metadata]\nname = ranges\nversion = 0.4\n");
    // add records the contents as they are now, so it must come between the two writes: the last
    // commit has 0.3, the index 0.4 and the work tree 0.4.dev0.
    git(folder, {QStringLiteral("add"), QStringLiteral("setup.cfg")});
    write(folder + QStringLiteral("/setup.cfg"), "[metadata]\nname = ranges\nversion = 0.4.dev0\n");
    write(folder + QStringLiteral("/NOTES.txt"), "try pairwise for gaps\n");
    return ranges;
}

// Commits the files and then rewrites them all, so each is modified and none is staged. It needs
// at least one file, since git refuses an empty commit.
void makeManyChangesRepo(const QString &folder, int files)
{
    init(folder);
    // A hundred files a folder, as a source tree has them.
    const auto path = [&folder](int i) {
        // File 12345 becomes d123/file12345.txt and file 7 becomes d000/file00007.txt. The widths
        // are minimums, so larger numbers just grow longer and stay unique.
        return folder + QStringLiteral("/d%1/file%2.txt").arg(i / 100, 3, 10, QLatin1Char('0')).arg(i, 5, 10, QLatin1Char('0'));
    };
    for (int i = 0; i < files; ++i)
        write(path(i), "first version of file " + QByteArray::number(i) + "\n");
    commitAs(folder, QStringLiteral("Bench"), QStringLiteral("2024-01-01T00:00:00+00:00"), QStringLiteral("Generated files"));
    // The second text is one byte longer than the first, so git can tell the change from the size,
    // even when both writes fall within the same timestamp.
    for (int i = 0; i < files; ++i)
        write(path(i), "second version of file " + QByteArray::number(i) + "\n");
}

} // namespace PelkBench::GitSamples
