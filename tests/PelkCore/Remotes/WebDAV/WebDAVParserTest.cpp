// The multistatus parser: element names in any namespace and letter case, hrefs, properties
// from every propstat block, dates, and documents that are not well-formed; then the WebDAV
// listing adapter's rows made from parsed entries.
#include "TestRegistry.h"

#include "Remotes/WebDAV/WebDAVError.h"
#include "Remotes/WebDAV/WebDAVFilesystemAdapter.h"
#include "Remotes/WebDAV/WebDAVMultistatusParser.h"

#include <QTest>

using namespace Pelk;

namespace {

// An answer of apache 2.4 with mod_dav_fs to a PROPFIND of depth 1 (trimmed to three members).
const QByteArray kApache = R"(<?xml version="1.0" encoding="utf-8"?>
<D:multistatus xmlns:D="DAV:" xmlns:ns0="DAV:">
<D:response xmlns:lp1="DAV:" xmlns:lp2="http://apache.org/dav/props/" xmlns:g0="DAV:">
<D:href>/dir/</D:href>
<D:propstat>
<D:prop>
<lp1:resourcetype><D:collection/></lp1:resourcetype>
<lp1:getlastmodified>Sun, 13 Dec 2026 18:16:30 GMT</lp1:getlastmodified>
<D:getcontenttype>httpd/unix-directory</D:getcontenttype>
<lp1:getetag>W/"1000-66287eca620ba"</lp1:getetag>
</D:prop>
<D:status>HTTP/1.1 200 OK</D:status>
</D:propstat>
<D:propstat>
<D:prop>
<g0:getcontentlength/>
</D:prop>
<D:status>HTTP/1.1 404 Not Found</D:status>
</D:propstat>
</D:response>
<D:response xmlns:lp1="DAV:" xmlns:lp2="http://apache.org/dav/props/" xmlns:g0="DAV:">
<D:href>/dir/sub%20dir/</D:href>
<D:propstat>
<D:prop>
<lp1:resourcetype><D:collection/></lp1:resourcetype>
<lp1:getlastmodified>Sun, 13 Dec 2026 18:16:30 GMT</lp1:getlastmodified>
<D:getcontenttype>httpd/unix-directory</D:getcontenttype>
<lp1:getetag>W/"1000-66287eca6111a"</lp1:getetag>
</D:prop>
<D:status>HTTP/1.1 200 OK</D:status>
</D:propstat>
<D:propstat>
<D:prop>
<g0:getcontentlength/>
</D:prop>
<D:status>HTTP/1.1 404 Not Found</D:status>
</D:propstat>
</D:response>
<D:response xmlns:lp1="DAV:" xmlns:lp2="http://apache.org/dav/props/">
<D:href>/dir/a%20b%2541.txt</D:href>
<D:propstat>
<D:prop>
<lp1:resourcetype/>
<lp1:getcontentlength>5</lp1:getcontentlength>
<lp1:getlastmodified>Sun, 13 Dec 2026 18:16:30 GMT</lp1:getlastmodified>
<D:getcontenttype>text/plain</D:getcontenttype>
<lp1:getetag>"5-66287eca63ffa"</lp1:getetag>
</D:prop>
<D:status>HTTP/1.1 200 OK</D:status>
</D:propstat>
</D:response>
</D:multistatus>
)";

// Expected times are built in UTC, so a comparison does not depend on the time zone of the machine
// that runs the tests. The milliseconds matter only for the ISO date with a fraction.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// A multistatus of one response made of `inner`, under the given prefix.
QByteArray oneResponse(const QByteArray &inner, const QByteArray &prefix = "D:")
{
    // Without a prefix, "DAV:" is the default namespace: the document is still a Multi-Status.
    const QByteArray declared = prefix.isEmpty() ? "xmlns=\"DAV:\" xmlns:D=\"DAV:\"" : "xmlns:D=\"DAV:\"";
    // `inner` goes in unescaped, so it has to be well-formed by itself unless a row wants a
    // refusal. The prefix must be "D:" or empty: any other would appear in the element names
    // without being declared. With "D:" the result is `<D:multistatus
    // xmlns:D="DAV:"><D:response>`, then `inner` and the closing tags.
    return "<?xml version=\"1.0\"?><" + prefix + "multistatus " + declared + "><" + prefix + "response>" + inner + "</"
        + prefix + "response></" + prefix + "multistatus>";
}

// Parses a document that must yield exactly one entry and hands that entry back. A wrong count
// ends the run through qFatal, because QCOMPARE and QFAIL leave with a plain `return;`, which a
// function returning a value cannot do. The check also keeps first() from being called on an empty
// list.
WebDAVEntry only(const QByteArray &document)
{
    const QList<WebDAVEntry> entries = WebDAVMultistatusParser::parse(document);
    if (entries.size() != 1)
        qFatal("expected one entry, got %d", int(entries.size()));
    return entries.first();
}

// Builds an expected entry from an href, with everything else absent unless given. The result of
// makeURL is dereferenced unchecked, so `href` must be one that makes a URL. The initializer is
// positional: the last two values are the content type and the etag, both left unset here.
WebDAVEntry entryAt(const QString &href, bool collection = false, std::optional<qint64> size = std::nullopt,
                    std::optional<QDateTime> modified = std::nullopt)
{
    return WebDAVEntry{*WebDAVMultistatusParser::makeURL(href), collection, size, modified, std::nullopt, std::nullopt};
}

} // namespace

// Qt Test runs each private slot as a test; a slot whose name ends in _data fills the table for
// the slot of the same name and is not a test itself. The class has no fields, so no test depends
// on another having run. Because Q_OBJECT stands in a .cpp file, the generated .moc has to be
// included after the class.
class WebDAVParserTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs the whole captured answer through the parser and compares entire entries, so a change
    // to any field shows up here.
    void apacheAnswer()
    {
        // The folders' empty getcontentlength in the 404 block must leave the size unset, not turn
        // it into 0. The block has no other effect on the entry.
        const QList<WebDAVEntry> entries = WebDAVMultistatusParser::parse(kApache);
        QCOMPARE(entries.size(), 3);
        const QDateTime when = utc(2026, 12, 13, 18, 16, 30);
        // A path-only href is completed with the placeholder host webdav.invalid. The etag loses
        // quotes only at its two ends: `W/"1000-..."` begins with W, so its inner quote stays and
        // just the closing one goes.
        QCOMPARE(entries[0], (WebDAVEntry{QUrl(QStringLiteral("http://webdav.invalid/dir/")), true, std::nullopt, when,
                              QStringLiteral("httpd/unix-directory"), QStringLiteral("W/\"1000-66287eca620ba")}));
        QCOMPARE(entries[1].href.path(QUrl::FullyEncoded), QStringLiteral("/dir/sub%20dir/"));
        QVERIFY(entries[1].isCollection);
        // `%2541` must survive as written: it stands for the literal text `%41`, and a premature
        // decoding would let a later one turn that into `A`.
        QCOMPARE(entries[2], (WebDAVEntry{QUrl(QStringLiteral("http://webdav.invalid/dir/a%20b%2541.txt")), false, 5, when,
                              QStringLiteral("text/plain"), QStringLiteral("5-66287eca63ffa")}));
    }

    // Each row pairs a document with whether its single response should give an entry.
    void elementNames_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("found");
        QTest::newRow("D:href") << oneResponse("<D:href>/x</D:href>") << true;
        // Only the prefix `D` is declared, and XML prefixes are case-sensitive, so `d` is
        // undeclared here. The row therefore requires both that an undeclared prefix is tolerated
        // and that HREF matches href.
        QTest::newRow("d:HREF") << oneResponse("<d:HREF>/x</d:HREF>") << true;
        QTest::newRow("bare, bare response") << oneResponse("<href>/x</href>", "") << true;
        // The local name alone decides, so an href from a foreign namespace still names the
        // resource.
        QTest::newRow("x:href in another namespace") << oneResponse("<x:href xmlns:x=\"urn:other\">/x</x:href>") << true;
        // A response that never names its resource is dropped without an error.
        QTest::newRow("no href") << oneResponse("<D:propstat/>") << false;
    }

    void elementNames()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, found);
        QCOMPARE(WebDAVMultistatusParser::parse(document).size(), found ? 1 : 0);
    }

    // A name with two colons is not XML with namespaces: the document is refused whole.
    void twoColonsInANameAreRefused()
    {
        // The prefix `a` is undeclared too, but the `d:HREF` row shows that this alone is
        // accepted; the second colon is what causes the refusal.
        QVERIFY_THROWS_EXCEPTION(WebDAVError, WebDAVMultistatusParser::parse(oneResponse("<a:b:href>/x</a:b:href>")));
    }

    void hrefs()
    {
        // A relative href keeps its escapes; an absolute one is kept as it is.
        QCOMPARE(only(oneResponse("<D:href>/dav/a%20b.txt</D:href>")).href.path(), QStringLiteral("/dav/a b.txt"));
        // path() decodes by default, so the fully encoded form is compared as well, to show that
        // `%20` is still an escape inside the URL.
        QCOMPARE(only(oneResponse("<D:href>/dav/a%20b.txt</D:href>")).href.path(QUrl::FullyEncoded), QStringLiteral("/dav/a%20b.txt"));
        QCOMPARE(only(oneResponse("<D:href>https://h.example:8443/dav/x</D:href>")).href,
                 QUrl(QStringLiteral("https://h.example:8443/dav/x")));
        // A href without a leading slash is placed under the root, not under the folder that was
        // requested.
        QCOMPARE(only(oneResponse("<D:href>relative/x</D:href>")).href.path(), QStringLiteral("/relative/x"));
        // An empty href is not the same as a missing one: it becomes the root and still produces
        // an entry.
        QCOMPARE(only(oneResponse("<D:href></D:href>")).href.path(), QStringLiteral("/"));
        QCOMPARE(only(oneResponse("<D:href>  /padded  </D:href>")).href.path(), QStringLiteral("/padded"));
        // The first href of a response wins; one inside a property value is not the resource's.
        QCOMPARE(only(oneResponse("<D:href>/first</D:href><D:propstat><D:prop><D:x><D:href>/second</D:href></D:x>"
                                  "</D:prop></D:propstat>"))
                     .href.path(),
                 QStringLiteral("/first"));
        // Outside any response an href names nothing.
        QCOMPARE(WebDAVMultistatusParser::parse("<D:multistatus xmlns:D=\"DAV:\"><D:href>/x</D:href></D:multistatus>").size(), 0);
        // The first href decides, even one that makes no URL: the response is dropped.
        QCOMPARE(WebDAVMultistatusParser::parse(oneResponse("<D:href>/with space</D:href><D:href>/x</D:href>")).size(), 0);
    }

    // The properties stand directly inside the response, without propstat or prop around them, so
    // these rows also need the parser to accept a property wherever it occurs in a response.
    void properties_data()
    {
        QTest::addColumn<QByteArray>("inner");
        QTest::addColumn<std::optional<qint64>>("size");
        QTest::addColumn<std::optional<QString>>("etag");
        QTest::addColumn<bool>("collection");
        // Each length is preceded by an href, because a response without one gives no entry and
        // `only` would then abort the run.
        const auto length = [](const char *text) -> QByteArray { return QByteArray("<D:href>/x</D:href><D:getcontentlength>") + text + "</D:getcontentlength>"; };
        QTest::newRow("plus sign") << length("+12") << std::optional<qint64>(12) << std::optional<QString>() << false;
        // A negative length is passed on as it stands, so code that uses the size cannot assume it
        // is at least zero.
        QTest::newRow("negative") << length("-5") << std::optional<qint64>(-5) << std::optional<QString>() << false;
        QTest::newRow("padded") << length(" 7 \n") << std::optional<qint64>(7) << std::optional<QString>() << false;
        QTest::newRow("words") << length("12 bytes") << std::optional<qint64>() << std::optional<QString>() << false;
        QTest::newRow("fraction") << length("1.5") << std::optional<qint64>() << std::optional<QString>() << false;
        QTest::newRow("lone plus") << length("+") << std::optional<qint64>() << std::optional<QString>() << false;
        // The largest qint64 is 9223372036854775807. This text is one more, and must give no size
        // instead of a wrapped or clamped one.
        QTest::newRow("beyond 64 bits") << length("9223372036854775808") << std::optional<qint64>() << std::optional<QString>() << false;
        // An empty length leaves the 9 in place, while an empty date wipes an earlier date, as
        // aLaterEmptyDateClears shows. The two properties must not be folded into one rule.
        QTest::newRow("empty later keeps earlier")
            << length("9") + "<D:getcontentlength/>" << std::optional<qint64>(9) << std::optional<QString>() << false;
        QTest::newRow("quoted etag") << QByteArray("<D:href>/x</D:href><D:getetag>\"abc\"</D:getetag>") << std::optional<qint64>()
                                     << std::optional<QString>(QStringLiteral("abc")) << false;
        QTest::newRow("weak etag") << QByteArray("<D:href>/x</D:href><D:getetag>W/\"abc\"</D:getetag>") << std::optional<qint64>()
                                   << std::optional<QString>(QStringLiteral("W/\"abc")) << false;
        // The collection element counts at any depth inside resourcetype, here one level down
        // within another element; the next row shows that outside resourcetype it counts for
        // nothing.
        QTest::newRow("collection in resourcetype")
            << QByteArray("<D:href>/x</D:href><D:resourcetype><D:other><D:collection/></D:other></D:resourcetype>")
            << std::optional<qint64>() << std::optional<QString>() << true;
        QTest::newRow("collection elsewhere") << QByteArray("<D:href>/x</D:href><D:prop><D:collection/></D:prop>")
                                              << std::optional<qint64>() << std::optional<QString>() << false;
    }

    // Sizes and etags are compared as optionals, so an absent value and a zero or empty one are
    // told apart.
    void properties()
    {
        QFETCH(QByteArray, inner);
        QFETCH(std::optional<qint64>, size);
        QFETCH(std::optional<QString>, etag);
        QFETCH(bool, collection);
        const WebDAVEntry entry = only(oneResponse(inner));
        QCOMPARE(entry.size, size);
        QCOMPARE(entry.etag, etag);
        QCOMPARE(entry.isCollection, collection);
    }

    // Every propstat block counts, whatever its status: an empty date in a later 404 block
    // clears the date of the 200 block.
    void aLaterEmptyDateClears()
    {
        const WebDAVEntry entry = only(oneResponse(
            "<D:href>/x</D:href><D:propstat><D:prop><D:getlastmodified>Tue, 15 Nov 1994 08:12:31 GMT</D:getlastmodified>"
            "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat><D:propstat><D:prop><D:getlastmodified/>"
            "</D:prop><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>"));
        QCOMPARE(entry.modified, std::nullopt);
    }

    // The first response sets a size, a type and an etag, the second only an href. If the parser's
    // state were not reset between them, /b would come out as a collection of size 4 with etag
    // `e`.
    void responsesStartAfresh()
    {
        const QList<WebDAVEntry> entries = WebDAVMultistatusParser::parse(
            "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/a</D:href><D:getcontentlength>4</D:getcontentlength>"
            "<D:resourcetype><D:collection/></D:resourcetype><D:getetag>e</D:getetag></D:response>"
            "<D:response><D:href>/b</D:href></D:response></D:multistatus>");
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[1], entryAt(QStringLiteral("/b")));
    }

    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QDateTime>>("date");
        QTest::newRow("rfc 1123") << QStringLiteral("Tue, 15 Nov 1994 08:12:31 GMT") << std::optional(utc(1994, 11, 15, 8, 12, 31));
        QTest::newRow("iso with fraction") << QStringLiteral("2024-05-01T10:20:30.123Z") << std::optional(utc(2024, 5, 1, 10, 20, 30, 123));
        QTest::newRow("iso without fraction") << QStringLiteral("2024-05-01T10:20:30Z") << std::optional(utc(2024, 5, 1, 10, 20, 30));
        // The offset is applied to reach UTC: 12:20:30 at +02:00 is 10:20:30.
        QTest::newRow("iso with offset") << QStringLiteral("2024-05-01T12:20:30+02:00") << std::optional(utc(2024, 5, 1, 10, 20, 30));
        // Without a zone the instant is ambiguous, so the text gives no date instead of being read
        // as local time.
        QTest::newRow("iso without zone") << QStringLiteral("2024-05-01T10:20:30") << std::optional<QDateTime>();
        QTest::newRow("empty") << QString() << std::optional<QDateTime>();
        QTest::newRow("garbage") << QStringLiteral("yesterday") << std::optional<QDateTime>();
    }

    void dates()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QDateTime>, date);
        QCOMPARE(WebDAVMultistatusParser::parseDate(text), date);
    }

    // Three ways to fail: elements left open by a cut halfway through, a closing tag that does not
    // match, and no root element at all.
    void notWellFormed_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("truncated") << kApache.left(kApache.size() / 2);
        QTest::newRow("mismatched") << QByteArray("<a><b></a>");
        QTest::newRow("empty") << QByteArray();
    }

    void notWellFormed()
    {
        QFETCH(QByteArray, document);
        // The exception is caught by hand because its kind and text are examined, not just its
        // type. QFAIL is reached only if parse returns normally.
        try {
            WebDAVMultistatusParser::parse(document);
            QFAIL("parsed");
        } catch (const WebDAVError &error) {
            QCOMPARE(error.kind(), WebDAVError::Kind::xmlParseFailed);
            QVERIFY(!error.text().isEmpty());
        }
    }

    // A document that is no Multi-Status is no listing at all; an empty Multi-Status lists
    // nothing (whether it names the folder is the driver's to check).
    void otherDocumentsAreNoListing()
    {
        QVERIFY_THROWS_EXCEPTION(WebDAVError, WebDAVMultistatusParser::parse("<html><body>hi</body></html>"));
        QCOMPARE(WebDAVMultistatusParser::parse("<D:multistatus xmlns:D=\"DAV:\"/>").size(), 0);
    }

    // ---- The adapter's rows ----------------------------------------------------------------

    void rows_data()
    {
        QTest::addColumn<QString>("basePath");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("path"); // empty: no row
        QTest::addColumn<QString>("name");
        QTest::newRow("the folder itself") << "/dav" << "/photos" << "/dav/photos/" << "" << "";
        QTest::newRow("a member") << "/dav" << "/photos" << "/dav/photos/a%20b.jpg" << "/photos/a b.jpg" << "a b.jpg";
        // listing receives only the entry, the base path and the target, so the host of an
        // absolute href plays no part in whether a row is made.
        QTest::newRow("absolute href") << "/dav" << "/photos" << "https://h.example/dav/photos/c.jpg" << "/photos/c.jpg" << "c.jpg";
        QTest::newRow("folder: one slash is structure") << "/dav" << "/" << "/dav/sub/" << "/sub" << "sub";
        // Only one trailing slash is taken off: `/dav/sub//` gives the path `/sub/`, while the
        // name is still `sub`.
        QTest::newRow("a second slash stays") << "/dav" << "/" << "/dav/sub//" << "/sub/" << "sub";
        // The base has to end at a segment boundary. `/davfoo/x` starts with the characters
        // `/dav`, but the next one is `f`, not a slash.
        QTest::newRow("another folder that begins like the base") << "/dav" << "/" << "/davfoo/x" << "" << "";
        // Cutting `/dir` off `/dirx/y` as plain text would leave `x/y`, which could pass for a
        // member `y` of the target `/x`.
        QTest::newRow("another folder like the base's") << "/dir" << "/x" << "/dirx/y" << "" << "";
        QTest::newRow("a resource of another folder") << "/dav" << "/" << "/dav/other/outside.txt" << "" << "";
        QTest::newRow("outside the base") << "/dav" << "/" << "/other/outside.txt" << "" << "";
        QTest::newRow("a member of a member") << "/dav" << "/sub" << "/dav/sub/deeper/x" << "" << "";
        QTest::newRow("a member") << "/dav" << "/sub" << "/dav/sub/x" << "/sub/x" << "x";
        QTest::newRow("root base") << "/" << "/" << "/a.txt" << "/a.txt" << "a.txt";
        QTest::newRow("no base path") << "" << "/" << "/a.txt" << "/a.txt" << "a.txt";
        QTest::newRow("the root") << "/dav" << "/x" << "/dav/" << "" << "";
        // `%25` becomes `%`, giving the name `a b%41.txt`. A second decoding would give `a
        // bA.txt`, a different file.
        QTest::newRow("decoded once") << "/dir" << "/" << "/dir/a%20b%2541.txt" << "/a b%41.txt" << "a b%41.txt";
        QTest::newRow("dot-dot name") << "/dav" << "/" << "/dav/%2E%2E" << "" << "";
        QTest::newRow("dot name") << "/dav" << "/" << "/dav/%2e/" << "" << "";
        // Decoded, `a%2Fb` would read as `b` inside a folder `a`, so a name that holds an encoded
        // slash gets no row.
        QTest::newRow("slash in a name") << "/dav" << "/" << "/dav/a%2Fb" << "" << "";
        QTest::newRow("dot-dot inside") << "/dav" << "/" << "/dav/x/%2e%2e/y" << "" << "";
        QTest::newRow("unicode") << "/dav" << "/" << "/dav/%C3%BC%20%E2%82%AC" << "/ü €" << "ü €";
    }

    // The href travels through the parser before it reaches the adapter, so the rows cover the
    // escaping of both together. It is pasted into XML, so a row must not contain a bare `&` or
    // `<`.
    void rows()
    {
        QFETCH(QString, basePath);
        QFETCH(QString, target);
        QFETCH(QString, href);
        QFETCH(QString, path);
        QFETCH(QString, name);
        const WebDAVEntry entry = only(oneResponse("<D:href>" + href.toUtf8() + "</D:href>"));
        const std::optional<RemoteListing> row = WebDAVFilesystemAdapter::listing(entry, basePath, target);
        if (path.isEmpty()) {
            QCOMPARE(row, std::nullopt);
            return;
        }
        // Stops the test before an empty optional is dereferenced below.
        QVERIFY(row);
        QCOMPARE(row->path, path);
        QCOMPARE(row->name, name);
    }

    void rowValues()
    {
        // The entry has no size, and the row reports 0, so a row cannot tell an unknown size from
        // an empty file. An unknown date, by contrast, stays unset.
        const WebDAVEntry file{QUrl(QStringLiteral("http://webdav.invalid/d/f")), false, std::nullopt, std::nullopt, {}, {}};
        QCOMPARE(WebDAVFilesystemAdapter::listing(file, QStringLiteral("/d"), QStringLiteral("/")),
                 (RemoteListing{QStringLiteral("/f"), QStringLiteral("f"), 0, false, std::nullopt}));
        const QDateTime when = utc(2024, 1, 2, 3, 4, 5);
        // A size that the server gives for a folder is kept, not forced to 0.
        const WebDAVEntry folder{QUrl(QStringLiteral("http://webdav.invalid/d/g/")), true, 4096, when, {}, {}};
        QCOMPARE(WebDAVFilesystemAdapter::listing(folder, QStringLiteral("/d"), QStringLiteral("/")),
                 (RemoteListing{QStringLiteral("/g"), QStringLiteral("g"), 4096, true, when}));
    }

    void basePaths()
    {
        QCOMPARE(WebDAVFilesystemAdapter::basePath(QUrl(QStringLiteral("https://h/dav/"))), QStringLiteral("/dav"));
        // The base path is decoded and loses all its trailing slashes, which puts it in the same
        // form as the decoded paths that listing works with.
        QCOMPARE(WebDAVFilesystemAdapter::basePath(QUrl(QStringLiteral("https://h/a%20b//"))), QStringLiteral("/a b"));
        // A bare root keeps its slash, while a URL with no path at all gives an empty string. The
        // rows "root base" and "no base path" show that listing treats both alike.
        QCOMPARE(WebDAVFilesystemAdapter::basePath(QUrl(QStringLiteral("https://h/"))), QStringLiteral("/"));
        QCOMPARE(WebDAVFilesystemAdapter::basePath(QUrl(QStringLiteral("https://h"))), QString());
        // Trimming stops at the last remaining slash, so a path made only of slashes becomes `/`
        // and never an empty string.
        QCOMPARE(WebDAVFilesystemAdapter::trimmed(QStringLiteral("//")), QStringLiteral("/"));
        QCOMPARE(WebDAVFilesystemAdapter::trimmed(QStringLiteral("/a//")), QStringLiteral("/a"));
    }
};

PELK_TEST_CLASS(WebDAVParserTest)

#include "WebDAVParserTest.moc"
