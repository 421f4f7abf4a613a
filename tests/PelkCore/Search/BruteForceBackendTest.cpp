/*
 * Checks BruteForceBackend, a search that walks folders on disk, scores names and contents and
 * applies filters. Most tests build a small tree, describe the search with queryIn and run it by
 * once, which returns all hits in one call, or by streamed, which drains the batches of a
 * SearchStream; two call walk directly to stop it early. names and scores discard the order of the
 * hits, so tests about order compare lists of their own. Two larger random trees are checked
 * against the find tool and skipped where it is not installed.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"
#include "Platform/ProcessRunner.h"
#include "Search/BruteForceBackend.h"
#include "Search/SearchCandidate.h"
#include "Tags/TagService.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;

namespace {

// The tests pass nullopt as text to search by filter alone and an empty string to ask for every
// file.
SearchQuery queryIn(const QUrl &folder, std::optional<QString> text = std::nullopt, QList<SearchFilter> filters = {})
{
    SearchQuery query;
    query.text = std::move(text);
    query.scope = SearchScope::currentFolder(folder);
    query.filters = std::move(filters);
    return query;
}

// Sorts by character code, so capitals come before small letters: Makefile stands ahead of
// a100.bin. Expected lists have to be written in that order.
QStringList names(const QList<SearchResult> &results)
{
    QStringList list;
    for (const SearchResult &result : results)
        list << result.url.fileName();
    list.sort();
    return list;
}

// Keyed by file name alone: of two hits with one name in different folders, only the last would
// remain.
QMap<QString, double> scores(const QList<SearchResult> &results)
{
    QMap<QString, double> map;
    for (const SearchResult &result : results)
        map.insert(result.url.fileName(), result.score);
    return map;
}

// Takes the stream by value so that the coroutine owns it while suspended. An empty optional from
// next() marks the end.
QCoro::Task<QList<SearchResult>> drain(SearchStream stream)
{
    QList<SearchResult> all;
    while (auto batch = co_await stream.next())
        all += *batch;
    co_return all;
}

QList<SearchResult> streamed(const SearchQuery &query)
{
    const BruteForceBackend walk;
    SearchStream stream = walk.run(query);
    // Returns only when the stream is drained, so the local backend and the caller's query stay
    // alive throughout.
    return blockingWait(drain(std::move(stream)));
}

QList<SearchResult> once(const SearchQuery &query)
{
    return BruteForceBackend::runOnceSync(query);
}

} // namespace

class BruteForceBackendTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Hits whose names are not UTF-8 keep their bytes: two names that look alike are two
    // hits, each with the URL of its own item.
    void hitsKeepTheBytesOfTheirNames()
    {
        PelkTest::TempTree tree;
        const QString e9 = tree.makeRawFile("caf\xe9 report.txt", "x");
        const QString e8 = tree.makeRawFile("caf\xe8 report.txt", "x");
        QSet<QUrl> hits;
        // Were the two names decoded to the same text, the set would hold a single URL and the
        // comparison would fail.
        for (const SearchResult &result : once(queryIn(tree.url(), QStringLiteral("report"))))
            hits.insert(result.url);
        QCOMPARE(hits, (QSet<QUrl>{FileNameCodec::fileUrl(e9), FileNameCodec::fileUrl(e8)}));
    }

    void scoresNameThenContent()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("Report"), "x");
        tree.makeFile(QStringLiteral("Report-2024.pdf"), "x");
        tree.makeFile(QStringLiteral("Annual report.txt"), "x");
        tree.makeFile(QStringLiteral("notes.md"), "the quarterly REPORT is late");
        tree.makeFile(QStringLiteral("binary.dat"), QByteArray("report\xff\xfe", 8)); // not UTF-8
        tree.makeFile(QStringLiteral("unrelated.txt"), "nothing");
        // Case is ignored. The whole name scores 3.0, its start 1.5, a place further in 1.0 and
        // the contents alone 0.5. binary.dat gives no hit, because its contents are not valid
        // UTF-8.
        const QMap<QString, double> expected{{"Report", 3.0}, {"Report-2024.pdf", 1.5}, {"Annual report.txt", 1.0}, {"notes.md", 0.5}};
        QCOMPARE(scores(once(queryIn(tree.url(), QStringLiteral("report")))), expected);

        // Each filter that holds adds 1.0; the first filter is the one recorded.
        const SearchFilter kind = SearchFilter::kind(FileKind::document);
        const QList<SearchResult> withFilter = once(queryIn(tree.url(), QStringLiteral("report"),
                                                            {kind, SearchFilter::sizeBytes(std::nullopt, std::nullopt)}));
        // Both filters hold, so each score is 2.0 higher: Report-2024.pdf goes from 1.5 to 3.5.
        // Report drops out although its name matches best, since without an extension it is no
        // document; a filter that fails excludes the hit.
        QCOMPARE(scores(withFilter), (QMap<QString, double>{{"Report-2024.pdf", 3.5}, {"Annual report.txt", 3.0}, {"notes.md", 2.5}}));
        for (const SearchResult &result : withFilter)
            QCOMPARE(result.matchedFilter, std::optional<SearchFilter>(kind));

        // No text and no filters: every regular file, score 0, no filter.
        const QList<SearchResult> all = once(queryIn(tree.url(), QString()));
        // An empty text acts like no text, so binary.dat and unrelated.txt are among the six.
        QCOMPARE(all.size(), 6);
        for (const SearchResult &result : all) {
            QCOMPARE(result.score, 0.0);
            QVERIFY(!result.matchedFilter);
        }
    }

    // The files, the link to a file and the pipe all have txt in their names, so one that is
    // missing was left out for its type or its place. Tool.app is walked like any other folder.
    void walksWhatTheUserSees()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("a/visible.txt"));
        tree.makeFile(QStringLiteral("a/.hidden.txt"));
        tree.makeFile(QStringLiteral(".cache/deep/inside.txt"));
        tree.makeFile(QStringLiteral("Tool.app/Contents/Info.txt"));
        tree.makeLink(QStringLiteral("a/link.txt"), tree.path(QStringLiteral("a/visible.txt")));
        tree.makeFile(QStringLiteral("elsewhere/outside.txt"));
        tree.makeLink(QStringLiteral("a/linked-folder"), tree.path(QStringLiteral("elsewhere")));
        // Opening a pipe for reading can block until a writer appears, so the walk has to know the
        // type before it reads contents.
        QVERIFY(::mkfifo(QFile::encodeName(tree.path(QStringLiteral("a/pipe.txt"))).constData(), 0600) == 0);
        const QUrl a = tree.url(QStringLiteral("a"));
        // A pipe, a link to a file and a link to a folder are not regular files below the root.
        QCOMPARE(names(once(queryIn(a, QStringLiteral("txt")))), QStringList{"visible.txt"});
        // outside.txt is found once, through elsewhere; following a/linked-folder would give it a
        // second time.
        QCOMPARE(names(once(queryIn(tree.url(), QStringLiteral("txt")))), (QStringList{"Info.txt", "outside.txt", "visible.txt"}));
        // A hidden root chosen by the user is walked; what is hidden below it is not.
        QCOMPARE(names(once(queryIn(tree.url(QStringLiteral(".cache")), QString()))), QStringList{"inside.txt"});
        // Only local folders are walked.
        QVERIFY(once(queryIn(QUrl(QStringLiteral("sftp://host/a")), QString())).isEmpty());
    }

    void readsContentUpToItsLimit()
    {
        PelkTest::TempTree tree;
        // Both files end in the same six-byte word. In the first it ends exactly at the limit; in
        // the second, one byte longer, its last letter lies past it.
        for (const auto &[name, size] : {std::pair{"at-limit.txt", SearchCandidate::contentReadLimit},
                                         std::pair{"over-limit.txt", SearchCandidate::contentReadLimit + 1}}) {
            QFile file(tree.path(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // resize fills the file with zero bytes, and the word then brings it to exactly size
            // bytes. The file is closed at the end of each round, before the search.
            QVERIFY(file.resize(size - 6));
            QVERIFY(file.seek(size - 6));
            file.write("needle");
        }
        QCOMPARE(names(once(queryIn(tree.url(), QStringLiteral("NEEDLE")))), QStringList{"at-limit.txt"});
        // The limit has to hold for a content filter just as for a text search.
        QCOMPARE(names(once(queryIn(tree.url(), std::nullopt, {SearchFilter::contentMatch(QStringLiteral("needle"))}))),
                 QStringList{"at-limit.txt"});
    }

    void filtersHoldAsDescribed_data()
    {
        QTest::addColumn<SearchFilter>("filter");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{"Makefile", "a100.bin", "b100.txt", "c5.png", "mixed.Swift", "old.log", "tagged.md"};
        QTest::newRow("size without bounds") << SearchFilter::sizeBytes(std::nullopt, std::nullopt) << all;
        // Bounds are inclusive: 100 to 100 finds both files of 100 bytes, and at most 5 includes
        // the five bytes of c5.png.
        QTest::newRow("size exactly 100") << SearchFilter::sizeBytes(100, 100) << QStringList{"a100.bin", "b100.txt"};
        QTest::newRow("size at most 5") << SearchFilter::sizeBytes(std::nullopt, 5) << QStringList{"Makefile", "c5.png", "mixed.Swift", "old.log", "tagged.md"};
        QTest::newRow("date without bounds") << SearchFilter::modifiedDate(std::nullopt, std::nullopt) << all;
        // The bounds are seconds from the start of 2001 in UTC, so 31 * 86400 is the end of
        // January. old.log is dated 15 January 2001, and the other files are new.
        QTest::newRow("before 2001-02-01") << SearchFilter::modifiedDate(std::nullopt, 31 * 86400.0) << QStringList{"old.log"};
        QTest::newRow("after 2001-02-01") << SearchFilter::modifiedDate(31 * 86400.0, std::nullopt)
                                          << QStringList{"Makefile", "a100.bin", "b100.txt", "c5.png", "mixed.Swift", "tagged.md"};
        QTest::newRow("kind image") << SearchFilter::kind(FileKind::image) << QStringList{"c5.png"};
        QTest::newRow("kind code, any case") << SearchFilter::kind(FileKind::code) << QStringList{"mixed.Swift"};
        QTest::newRow("kind other") << SearchFilter::kind(FileKind::other) << QStringList{"Makefile", "a100.bin"};
        QTest::newRow("tag, any case") << SearchFilter::tag(QStringLiteral("WORK")) << QStringList{"tagged.md"};
        QTest::newRow("tag, whole names") << SearchFilter::tag(QStringLiteral("Wor")) << QStringList{};
        QTest::newRow("content") << SearchFilter::contentMatch(QStringLiteral("Hello")) << QStringList{"b100.txt"};
        QTest::newRow("name, plain") << SearchFilter::nameMatch(QStringLiteral("MIXED"), false) << QStringList{"mixed.Swift"};
        // A plain name filter takes its text as it stands, so only a name with a real asterisk
        // would match.
        QTest::newRow("name, wildcards literal") << SearchFilter::nameMatch(QStringLiteral("*.png"), false) << QStringList{};
        QTest::newRow("name, regex is case-sensitive") << SearchFilter::nameMatch(QStringLiteral("MIXED"), true) << QStringList{};
        QTest::newRow("name, regex anywhere") << SearchFilter::nameMatch(QStringLiteral("\\d+\\.(bin|png)"), true)
                                              << QStringList{"a100.bin", "c5.png"};
        // A pattern that does not compile matches nothing, so the search ends empty instead of
        // failing.
        QTest::newRow("name, broken regex") << SearchFilter::nameMatch(QStringLiteral("(unclosed"), true) << QStringList{};
        QTest::newRow("extension, any case") << SearchFilter::kindRaw(QStringLiteral("PNG")) << QStringList{"c5.png"};
        // An empty raw kind asks for files without an extension, not for files of any kind.
        QTest::newRow("no extension") << SearchFilter::kindRaw(QString()) << QStringList{"Makefile"};
        QTest::newRow("own type identifier") << SearchFilter::kindRaw(QStringLiteral("public.png")) << QStringList{"c5.png"};
        // The identifier must be the type's own: a PNG is also an image, yet the broader
        // identifier does not find c5.png.
        QTest::newRow("not the types it conforms to") << SearchFilter::kindRaw(QStringLiteral("public.image")) << QStringList{};
        QTest::newRow("identifier, any case") << SearchFilter::kindRaw(QStringLiteral("Public.PNG")) << QStringList{"c5.png"};
    }
    void filtersHoldAsDescribed()
    {
        QFETCH(SearchFilter, filter);
        QFETCH(QStringList, expected);
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("Makefile"), "all:");
        tree.makeFile(QStringLiteral("a100.bin"), QByteArray(100, '\0'));
        tree.makeFile(QStringLiteral("b100.txt"), "hello" + QByteArray(95, ' '));
        tree.makeFile(QStringLiteral("c5.png"), "12345");
        tree.makeFile(QStringLiteral("mixed.Swift"), "let");
        tree.makeFile(QStringLiteral("old.log"), "log");
        tree.makeFile(QStringLiteral("tagged.md"), "#");
        // Set after the contents are written, since writing would move the date to now.
        tree.setModified(QStringLiteral("old.log"), QDateTime(QDate(2001, 1, 15), QTime(12, 0), Qt::UTC));
        TagService::writeTags({{QStringLiteral("Work"), 2}, {QStringLiteral("Home"), 0}}, tree.path(QStringLiteral("tagged.md")));
        QCOMPARE(names(once(queryIn(tree.url(), std::nullopt, {filter}))), expected);
    }

    void nameFilterEqualsFind()
    {
        const QString find = ProcessRunner::findExecutable(QStringLiteral("find"));
        if (find.isEmpty())
            QSKIP("find is not installed");
        PelkTest::TempTree tree;
        // The fixed seed gives the same tree on each run, so a mismatch can be repeated.
        QRandomGenerator random(24);
        const QStringList words{"alpha", "Beta", "GAMMA", "delta", "report", "Report", "rePORT", "x"};
        for (int i = 0; i < 400; ++i) {
            QString folder = QStringLiteral("d%1/e%2").arg(random.bounded(6)).arg(random.bounded(4));
            if (random.bounded(10) == 0)
                folder += QStringLiteral("/.hidden");
            const QString name = words.at(random.bounded(words.size())) + QString::number(i)
                                 + (random.bounded(3) == 0 ? QStringLiteral(".txt") : QString());
            // About one file in twelve gets a dot in front of its name, besides the one in ten put
            // into a hidden folder, so both ways of being hidden occur. The number i keeps the
            // names distinct.
            tree.makeFile(folder + QLatin1Char('/') + (random.bounded(12) == 0 ? QStringLiteral(".") : QString()) + name);
        }
        tree.makeLink(QStringLiteral("d0/report-link"), tree.path(QStringLiteral("d1")));
        // report and A occur in both cases among the words; t1 spans the seam between word and
        // number, as in report17.
        for (const QString &text : {QStringLiteral("report"), QStringLiteral("A"), QStringLiteral("t1")}) {
            QByteArray output;
            // The path pattern drops whatever has a dot right after a slash, which covers hidden
            // files and all that lies in hidden folders. With -type f, find also passes over the
            // link to d1.
            QCOMPARE(PelkTest::runTool(find, {tree.root(), QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("!"),
                                             QStringLiteral("-path"), QStringLiteral("*/.*"), QStringLiteral("-iname"),
                                             QLatin1Char('*') + text + QLatin1Char('*')},
                                       &output),
                     0);
            QStringList expected = QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            expected.sort();
            QStringList found;
            for (const SearchResult &result : streamed(queryIn(tree.url(), std::nullopt, {SearchFilter::nameMatch(text, false)})))
                found << result.url.toLocalFile();
            found.sort();
            // Two empty lists would agree and prove nothing, for instance if the tree itself lay
            // below a hidden folder and find dropped everything.
            QVERIFY(!expected.isEmpty());
            QCOMPARE(found, expected);
        }
    }

    // Folders are read by several threads at once, yet the hits come in walk order, the order
    // find prints them in: each folder's entries as read, a subfolder walked where it is met;
    // and a walk told to stop part way gives a start of that order.
    void hitsComeInWalkOrder()
    {
        const QString find = ProcessRunner::findExecutable(QStringLiteral("find"));
        if (find.isEmpty())
            QSKIP("find is not installed");
        PelkTest::TempTree tree;
        QRandomGenerator random(11);
        for (int i = 0; i < 1500; ++i) {
            QString folder = QStringLiteral("top");
            for (int depth = int(random.bounded(6)); depth > 0; --depth)
                folder += QStringLiteral("/d%1").arg(random.bounded(5));
            if (random.bounded(15) == 0)
                folder += QStringLiteral("/.hidden");
            tree.makeFile(folder + QStringLiteral("/file%1").arg(i), "x");
        }
        QByteArray output;
        QCOMPARE(PelkTest::runTool(find, {tree.path(QStringLiteral("top")), QStringLiteral("-type"), QStringLiteral("f"),
                                         QStringLiteral("!"), QStringLiteral("-path"), QStringLiteral("*/.*"),
                                         QStringLiteral("-iname"), QStringLiteral("*file*")},
                                   &output),
                 0);
        // Left unsorted, unlike in nameFilterEqualsFind, because the order is what is tested.
        const QStringList expected = QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(expected.size() > 1000);
        const SearchQuery query = queryIn(tree.url(QStringLiteral("top")), std::nullopt, {SearchFilter::nameMatch(QStringLiteral("file"), false)});
        // Thread timing differs between runs, so repeating the walk gives a wrong order more
        // chances to show.
        for (int round = 0; round < 5; ++round) {
            QStringList found;
            for (const SearchResult &result : streamed(query))
                found << result.url.toLocalFile();
            QCOMPARE(found, expected);
        }
        for (const int stopAfter : {0, 1, 37, 600}) {
            QStringList found;
            // The stop check reads the list that the hit callback fills. To end at exactly 37
            // hits, the walk must ask again after each hit and before it gives out the next; with
            // 0 it must ask before the first.
            BruteForceBackend::walk(query, [&found](SearchResult hit) { found << hit.url.toLocalFile(); },
                                    [&found, stopAfter] { return found.size() >= stopAfter; });
            QCOMPARE(found, expected.mid(0, stopAfter));
        }
    }

    void scopesAndStreams()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("a/one.txt"));
        tree.makeFile(QStringLiteral("b/two.txt"));
        SearchQuery query;
        query.scope = SearchScope::folders({});
        QVERIFY(streamed(query).isEmpty());
        // Folders as listed, a repeated one walked twice.
        query.scope = SearchScope::folders({tree.url(QStringLiteral("a")), tree.url(QStringLiteral("b")), tree.url(QStringLiteral("a"))});
        QCOMPARE(names(streamed(query)), (QStringList{"one.txt", "one.txt", "two.txt"}));
        // Everywhere means the home folder, not the root of the file system.
        QCOMPARE(BruteForceBackend::scopeRoots(SearchScope::everywhere()), QList<QUrl>{QUrl::fromLocalFile(QDir::homePath())});

        // A walk asked to stop stops before its next entry and ends normally.
        int asked = 0;
        QList<SearchResult> hits;
        BruteForceBackend::walk(query, [&hits](SearchResult hit) { hits << hit; }, [&asked] { return ++asked > 1; });
        QVERIFY(hits.size() <= 1);
        // The first question is answered no and the second yes. A count of exactly 2 shows that
        // the yes ends the whole walk, though the scope lists three folders.
        QCOMPARE(asked, 2);
    }

    void sortsFinishedLists()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("Banana"), QByteArray(10, 'b'));
        tree.makeFile(QStringLiteral("apple"), QByteArray(30, 'a'));
        tree.makeFile(QStringLiteral("cherry"), QByteArray(20, 'c'));
        tree.setModified(QStringLiteral("Banana"), QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
        tree.setModified(QStringLiteral("apple"), QDateTime(QDate(2010, 1, 1), QTime(0, 0), Qt::UTC));
        tree.setModified(QStringLiteral("cherry"), QDateTime(QDate(2015, 1, 1), QTime(0, 0), Qt::UTC));
        const auto result = [&tree](const char *name, double score) {
            return SearchResult{tree.url(QString::fromLatin1(name)), score, std::nullopt};
        };
        // gone is never created, so it has no size or date to sort by; it comes last in all four
        // orders.
        const QList<SearchResult> list{result("cherry", 1.0), result("Banana", 1.5), result("apple", 1.0),
                                       result("gone", 0.0)};
        const auto order = [](const QList<SearchResult> &sorted) {
            QStringList out;
            for (const SearchResult &r : sorted)
                out << r.url.fileName();
            return out;
        };
        // cherry and apple tie at 1.0 and stay as they stand in the list, not by name.
        QCOMPARE(order(BruteForceBackend::sort(list, SearchSort::relevance)), (QStringList{"Banana", "cherry", "apple", "gone"}));
        // Case is ignored; by character code Banana would come before apple.
        QCOMPARE(order(BruteForceBackend::sort(list, SearchSort::name)), (QStringList{"apple", "Banana", "cherry", "gone"}));
        // Sizes run from the largest down, 30, 20, 10, and dates in the next check from the newest
        // back.
        QCOMPARE(order(BruteForceBackend::sort(list, SearchSort::size)), (QStringList{"apple", "cherry", "Banana", "gone"}));
        QCOMPARE(order(BruteForceBackend::sort(list, SearchSort::modifiedDate)), (QStringList{"Banana", "cherry", "apple", "gone"}));
    }
};

PELK_TEST_CLASS(BruteForceBackendTest)
#include "BruteForceBackendTest.moc"
