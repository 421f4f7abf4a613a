/*
 * Checks the JSON form of a search query, the raw values of its enums, the sorting of files into
 * kinds by extension, and the equality of results. Queries go out through compact and come in
 * through decode; roundTrips joins the two, starting from everyFilter. The encoded form is
 * compared byte for byte, so a changed key or spelling shows up here. Queries that must be refused
 * stand in a table, and each row has to end in a SearchQueryError.
 */
#include "TestRegistry.h"

#include "Platform/JsonFile.h"
#include "Search/SearchQuery.h"

#include <QJsonDocument>
#include <QSet>
#include <QTest>

#include <limits>

using namespace Pelk;

// Lets a FileKind travel in a QVariant, which the kind column of classifiesByTheLastExtension
// needs for addColumn and QFETCH.
Q_DECLARE_METATYPE(Pelk::FileKind)

namespace {

// With both options false the output has no spaces or line breaks and leaves slashes unescaped,
// which the literals in encodesTheDocumentedForm rely on.
QByteArray compact(const SearchQuery &query)
{
    return JsonFile::serialize(query.toJson(), JsonWriteOptions{false, false});
}

// Text that does not parse throws the same SearchQueryError as a query that breaks the form. A row
// added to the table of refused queries must therefore be well-formed JSON, or it passes without
// reaching fromJson.
SearchQuery decode(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw SearchQueryError(QStringLiteral("not JSON"));
    // For a top-level array object() gives an empty object, so [1,2] is refused by fromJson for
    // its absent members, not by the parse check.
    return SearchQuery::fromJson(document.object());
}

SearchQuery everyFilter()
{
    SearchQuery query;
    query.text = QStringLiteral("report ✓");
    query.scope = SearchScope::folders({QUrl::fromLocalFile(QStringLiteral("/home/ann/My Documents")),
                                        QUrl::fromLocalFile(QStringLiteral("/srv/café"))});
    // The first size filter holds both ends of qint64. A trip through double would turn
    // 9223372036854775807 into 9223372036854775808, so these bounds reveal lost precision. Other
    // filters leave one or both bounds unset, and the quotes and the backslash need escaping in
    // JSON.
    query.filters = {
        SearchFilter::kind(FileKind::archive),
        SearchFilter::sizeBytes(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()),
        SearchFilter::sizeBytes(std::nullopt, 100),
        SearchFilter::modifiedDate(12.5, 788918400.123456),
        SearchFilter::modifiedDate(std::nullopt, std::nullopt),
        SearchFilter::tag(QStringLiteral("Red")),
        SearchFilter::contentMatch(QStringLiteral("needle \"quoted\"")),
        SearchFilter::nameMatch(QStringLiteral("^a.*\\.txt$"), true),
        SearchFilter::kindRaw(QStringLiteral("public.png")),
    };
    query.sort = SearchSort::modifiedDate;
    return query;
}

} // namespace

class SearchQueryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void encodesTheDocumentedForm()
    {
        SearchQuery query;
        query.text = QStringLiteral("report");
        query.scope = SearchScope::everywhere();
        query.filters = {SearchFilter::kind(FileKind::image)};
        // Keys come in alphabetical order at each level, as QJsonObject keeps them, not in the
        // order the fields were set.
        QCOMPARE(compact(query),
                 QByteArray("{\"filters\":[{\"kind\":\"image\",\"tag\":\"kind\"}],\"scope\":{\"tag\":\"everywhere\"},\"sort\":\"relevance\",\"text\":\"report\"}"));

        // Absent text and bounds are left out; an empty text stays.
        SearchQuery bare;
        bare.scope = SearchScope::currentFolder(QUrl::fromLocalFile(QStringLiteral("/a b")));
        bare.filters = {SearchFilter::sizeBytes(std::nullopt, std::nullopt)};
        bare.sort = SearchSort::size;
        QCOMPARE(compact(bare), QByteArray("{\"filters\":[{\"tag\":\"sizeBytes\"}],\"scope\":{\"tag\":\"currentFolder\",\"url\":\"file:///a%20b\"},\"sort\":\"size\"}"));
        // A null QString still fills the optional, so the key is written, unlike the unset text
        // just before.
        bare.text = QString();
        QVERIFY(compact(bare).contains("\"text\":\"\""));
    }

    void roundTrips()
    {
        const SearchQuery query = everyFilter();
        const QByteArray text = compact(query);
        const SearchQuery back = decode(text);
        QCOMPARE(back, query);
        // Stable: what was read writes out the same again, dates and 64-bit bounds exactly.
        QCOMPARE(compact(back), text);
        QVERIFY(text.contains("-9223372036854775808"));
        QVERIFY(text.contains("9223372036854775807"));
        QVERIFY(text.contains("788918400.123456"));

        SearchQuery withDate;
        // Midnight UTC on 2 January 2001 becomes 86400, one day in seconds, so dates count from 1
        // January 2001 and not from 1970. Naming UTC keeps the number the same in whatever time
        // zone the test runs.
        withDate.filters = {SearchFilter::modifiedDate(searchDate(QDateTime(QDate(2001, 1, 2), QTime(0, 0), Qt::UTC)), std::nullopt)};
        QVERIFY(compact(withDate).contains("\"dateAfter\":86400"));
    }

    void acceptsWhatJsonAllows()
    {
        // Escaped slashes, unknown keys, null optionals, an empty text, bounds written as
        // whole numbers with an exponent.
        const SearchQuery query = decode("{\"text\":\"\",\"extra\":1,\"sort\":\"name\",\"filters\":[\n            {\"tag\":\"sizeBytes\",\"sizeMin\":1e3,\"sizeMax\":null,\"other\":\"x\"},\n            {\"tag\":\"nameMatch\",\"namePattern\":\"a\",\"nameIsRegex\":false}],\n            \"scope\":{\"tag\":\"currentFolder\",\"url\":\"file:\\/\\/\\/tmp\\/x\",\"urls\":5}}");
        // An empty text is kept as a set optional, yet hasText is false, so the two questions have
        // different answers here.
        QCOMPARE(query.text, std::optional<QString>(QString()));
        QVERIFY(!query.hasText());
        QCOMPARE(query.sort, SearchSort::name);
        // 1e3 is a whole number and reads as 1000, while the null sizeMax reads as no bound.
        QCOMPARE(query.filters.at(0), SearchFilter::sizeBytes(1000, std::nullopt));
        QCOMPARE(query.scope, SearchScope::currentFolder(QUrl::fromLocalFile(QStringLiteral("/tmp/x"))));

        // A null text equals an absent one, and everywhere ignores a url of the wrong type.
        QCOMPARE(decode("{\"text\":null,\"scope\":{\"tag\":\"everywhere\",\"url\":7},\"filters\":[],\"sort\":\"relevance\"}").text,
                 std::optional<QString>());
        QCOMPARE(decode("{\"scope\":{\"tag\":\"folders\",\"urls\":[]},\"filters\":[{\"tag\":\"sizeBytes\"}],\"sort\":\"size\"}").filters,
                 QList<SearchFilter>{SearchFilter::sizeBytes(std::nullopt, std::nullopt)});
    }

    void rejectsWhatTheFormForbids_data()
    {
        QTest::addColumn<QByteArray>("json");
        // A valid scope and sort for the rows that test text or filters, so that only the part
        // under test can cause the error.
        const QByteArray scope = "\"scope\":{\"tag\":\"everywhere\"},\"sort\":\"relevance\"";
        QTest::newRow("name filter without its flag") << "{\"filters\":[{\"tag\":\"nameMatch\",\"namePattern\":\"a\"}]," + scope + "}";
        // Rows that do not append scope wrap their literal in QByteArray, because QTest stores a
        // bare literal as a QString, which would not match the column's type.
        QTest::newRow("sort in capitals") << QByteArray("{\"filters\":[],\"scope\":{\"tag\":\"everywhere\"},\"sort\":\"Name\"}");
        QTest::newRow("no sort") << QByteArray("{\"filters\":[],\"scope\":{\"tag\":\"everywhere\"}}");
        QTest::newRow("no filters") << QByteArray("{\"scope\":{\"tag\":\"everywhere\"},\"sort\":\"name\"}");
        QTest::newRow("null filters") << "{\"filters\":null," + scope + "}";
        QTest::newRow("filters not a list") << "{\"filters\":{}," + scope + "}";
        QTest::newRow("no scope") << QByteArray("{\"filters\":[],\"sort\":\"name\"}");
        QTest::newRow("unknown scope") << QByteArray("{\"filters\":[],\"scope\":{\"tag\":\"home\"},\"sort\":\"name\"}");
        QTest::newRow("scope tag in capitals") << QByteArray("{\"filters\":[],\"scope\":{\"tag\":\"Everywhere\"},\"sort\":\"name\"}");
        QTest::newRow("folder without url") << QByteArray("{\"filters\":[],\"scope\":{\"tag\":\"currentFolder\"},\"sort\":\"name\"}");
        QTest::newRow("empty url") << QByteArray("{\"filters\":[],\"scope\":{\"tag\":\"currentFolder\",\"url\":\"\"},\"sort\":\"name\"}");
        QTest::newRow("invalid url") << QByteArray("{\"filters\":[],\"scope\":{\"tag\":\"currentFolder\",\"url\":\"file:///a b\"},\"sort\":\"name\"}");
        QTest::newRow("url list with a number") << QByteArray("{\"filters\":[],\"scope\":{\"tag\":\"folders\",\"urls\":[\"file:///a\",3]},\"sort\":\"name\"}");
        QTest::newRow("text a number") << "{\"text\":5,\"filters\":[]," + scope + "}";
        QTest::newRow("unknown filter") << "{\"filters\":[{\"tag\":\"colour\"}]," + scope + "}";
        QTest::newRow("kind in capitals") << "{\"filters\":[{\"tag\":\"kind\",\"kind\":\"Image\"}]," + scope + "}";
        QTest::newRow("kind missing") << "{\"filters\":[{\"tag\":\"kind\"}]," + scope + "}";
        QTest::newRow("size with a fraction") << "{\"filters\":[{\"tag\":\"sizeBytes\",\"sizeMin\":1.5}]," + scope + "}";
        // This is 2 to the power 63, one more than the largest qint64.
        QTest::newRow("size beyond 64 bits") << "{\"filters\":[{\"tag\":\"sizeBytes\",\"sizeMax\":9223372036854775808}]," + scope + "}";
        QTest::newRow("size as text") << "{\"filters\":[{\"tag\":\"sizeBytes\",\"sizeMin\":\"1\"}]," + scope + "}";
        QTest::newRow("date as text") << "{\"filters\":[{\"tag\":\"modifiedDate\",\"dateAfter\":\"2024-01-01\"}]," + scope + "}";
        QTest::newRow("tag null") << "{\"filters\":[{\"tag\":\"tag\",\"tagValue\":null}]," + scope + "}";
        QTest::newRow("flag as text") << "{\"filters\":[{\"tag\":\"nameMatch\",\"namePattern\":\"a\",\"nameIsRegex\":\"true\"}]," + scope + "}";
        QTest::newRow("filter not an object") << "{\"filters\":[\"kind\"]," + scope + "}";
        // The contentMatch filter comes without its value. One such filter fails the whole query;
        // the good one is not returned alone.
        QTest::newRow("one bad filter among good ones")
            << "{\"filters\":[{\"tag\":\"tag\",\"tagValue\":\"a\"},{\"tag\":\"contentMatch\"}]," + scope + "}";
        QTest::newRow("not an object") << QByteArray("[1,2]");
    }
    void rejectsWhatTheFormForbids()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(SearchQueryError, decode(json));
    }

    void rawValuesAreExact()
    {
        QCOMPARE(SearchSorts::fromRawValue(u"modifiedDate"), std::optional<SearchSort>(SearchSort::modifiedDate));
        QCOMPARE(SearchSorts::fromRawValue(u"Relevance"), std::optional<SearchSort>());
        // A new kind has to change this count; the loop then checks that its raw value reads back
        // as the same kind.
        QCOMPARE(FileKinds::allCases().size(), 7);
        for (FileKind kind : FileKinds::allCases())
            QCOMPARE(FileKinds::fromRawValue(FileKinds::rawValue(kind)), std::optional<FileKind>(kind));
        QCOMPARE(FileKinds::fromRawValue(u"Other"), std::optional<FileKind>());
        QCOMPARE(FileKinds::indexContentTypes(FileKind::video), (QStringList{"public.movie", "public.video"}));
        QVERIFY(FileKinds::indexContentTypes(FileKind::other).isEmpty());
    }

    void classifiesByTheLastExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<FileKind>("kind");
        QTest::newRow("upper-case image") << "photo.JPG" << FileKind::image;
        QTest::newRow("last extension only") << "archive.tar.gz" << FileKind::archive;
        QTest::newRow("no extension") << "Makefile" << FileKind::other;
        QTest::newRow("keynote is a document") << "notes.key" << FileKind::document;
        QTest::newRow("code before document") << "data.json" << FileKind::code;
        QTest::newRow("audio") << "song.opus" << FileKind::audio;
        QTest::newRow("video") << "clip.webm" << FileKind::video;
        QTest::newRow("dot file") << ".profile" << FileKind::other;
        QTest::newRow("trailing dot") << "report." << FileKind::other;
        QTest::newRow("unknown") << "disk.iso" << FileKind::other;
    }
    void classifiesByTheLastExtension()
    {
        QFETCH(QString, name);
        QFETCH(FileKind, kind);
        // No file is made under /x/, so the kind has to come from the name alone.
        QCOMPARE(FileKinds::classify(QUrl::fromLocalFile(QStringLiteral("/x/") + name)), kind);
    }

    void extensionSetsAreDisjoint()
    {
        const QList<const QSet<QString> *> sets{&FileKinds::imageExts(), &FileKinds::videoExts(), &FileKinds::audioExts(),
                                                 &FileKinds::archiveExts(), &FileKinds::codeExts(), &FileKinds::documentExts()};
        // One count for each set above, in the same order. An extension added to a set changes its
        // count here and in the sum at the end.
        const QList<int> sizes{14, 10, 9, 12, 36, 19};
        QSet<QString> all;
        for (qsizetype i = 0; i < sets.size(); ++i) {
            QCOMPARE(sets.at(i)->size(), sizes.at(i));
            all.unite(*sets.at(i));
        }
        // The union reaches the sum, 100, only if no extension is in two sets; one shared by two
        // would leave 99.
        QCOMPARE(all.size(), 14 + 10 + 9 + 12 + 36 + 19);
    }

    void resultsAreEqualByUrl()
    {
        const QUrl url = QUrl::fromLocalFile(QStringLiteral("/a/b.txt"));
        const SearchResult a{url, 3.0, SearchFilter::tag(QStringLiteral("x"))};
        const SearchResult b{url, 0.5, std::nullopt};
        // The other two members differ, so equality looks at the URL alone. The hashes must agree
        // as well, or a QSet could keep both.
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        QCOMPARE(QSet<SearchResult>({a, b}).size(), 1);
    }
};

PELK_TEST_CLASS(SearchQueryTest)
#include "SearchQueryTest.moc"
