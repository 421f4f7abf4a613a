/*
 * Runs metadata queries against a small temporary tree and compares the paths found, by walking
 * the folders and by asking a locate database. Each test builds its own Fixture, derives a query
 * from it and changes the fields it is about. Tests for the database backend first make the files,
 * then index them with buildDatabase(), and skip when the tools are absent. Beyond plain matches
 * the tests cover cut-off, cancelled and resumed queries, the fallback to the walk, and the tag
 * service that sits on top of the index.
 */
#include "LogCapture.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Metadata/MetadataIndex.h"
#include "Platform/BlockingWait.h"
#include "Platform/ProcessRunner.h"
#include "Tags/TagService.h"

#include <QFile>
#include <QTest>

#include <sys/xattr.h>

using namespace Pelk;

// Lets the enum be used as a column type in the QTest tables.
Q_DECLARE_METATYPE(Pelk::MetadataBackend)

namespace {

// Results are compared without regard to the order a backend finds them in. The sort is
// case-sensitive, so expected lists must put "scope/Report.TXT" before "scope/docs", as capitals
// come first.
QStringList sortedPaths(const MetadataResult &result)
{
    QStringList paths;
    for (const MetadataItem &item : result.items)
        paths << item.path;
    paths.sort();
    return paths;
}

QStringList sortedPaths(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls)
        paths << url.toLocalFile();
    paths.sort();
    return paths;
}

// A tree with tagged and untagged items, hidden ones and a link.
struct Fixture
{
    PelkTest::TempTree tree;
    QString database;

    // Work and work differ in case and colour on purpose, for the tests of known tags. The tags
    // Hidden and Outside sit on items a default query must leave out, one in a hidden folder and
    // one outside the scope.
    Fixture()
    {
        const QString root = tree.makeDir(QStringLiteral("scope"));
        tree.makeFile(QStringLiteral("scope/Report.TXT"), "r");
        tree.makeFile(QStringLiteral("scope/docs/notes.txt"), "n");
        tree.makeFile(QStringLiteral("scope/docs/image.png"), "i");
        tree.makeFile(QStringLiteral("scope/.hidden/secret.txt"), "s");
        // The link lies in the same folder as its target, so a result that resolved links would
        // show notes.txt twice and link.txt not at all.
        tree.makeLink(QStringLiteral("scope/docs/link.txt"), tree.path(QStringLiteral("scope/docs/notes.txt")));
        tree.makeFile(QStringLiteral("elsewhere/other.txt"), "o");
        tag(QStringLiteral("scope/Report.TXT"), {{QStringLiteral("Work"), 6}, {QStringLiteral("urgent"), 0}});
        tag(QStringLiteral("scope/docs/image.png"), {{QStringLiteral("work"), 2}, {QStringLiteral("Blue"), 4}});
        tag(QStringLiteral("scope/docs"), {{QStringLiteral("Archive"), 1}});
        tag(QStringLiteral("scope/.hidden/secret.txt"), {{QStringLiteral("Hidden"), 1}});
        tag(QStringLiteral("elsewhere/other.txt"), {{QStringLiteral("Outside"), 1}});
    }

    void tag(const QString &relative, const QList<Tag> &tags) { TagService::writeTags(tags, tree.path(relative)); }

    // A private locate database of the whole temporary tree, or empty when plocate is missing.
    bool buildDatabase()
    {
        const QString updatedb = ProcessRunner::findExecutable(QStringLiteral("updatedb"));
        if (updatedb.isEmpty() || ProcessRunner::findExecutable(QStringLiteral("plocate")).isEmpty())
            return false;
        database = tree.path(QStringLiteral("index.db"));
        // The empty prune lists replace the system's configured ones, which could leave out the
        // place where temporary files lie. "-l no" turns off the visibility requirement, and -U
        // confines the index to this tree.
        return PelkTest::runTool(updatedb, {QStringLiteral("-o"), database, QStringLiteral("-U"), tree.root(),
                                            QStringLiteral("--prunepaths"), QString(), QStringLiteral("--prunefs"), QString(),
                                            QStringLiteral("-l"), QStringLiteral("no")}) == 0;
    }

    // For the locate backend, call buildDatabase() first, or the path is still empty. The database
    // covers the whole tree while the scope is one folder in it, so restricting hits to the scope
    // is left to the query.
    MetadataQuery query(MetadataBackend backend) const
    {
        MetadataQuery q;
        q.scopes = {tree.path(QStringLiteral("scope"))};
        q.backend = backend;
        q.locateDatabase = backend == MetadataBackend::Walk ? QString() : database;
        return q;
    }
};

} // namespace

class MetadataIndexTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The row names tell the two backends apart in the output. Two other tests reuse this table by
    // calling this function from their own _data slots.
    void queriesAgreeAcrossBackends_data()
    {
        QTest::addColumn<MetadataBackend>("backend");
        QTest::newRow("walk") << MetadataBackend::Walk;
        QTest::newRow("locate database") << MetadataBackend::LocateDatabase;
    }
    void queriesAgreeAcrossBackends()
    {
        QFETCH(MetadataBackend, backend);
        Fixture fixture;
        if (backend == MetadataBackend::LocateDatabase && !fixture.buildDatabase())
            QSKIP("plocate and its updatedb are not installed");
        const auto path = [&fixture](const char *relative) { return fixture.tree.path(QString::fromLatin1(relative)); };

        MetadataQuery byName = fixture.query(backend);
        byName.nameGlob = QStringLiteral("*.txt");
        MetadataResult result = MetadataIndex::runSync(byName);
        // Without this check a silent fallback to the walk would let the database row pass
        // untested.
        QCOMPARE(result.usedBackend, backend);
        QVERIFY(result.complete);
        // Names match without regard to case, as Report.TXT shows. The link counts as an item of
        // its own, and secret.txt is missing because its folder is hidden.
        QCOMPARE(sortedPaths(result), (QStringList{path("scope/Report.TXT"), path("scope/docs/link.txt"), path("scope/docs/notes.txt")}));

        MetadataQuery tagged = fixture.query(backend);
        // Any item carrying the attribute qualifies, so the folder docs is found along with the
        // files.
        tagged.requiredAttribute = TagService::systemXattrName;
        result = MetadataIndex::runSync(tagged);
        QCOMPARE(sortedPaths(result), (QStringList{path("scope/Report.TXT"), path("scope/docs"), path("scope/docs/image.png")}));
        // The raw attribute value comes along with the item; "bplist00" is the header of a binary
        // property list, the form the tags are stored in.
        for (const MetadataItem &item : std::as_const(result.items))
            QCOMPARE(item.attributeValue.left(8), QByteArray("bplist00"));

        tagged.includeHidden = true;
        QVERIFY(sortedPaths(MetadataIndex::runSync(tagged)).contains(path("scope/.hidden/secret.txt")));

        // Items removed since the index was made are not reported.
        QFile::remove(path("scope/docs/notes.txt"));
        // The database still lists notes.txt, so a hit has to be checked on disk. link.txt now
        // points nowhere and is still reported: what counts is the link, not its target.
        QCOMPARE(sortedPaths(MetadataIndex::runSync(byName)), (QStringList{path("scope/Report.TXT"), path("scope/docs/link.txt")}));
    }

    // An item limit, a time limit and a cancellation each have to show in complete, so that a
    // caller does not take a part for the whole.
    void limitsCutTheQueryShort()
    {
        Fixture fixture;
        MetadataQuery query = fixture.query(MetadataBackend::Walk);
        query.maxResults = 1;
        MetadataResult result = MetadataIndex::runSync(query);
        QCOMPARE(result.items.size(), 1);
        QVERIFY(!result.complete);

        query.maxResults = 0;
        // Zero means no time at all, not unlimited time. This run goes through run() instead of
        // runSync().
        query.timeLimitMs = 0;
        result = blockingWait(MetadataIndex::run(query));
        QVERIFY(result.items.isEmpty());
        QVERIFY(!result.complete);

        // The token is cancelled before the query starts, and the time limit is raised again so
        // that time cannot be what ends it.
        CancellationSource source;
        source.cancel();
        query.timeLimitMs = 5000;
        QVERIFY(!MetadataIndex::runSync(query, source.token()).complete);
    }

    // A small limit caps what the locate tool lists; when the capped list holds too few items
    // inside the scopes, the tool is asked again for the rest.
    void aLimitedIndexQueryLooksPastOutOfScopeHits()
    {
        Fixture fixture;
        // These 300 names match the pattern below but lie outside the scope, against a single hit
        // inside it. They must be made before the database is built.
        for (int i = 0; i < 300; ++i)
            fixture.tree.makeFile(QStringLiteral("elsewhere/many/aaa-report-%1.txt").arg(i), "x");
        if (!fixture.buildDatabase())
            QSKIP("plocate and its updatedb are not installed");
        MetadataQuery query = fixture.query(MetadataBackend::LocateDatabase);
        query.nameGlob = QStringLiteral("*report*");
        query.maxResults = 1;
        MetadataResult result = MetadataIndex::runSync(query);
        QCOMPARE(result.usedBackend, MetadataBackend::LocateDatabase);
        QCOMPARE(sortedPaths(result), QStringList{fixture.tree.path(QStringLiteral("scope/Report.TXT"))});

        // Now the 300 files are inside the scope. Two are returned, and the result must say that
        // there were more.
        query.scopes = {fixture.tree.path(QStringLiteral("elsewhere"))};
        query.maxResults = 2;
        result = MetadataIndex::runSync(query);
        QCOMPARE(result.items.size(), 2);
        QVERIFY(!result.complete);
    }

    // Needs no skip: the walk is expected whether or not plocate is installed, and usedBackend
    // names the backend that did the work, not the one asked for.
    void missingDatabaseFallsBackToTheWalk()
    {
        Fixture fixture;
        MetadataQuery query = fixture.query(MetadataBackend::LocateDatabase);
        query.locateDatabase = fixture.tree.path(QStringLiteral("no-such.db"));
        query.nameGlob = QStringLiteral("report.txt");
        const MetadataResult result = MetadataIndex::runSync(query);
        QCOMPARE(result.usedBackend, MetadataBackend::Walk);
        QCOMPARE(sortedPaths(result), QStringList{fixture.tree.path(QStringLiteral("scope/Report.TXT"))});
    }

    // A query that runs out of time goes on from where it stopped: run after run, with no
    // time at all, it gives every item exactly once, as one run with time does.
    void aQueryGoesOnWhereItStopped_data() { queriesAgreeAcrossBackends_data(); }
    void aQueryGoesOnWhereItStopped()
    {
        QFETCH(MetadataBackend, backend);
        Fixture fixture;
        for (int i = 0; i < 12; ++i)
            fixture.tree.makeFile(QStringLiteral("scope/bulk/file-%1.txt").arg(i), "x");
        fixture.tree.makeFile(QStringLiteral("scope/deep/a/b/c/last.txt"), "x");
        fixture.tree.makeDir(QStringLiteral("scope/deep/a/empty"));
        if (backend == MetadataBackend::LocateDatabase && !fixture.buildDatabase())
            QSKIP("plocate and its updatedb are not installed");
        MetadataQuery query = fixture.query(backend);
        const MetadataResult whole = MetadataIndex::runSync(query);
        QVERIFY(whole.complete);
        // A complete result has nothing to go on from, so resume is empty.
        QVERIFY(!whole.resume);
        // The scope holds 17 visible files and links, so more than 20 items means that folders are
        // reported too, among them the empty one.
        QVERIFY(whole.items.size() > 20);

        // Without time a run may return no items at all, yet its resume must have moved forward,
        // or the loop below would not end.
        query.timeLimitMs = 0;
        QStringList gathered;
        int runs = 0;
        // The loop has no condition of its own: it ends on a complete part, and its step runs the
        // query again with the resume point set at the bottom.
        for (MetadataResult part = MetadataIndex::runSync(query);; part = MetadataIndex::runSync(query)) {
            // Stops the test when the runs make no progress, where the loop would otherwise go on
            // forever.
            QVERIFY(++runs < 200);
            // Items are collected before complete is looked at, since the last part can carry some
            // too.
            for (const MetadataItem &item : std::as_const(part.items))
                gathered << item.path;
            if (part.complete)
                break;
            QVERIFY(part.resume);
            query.resumeFrom = part.resume;
        }
        QVERIFY(runs > 10); // it did stop, again and again
        // The size is compared first, as an item given twice shows up here; the sorted comparison
        // then finds missing or wrong ones.
        QCOMPARE(gathered.size(), whole.items.size()); // nothing twice
        gathered.sort();
        QCOMPARE(gathered, sortedPaths(whole));
    }

    // A name pattern too long to compile matches nothing, and says so once without itself:
    // each name tried with it used to log the whole pattern again.
    void aPatternTooLongToCompileMatchesNothingQuietly()
    {
        Fixture fixture;
        MetadataQuery query = fixture.query(MetadataBackend::Walk);
        // 1 << 20 is 1,048,576, so with the two stars the pattern has 1,048,578 characters.
        query.nameGlob = QStringLiteral("*") + QString(1 << 20, QLatin1Char('t')) + QStringLiteral("*");
        // Has to exist before the query runs in order to catch its messages.
        const PelkTest::LogCapture log;
        const MetadataResult result = MetadataIndex::runSync(query);
        QVERIFY(result.items.isEmpty());
        QCOMPARE(log.messages().size(), 1);
        QVERIFY(log.longest() < 1000);
    }

    void tagQueriesOverTheIndex_data() { queriesAgreeAcrossBackends_data(); }
    void tagQueriesOverTheIndex()
    {
        QFETCH(MetadataBackend, backend);
        Fixture fixture;
        if (backend == MetadataBackend::LocateDatabase && !fixture.buildDatabase())
            QSKIP("plocate and its updatedb are not installed");
        // A value that is not a tag list is passed over, not an error.
        QVERIFY(::setxattr(QFile::encodeName(fixture.tree.path(QStringLiteral("scope/docs/notes.txt"))).constData(),
                           TagService::systemXattrName.constData(), "junk", 4, 0) == 0);
        const TagService service(fixture.query(backend));
        // Work and work stay two tags, as each has its own colour. The order ignores case, which
        // puts urgent before Work, and the tags Hidden and Outside do not appear.
        QCOMPARE(blockingWait(service.allKnownTags()),
                 (QList<Tag>{{QStringLiteral("Archive"), 1}, {QStringLiteral("Blue"), 4}, {QStringLiteral("urgent"), 0},
                             {QStringLiteral("Work"), 6}, {QStringLiteral("work"), 2}}));
        // Searching, unlike listing, ignores case: one spelling finds the files tagged Work and
        // work.
        QCOMPARE(sortedPaths(blockingWait(service.files(QStringLiteral("WORK")))),
                 (QStringList{fixture.tree.path(QStringLiteral("scope/Report.TXT")), fixture.tree.path(QStringLiteral("scope/docs/image.png"))}));
        // The tag exists on a file, but outside the scope of the query the service was given.
        QVERIFY(blockingWait(service.files(QStringLiteral("Outside"))).isEmpty());
    }
};

PELK_TEST_CLASS(MetadataIndexTest)
#include "MetadataIndexTest.moc"
