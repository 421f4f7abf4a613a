/*
 * Checks how launcher rows are scored against a query and put in order. Text is first prepared,
 * that is trimmed where it is a query, folded in case and composition and marked with character
 * bounds, then matched from the strictest kind of match to the loosest. The three ways of
 * preparing a candidate, from a string, from UTF-8 and from a block of lines, have to agree.
 * Sorting then goes by score, by the rank of the category and last by the order of arrival.
 */
#include "TestRegistry.h"

#include "Launcher/LauncherRanker.h"
#include "Launcher/LauncherResult.h"

#include <QTest>

using namespace Pelk;

namespace {

LauncherResult row(const QString &title, LauncherResultCategory category, double score)
{
    // The id is not set here, so it stays as a new LauncherResult has it, which the last check in
    // order() relies on.
    LauncherResult result;
    result.title = title;
    result.category = category;
    result.score = score;
    return result;
}

} // namespace

class LauncherRankerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scores_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("query");
        QTest::addColumn<double>("expected");
        // The levels are 1000 for equal, 800 for a prefix, 600 for a word start, 400 inside a
        // word, and for scattered characters 100 plus 20 for each character that continues a run.
        // No match is 0.
        QTest::newRow("prefix, any case") << "Downloads" << "down" << 800.0;
        QTest::newRow("query trimmed, candidate not") << "downloads" << "Downloads " << 1000.0;
        // The candidate keeps its blank, so the query is only a prefix of it and scores 800, not
        // 1000.
        QTest::newRow("candidate's trailing blank counts") << "downloads " << "downloads" << 800.0;
        QTest::newRow("word start after hyphen") << "my-notes" << "notes" << 600.0;
        QTest::newRow("inside a word") << "notebook" << "book" << 400.0;
        QTest::newRow("colon separates") << "a.b:c" << "c" << 600.0;
        QTest::newRow("comma does not") << "a,c" << "c" << 400.0;
        // "ab" and "c" are two runs of three characters: 100 + 20 * (3 - 2) = 120. With three runs
        // nothing is added.
        QTest::newRow("two runs") << "abxc" << "abc" << 120.0;
        QTest::newRow("three runs") << "axbxc" << "abc" << 100.0;
        QTest::newRow("no match") << "abc" << "xyz" << 0.0;
        QTest::newRow("needle not consumed") << "ab" << "abc" << 0.0;
        QTest::newRow("line break not trimmed") << "docs" << "\ndocs" << 0.0;
        // The query is empty once trimmed, and an empty query scores 1 for any candidate, even an
        // empty one, so rows are kept apart from those that do not match.
        QTest::newRow("blank query, empty candidate") << "" << " \t" << 1.0;
        QTest::newRow("empty query") << "anything" << "" << 1.0;
        QTest::newRow("non-breaking space trimmed") << "docs" << QStringLiteral("\u00a0docs") << 1000.0;
        QTest::newRow("empty candidate") << "" << "a" << 0.0;
        // Both spellings of é are brought to one form before comparing, so they are equal and not
        // merely similar.
        QTest::newRow("composed equals decomposed") << QStringLiteral("\u00e9") << QStringLiteral("e\u0301") << 1000.0;
        QTest::newRow("decomposed prefix") << QStringLiteral("Cafe\u0301 Noir") << QStringLiteral("CAF\u00c9") << 800.0;
        QTest::newRow("accented word start") << QStringLiteral("le-\u00c9t\u00e9") << QStringLiteral("\u00e9t\u00e9") << 600.0;
        // A base letter is not the whole of an accented character.
        QTest::newRow("accent is part of the character") << QStringLiteral("aq\u0301") << "aq" << 0.0;
        // No single code point exists for this pair, so composing leaves two units that have to be
        // treated as one character.
        QTest::newRow("uncomposable cluster equal") << QStringLiteral("Q\u0301") << QStringLiteral("q\u0301") << 1000.0;
        // The unit q is there, but a match would end between it and its accent. The looser
        // subsequence match must respect the same bounds.
        QTest::newRow("base letter inside a cluster") << QStringLiteral("xq\u0301y") << "q" << 0.0;
        QTest::newRow("carriage return and line feed are one character") << "a\r\nb" << "\n" << 0.0;
        // The two jamo compose into U+AC00, the very syllable in the query, found between x and y.
        QTest::newRow("jamo compose into a syllable") << QStringLiteral("x\u1100\u1161y") << QStringLiteral("\uac00") << 400.0;
        // Three jamo make U+AC01 and two make U+AC00: different characters, so there is not even a
        // prefix.
        QTest::newRow("a syllable is not its first jamo") << QStringLiteral("\u1100\u1161\u11a8") << QStringLiteral("\u1100\u1161") << 0.0;
        QTest::newRow("non-ASCII lower-casing") << QStringLiteral("\u00dcBERSICHT") << QStringLiteral("\u00fcber") << 800.0;
        // "ré" and "pdf" are two runs of five characters, which leaves 5 - 2 = 3 steps of 20.
        QTest::newRow("subsequence over clusters") << QStringLiteral("r\u00e9sum\u00e9.pdf") << QStringLiteral("r\u00e9pdf") << 100.0 + 20 * 3;
    }

    void scores()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, query);
        QFETCH(double, expected);
        QCOMPARE(LauncherRanker::score(candidate, query), expected);
        // The prepared forms give the same score.
        QCOMPARE(LauncherRanker::score(LauncherRanker::prepare(candidate), LauncherRanker::prepareQuery(query)), expected);
        // And the form made straight from UTF-8.
        QCOMPARE(LauncherRanker::score(LauncherRanker::prepareUtf8(candidate.toUtf8()), LauncherRanker::prepareQuery(query)),
                 expected);
    }

    // A block of lines prepared in one pass gives, line for line, what decoding the block,
    // splitting it and preparing each line gives.
    void preparedLinesEqualTheDecodedLines_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::newRow("ASCII, capitals, no final feed") << QByteArray("/usr/Share/README\nnotes.TXT\nabc");
        QTest::newRow("empty lines skipped") << QByteArray("\n\na\n\n\nB\n");
        // Only the line feed splits. The carriage return stays on its line, so the third line
        // holds just that character, is not empty and is kept.
        QTest::newRow("carriage returns") << QByteArray("one\r\nTwo\r\n\r\n");
        QTest::newRow("accents and CJK") << QByteArray("Caf\xc3\xa9\nE\xcc\x81t\xc3\xa9\n\xe4\xb8\xad\xe6\x96\x87/A\n");
        // Broken bytes must turn into the same replacement characters as in QString::fromUtf8, and
        // the cut-off sequence at the end must not swallow the line feed after it.
        QTest::newRow("not UTF-8") << QByteArray("caf\xe9\nok\n\xff\xfe\n\xe4\xb8\n");
        QTest::newRow("nothing") << QByteArray();
    }

    void preparedLinesEqualTheDecodedLines()
    {
        QFETCH(QByteArray, block);
        const QStringList lines = QString::fromUtf8(block).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const std::vector<LauncherRanker::Text> prepared = LauncherRanker::prepareLines(block);
        // Checked before the loop, which indexes both lists by the same number.
        QCOMPARE(qsizetype(prepared.size()), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const LauncherRanker::Text expected = LauncherRanker::prepare(lines[i]);
            // The bounds are compared as well as the text, because a wrong bound would change
            // scores while the text still looked right.
            QCOMPARE(prepared[size_t(i)].folded, expected.folded);
            QCOMPARE(prepared[size_t(i)].bounds, expected.bounds);
        }
    }

    void subsequenceRuns()
    {
        QCOMPARE(LauncherRanker::subsequenceRuns(QStringLiteral("abxc"), QStringLiteral("abc")), std::optional<int>(2));
        // An empty needle is found in zero runs. That differs from the empty optional below, which
        // means the needle was not used up.
        QCOMPARE(LauncherRanker::subsequenceRuns(QStringLiteral("abc"), QString()), std::optional<int>(0));
        QCOMPARE(LauncherRanker::subsequenceRuns(QStringLiteral("ab"), QStringLiteral("abc")), std::optional<int>());
        // Greedy from the left: "a" takes the first a, so "ab" is two runs, not one.
        QCOMPARE(LauncherRanker::subsequenceRuns(QStringLiteral("axab"), QStringLiteral("ab")), std::optional<int>(2));
    }

    void categories()
    {
        const QList<LauncherResultCategory> all = LauncherResultCategories::allCases();
        // A new category changes this number and also needs its place in the rank order expected
        // below.
        QCOMPARE(all.size(), 12);
        for (LauncherResultCategory category : all)
            QCOMPARE(LauncherResultCategories::fromRawValue(LauncherResultCategories::rawValue(category)), category);
        QCOMPARE(LauncherResultCategories::fromRawValue(QStringLiteral("App")), std::nullopt);
        QCOMPARE(LauncherResultCategories::label(LauncherResultCategory::app), QStringLiteral("Application"));
        QCOMPARE(LauncherResultCategories::label(LauncherResultCategory::ai), QStringLiteral("AI suggestion"));
        QCOMPARE(LauncherResultCategories::rawValue(LauncherResultCategory::smartFolder), QStringLiteral("smartFolder"));

        QList<LauncherResultCategory> byRank = all;
        // std::sort leaves equal ranks in no fixed order, so the expected list is dependable only
        // while no two categories share a rank.
        std::sort(byRank.begin(), byRank.end(), [](auto a, auto b) {
            return LauncherResultCategories::tieRank(a) < LauncherResultCategories::tieRank(b);
        });
        QStringList names;
        for (LauncherResultCategory category : byRank)
            names << LauncherResultCategories::rawValue(category);
        QCOMPARE(names.join(QLatin1Char(' ')),
                 QStringLiteral("ai calculator web recent favorite app command repo smartFolder remote clipboard file"));
    }

    void order()
    {
        // Three ties are built in. At 1500 ai goes before calculator and at 400 favorite before
        // command, both by rank. The two recents at 51 share a category too and must keep their
        // order, which takes a stable sort.
        QList<LauncherResult> rows{
            row(QStringLiteral("command"), LauncherResultCategory::command, 400),
            row(QStringLiteral("first recent"), LauncherResultCategory::recent, 51),
            row(QStringLiteral("favourite"), LauncherResultCategory::favorite, 400),
            row(QStringLiteral("calculator"), LauncherResultCategory::calculator, 1500),
            row(QStringLiteral("second recent"), LauncherResultCategory::recent, 51),
            row(QStringLiteral("ai"), LauncherResultCategory::ai, 1500),
            row(QStringLiteral("file"), LauncherResultCategory::file, 0),
        };
        LauncherOrder::sort(rows);
        QStringList titles;
        for (const LauncherResult &result : rows)
            titles << result.title;
        // The extra parentheses keep the commas of the list from being read as macro arguments.
        QCOMPARE(titles, (QStringList{"ai", "calculator", "favourite", "command", "first recent", "second recent", "file"}));
        QVERIFY(rows[0].id != rows[1].id);
    }
};

PELK_TEST_CLASS(LauncherRankerTest)
#include "LauncherRankerTest.moc"
