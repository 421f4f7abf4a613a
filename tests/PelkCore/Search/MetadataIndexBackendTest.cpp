/*
 * Tests answering name searches from a locate database in place of a directory walk, and the
 * engine's choice between the two. Tests that need a database build a small tree, run the real
 * updatedb over its docs folder and query the backend or the engine; they skip when that fails.
 * The database path is set while building, so this must come before the default backend is asked
 * for. A backend that cannot answer returns no value, unlike an empty list, and the engine is then
 * expected to walk.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Platform/ProcessRunner.h"
#include "Search/SearchEngine.h"

#include <QFile>
#include <QTest>

using namespace Pelk;

namespace {

// Sorted so that the order of hits does not matter. The sort is case-sensitive: expected lists
// must put "REPORT-old.TXT" before "report.txt".
QStringList names(const QList<SearchResult> &results)
{
    QStringList list;
    for (const SearchResult &result : results)
        list << result.url.fileName();
    list.sort();
    return list;
}

// Keeps the batch boundaries, so a test can tell one delivery from several, and a stream that ends
// at once from one that delivers an empty batch.
QCoro::Task<QList<QList<SearchResult>>> batches(SearchStream stream)
{
    QList<QList<SearchResult>> all;
    while (auto batch = co_await stream.next())
        all << *batch;
    co_return all;
}

// A tree with a private locate database of it, and an engine that asks that database and
// takes the tree for a local, indexed folder (it lies below the temporary folder, which the
// engine is told not to set aside here).
struct IndexedTree
{
    PelkTest::TempTree tree;
    QString database;
    QString mounts;

    IndexedTree()
    {
        // The accents are there to be matched by an unaccented pattern.
        tree.makeFile(QStringLiteral("docs/Résumé.pdf"), "r");
        tree.makeFile(QStringLiteral("docs/report.txt"), "quarterly");
        tree.makeFile(QStringLiteral("docs/REPORT-old.TXT"), "q");
        // The next three tell the matching modes apart: a regex "abc" must take the whole name and
        // so misses "xabcx", while a plain "abc" finds it. "abc" and "ABC" are two files only
        // where the file system is case-sensitive.
        tree.makeFile(QStringLiteral("docs/abc"), "a");
        tree.makeFile(QStringLiteral("docs/ABC"), "a");
        tree.makeFile(QStringLiteral("docs/xabcx"), "a");
        // Contains "report" but is hidden, so it must stay out of the index's answers.
        tree.makeFile(QStringLiteral("docs/.secret-report.txt"), "s");
        tree.makeFile(QStringLiteral("docs/image.PNG"), "p");
        tree.makeDir(QStringLiteral("docs/reports"));
        // A mount table with a single ext4 root, so the verdict on the volume does not depend on
        // how the machine running the test is mounted. It lies beside docs, outside what the
        // database scans.
        mounts = tree.makeFile(QStringLiteral("mountinfo"), "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
    }

    // False when a tool is missing or updatedb exits with an error; callers skip in either case.
    // Until it succeeds, `database` names no usable file.
    bool buildDatabase()
    {
        const QString updatedb = ProcessRunner::findExecutable(QStringLiteral("updatedb"));
        if (updatedb.isEmpty() || ProcessRunner::findExecutable(QStringLiteral("plocate")).isEmpty())
            return false;
        database = tree.path(QStringLiteral("index.db"));
        // The empty prune lists override the system's updatedb configuration, which commonly
        // leaves out /tmp and would then leave out this tree as well.
        return PelkTest::runTool(updatedb, {QStringLiteral("-o"), database, QStringLiteral("-U"), tree.path(QStringLiteral("docs")),
                                            QStringLiteral("--prunepaths"), QString(), QStringLiteral("--prunefs"), QString(),
                                            QStringLiteral("-l"), QStringLiteral("no")}) == 0;
    }

    // An empty `db` means the fixture's own database; the failure tests pass another path.
    // Coverage names docs alone, so a search from the tree's root reaches beyond what the index
    // claims to hold.
    MetadataIndexBackend index(const QString &db = {}) const
    {
        LocateCoverage coverage;
        coverage.roots = {tree.path(QStringLiteral("docs"))};
        return MetadataIndexBackend({db.isEmpty() ? database : db, coverage, 10000});
    }

    SearchEngine engine(const QString &db = {}) const { return SearchEngine(index(db), {}, QStringList{}, mounts); }

    // Searches docs, the covered folder. Tests copy or alter the result to change one property at
    // a time.
    SearchQuery named(const QString &pattern, bool isRegex = false) const
    {
        SearchQuery query;
        query.scope = SearchScope::currentFolder(tree.url(QStringLiteral("docs")));
        query.filters = {SearchFilter::nameMatch(pattern, isRegex)};
        return query;
    }
};

} // namespace

class MetadataIndexBackendTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // canTest tells whether the index can decide the whole query, hasCondition whether the query
    // narrows anything. They vary independently: an empty query is testable without a condition, a
    // tag is a condition the index cannot test.
    void testsOnlyWhatTheIndexKnows_data()
    {
        QTest::addColumn<SearchQuery>("query");
        QTest::addColumn<bool>("canTest");
        QTest::addColumn<bool>("hasCondition");
        const auto with = [](QList<SearchFilter> filters, std::optional<QString> text = std::nullopt) {
            SearchQuery query;
            query.text = std::move(text);
            query.filters = std::move(filters);
            return query;
        };
        QTest::newRow("nothing") << with({}) << true << false;
        // A present but empty text counts the same as no text.
        QTest::newRow("empty text") << with({}, QString()) << true << false;
        QTest::newRow("text (also contents)") << with({}, QStringLiteral("a")) << false << true;
        QTest::newRow("plain name") << with({SearchFilter::nameMatch(QStringLiteral("a"), false)}) << true << true;
        QTest::newRow("regex name") << with({SearchFilter::nameMatch(QStringLiteral("a"), true)}) << true << true;
        // The same filter kind gives both verdicts: "png" is an extension, which a name can show,
        // while "public.png" is a type identifier, which it cannot.
        QTest::newRow("extension") << with({SearchFilter::kindRaw(QStringLiteral("png"))}) << true << true;
        QTest::newRow("type identifier") << with({SearchFilter::kindRaw(QStringLiteral("public.png"))}) << false << true;
        QTest::newRow("kind other alone") << with({SearchFilter::kind(FileKind::other)}) << true << false;
        QTest::newRow("kind image") << with({SearchFilter::kind(FileKind::image)}) << false << true;
        // Size and date filters without bounds exclude nothing, so they do not block the index; a
        // single bound, as in the next two rows, does.
        QTest::newRow("unbounded size and date") << with({SearchFilter::sizeBytes(std::nullopt, std::nullopt),
                                                          SearchFilter::modifiedDate(std::nullopt, std::nullopt)})
                                                 << true << false;
        QTest::newRow("size bound") << with({SearchFilter::sizeBytes(1, std::nullopt)}) << false << true;
        QTest::newRow("date bound") << with({SearchFilter::modifiedDate(std::nullopt, 1.0)}) << false << true;
        QTest::newRow("tag") << with({SearchFilter::tag(QStringLiteral("a"))}) << false << true;
        QTest::newRow("content") << with({SearchFilter::contentMatch(QStringLiteral("a"))}) << false << true;
        // One filter the index cannot test is enough to refuse the query, even beside a name it
        // could match.
        QTest::newRow("name and tag") << with({SearchFilter::nameMatch(QStringLiteral("a"), false), SearchFilter::tag(QStringLiteral("a"))})
                                      << false << true;
    }
    void testsOnlyWhatTheIndexKnows()
    {
        QFETCH(SearchQuery, query);
        QFETCH(bool, canTest);
        QFETCH(bool, hasCondition);
        QCOMPARE(MetadataIndexBackend::canTest(query), canTest);
        QCOMPARE(MetadataIndexBackend::hasCondition(query), hasCondition);
    }

    void answersNamesFromTheDatabase_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("isRegex");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("case and accents aside") << "RESUME" << false << QStringList{"Résumé.pdf"};
        QTest::newRow("folders too, hidden not") << "report" << false << QStringList{"REPORT-old.TXT", "report.txt", "reports"};
        // "REPORT-old.TXT" fits "rep*" but has no "t" before its dot, so only "report.txt" is
        // left.
        QTest::newRow("wildcards act") << "rep*t.t?t" << false << QStringList{"report.txt"};
        // Read as a character set this would match "abc"; taken literally it matches no name in
        // the tree.
        QTest::newRow("brackets are literal") << "[abc]" << false << QStringList{};
        QTest::newRow("regex matches the whole name, any case") << "abc" << true << QStringList{"ABC", "abc"};
        // A broken pattern is still an answer, an empty one, and not the missing value that makes
        // the engine walk.
        QTest::newRow("broken regex") << "(" << true << QStringList{};
    }
    void answersNamesFromTheDatabase()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, isRegex);
        QFETCH(QStringList, expected);
        IndexedTree fixture;
        if (!fixture.buildDatabase())
            QSKIP("plocate and its updatedb are not installed");
        const std::optional<QList<SearchResult>> hits = fixture.index().answer(fixture.named(pattern, isRegex));
        QVERIFY(hits);
        QCOMPARE(names(*hits), expected);
        for (const SearchResult &hit : *hits) {
            QCOMPARE(hit.score, 1.0);
            QVERIFY(!hit.matchedFilter);
        }
    }

    void extensionsAndEmptyQueries()
    {
        IndexedTree fixture;
        if (!fixture.buildDatabase())
            QSKIP("plocate and its updatedb are not installed");
        SearchQuery query = fixture.named(QString());
        query.filters = {SearchFilter::kindRaw(QStringLiteral("png"))};
        // The filter says "png", the file "image.PNG": extensions compare without regard to case.
        QCOMPARE(names(*fixture.index().answer(query)), QStringList{"image.PNG"});
        // No condition the index tests: an empty answer that ends at once.
        query.filters = {SearchFilter::kind(FileKind::other)};
        QCOMPARE(fixture.index().answer(query), std::optional<QList<SearchResult>>(QList<SearchResult>()));
        const MetadataIndexBackend index = fixture.index();
        // No batch at all, as opposed to one empty batch.
        QVERIFY(blockingWait(batches(index.run(query))).isEmpty());
        // Items gone since the database was made are not reported.
        QFile::remove(fixture.tree.path(QStringLiteral("docs/report.txt")));
        // The dot narrows the pattern to the removed file: "reports" and "REPORT-old.TXT" do not
        // contain "report.". The database still lists the file, so the backend has to check that
        // hits exist.
        QCOMPARE(names(*fixture.index().answer(fixture.named(QStringLiteral("report.")))), QStringList{});
    }

    void anIndexThatCannotAnswerSaysSo()
    {
        IndexedTree fixture;
        if (!fixture.buildDatabase())
            QSKIP("plocate and its updatedb are not installed");
        const QString missing = fixture.tree.path(QStringLiteral("missing.db"));
        // A missing file is noticed up front; the corrupt one below counts as available and fails
        // only when asked.
        QVERIFY(!fixture.index(missing).isAvailable());
        QCOMPARE(fixture.index(missing).answer(fixture.named(QStringLiteral("abc"))), std::optional<QList<SearchResult>>());
        const QString corrupt = fixture.tree.makeFile(QStringLiteral("corrupt.db"), QByteArray(4096, 'x'));
        QVERIFY(fixture.index(corrupt).isAvailable());
        QCOMPARE(fixture.index(corrupt).answer(fixture.named(QStringLiteral("abc"))), std::optional<QList<SearchResult>>());

        // The engine then walks instead: regular files only, as the walk scores them.
        const SearchEngine engine = fixture.engine(corrupt);
        // The choice alone does not reveal the corrupt database. The fallback happens while the
        // search runs, which is why the result is checked too.
        QVERIFY(engine.shouldUseIndex(fixture.named(QStringLiteral("abc"))));
        QCOMPARE(names(blockingWait(engine.runOnce(fixture.named(QStringLiteral("abc"))))), (QStringList{"ABC", "abc", "xabcx"}));
    }

    void engineChoosesByQueryScopeAndVolume()
    {
        IndexedTree fixture;
        if (!fixture.buildDatabase())
            QSKIP("plocate and its updatedb are not installed");
        const SearchEngine engine = fixture.engine();
        const SearchQuery byName = fixture.named(QStringLiteral("abc"), true);
        QVERIFY(engine.shouldUseIndex(byName));

        // One answer, then the end of the stream.
        const QList<QList<SearchResult>> delivered = blockingWait(batches(engine.run(byName)));
        // Checked before first() is called, since a failed comparison leaves the test and an empty
        // list has no first element.
        QCOMPARE(delivered.size(), 1);
        QCOMPARE(names(delivered.first()), (QStringList{"ABC", "abc"}));

        SearchQuery text = byName;
        text.filters.clear();
        // "quarterly" is in the contents of report.txt and in no name, so this hit can only come
        // from reading files.
        text.text = QStringLiteral("quarterly");
        QVERIFY(!engine.shouldUseIndex(text));
        QCOMPARE(names(blockingWait(engine.runOnce(text))), QStringList{"report.txt"});

        SearchQuery outside = byName;
        outside.scope = SearchScope::currentFolder(fixture.tree.url());
        QVERIFY(!engine.shouldUseIndex(outside)); // the database does not hold the tree's root
        // One folder outside the coverage rules out the index, even when another is covered.
        outside.scope = SearchScope::folders({fixture.tree.url(QStringLiteral("docs")), fixture.tree.url()});
        QVERIFY(!engine.shouldUseIndex(outside));
        outside.scope = SearchScope::folders({});
        QVERIFY(!engine.shouldUseIndex(outside));
        // Accepted although coverage lists only docs: searching everywhere is not held to the
        // coverage roots, unlike named folders.
        outside.scope = SearchScope::everywhere();
        QVERIFY(engine.shouldUseIndex(outside));

        // Temporary folders, and network or FUSE volumes, are walked.
        const SearchEngine temporary(fixture.index(), {}, QStringList{fixture.tree.root()}, fixture.mounts);
        QVERIFY(!temporary.shouldUseIndex(byName));
        for (const char *type : {"nfs4", "fuse.sshfs", "cifs"}) {
            // The second entry mounts the tree's root with the type under test. It is a longer
            // match than "/", so docs belongs to it and no longer to the ext4 root.
            const QString table = fixture.tree.makeFile(QStringLiteral("mountinfo-") + QString::fromLatin1(type),
                                                        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 0:50 / "
                                                            + QFile::encodeName(fixture.tree.root()) + " rw - " + type
                                                            + " server:/x rw\n");
            QVERIFY2(!SearchEngine(fixture.index(), {}, QStringList{}, table).shouldUseIndex(byName), type);
        }
        // Without the index there is nothing to choose.
        QVERIFY(!fixture.engine(fixture.tree.path(QStringLiteral("missing.db"))).shouldUseIndex(byName));
    }

    void temporaryFoldersOfThisSystem()
    {
        // The trailing slash is deliberate: the folder is expected back without it.
        qputenv("TMPDIR", "/var/cache/private-tmp/");
        const QStringList folders = SearchEngine::defaultTemporaryFolders();
        // Unset before the checks, as a failing one returns early and would leave the made-up
        // folder set for later tests.
        qunsetenv("TMPDIR");
        QVERIFY(folders.contains(QStringLiteral("/tmp")));
        QVERIFY(folders.contains(QStringLiteral("/var/tmp")));
        QVERIFY(folders.contains(QStringLiteral("/dev/shm")));
        QVERIFY(folders.contains(QStringLiteral("/run/user/%1").arg(::getuid())));
        QVERIFY(folders.contains(QStringLiteral("/var/cache/private-tmp")));
    }
};

PELK_TEST_CLASS(MetadataIndexBackendTest)
#include "MetadataIndexBackendTest.moc"
