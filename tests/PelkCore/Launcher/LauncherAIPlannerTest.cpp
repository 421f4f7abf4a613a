/*
 * Checks the planner that stands between a launcher query and an AI model: when the model is worth
 * asking, what prompt it gets, and how its reply becomes a Plan. A reply is searched for a JSON
 * object, its verb is read, and paths are matched against an allowlist. Whatever cannot be used
 * ends as an answer with a fixed message. HOME is replaced for the whole class, because tilde
 * paths in the rows must expand to a known folder.
 */
#include "TestRegistry.h"

#include "Launcher/LauncherAIPlanner.h"

#include <QTest>

using namespace Pelk;
using LauncherAIPlanner::Plan;
using LauncherAIPlanner::Verb;

namespace Pelk::LauncherAIPlanner {
// Readable failures: the kind and every field.
char *toString(const Plan &plan)
{
    // Indexed by the numeric value of the verb's kind, so the order here must follow the enum. A
    // kind added there without a name here would read past the end.
    static const char *const kinds[] = {"open", "search", "reveal", "snippet", "connection", "answer"};
    const Verb &v = plan.verb;
    const QString text = QStringLiteral("%1(path=%2 scope=%3 filter=%4 name=%5 text=%6) degraded=%7")
                             .arg(QLatin1String(kinds[int(v.kind)]), v.path, v.scope ? *v.scope : QStringLiteral("<none>"),
                                  v.filter, v.name, v.text, plan.degradedFromHallucination ? QStringLiteral("yes") : QStringLiteral("no"));
    // Qt Test finds this overload through the namespace of Plan and releases the result with
    // delete[], which fits memory from qstrdup.
    return qstrdup(text.toUtf8().constData());
}
} // namespace Pelk::LauncherAIPlanner

// Lets a Plan travel through the test table by addColumn and QFETCH. The macro has to stand
// outside any namespace, hence the full name.
Q_DECLARE_METATYPE(Pelk::LauncherAIPlanner::Plan)

namespace {

// The flag defaults to false, so a row that expects a degraded plan has to say so.
Plan plan(const Verb &verb, bool degraded = false)
{
    return {verb, degraded};
}

Plan answer(const QString &text)
{
    return {Verb::answer(text), false};
}

} // namespace

class LauncherAIPlannerTest : public QObject
{
    Q_OBJECT

    QByteArray m_home;

private Q_SLOTS:
    void initTestCase()
    {
        // Kept for cleanupTestCase, since the environment belongs to the whole process and would
        // stay changed after this class.
        m_home = qgetenv("HOME");
        qputenv("HOME", "/home/u");
    }

    void cleanupTestCase() { qputenv("HOME", m_home); }

    void invokesAI_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<double>("score");
        QTest::addColumn<bool>("expected");
        QTest::newRow("blanks and line breaks") << " \t\n " << 0.0 << false;
        QTest::newRow("one word") << "downloads" << 0.0 << false;
        // Without a question mark two words are too few and three are enough. With one, a single
        // word will do.
        QTest::newRow("two words") << "open downloads" << 0.0 << false;
        QTest::newRow("one word asking") << "downloads?" << 0.0 << true;
        // The question mark is looked for after trailing blanks and line breaks are dropped.
        QTest::newRow("question mark before trailing blanks") << "where?  \n" << 0.0 << true;
        QTest::newRow("three words") << "my tax papers" << 0.0 << true;
        // Still two words, a and b: the empty pieces between neighbouring blanks must not be
        // counted.
        QTest::newRow("runs of blanks are no words") << "  a \t\n b  " << 0.0 << false;
        QTest::newRow("non-breaking space separates") << QStringLiteral("a\u00a0b\u00a0c") << 0.0 << true;
        // The threshold itself already counts as a good keyword match, so 600 refuses even a
        // five-word question while 599.5 lets a query through.
        QTest::newRow("score at the threshold") << "where are my tax papers?" << 600.0 << false;
        QTest::newRow("score just under") << "my tax papers" << 599.5 << true;
        // Comparisons with not-a-number are false, so "score >= threshold" does not hold and the
        // AI is asked. Turning the test round to "score < threshold" would change this result.
        QTest::newRow("not-a-number score") << "my tax papers" << qQNaN() << true;
    }

    void invokesAI()
    {
        QFETCH(QString, query);
        QFETCH(double, score);
        QFETCH(bool, expected);
        QCOMPARE(LauncherAIPlanner::shouldInvokeAI(query, score, LauncherAIPlanner::defaultKeywordThreshold), expected);
    }

    void instructionText()
    {
        const QString text = LauncherAIPlanner::instruction();
        // The exact size and line count pin the wording: an edit to the instruction has to be
        // repeated here on purpose.
        QCOMPARE(text.size(), 810);
        // Latin-1 takes one byte for a character such as é where UTF-8 takes two, so the sizes
        // agree only while the text is pure ASCII.
        QCOMPARE(text.toLatin1().size(), text.toUtf8().size()); // ASCII only
        QCOMPARE(text.count(QLatin1Char('\n')), 16);
        // The entries are appended straight after this line feed, so the text must end with it.
        QVERIFY(text.endsWith(QLatin1String("Allowlist of paths the user has actually opened:\n")));
    }

    void promptWithEmptyAllowlist()
    {
        // The query goes into the prompt as typed: blanks, inner quotes and the line feed are
        // neither trimmed nor escaped.
        const QString query = QStringLiteral(" say \"hi\"\n");
        QCOMPARE(LauncherAIPlanner::buildPrompt(query, {}),
                 LauncherAIPlanner::instruction() + QStringLiteral("\n\nUser request: \" say \"hi\"\n\"\n\nJSON:"));
    }

    void promptListsSixtyButParseAcceptsAll()
    {
        QStringList allowlist;
        // Entries p0 to p74. The prompt lists p0 to p59, so p60 is the first one left out.
        for (int i = 0; i < 75; ++i)
            allowlist << QStringLiteral("/data/p%1").arg(i);
        const QString prompt = LauncherAIPlanner::buildPrompt(QStringLiteral("q"), allowlist);
        QVERIFY(prompt.contains(QLatin1String("opened:\n  - /data/p0\n  - /data/p1\n")));
        QVERIFY(prompt.contains(QLatin1String("\n  - /data/p59\n\nUser request: \"q\"\n\nJSON:")));
        QVERIFY(!prompt.contains(QLatin1String("/data/p60")));
        // p69 was never shown in the prompt but is accepted, because parse checks against the full
        // list.
        QCOMPARE(LauncherAIPlanner::parse(QStringLiteral(R"({"verb":"open","path":"/data/p69"})"), allowlist),
                 plan(Verb::open(QStringLiteral("/data/p69"))));
    }

    void parses_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("allowlist");
        QTest::addColumn<Plan>("expected");
        // Root is an entry here, yet /etc/shadow is refused below: an entry allows exactly its own
        // path and nothing beneath it.
        const QStringList work{QStringLiteral("/home/u/Work"), QStringLiteral("/")};
        // Given when no balanced pair of braces is found. The other message, badShape, is for a
        // piece that was cut out but is not valid JSON or has no text as its verb.
        const Plan notUnderstood = answer(QStringLiteral("Couldn't understand the AI response."));
        const Plan badShape = answer(QStringLiteral("AI returned an unexpected shape."));

        // Finding the object.
        QTest::newRow("prose around the object")
            << R"(Sure! {"verb": "open", "path": "/home/u/Work"} Hope that helps.)" << work << plan(Verb::open("/home/u/Work"));
        QTest::newRow("no brace") << "I cannot help with that." << work << notUnderstood;
        // Two braces open and one closes, so the depth ends at 1 and no object is cut out.
        QTest::newRow("braces never balance") << "{\"verb\": \"answer\", \"text\": {\"a\": 1}" << work << notUnderstood;
        // Braces count inside strings too. The depth is back at 0 after "a }", and the piece cut
        // there is not valid JSON.
        QTest::newRow("closing brace inside a string") << "{\"verb\": \"answer\", \"text\": \"a } b\"}" << work << badShape;
        // The brace in the text raises the depth to 2 and the last one only lowers it to 1, so the
        // object never ends.
        QTest::newRow("opening brace inside a string") << "{\"verb\": \"answer\", \"text\": \"a { b\"}" << work << notUnderstood;
        // The depth climbs to 3 and the object ends where it first returns to 0, so the second
        // object is ignored, as is the unknown key meta.
        QTest::newRow("nested object taken whole")
            << R"({"verb": "answer", "meta": {"x": {"y": 1}}, "text": "Done."} {"verb": "open"})" << work << answer("Done.");
        // The emoji takes two UTF-16 units, so this fails if the start and end of the object are
        // counted in different units.
        QTest::newRow("wide characters around and inside")
            << QStringLiteral("\U0001F642 {\"verb\": \"answer\", \"text\": \"\u00c7a va \U0001F642\"} \u00e9")
            << work << answer(QStringLiteral("\u00c7a va \U0001F642"));
        QTest::newRow("verb not a text") << R"({"verb": 3})" << work << badShape;
        QTest::newRow("verb missing") << R"({"path": "/home/u/Work"})" << work << badShape;

        // Paths come back as the allowlist entry they match, letter case kept.
        QTest::newRow("home as tilde, trailing slash") << R"({"verb": "open", "path": "~/Work/"})" << work
                                                       << plan(Verb::open("/home/u/Work"));
        QTest::newRow("surrounding blanks") << R"({"verb": "reveal", "path": "  /home/u/Work\n"})" << work
                                            << plan(Verb::reveal("/home/u/Work"));
        // Both sides are brought to one form for the comparison: ~/Work/ becomes /home/u/Work. The
        // plan still carries the entry as the allowlist spells it.
        QTest::newRow("entry written with tilde and slash")
            << R"({"verb": "open", "path": "/home/u/Work"})" << QStringList{"~/Work/"} << plan(Verb::open("~/Work/"));
        // Dropping the trailing slash must spare root, which would otherwise become an empty path.
        QTest::newRow("root keeps its slash") << R"({"verb": "open", "path": "/"})" << work << plan(Verb::open("/"));
        // Just one trailing slash is dropped, which leaves /home/u/Work/ and no match. The message
        // quotes the path as the model gave it.
        QTest::newRow("two trailing slashes are another path")
            << R"({"verb": "open", "path": "/home/u/Work//"})" << work
            << plan(Verb::answer("AI suggested opening /home/u/Work//, but it's not in your recents/favourites."), true);
        QTest::newRow("other letter case refused")
            << R"({"verb": "open", "path": "/home/u/work"})" << work
            << plan(Verb::answer("AI suggested opening /home/u/work, but it's not in your recents/favourites."), true);
        QTest::newRow("reveal outside") << R"({"verb": "reveal", "path": "/etc/shadow"})" << work
                                        << plan(Verb::answer("AI suggested revealing /etc/shadow, but it's not in your recents/favourites."), true);
        QTest::newRow("empty allowlist refuses") << R"({"verb": "open", "path": "/"})" << QStringList{}
                                                 << plan(Verb::answer("AI suggested opening /, but it's not in your recents/favourites."), true);
        // A missing path gives an ordinary answer. The degraded flag is kept for a path that was
        // given but is not in the allowlist.
        QTest::newRow("open path a number") << R"({"verb": "open", "path": 7})" << work << answer("AI proposed an open with no path.");
        QTest::newRow("reveal path empty") << R"({"verb": "reveal", "path": ""})" << work << answer("AI proposed a reveal with no path.");

        // Search: the scope is an allowlist entry or nothing.
        QTest::newRow("search, null scope") << R"({"verb": "search", "scope": null, "filter": "*.pdf"})" << work
                                            << plan(Verb::search(std::nullopt, "*.pdf"));
        QTest::newRow("search, allowed scope") << R"({"verb": "search", "scope": "~/Work", "filter": "tax"})" << work
                                               << plan(Verb::search(QStringLiteral("/home/u/Work"), "tax"));
        // Only the scope is lost: the search goes ahead without one, the plan is not marked
        // degraded, and the filter keeps its blanks.
        QTest::newRow("search, refused scope dropped") << R"({"verb": "search", "scope": "/etc", "filter": " tax "})" << work
                                                       << plan(Verb::search(std::nullopt, " tax "));
        QTest::newRow("search, scope a number") << R"({"verb": "search", "scope": 1, "filter": "x"})" << work
                                                << plan(Verb::search(std::nullopt, "x"));
        // The scope is valid here, but a search cannot do without a filter.
        QTest::newRow("search without filter") << R"({"verb": "search", "scope": "/"})" << work << answer("AI proposed a search with no filter.");
        QTest::newRow("search, empty filter") << R"({"verb": "search", "filter": ""})" << work << answer("AI proposed a search with no filter.");

        // Names are data for the launcher to look up, passed as they stand.
        QTest::newRow("snippet") << R"j({"verb": "snippet", "name": "$(rm -rf ~)"})j" << work << plan(Verb::snippet("$(rm -rf ~)"));
        QTest::newRow("snippet without name") << R"({"verb": "snippet"})" << work << answer("AI proposed a snippet with no name.");
        QTest::newRow("connection") << R"({"verb": "connection", "name": " prod "})" << work << plan(Verb::connection(" prod "));
        QTest::newRow("connection, empty name") << R"({"verb": "connection", "name": ""})" << work
                                                << answer("AI proposed a connection with no name.");

        QTest::newRow("answer") << R"({"verb": "answer", "text": "No such folder."})" << work << answer("No such folder.");
        // An empty text and a missing one end in the same placeholder, so an answer is not left
        // blank.
        QTest::newRow("answer, empty text") << R"({"verb": "answer", "text": ""})" << work << answer("(no answer)");
        QTest::newRow("answer, no text") << R"({"verb": "answer"})" << work << answer("(no answer)");
        // Verbs are matched with their letter case, so Open is as unknown as delete. The message
        // repeats the verb as received.
        QTest::newRow("capitalised verb") << R"({"verb": "Open", "path": "/"})" << work
                                          << answer("AI proposed an unsupported action: Open.");
        QTest::newRow("destructive verb") << R"({"verb": "delete", "path": "/home/u/Work"})" << work
                                          << answer("AI proposed an unsupported action: delete.");
    }

    void parses()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, allowlist);
        QFETCH(Plan, expected);
        QCOMPARE(LauncherAIPlanner::parse(reply, allowlist), expected);
    }
};

PELK_TEST_CLASS(LauncherAIPlannerTest)
#include "LauncherAIPlannerTest.moc"
