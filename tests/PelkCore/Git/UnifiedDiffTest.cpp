/*
 * Checks how a git diff is split into numbered lines, grouped into hunks, laid out in two columns
 * and cut down to patches of picked lines. Most tests come in pairs: the function ending in _data
 * fills a table, and Qt Test runs its namesake once for each row, where QFETCH reads the columns
 * by name. The two describe functions turn results into plain strings, so that the tables can
 * state the expected values as text. The hunks that the patch tests work on come from
 * extractHunks, so a fault there shows in those tests as well.
 */
#include "TestRegistry.h"

#include "Git/UnifiedDiff.h"

#include <QTest>

using namespace Pelk;

namespace {

// "K old new text": the kind's letter (Context, Addition, Deletion, Hunk header, File header,
// Meta), the numbers or "-", and the line's bytes (a carriage return shows as "\r").
QStringList describe(const QByteArray &diff)
{
    // The kind's integer value is the index here, so the order has to follow the enumerators. A
    // kind added after the sixth needs a letter too, or the lookup below reads past the array.
    static const char letters[] = {'C', 'A', 'D', 'H', 'F', 'M'};
    QStringList rows;
    for (const ParsedDiffLine &line : Pelk::parseDiff(diff)) {
        // A side without a number gives "-", which keeps every row at four fields and sets a
        // missing number apart from a real one.
        const auto number = [](std::optional<int> n) { return n ? QString::number(*n) : QStringLiteral("-"); };
        // A line finds its text in the diff passed to it, so this has to be the same diff that was
        // parsed. Latin-1 maps each byte to one character, so bytes that are not UTF-8 survive as
        // well.
        QString text = QString::fromLatin1(line.bytes(diff).toByteArray());
        text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
        // One arg call with all four strings replaces the markers in a single pass. In a chain of
        // calls, a "%4" inside the diff's own text could be taken for a marker.
        rows << QStringLiteral("%1 %2 %3 %4").arg(QString(QLatin1Char(letters[int(line.kind)])), number(line.oldLine()),
                                                  number(line.newLine()), text);
    }
    return rows;
}

QString describe(const DiffHunk &hunk)
{
    // The line with the bar shows where the file header ends and the body begins, so a line that
    // slips from one into the other changes the string. A hunk without a file header has the bar
    // right after its totals.
    return QStringLiteral("[%1] +%2 -%3\n").arg(hunk.label()).arg(hunk.additions).arg(hunk.deletions)
        + QString::fromLatin1(hunk.header) + QStringLiteral("|\n") + QString::fromLatin1(hunk.body().toByteArray());
}

// Ends in a line feed, so that a hunk can be appended directly. The look-alike rows, the worked
// examples and the unchanged patch in hunkPatchOfRename share it.
const QByteArray fileHeader = "diff --git a/f.sql b/f.sql\n"
                              "index 1111111..2222222 100644\n"
                              "--- a/f.sql\n"
                              "+++ b/f.sql\n";

} // namespace

// Qt Test finds the private slots through the meta-object. A failing QCOMPARE or QVERIFY returns
// from the function it stands in, so the checks after it can rely on it.
class UnifiedDiffTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each expected string has the form of describe and keeps the line's marker. Context therefore
    // shows two blanks before its text: in "C 2 2  c" the first separates the fields and the
    // second is the marker.
    void parseDiff_data()
    {
        QTest::addColumn<QByteArray>("diff");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << QByteArray() << QStringList{};
        // The last line counts even when nothing ends it.
        QTest::newRow("no final line feed") << QByteArray("@@ -1 +1 @@\n-a\n+b") << QStringList{"H - - @@ -1 +1 @@", "D 1 - -a", "A - 1 +b"};
        // The first line feed ends "x", the second ends an empty line, and no third line follows.
        // Outside a hunk both are context without numbers.
        QTest::newRow("final line feed is no line") << QByteArray("x\n\n") << QStringList{"C - - x", "C - - "};
        QTest::newRow("two files") << QByteArray("diff --git a/x b/x\nindex 1..2 100644\n--- a/x\n+++ b/x\n@@ -2,2 +2,2 @@\n c\n-d\n+e\n"
                                                 "diff --git a/y b/y\n--- a/y\n+++ b/y\n@@ -1 +1 @@\n-p\n+q\n")
                                   << QStringList{"F - - diff --git a/x b/x", "F - - index 1..2 100644", "F - - --- a/x", "F - - +++ b/x",
                                                  "H - - @@ -2,2 +2,2 @@", "C 2 2  c", "D 3 - -d", "A - 3 +e",
                                                  "F - - diff --git a/y b/y", "F - - --- a/y", "F - - +++ b/y", "H - - @@ -1 +1 @@",
                                                  "D 1 - -p", "A - 1 +q"};
        // Only the line feed ends a line; the carriage return before it belongs to the text. The
        // hunk header is still read with one at its end, as the numbers show.
        QTest::newRow("carriage returns stay") << QByteArray("@@ -1,2 +1,2 @@\r\n a\r\n-b\r\n+c\r\n")
                                               << QStringList{"H - - @@ -1,2 +1,2 @@\\r", "C 1 1  a\\r", "D 2 - -b\\r", "A - 2 +c\\r"};
        // The "Binary files" line is plain context, unlike the two lines above it, and no hunk
        // follows that could give numbers.
        QTest::newRow("binary section") << QByteArray("diff --git a/p.png b/p.png\nindex 1..2 100644\nBinary files a/p.png and b/p.png differ\n")
                                        << QStringList{"F - - diff --git a/p.png b/p.png", "F - - index 1..2 100644",
                                                       "C - - Binary files a/p.png and b/p.png differ"};
        // The old side's count is 0, so only the new counter moves, from 1 to 3. The "new file
        // mode" line is context although it stands among header lines.
        QTest::newRow("new file") << QByteArray("diff --git a/n b/n\nnew file mode 100644\n--- /dev/null\n+++ b/n\n@@ -0,0 +1,3 @@\n+a\n+b\n+c\n")
                                  << QStringList{"F - - diff --git a/n b/n", "C - - new file mode 100644", "F - - --- /dev/null",
                                                 "F - - +++ b/n", "H - - @@ -0,0 +1,3 @@", "A - 1 +a", "A - 2 +b", "A - 3 +c"};
        QTest::newRow("counts not written") << QByteArray("@@ -5 +7 @@\n-x\n+y\n")
                                            << QStringList{"H - - @@ -5 +7 @@", "D 5 - -x", "A - 7 +y"};
        // The notice moves no counter. The context line is 3 on both sides, the deletion old 4,
        // and the addition after the notice is still new 4.
        QTest::newRow("no newline notice") << QByteArray("@@ -3,2 +3,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n")
                                           << QStringList{"H - - @@ -3,2 +3,2 @@", "C 3 3  a", "D 4 - -b",
                                                          "M - - \\ No newline at end of file", "A - 4 +b"};
        // Removed SQL comments ("-- x", "--") and an added "++ x" look like file headers by
        // their first characters; inside a hunk they are what their first character says.
        QTest::newRow("header look-alikes in a hunk")
            << QByteArray(fileHeader + "@@ -1,4 +1,3 @@\n select 1;\n--- old comment\n---\n+++ new\n++\n--\n")
            << QStringList{"F - - diff --git a/f.sql b/f.sql", "F - - index 1111111..2222222 100644", "F - - --- a/f.sql",
                           "F - - +++ b/f.sql", "H - - @@ -1,4 +1,3 @@", "C 1 1  select 1;", "D 2 - --- old comment",
                           "D 3 - ---", "A - 2 +++ new", "A - 3 ++", "D 4 - --"};
        // Once the counts are used up the hunk has ended: what follows is no hunk line and has
        // no numbers, and "---" after a file's first hunk is no file header either.
        QTest::newRow("after the counts")
            << QByteArray("@@ -1 +1 @@\n-a\n+b\nnew file mode 100644\n--- stray\n+stray\n")
            << QStringList{"H - - @@ -1 +1 @@", "D 1 - -a", "A - 1 +b", "C - - new file mode 100644", "D - - --- stray", "A - - +stray"};
        QTest::newRow("unreadable header keeps the counters")
            << QByteArray("@@ -4,1 +6,1 @@\n x\n@@ -a +b @@\n y\n-z\n") << QStringList{"H - - @@ -4,1 +6,1 @@", "C 4 6  x",
                                                                                   "H - - @@ -a +b @@", "C 5 7  y", "D 6 - -z"};
        QTest::newRow("empty line in a hunk is context") << QByteArray("@@ -1,3 +1,3 @@\n a\n\n-b\n+c\n")
                                                         << QStringList{"H - - @@ -1,3 +1,3 @@", "C 1 1  a", "C 2 2 ", "D 3 - -b", "A - 3 +c"};
        // A conflict's combined diff: one marker column for each side merged. The numbers on
        // the left are the first side's (the branch merged into), on the right the result's.
        QTest::newRow("combined diff of a conflict")
            << QByteArray("diff --cc f\nindex 4e7188a,a9d058a..0000000\n--- a/f\n+++ b/f\n@@@ -1,5 -1,5 +1,9 @@@\n  a\n"
                          "++<<<<<<< HEAD\n +b1\n++=======\n+ B2\n++>>>>>>> side\n  c\n  d\n -e\n +E\n")
            << QStringList{"F - - diff --cc f", "F - - index 4e7188a,a9d058a..0000000", "F - - --- a/f", "F - - +++ b/f",
                           "H - - @@@ -1,5 -1,5 +1,9 @@@", "C 1 1   a", "A - 2 ++<<<<<<< HEAD", "A 2 3  +b1",
                           "A - 4 ++=======", "A - 5 + B2", "A - 6 ++>>>>>>> side", "C 3 7   c", "C 4 8   d", "D - -  -e",
                           "A 5 9  +E"};
        // A minus in both columns takes a line from the first side, so it has old number 3. The
        // result's counter stays, and y becomes old 4 but new 3.
        QTest::newRow("combined diff: a line both sides lost")
            << QByteArray("@@@ -3,2 -3,2 +3,1 @@@\n--x\n  y\n")
            << QStringList{"H - - @@@ -3,2 -3,2 +3,1 @@@", "D 3 - --x", "C 4 3   y"};
        // Three sides mean four at signs and three marker columns. The plus in the third column
        // says that only the third side lacks n; the first side has it, so this addition carries
        // an old number, 8, beside its new one.
        QTest::newRow("combined diff of three sides")
            << QByteArray("@@@@ -7,2 -7,2 -9,1 +7,2 @@@@\n   k\n  +n\n")
            << QStringList{"H - - @@@@ -7,2 -7,2 -9,1 +7,2 @@@@", "C 7 7    k", "A 8 8   +n"};
    }
    void parseDiff()
    {
        QFETCH(QByteArray, diff);
        QFETCH(QStringList, expected);
        QCOMPARE(describe(diff), expected);
    }

    // The old side has to be complete, with digits after its comma if there is one. Once the new
    // start is read, whatever follows it, or nothing at all, is accepted.
    void parseHunk_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("oldStart"); // -1: unreadable
        QTest::addColumn<int>("newStart");
        QTest::newRow("counts") << QByteArray("@@ -12,3 +14,4 @@ def merge(spans):") << 12 << 14;
        QTest::newRow("no counts") << QByteArray("@@ -5 +7 @@") << 5 << 7;
        // The 7 is already read when the x turns up, so both starts stand.
        QTest::newRow("new count unreadable") << QByteArray("@@ -5,2 +7,x @@") << 5 << 7;
        QTest::newRow("nothing after the new start") << QByteArray("@@ -1 +2") << 1 << 2;
        QTest::newRow("no space before minus") << QByteArray("@@-1 +1 @@") << -1 << -1;
        QTest::newRow("old start missing") << QByteArray("@@ - +1 @@") << -1 << -1;
        QTest::newRow("old count missing after comma") << QByteArray("@@ -1, +1 @@") << -1 << -1;
        QTest::newRow("new side missing") << QByteArray("@@ -1,2 @@") << -1 << -1;
        // A context line begins with a blank, so a header quoted inside a file must not be taken
        // for a real one.
        QTest::newRow("leading blank") << QByteArray(" @@ -1 +1 @@") << -1 << -1;
        // The number is above 2147483647, the largest 32-bit int, and makes the header unreadable;
        // it is neither wrapped nor clamped.
        QTest::newRow("past int") << QByteArray("@@ -99999999999 +1 @@") << -1 << -1;
    }
    void parseHunk()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, oldStart);
        QFETCH(int, newStart);
        const auto starts = Pelk::parseHunk(line);
        if (oldStart < 0) {
            QCOMPARE(starts, std::nullopt);
        } else {
            // Has to come before the dereference below, since reading an empty optional is
            // undefined.
            QVERIFY(starts);
            QCOMPARE(*starts, std::make_pair(oldStart, newStart));
        }
    }

    // Each expected string is one hunk as describe writes it: label and totals, file header, bar,
    // body.
    void extractHunks_data()
    {
        QTest::addColumn<QByteArray>("diff");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << QByteArray() << QStringList{};
        // Both hunks of x carry x's header, and y's hunk has its own, rename lines included. The
        // diff ends without a line feed, yet the last body ends in one.
        QTest::newRow("each file its own header")
            << QByteArray("diff --git a/x b/x\nindex 1..2 100644\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n-a\n+b\n@@ -9 +9 @@\n-c\n"
                          "diff --git a/y b/y\nsimilarity index 90%\nrename from z\nrename to y\n--- a/z\n+++ b/y\n@@ -1 +1 @@\n-p\n+q")
            << QStringList{"[@@ -1 +1 @@] +1 -1\ndiff --git a/x b/x\nindex 1..2 100644\n--- a/x\n+++ b/x\n|\n@@ -1 +1 @@\n-a\n+b\n",
                           "[@@ -9 +9 @@] +0 -1\ndiff --git a/x b/x\nindex 1..2 100644\n--- a/x\n+++ b/x\n|\n@@ -9 +9 @@\n-c\n",
                           "[@@ -1 +1 @@] +1 -1\ndiff --git a/y b/y\nsimilarity index 90%\nrename from z\nrename to y\n--- a/z\n+++ b/y\n|\n"
                           "@@ -1 +1 @@\n-p\n+q\n"};
        QTest::newRow("binary change has no hunk")
            << QByteArray("diff --git a/p.png b/p.png\nindex 1..2 100644\nBinary files a/p.png and b/p.png differ\n") << QStringList{};
        // The label runs up to the line feed, so it keeps the carriage return too. The body has to
        // keep them all, or it would no longer match the file's bytes.
        QTest::newRow("carriage returns kept")
            << QByteArray("diff --git a/w b/w\n--- a/w\n+++ b/w\n@@ -1,2 +1,2 @@\r\n a\r\n-b\r\n+c\r\n")
            << QStringList{"[@@ -1,2 +1,2 @@\r] +1 -1\ndiff --git a/w b/w\n--- a/w\n+++ b/w\n|\n@@ -1,2 +1,2 @@\r\n a\r\n-b\r\n+c\r\n"};
        // The totals prove the reading: "--- old comment" and "---" are the two deletions, "+++
        // new" the one addition.
        QTest::newRow("header look-alikes stay in the body")
            << QByteArray(fileHeader + "@@ -1,3 +1,2 @@\n select 1;\n--- old comment\n---\n+++ new\n")
            << QStringList{"[@@ -1,3 +1,2 @@] +1 -2\n" + QString::fromLatin1(fileHeader) + "|\n@@ -1,3 +1,2 @@\n select 1;\n--- old comment\n---\n+++ new\n"};
        QTest::newRow("notice counts in neither total")
            << QByteArray("@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+a\n")
            << QStringList{"[@@ -1 +1 @@] +1 -1\n|\n@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+a\n"};
        // Grouping needs no line numbers: the "@@" at the start is enough to open a hunk, and the
        // plus line below counts as an addition.
        QTest::newRow("unreadable header still a hunk") << QByteArray("@@ nonsense\n+x\n")
                                                        << QStringList{"[@@ nonsense] +1 -0\n|\n@@ nonsense\n+x\n"};
    }
    void extractHunks()
    {
        QFETCH(QByteArray, diff);
        QFETCH(QStringList, expected);
        QStringList hunks;
        // A set stores a repeated id once, so two hunks sharing an id would make it smaller than
        // the list.
        QSet<QUuid> ids;
        for (const DiffHunk &hunk : Pelk::extractHunks(diff)) {
            hunks << describe(hunk);
            ids.insert(hunk.id);
        }
        QCOMPARE(hunks, expected);
        QCOMPARE(ids.size(), hunks.size());
        // Every hunk's header and body apply on their own: extracting again gives new ids.
        if (!hunks.isEmpty())
            QVERIFY(Pelk::extractHunks(diff).first().id != Pelk::extractHunks(diff).first().id);
    }

    // These diffs have no hunk header and so no line numbers; the pairing rests on the lines'
    // kinds and order alone.
    void sideBySidePairs_data()
    {
        QTest::addColumn<QByteArray>("diff");
        QTest::addColumn<QString>("expected"); // rows "before|after", "_" for an empty cell
        // Joining no rows gives an empty string, which compares equal to the null QString.
        QTest::newRow("empty") << QByteArray() << QString();
        // Only the deletion directly before an addition shares its row. The result is b beside c,
        // with a and d alone, and not a beside c and b beside d.
        QTest::newRow("runs are not matched") << QByteArray("-a\n-b\n+c\n+d\n") << "-a|_ -b|+c _|+d";
        // An addition that comes before a deletion is not paired with it, so each gets a row of
        // its own.
        QTest::newRow("context on both sides") << QByteArray(" x\n+y\n-z\n y\n") << " x| x _|+y -z|_  y| y";
    }
    void sideBySidePairs()
    {
        QFETCH(QByteArray, diff);
        QFETCH(QString, expected);
        const QList<ParsedDiffLine> lines = Pelk::parseDiff(diff);
        // The columns hold indexes into lines, with a negative one for an empty cell. The list has
        // to be kept for as long as the columns are read.
        const SideBySideColumns columns = pairForSideBySide(lines);
        // The loop below runs by the length of before and reads after at the same row, so unequal
        // lengths would take it out of range.
        QCOMPARE(columns.before.size(), columns.after.size());
        QStringList rows;
        const auto cell = [&](qint32 at) { return at < 0 ? QStringLiteral("_") : QString::fromLatin1(lines.at(at).bytes(diff).toByteArray()); };
        for (qsizetype row = 0; row < columns.before.size(); ++row)
            rows << cell(columns.before.at(row)) + QLatin1Char('|') + cell(columns.after.at(row));
        QCOMPARE(rows.join(QLatin1Char(' ')), expected);
    }

    // The worked examples: " a", "-b", "+B", "+C", " d" under "@@ -10,3 +10,4 @@".
    void partialPatchExamples_data()
    {
        // A picked number is the line's place in the hunk, with the "@@" line as 0: a is 1, -b is
        // 2, +B is 3, +C is 4 and d is 5.
        QTest::addColumn<QList<int>>("picked");
        QTest::addColumn<QByteArray>("expected");
        // The unpicked +C is dropped, so the new side is a, B, d and its count falls from 4 to 3.
        QTest::newRow("-b and +B") << QList<int>{2, 3} << QByteArray("@@ -10,3 +10,3 @@\n a\n-b\n+B\n d\n");
        // Without both additions the new side is only a and d, hence 2, while the old side still
        // has a, b and d.
        QTest::newRow("only -b") << QList<int>{2} << QByteArray("@@ -10,3 +10,2 @@\n a\n-b\n d\n");
        // The unpicked -b must stay in the file, so it turns into context and counts on both
        // sides: old a, b, d and new a, b, C, d.
        QTest::newRow("only +C") << QList<int>{4} << QByteArray("@@ -10,3 +10,4 @@\n a\n b\n+C\n d\n");
    }
    // No direction is passed here, and the expected patches are those for staging: an unpicked
    // deletion becomes context and an unpicked addition is left out.
    void partialPatchExamples()
    {
        QFETCH(QList<int>, picked);
        QFETCH(QByteArray, expected);
        const DiffHunk hunk = Pelk::extractHunks(QByteArray(fileHeader + "@@ -10,3 +10,4 @@ heading\n a\n-b\n+B\n+C\n d\n")).first();
        // Only additions and deletions have ids to pick; the header, 0, and the context lines, 1
        // and 5, are not in the set.
        QCOMPARE(allChangeLineIDs(hunk), (QSet<int>{2, 3, 4}));
        const QSet<int> chosen(picked.begin(), picked.end());
        QCOMPARE(synthesizePartialHunkPatch(hunk, chosen), std::optional<QByteArray>(QByteArray(fileHeader + expected)));
    }

    // Lines are numbered as in the examples above, and a "No newline" notice takes a number of its
    // own. In a hunk of " x", "-a", notice, "+b", the addition is therefore 4. These hunks have no
    // file header, so the patches begin with their "@@" line.
    void partialPatches_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<int>>("picked");
        QTest::addColumn<bool>("unstage");
        QTest::addColumn<QByteArray>("expected"); // empty: no patch
        // Picking every line gives the hunk back, without its heading.
        QTest::newRow("all lines") << QByteArray("@@ -4,3 +4,3 @@ f()\n x\n-y\n+z\n w\n") << QList<int>{2, 3} << false
                                   << QByteArray("@@ -4,3 +4,3 @@\n x\n-y\n+z\n w\n");
        // Unstaging: the index holds the additions, so an unpicked one stays as context and an
        // unpicked deletion (gone from the index already) is left out.
        QTest::newRow("unstage +C only") << QByteArray("@@ -10,3 +10,4 @@\n a\n-b\n+B\n+C\n d\n") << QList<int>{4} << true
                                         << QByteArray("@@ -10,3 +10,4 @@\n a\n B\n+C\n d\n");
        // B and C are in the index and stay as context. The old side is then a, b, B, C, d, which
        // makes 5, and the new side the same without b, which makes 4.
        QTest::newRow("unstage -b only") << QByteArray("@@ -10,3 +10,4 @@\n a\n-b\n+B\n+C\n d\n") << QList<int>{2} << true
                                         << QByteArray("@@ -10,5 +10,4 @@\n a\n-b\n B\n C\n d\n");
        // Every picked line of the hunk is a "+" or "-" by its first character, "+++" included.
        QTest::newRow("look-alikes are lines") << QByteArray("@@ -1,2 +1,2 @@\n---\n--- x\n+++ y\n++\n") << QList<int>{2, 3} << false
                                               << QByteArray("@@ -1,2 +1,2 @@\n --\n--- x\n+++ y\n");
        // A notice stays right after its line while the line stays (as itself or as context),
        // counts in neither total, and goes with it.
        QTest::newRow("notice goes with its dropped line") << QByteArray("@@ -1 +1,2 @@\n-a\n+a\n+b\n\\ No newline at end of file\n")
                                                           << QList<int>{1, 2} << false << QByteArray("@@ -1,1 +1,1 @@\n-a\n+a\n");
        // A kept line that the chosen result goes on after ends in a line feed there: the
        // patch takes it out as it was and puts it back ended, so no two lines are joined.
        QTest::newRow("kept line before a notice ends as the result ends it")
            << QByteArray("@@ -1,2 +1,2 @@\n x\n-a\n\\ No newline at end of file\n+b\n\\ No newline at end of file\n") << QList<int>{4}
            << false
            << QByteArray("@@ -1,2 +1,3 @@\n x\n-a\n\\ No newline at end of file\n+a\n+b\n\\ No newline at end of file\n");
        // A line added after a last line that had no line feed: git has to remove b and add it
        // again with its end before c can follow. The lines are a 1, -b 2, notice 3, +b 4 and +c
        // 5.
        const QByteArray appended("@@ -1,2 +1,3 @@\n a\n-b\n\\ No newline at end of file\n+b\n+c\n");
        // c can only stand on a line of its own once b is ended, so picking it brings both b lines
        // along and gives the whole hunk back.
        QTest::newRow("appended line picked alone") << appended << QList<int>{5} << false << appended;
        // The kept b is taken out and put back ended, and the picked b follows as a line of its
        // own. The new side is therefore a, b, b.
        QTest::newRow("re-ended line picked alone")
            << appended << QList<int>{4} << false << QByteArray("@@ -1,2 +1,3 @@\n a\n-b\n\\ No newline at end of file\n+b\n+b\n");
        // The hunk's own header counts two new lines, but b was not picked for removal, so the
        // patch's new side is a, b, c and its count 3.
        QTest::newRow("a line added after a line that had no end")
            << QByteArray("@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n") << QList<int>{4} << false
            << QByteArray("@@ -1,2 +1,3 @@\n a\n-b\n\\ No newline at end of file\n+b\n+c\n");
        // The unpicked addition goes together with its notice. The first notice describes the old
        // line and has to stay, or the patch would not match the file's last line.
        QTest::newRow("removal picked alone keeps the line's own end")
            << QByteArray("@@ -1,2 +1,1 @@\n x\n-last\n\\ No newline at end of file\n+new\n\\ No newline at end of file\n")
            << QList<int>{2} << false << QByteArray("@@ -1,2 +1,1 @@\n x\n-last\n\\ No newline at end of file\n");
        // The index already has b with its line feed, so that b is plain context and the old,
        // unended one is left out with its notice. The old side is a, b and the new side a, b, c.
        QTest::newRow("unstaging the appended line")
            << appended << QList<int>{5} << true << QByteArray("@@ -1,2 +1,3 @@\n a\n b\n+c\n");
        // A side's start as git writes it: a side that had no line starts at 1 once it has
        // one, and a side left with none names the line before.
        QTest::newRow("unstaging lines of a new file") << QByteArray("@@ -0,0 +1,3 @@\n+a\n+b\n+c\n") << QList<int>{1, 3} << true
                                                   << QByteArray("@@ -1,1 +1,3 @@\n+a\n b\n+c\n");
        QTest::newRow("staging a removal alone leaves no line") << QByteArray("@@ -4 +4 @@\n-x\n+y\n") << QList<int>{1} << false
                                                            << QByteArray("@@ -4,1 +3,0 @@\n-x\n");
        // Without readable starts no new header can be worked out, so there is no patch at all,
        // even though a valid line was picked.
        QTest::newRow("unreadable header") << QByteArray("@@ what\n-a\n") << QList<int>{1} << false << QByteArray();
    }
    void partialPatches()
    {
        QFETCH(QByteArray, body);
        QFETCH(QList<int>, picked);
        QFETCH(bool, unstage);
        QFETCH(QByteArray, expected);
        const DiffHunk hunk = Pelk::extractHunks(body).first();
        // A patch for unstaging has the index as its new side, so it is made to be applied in
        // reverse. In the row "unstage +C only" the new side a, B, C, d is the index as it stands,
        // and the old side a, B, d is what the reverse leaves.
        const auto patch = synthesizePartialHunkPatch(hunk, QSet<int>(picked.begin(), picked.end()),
                                                      unstage ? LinePickDirection::unstage : LinePickDirection::stage);
        QCOMPARE(patch, expected.isEmpty() ? std::nullopt : std::optional<QByteArray>(expected));
    }

    // A hunk patch never moves a renamed file: it is a change of the new path alone.
    void hunkPatchOfRename()
    {
        const QByteArray diff = "diff --git a/old.txt b/dir/new.txt\nsimilarity index 90%\nrename from old.txt\nrename to dir/new.txt\n"
                                "index 1..2 100644\n--- a/old.txt\n+++ b/dir/new.txt\n@@ -1 +1 @@\n-p\n+q\n";
        const DiffHunk hunk = Pelk::extractHunks(diff).first();
        // Both sides now name dir/new.txt, and the similarity line and the two rename lines are
        // gone. The index line and the hunk itself are unchanged.
        QCOMPARE(hunkPatch(hunk), QByteArray("diff --git a/dir/new.txt b/dir/new.txt\nindex 1..2 100644\n--- a/dir/new.txt\n"
                                             "+++ b/dir/new.txt\n@@ -1 +1 @@\n-p\n+q\n"));
        // Without a rename there is nothing to rewrite, and header and hunk come back byte for
        // byte.
        const QByteArray plain = QByteArray(fileHeader + "@@ -1 +1 @@\n-p\n+q\n");
        QCOMPARE(hunkPatch(Pelk::extractHunks(plain).first()), plain);
    }
};

// The include below brings in the code moc generates for this class. It is needed because Q_OBJECT
// is used in a .cpp file here and not in a header.
PELK_TEST_CLASS(UnifiedDiffTest)
#include "UnifiedDiffTest.moc"
