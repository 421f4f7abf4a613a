/*
 * Exercises a list of text snippets that is kept in a JSON file, looked up by trigger and expanded
 * by filling in tokens. Each test gets a new temporary folder and a new clipboard history, and
 * builds its stores as locals on top of them. Saving is checked against the raw file or with a
 * second store opened on the same path. Expansion is checked with a fixed clock, a given working
 * folder and known clipboard text.
 */
#include "TestRegistry.h"
#include "TempTree.h"

#include "Models/ClipboardHistory/ClipboardHistory.h"
#include "Models/SnippetsStore/SnippetsStore.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Pelk;
using PelkTest::TempTree;

namespace {

QStringList triggers(const QList<Snippet> &snippets)
{
    QStringList result;
    for (const Snippet &snippet : snippets)
        result << snippet.trigger;
    return result;
}

// In list order, because the tests compare the whole list. It is what a new, emptied or unusable
// file leads to.
const QStringList starterTriggers{"/today", "/now", "/cwd", "/clip"};

// Month, day, hour and minute all have one digit, so the results show the padding with zeros:
// 2026-03-07 08:05.
QDateTime pinnedNow()
{
    return QDateTime(QDate(2026, 3, 7), QTime(8, 5, 9)); // local time
}

} // namespace

class SnippetsStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test. Stores are handed *m_history, so the history must outlive them; as
    // locals of a test they are gone before the next init replaces it.
    void init()
    {
        m_tree = std::make_unique<TempTree>();
        m_history = std::make_unique<ClipboardHistory>();
    }

    // The four starters, written at once: pretty, keys sorted, "/" escaped, upper-case ids.
    void firstLaunchWritesTheStarters()
    {
        SnippetsStore store(*m_history, path());
        QCOMPARE(triggers(store.snippets()), starterTriggers);
        store.flush();
        const QByteArray written = m_tree->read(QStringLiteral("snippets.json"));
        const Snippet &today = store.snippets().first();
        // Only the start of the file is spelled out, up to the end of the first entry. The id is
        // created at run time, so it is taken from the store and turned into upper case.
        const QByteArray expected = "[\n  {\n    \"body\" : \"{{date}}\",\n    \"id\" : \"" + today.id.toString(QUuid::WithoutBraces).toUpper().toUtf8()
                                    + "\",\n    \"note\" : \"Today's date as YYYY-MM-DD\",\n    \"trigger\" : \"\\/today\"\n  },";
        QVERIFY2(written.startsWith(expected), written.constData());
        QCOMPARE(QJsonDocument::fromJson(written).array().size(), 4);
    }

    void deletingEverySnippetBringsNewStartersNextLaunch()
    {
        QList<QUuid> firstIDs;
        {
            SnippetsStore store(*m_history, path());
            // The ids are gathered first and deleted in a second loop, so the list does not change
            // while it is being walked.
            for (const Snippet &snippet : store.snippets())
                firstIDs << snippet.id;
            for (const QUuid &id : firstIDs)
                store.deleteSnippet(id);
            QVERIFY(store.snippets().isEmpty());
            store.flush();
            // The file exists and holds an empty array, so the next store finds an empty list and
            // not a missing file.
            QCOMPARE(QJsonDocument::fromJson(m_tree->read(QStringLiteral("snippets.json"))).array().size(), 0);
        }
        SnippetsStore again(*m_history, path());
        QCOMPARE(triggers(again.snippets()), starterTriggers);
        // The starters are made anew with new ids, so nothing that remembers an old id will find
        // them.
        for (const Snippet &snippet : again.snippets())
            QVERIFY(!firstIDs.contains(snippet.id));
    }

    void aSavedListComesBackAsWritten()
    {
        const Snippet mine{QUuid::createUuid(), QStringLiteral("/gs"), QStringLiteral("git status\n"), QString()};
        {
            SnippetsStore store(*m_history, path());
            // No flush follows: the end of the scope ends the store, and that has to leave the
            // change in the file.
            store.upsert(mine);
        }
        SnippetsStore again(*m_history, path());
        // The four starters plus the added one.
        QCOMPARE(again.snippets().size(), 5);
        QCOMPARE(again.snippets().last(), mine);
    }

    // A snippet's text may be long: the store reads back the file it wrote at any size,
    // past the bound of the stores whose content stays small, and sets nothing aside.
    void aLongSnippetComesBack()
    {
        // 9 * 1024 * 1024 is 9,437,184 characters in a single body.
        const Snippet log{QUuid::createUuid(), QStringLiteral("/log"), QString(9 * 1024 * 1024, QLatin1Char('x')), QString()};
        {
            SnippetsStore store(*m_history, path());
            store.upsert(log);
        }
        SnippetsStore again(*m_history, path());
        QCOMPARE(again.snippets().size(), 5);
        QCOMPARE(again.snippets().last(), log);
        // A file refused on reading would have been kept under this name.
        QVERIFY(!m_tree->exists(QStringLiteral("snippets.json.bad")));
    }

    // Decoding is all or nothing; the file is kept aside before the starters are written.
    void anUnusableFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("contents");
        const QByteArray good = R"({"id":"0E9B1E4C-7D1A-4A5E-9C1B-2F3D4E5F6A7B","trigger":"/a","body":"x","note":""})";
        // The first entry is complete and the second has no note, so the good one is lost with it
        // and the starters take over.
        QTest::newRow("one without note") << QByteArray("[" + good + R"(,{"id":"1E9B1E4C-7D1A-4A5E-9C1B-2F3D4E5F6A7B","trigger":"/b","body":"y"}])");
        QTest::newRow("note not text") << QByteArray(R"([{"id":"0E9B1E4C-7D1A-4A5E-9C1B-2F3D4E5F6A7B","trigger":"/a","body":"x","note":1}])");
        QTest::newRow("id not a UUID") << QByteArray(R"([{"id":"today","trigger":"/a","body":"x","note":""}])");
        // One valid snippet, but without the array around it.
        QTest::newRow("not an array") << QByteArray(good);
        QTest::newRow("not JSON") << QByteArray("[{\"id\":");
    }
    void anUnusableFileIsKeptAside()
    {
        QFETCH(QByteArray, contents);
        m_tree->makeFile(QStringLiteral("snippets.json"), contents);
        SnippetsStore store(*m_history, path());
        QCOMPARE(triggers(store.snippets()), starterTriggers);
        store.flush();
        // No change by the user is needed here: opening the store is enough to keep the old bytes
        // aside and write the starters in their place.
        QCOMPARE(m_tree->read(QStringLiteral("snippets.json.bad")), contents);
        QCOMPARE(QJsonDocument::fromJson(m_tree->read(QStringLiteral("snippets.json"))).array().size(), 4);
    }

    void upsertKeepsThePlaceOrAppends()
    {
        SnippetsStore store(*m_history, path());
        // A copy that keeps its id. The id is what makes the upsert below replace the third entry
        // instead of appending a fifth.
        Snippet changed = store.snippets().at(2);
        changed.body = QStringLiteral("cd {{cwd}}");
        store.upsert(changed);
        QCOMPARE(store.snippets().at(2), changed);
        QCOMPARE(store.snippets().size(), 4);
        const Snippet added{QUuid::createUuid(), QStringLiteral("/x"), QStringLiteral("x"), QString()};
        store.upsert(added);
        QCOMPARE(store.snippets().size(), 5);
        QCOMPARE(store.snippets().last(), added);
        store.flush();
        const QJsonArray written = QJsonDocument::fromJson(m_tree->read(QStringLiteral("snippets.json"))).array();
        // The file follows the order of the list, so the changed snippet is still third and the
        // added one is last.
        QCOMPARE(written.at(2).toObject().value(QStringLiteral("body")).toString(), changed.body);
        QCOMPARE(written.at(4).toObject().value(QStringLiteral("trigger")).toString(), QStringLiteral("/x"));
    }

    void lookupIsExact_data()
    {
        QTest::addColumn<QString>("typed");
        // An empty body in a row stands for "nothing found".
        QTest::addColumn<QString>("body");
        QTest::newRow("starter") << "/today" << "{{date}}";
        QTest::newRow("capital") << "/Today" << "";
        QTest::newRow("leading blank") << " /today" << "";
        QTest::newRow("trailing blank") << "/today " << "";
        // With two snippets on one trigger, the one earlier in the list wins.
        QTest::newRow("first of two with one trigger") << "/dup" << "first";
        QTest::newRow("composed as typed") << QStringLiteral("/caf\u00E9") << "coffee";
        // The letter é is stored as one character, U+00E9, and typed here as e plus the accent
        // U+0301. Unicode treats the two as equal and so must the lookup, although case and blanks
        // do count.
        QTest::newRow("decomposed") << QStringLiteral("/cafe\u0301") << "coffee";
    }
    void lookupIsExact()
    {
        QFETCH(QString, typed);
        QFETCH(QString, body);
        SnippetsStore store(*m_history, path());
        store.upsert({QUuid::createUuid(), QStringLiteral("/dup"), QStringLiteral("first"), QString()});
        store.upsert({QUuid::createUuid(), QStringLiteral("/dup"), QStringLiteral("second"), QString()});
        store.upsert({QUuid::createUuid(), QStringLiteral("/caf\u00E9"), QStringLiteral("coffee"), QString()});
        const std::optional<Snippet> found = store.snippetForTrigger(typed);
        QCOMPARE(found ? found->body : QString(), body);
    }

    void expansion_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("holdsControl");
        const QString home = QDir::homePath();
        QTest::newRow("no tokens") << "echo hi" << "" << "echo hi" << false;
        QTest::newRow("date twice") << "{{date}}/{{date}}" << "" << "2026-03-07/2026-03-07" << false;
        QTest::newRow("datetime") << "{{datetime}}" << "" << "2026-03-07 08:05" << false;
        // Token names are matched with their case, and an unknown token stays in the text as it
        // is.
        QTest::newRow("capital token stays") << "{{DATE}}" << "" << "{{DATE}}" << false;
        QTest::newRow("clipboard") << "echo {{clipboard}}" << "hello" << "echo hello" << false;
        QTest::newRow("empty history") << "[{{clipboard}}]" << "" << "[]" << false;
        // Shows the order of replacement. The clipboard text itself contains tokens: {{cwd}} and
        // {{home}} are filled in after it has been inserted, while {{date}} was handled before and
        // stays as written. Changing the order would change this result.
        QTest::newRow("tokens in the clipboard") << "{{clipboard}}" << "{{cwd}}|{{date}}|{{home}}"
                                                 << QString("/srv/work|{{date}}|" + home) << false;
        QTest::newRow("working folder") << "cd {{cwd}}" << "" << "cd /srv/work" << false;
        QTest::newRow("home") << "{{home}}" << "" << home << false;
        // A tab is not counted as a control character, unlike the line feed and the carriage
        // return below.
        QTest::newRow("tab is fine") << "{{clipboard}}" << "a\tb" << "a\tb" << false;
        // The text is not altered; the flag alone tells the caller that it holds a line break.
        QTest::newRow("line feed") << "{{clipboard}}" << "ls\nrm -rf x" << "ls\nrm -rf x" << true;
        QTest::newRow("carriage return") << "{{clipboard}}" << "a\rb" << "a\rb" << true;
        QTest::newRow("escape") << "{{clipboard}}" << "a\x1b[2Jb" << "a\x1b[2Jb" << true;
        // U+009B lies in the second block of control characters, above ASCII, where terminals can
        // read it as the start of an escape sequence.
        QTest::newRow("C1 control") << "{{clipboard}}" << QStringLiteral("a\u009Bb") << QStringLiteral("a\u009Bb") << true;
    }
    void expansion()
    {
        QFETCH(QString, body);
        QFETCH(QString, clipboard);
        QFETCH(QString, expected);
        QFETCH(bool, holdsControl);
        m_history->record(clipboard);
        // The clock is passed in as a function, so the date tokens do not depend on the day of the
        // run.
        SnippetsStore store(*m_history, path(), [] { return pinnedNow(); });
        const SnippetsStore::Expansion expansion = store.expand(body, QStringLiteral("/srv/work"));
        QCOMPARE(expansion.text, expected);
        QCOMPARE(expansion.holdsControlCharacters, holdsControl);
    }

    void workingFolderDefaultsToTheProcesses()
    {
        SnippetsStore store(*m_history, path());
        // Without a second argument the process's current folder is filled in.
        QCOMPARE(store.expand(QStringLiteral("{{cwd}}")).text, QDir::currentPath());
    }

private:
    // Asks m_tree at each call, so it follows the tree of the running test.
    QString path() const { return m_tree->path(QStringLiteral("snippets.json")); }

    std::unique_ptr<TempTree> m_tree;
    std::unique_ptr<ClipboardHistory> m_history;
};

PELK_TEST_CLASS(SnippetsStoreTest)
#include "SnippetsStoreTest.moc"
