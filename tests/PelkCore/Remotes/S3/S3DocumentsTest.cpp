/*
 * Checks the parts of the S3 client that turn text into values and back, by calling them directly
 * with fixed input and comparing the results. The XML documents are spelled out as byte arrays,
 * some of them damaged, to show which entries and fields survive a bad neighbour. A slot whose
 * name ends in _data fills a table, and Qt Test runs the slot of the same name without the ending
 * once for each row, which fetches the columns by name. The drivers built here only compose and
 * sign URLs. The slots share no state, so their order does not matter.
 */
#include "TestRegistry.h"

#include "Remotes/S3/S3Driver.h"
#include "Remotes/S3/S3Error.h"
#include "Remotes/S3/S3FilesystemAdapter.h"
#include "Remotes/S3/S3MultipartXML.h"
#include "Remotes/S3/S3Preset.h"
#include "Remotes/RemoteText.h"
#include "Remotes/S3/S3XMLParser.h"

#include <QTimeZone>
#include <QTest>

using namespace Pelk;

namespace {

// Wraps the given elements in a listing that has a Prefix of its own directly under the root. That
// one only repeats what was asked for and must not become an entry: objectList expects six
// entries, with only the Prefix inside CommonPrefixes among them.
QByteArray listDocument(const QByteArray &inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Name>b</Name><Prefix>docs/</Prefix>"
        + inner + "</ListBucketResult>";
}

// The secret is upper-case text, which presignedURLOfTheDriver relies on when it searches a
// finished URL for it.
S3Credentials credentials(const QString &endpoint, bool pathStyle)
{
    return S3Credentials{QUrl(endpoint), "AK", "SK", "us-east-1", std::nullopt, pathStyle};
}

} // namespace

// The XML readers and writer, the value types and presets, addressing and the adapters' mapping
// of paths and listings: everything of the S3 client that needs no server.
class S3DocumentsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bucketList()
    {
        // The owner's ID and DisplayName stand beside the buckets, so names may be taken from
        // Bucket elements alone. The second bucket has no CreationDate and is still listed, with
        // its escaped ampersand turned back into a plain one.
        const QByteArray body = "<ListAllMyBucketsResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
                                "<Owner><ID>1</ID><DisplayName>owner</DisplayName></Owner><Buckets>"
                                "<Bucket><Name>photos</Name><CreationDate>2024-01-01T00:00:00.000Z</CreationDate></Bucket>"
                                "<Bucket><Name>a&amp;b</Name></Bucket></Buckets></ListAllMyBucketsResult>";
        QCOMPARE(S3XMLParser::parseBuckets(body), (QStringList{"photos", "a&b"}));
        // Empty input and text that is not XML both give an empty list, so the result alone does
        // not tell an account without buckets from an unusable answer.
        QCOMPARE(S3XMLParser::parseBuckets(QByteArray()), QStringList());
        QCOMPARE(S3XMLParser::parseBuckets("not xml at all"), QStringList());
    }

    void objectList()
    {
        // Nearly every entry carries an oddity of its own. A field that cannot be read falls back
        // to 0 or to no value, while the entry itself stays in the list, because a dropped entry
        // would hide an object that exists.
        const QByteArray body = listDocument(
            "<IsTruncated>true</IsTruncated><NextContinuationToken>1dF+abc/xyz==</NextContinuationToken>"
            "<Contents><Key>a/b.txt</Key><LastModified>2024-01-02T03:04:05.000Z</LastModified>"
            "<ETag>&quot;0123456789abcdef0123456789abcdef&quot;</ETag><Size>42</Size></Contents>"
            "<Contents><Key> spaced &amp; </Key><LastModified>2024-01-02T03:04:05+02:00</LastModified><Size>-1</Size></Contents>"
            "<Contents><Key>http-date</Key><LastModified>Tue, 02 Jan 2024 03:04:05 GMT</LastModified><Size>12abc</Size></Contents>"
            "<Contents><Key>big</Key><Size>99999999999999999999</Size><s3:Key>ignored</s3:Key></Contents>"
            "<Contents><Key><![CDATA[cdata]]>k</Key><Size></Size></Contents>"
            "<CommonPrefixes><Prefix>photos/2024/</Prefix></CommonPrefixes>");
        const S3XMLParser::ObjectPage page = S3XMLParser::parseObjects(body);
        QVERIFY(page.isTruncated);
        QCOMPARE(page.nextContinuationToken, QStringLiteral("1dF+abc/xyz=="));
        // Five Contents and one CommonPrefixes make six.
        QCOMPARE(page.objects.size(), 6);
        const QDateTime when(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
        QCOMPARE(page.objects[0], (S3Object{"a/b.txt", 42, when, "0123456789abcdef0123456789abcdef", false}));
        // Blanks around a key are part of the key. Trimmed, it would name another object.
        QCOMPARE(page.objects[1].key, QStringLiteral(" spaced & "));
        QCOMPARE(page.objects[1].size, -1);
        // 03:04:05 at +02:00 is 01:04:05 UTC, which is 7200 seconds before `when`.
        QCOMPARE(page.objects[1].lastModified, when.addSecs(-7200));
        // A size must be a number throughout: 12abc gives 0, not 12. The date of this entry is in
        // the HTTP form, which the listing reader does not take, so the entry has no date.
        QCOMPARE(page.objects[2].size, 0);
        QCOMPARE(page.objects[2].lastModified, std::nullopt);
        // The element s3:Key is neither taken for Key nor allowed to stop the reading, since two
        // more entries follow it. The size of this entry does not fit a signed 64-bit number and
        // becomes 0.
        QCOMPARE(page.objects[3].key, QStringLiteral("big"));
        QCOMPARE(page.objects[3].size, 0);
        // Text in a CDATA section does not count towards the key, so only the k after it remains.
        QCOMPARE(page.objects[4].key, QStringLiteral("k"));
        QCOMPARE(page.objects[4].size, 0);
        // A common prefix becomes an entry marked by the last field, with size 0 and neither date
        // nor ETag.
        QCOMPARE(page.objects[5], (S3Object{"photos/2024/", 0, std::nullopt, std::nullopt, true}));
    }

    void objectListThatBreaksOff()
    {
        // The second entry never closes its Key, so the root's end tag does not match and the
        // reading stops there. An entry counts only once its Contents is closed: "one" is kept,
        // "two" is not. There is no IsTruncated element, which reads as false.
        const S3XMLParser::ObjectPage page = S3XMLParser::parseObjects(
            listDocument("<Contents><Key>one</Key><Size>1</Size></Contents><Contents><Key>two").left(400));
        QCOMPARE(page.objects.size(), 1);
        QVERIFY(!page.isTruncated);
        QCOMPARE(S3XMLParser::parseObjects("<<<").objects.size(), 0);
    }

    // A summary has the form "code: message". The separator stays when the message is missing,
    // hence the trailing blank after AccessDenied. A web page gives its title and paragraph in the
    // two places, and other text is shown with each run of white space folded into one blank.
    void errorSummaries_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("summary");
        QTest::newRow("code and message")
            << QByteArray("<?xml version='1.0'?><Error><Code>NoSuchKey</Code><Message>The specified key does not exist.</Message>"
                          "<Key>x</Key><RequestId>1</RequestId></Error>")
            << "NoSuchKey: The specified key does not exist.";
        QTest::newRow("code only") << QByteArray("<Error><Code>AccessDenied</Code></Error>") << "AccessDenied: ";
        // The 70000 blanks make the page far longer than its words, and the summary must still
        // come out short.
        QTest::newRow("HTML page in short") << QByteArray("<html><head><title>502 Bad Gateway</title></head><body><p>Bad "
                                                          "gateway</p>" + QByteArray(70000, ' ') + "</body></html>")
                                            << "502 Bad Gateway: Bad gateway";
        QTest::newRow("plain text") << QByteArray("upstream\n  reset") << "upstream reset";
        // The length is given because the bytes include a NUL, at which the constructor would
        // otherwise stop: 3 bytes and the 7 of "garbage" make 10.
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe\x00garbage", 10) << "<unparseable>";
    }
    void errorSummaries()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, summary);
        QCOMPARE(S3XMLParser::parseError(body), summary);
    }

    // No external entity is ever fetched or read: the reader gives what it read before it.
    void externalEntitiesAreNotResolved()
    {
        // The entity points at a file that exists on Unix systems and has a line starting with
        // "root:", so an entity that was read after all would show in the summary.
        const QByteArray body = "<?xml version=\"1.0\"?><!DOCTYPE Error [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                                "<Error><Code>C</Code><Message>&x;</Message></Error>";
        QVERIFY(!S3XMLParser::parseError(body).contains("root:"));
    }

    void multipartDocuments()
    {
        // An empty UploadId is passed over and the next one taken, because an upload cannot be
        // continued or aborted without an id.
        QCOMPARE(S3MultipartXML::parseInitiateMultipartUpload(
                     "<InitiateMultipartUploadResult><Bucket>b</Bucket><UploadId></UploadId><UploadId>tx-1</UploadId>"
                     "</InitiateMultipartUploadResult>"),
                 std::optional<QString>("tx-1"));
        QCOMPARE(S3MultipartXML::parseInitiateMultipartUpload("<Error/>"), std::nullopt);
        // ETags are handed out without their quotes, here abc-3. One that is nothing but quotes
        // counts as missing, as the check after this shows.
        QCOMPARE(S3MultipartXML::parseCompleteMultipartUpload(
                     "<CompleteMultipartUploadResult><ETag>&quot;abc-3&quot;</ETag></CompleteMultipartUploadResult>"),
                 std::optional<QString>("abc-3"));
        QCOMPARE(S3MultipartXML::parseCompleteMultipartUpload("<X><ETag>\"\"</ETag></X>"), std::nullopt);
        // Completion can answer with an error document under a success status, so the same body is
        // also searched for an Error. A body without one gives no value, which means no error was
        // found.
        QCOMPARE(S3MultipartXML::parseErrorCode("<Error><Code>InternalError</Code><Message>m</Message></Error>"),
                 std::optional<QString>("InternalError: m"));
        QCOMPARE(S3MultipartXML::parseErrorCode("<CompleteMultipartUploadResult/>"), std::nullopt);

        // The parts are given out of order and one ETag already has its quotes. QMap iterates by
        // ascending key, which gives the ascending part numbers S3 requires, and the writer puts
        // quotes around c and b without doubling those around a.
        const QMap<int, QString> parts{{3, "c"}, {1, "\"a\""}, {2, "b"}};
        QCOMPARE(S3MultipartXML::buildCompleteMultipartUpload(parts),
                 QStringLiteral("<CompleteMultipartUpload><Part><PartNumber>1</PartNumber><ETag>\"a\"</ETag></Part>"
                                "<Part><PartNumber>2</PartNumber><ETag>\"b\"</ETag></Part>"
                                "<Part><PartNumber>3</PartNumber><ETag>\"c\"</ETag></Part></CompleteMultipartUpload>"));
    }

    void partListing()
    {
        // Only parts that can be used are kept. Part 2 has an empty ETag and the third has no
        // numeric part number, so both are dropped, which leaves 1 and 4. Part 4 is listed twice
        // and the later entry wins whole: its missing Size gives -1 rather than the 5 of the
        // earlier one. White space and quotes around an ETag are removed.
        const S3MultipartXML::PartPage page = S3MultipartXML::parseListParts(
            "<ListPartsResult><PartNumberMarker>0</PartNumberMarker><NextPartNumberMarker>4</NextPartNumberMarker>"
            "<IsTruncated>true</IsTruncated>"
            "<Part><PartNumber>1</PartNumber><ETag>\n \"e1\" \t</ETag><Size>5</Size></Part>"
            "<Part><PartNumber>2</PartNumber><ETag></ETag><Size>5</Size></Part>"
            "<Part><PartNumber>x</PartNumber><ETag>e3</ETag></Part>"
            "<Part><PartNumber>4</PartNumber><ETag>old</ETag><Size>5</Size></Part>"
            "<Part><PartNumber>4</PartNumber><ETag>e4</ETag></Part></ListPartsResult>");
        QCOMPARE(page.parts.keys(), (QList<int>{1, 4}));
        QCOMPARE(page.parts[1], (S3MultipartXML::ListedPart{"e1", 5}));
        QCOMPARE(page.parts[4], (S3MultipartXML::ListedPart{"e4", -1}));
        QVERIFY(page.isTruncated);
        // The marker for the next page comes from NextPartNumberMarker. PartNumberMarker, here 0,
        // tells where this page began, and asking with it again would fetch the same page.
        QCOMPARE(page.nextPartNumberMarker, QStringLiteral("4"));
    }

    void partPlan()
    {
        // 100 MiB in parts of 16 MiB: six full parts cover 96 MiB and the seventh holds the
        // remaining 4 MiB, or 4194304 bytes. Part numbers start at 1, so part 7 begins after six
        // whole parts.
        const S3Driver::PartPlan standard{104857600, 16777216};
        QCOMPARE(standard.count(), 7);
        QCOMPARE(standard.length(6), 16777216);
        QCOMPARE(standard.length(7), 4194304);
        QCOMPARE(standard.offset(7), 6 * 16777216LL);
        // At an exact multiple the last part is a full one, with no empty part after it.
        const S3Driver::PartPlan twice{2 * 16777216LL, 16777216};
        QCOMPARE(twice.count(), 2);
        QCOMPARE(twice.length(2), 16777216);
    }

    void presets()
    {
        // This count and the first case have to be changed along with the list of presets.
        QCOMPARE(S3Preset::allCases().size(), 7);
        QCOMPARE(S3Preset::allCases().first(), S3Preset(S3Preset::awsS3));
        // Raw values are matched exactly, including case. An unknown or empty one gives no preset
        // rather than a default.
        QCOMPARE(S3Preset::fromRawValue("digitalOceanSpaces"), std::optional<S3Preset>(S3Preset::digitalOceanSpaces));
        QCOMPARE(S3Preset::fromRawValue("DigitalOceanSpaces"), std::nullopt);
        QCOMPARE(S3Preset::fromRawValue(""), std::nullopt);
        QCOMPARE(S3Preset::fromRawValue("s3"), std::nullopt);
        QCOMPARE(S3Preset(S3Preset::custom).displayName(), QStringLiteral("Custom (S3 compatible)"));
        QCOMPARE(S3Preset(S3Preset::cloudflareR2).defaultRegion(), QStringLiteral("auto"));
        QVERIFY(!S3Preset(S3Preset::digitalOceanSpaces).defaultUsePathStyle());
        // For minio the text is a host with its port and gets plain http, while the awsS3 preset
        // below makes an https address from a region.
        QCOMPARE(S3Preset(S3Preset::minio).endpoint("localhost:9000"), std::optional<QUrl>(QUrl("http://localhost:9000")));
        QCOMPARE(S3Preset(S3Preset::custom).endpoint(""), std::nullopt);
        const std::optional<QUrl> aws = S3Preset(S3Preset::awsS3).endpoint("us-east-1");
        QVERIFY(aws);
        QCOMPARE(aws->scheme(), QStringLiteral("https"));
        QVERIFY(aws->host().startsWith("s3.us-east-1."));
        QVERIFY(aws->path().isEmpty());
        // A blank cannot stand in a host name, so no address is made of it.
        QCOMPARE(S3Preset(S3Preset::wasabi).endpoint("bad zone"), std::nullopt);
    }

    void valuesAndErrors()
    {
        const S3Object object{"k", 1, std::nullopt, std::nullopt, false};
        S3Object dated = object;
        // Two objects that differ in nothing but the date must be unequal.
        dated.lastModified = QDateTime::currentDateTimeUtc();
        QVERIFY(object != dated);
        // Errors are equal when kind, status and server words agree. Other tests compare whole
        // errors and depend on each of these counting.
        QVERIFY(S3Error::http(403, ServerWords(QStringLiteral("a"), {})) == S3Error::http(403, ServerWords(QStringLiteral("a"), {})));
        QVERIFY(!(S3Error::http(403, ServerWords(QStringLiteral("a"), {})) == S3Error::http(404, ServerWords(QStringLiteral("a"), {}))));
        QVERIFY(!(S3Error::http(403, ServerWords(QStringLiteral("a"), {})) == S3Error::http(403, ServerWords(QStringLiteral("b"), {}))));
        QVERIFY(S3Error::invalidURL() == S3Error::invalidURL());
        QVERIFY(!(S3Error::invalidURL() == S3Error::malformedResponse("")));
        // Each a sentence, the server's own words quoted as text.
        QCOMPARE(S3Error::http(403, ServerWords(QStringLiteral("SignatureDoesNotMatch: \"x\""), {})).message(),
                 QStringLiteral("The server refused access (HTTP 403). It said: “SignatureDoesNotMatch: \"x\"”"));
        // The sentence adds the full stop itself, so the text passed in goes without one.
        QCOMPARE(S3Error::invalidArgument("key must not be empty").message(),
                 QStringLiteral("The request was not sent to the S3 server: key must not be empty."));
        QCOMPARE(S3Error::malformedResponse("UploadPart returned no ETag").message(),
                 QStringLiteral("The S3 server’s answer could not be used: UploadPart returned no ETag."));
        QCOMPARE(S3Error::invalidURL().message(),
                 QStringLiteral("No S3 address can be made of the connection’s endpoint, bucket and key."));
    }

    // In path style the bucket follows the endpoint's own path. With a virtual host it goes in
    // front of the host name, the port stays and the endpoint's path is dropped, so /base/ is gone
    // from that row's result. Keys are encoded as UTF-8 with everything but unreserved characters
    // and slashes escaped: ü becomes %C3%BC and a plus becomes %2B.
    void addressing_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<bool>("pathStyle");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("url");
        QTest::newRow("path style under a base path") << "https://s3.example.com/base/" << true << "k/x y"
                                                       << "https://s3.example.com/base/b/k/x%20y";
        QTest::newRow("path style base without slash") << "https://s3.example.com/base" << true << "k"
                                                        << "https://s3.example.com/base/b/k";
        QTest::newRow("virtual host") << "https://s3.example.com:9000/base/" << false << "k/x y"
                                      << "https://b.s3.example.com:9000/k/x%20y";
        QTest::newRow("path style, no path, bucket only") << "http://127.0.0.1:9000" << true << ""
                                                          << "http://127.0.0.1:9000/b";
        QTest::newRow("awkward key, sent as signed")
            << "http://h:1" << true << "ü/d e+f=g&h(1)*!'~.txt"
            << "http://h:1/b/%C3%BC/d%20e%2Bf%3Dg%26h%281%29%2A%21%27~.txt";
        QTest::newRow("question mark and hash in a key") << "http://h:1" << true << "a?b#c%d" << "http://h:1/b/a%3Fb%23c%25d";
        QTest::newRow("repeated and trailing slashes kept") << "http://h:1" << true << "a//b/" << "http://h:1/b/a//b/";
        QTest::newRow("the scheme's own port is left out") << "https://h:443/" << true << "k" << "https://h/b/k";
    }
    void addressing()
    {
        QFETCH(QString, endpoint);
        QFETCH(bool, pathStyle);
        QFETCH(QString, key);
        QFETCH(QString, url);
        const S3Driver driver(credentials(endpoint, pathStyle), nullptr);
        // An empty cell stands for no key at all, which gives the address of the bucket itself.
        const std::optional<QString> maybeKey = key.isEmpty() ? std::nullopt : std::optional<QString>(key);
        const QUrl built = driver.urlComponents("b", maybeKey);
        QCOMPARE(QString::fromLatin1(built.toEncoded()), url);
        // What is sent is what is signed: the signer's canonical path is the path as sent.
        QCOMPARE(AWSSigV4::canonicalPath(built), built.path(QUrl::FullyEncoded));
    }

    void queryItemsFollowTheEndpointsOwn()
    {
        const S3Driver driver(credentials("http://h:1/?x-id=1", true), nullptr);
        // The endpoint's own item comes first and the others follow in the order given. A blank
        // must be %20 and a plus %2B, since a plus left bare may be read as a blank. An empty
        // value keeps its equals sign, as the canonical query of the signature does.
        const QUrl url = driver.urlComponents("b", std::nullopt, {{"list-type", "2"}, {"prefix", "a b+c/"}, {"uploads", ""}});
        QCOMPARE(url.query(QUrl::FullyEncoded), QStringLiteral("x-id=1&list-type=2&prefix=a%20b%2Bc%2F&uploads="));
    }

    void refusedAddresses()
    {
        // QFAIL leaves the slot at once, so the statement after each call is reached only if
        // nothing was thrown.
        const S3Driver driver(credentials("http://h:1", true), nullptr);
        try {
            driver.objectURL("b", "");
            QFAIL("an empty key was accepted");
        } catch (const S3Error &error) {
            QCOMPARE(error, S3Error::invalidArgument("key must not be empty"));
        }
        // The HTTP layer would fold these away and reach another key (or another bucket).
        for (const QString key : {"..", "a/../other", "./x", "a/."}) {
            // The refused segments stand alone, first, and last in a key, so a check of the
            // beginning alone would not do.
            try {
                driver.objectURL("b", key);
                QFAIL(qPrintable("a key with a dot segment was accepted: " + key));
            } catch (const S3Error &error) {
                QCOMPARE(error.kind(), S3Error::Kind::invalidArgument);
            }
        }
        // Only whole segments of one or two dots are refused. "..." and "..b" are ordinary names
        // and pass unchanged.
        QCOMPARE(driver.objectURL("b", "a/.../..b").path(), QStringLiteral("/b/a/.../..b"));
        const S3Driver noEndpoint(credentials("", true), nullptr);
        try {
            noEndpoint.urlComponents("b", std::nullopt);
            QFAIL("an empty endpoint was accepted");
        } catch (const S3Error &error) {
            QCOMPARE(error, S3Error::invalidURL());
        }
    }

    void presignedURLOfTheDriver()
    {
        const S3Driver driver(credentials("https://s3.example.com", false), nullptr);
        // With path style off, the bucket is part of the host and the path holds the key alone.
        const QUrl url = driver.presignedURL("photos", "2024/a b.jpg", "GET", 600);
        QCOMPARE(url.host(), QStringLiteral("photos.s3.example.com"));
        QCOMPARE(url.path(QUrl::FullyEncoded), QStringLiteral("/2024/a%20b.jpg"));
        QVERIFY(url.query().contains("X-Amz-Expires=600"));
        // The URL carries a signature made with the secret, not the secret. The signature is
        // lower-case hex, so it cannot contain "SK" by chance.
        QVERIFY(!url.toString().contains("SK"));
    }

    // Leading slashes go and exactly one ends the prefix. The root gives an empty prefix, not "/",
    // because S3 keys do not start with a slash and "/" would match none of them.
    void adapterPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("root") << "" << "";
        QTest::newRow("slash") << "/" << "";
        QTest::newRow("docs") << "docs" << "docs/";
        QTest::newRow("/docs") << "/docs" << "docs/";
        QTest::newRow("/docs/") << "/docs/" << "docs/";
        QTest::newRow("//docs") << "//docs" << "docs/";
        QTest::newRow("folder path unchanged") << "/docs/sub/" << "docs/sub/";
    }
    void adapterPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, prefix);
        QCOMPARE(S3FilesystemAdapter::prefixForPath(path), prefix);
    }

    void adapterListings()
    {
        const QDateTime when = QDateTime::currentDateTimeUtc();
        // The object "docs/" is the folder's own marker. It equals the prefix asked for and is
        // left out, or the folder would show itself as a nameless member.
        const QList<S3Object> objects{{"docs/", 0, when, "m", false},
                                      {"docs/b.txt", 3, when, "e", false},
                                      {"docs/sub/", 0, std::nullopt, std::nullopt, true}};
        const QList<RemoteListing> listings = S3FilesystemAdapter::listings(objects, "docs/", "/");
        QCOMPARE(listings.size(), 2);
        QCOMPARE(listings[0], (RemoteListing{"/docs/b.txt", "b.txt", 3, false, when}));
        // A folder keeps the closing slash in its path and loses it in its name.
        QCOMPARE(listings[1], (RemoteListing{"/docs/sub/", "sub", 0, true, std::nullopt}));
        // The third argument is put in front of the whole key: "/photos/" and "docs/sub/" give
        // "/photos/docs/sub/".
        const QList<RemoteListing> inBucket = S3FilesystemAdapter::listings(objects, "docs/", "/photos/");
        QCOMPARE(inBucket[1].path, QStringLiteral("/photos/docs/sub/"));
    }

    // The first segment is the bucket and the rest a prefix that ends in a slash. An empty bucket
    // means the root above all buckets, however many slashes the path has.
    void discoveredPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("slash") << "/" << "" << "";
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("slashes") << "///" << "" << "";
        QTest::newRow("bucket") << "/photos" << "photos" << "";
        QTest::newRow("folder") << "/photos/2024" << "photos" << "2024/";
        QTest::newRow("folder with slash") << "/photos/2024/" << "photos" << "2024/";
    }
    void discoveredPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, bucket);
        QFETCH(QString, prefix);
        const auto [gotBucket, gotPrefix] = DiscoveredS3Adapter::bucketAndPrefix(path);
        QCOMPARE(gotBucket, bucket);
        QCOMPARE(gotPrefix, prefix);
    }

    // RFC 1123 dates only, whole and valid.
    void httpDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("date"); // invalid: none
        const QDateTime oct21(QDate(2015, 10, 21), QTime(7, 28), QTimeZone::utc());
        QTest::newRow("GMT") << "Wed, 21 Oct 2015 07:28:00 GMT" << oct21;
        QTest::newRow("UTC") << "Wed, 21 Oct 2015 07:28:00 UTC" << oct21;
        QTest::newRow("last second of a year") << "Thu, 31 Dec 2026 23:59:59 GMT"
                                               << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59), QTimeZone::utc());
        QTest::newRow("internet date") << "2015-10-21T07:28:00Z" << QDateTime();
        QTest::newRow("no such day") << "Wed, 31 Feb 2015 07:28:00 GMT" << QDateTime();
        QTest::newRow("no such hour") << "Wed, 21 Oct 2015 24:28:00 GMT" << QDateTime();
        QTest::newRow("no such month") << "Wed, 21 Okt 2015 07:28:00 GMT" << QDateTime();
        QTest::newRow("no such weekday") << "Wen, 21 Oct 2015 07:28:00 GMT" << QDateTime();
        QTest::newRow("one-digit day") << "Wed, 1 Oct 2015 07:28:00 GMT" << QDateTime();
        QTest::newRow("another zone") << "Wed, 21 Oct 2015 07:28:00 CET" << QDateTime();
        // "+015" has four characters and converts to a number, so neither a length check nor a
        // conversion alone would refuse it.
        QTest::newRow("a sign in a number") << "Wed, 21 Oct +015 07:28:00 GMT" << QDateTime();
        QTest::newRow("trailing blank") << "Wed, 21 Oct 2015 07:28:00 GMT " << QDateTime();
        QTest::newRow("lower case month") << "Wed, 21 oct 2015 07:28:00 GMT" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }
    void httpDates()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, date);
        // An invalid date in the table stands for no result, which saves a column of its own.
        QCOMPARE(RemoteText::httpDate(text), date.isValid() ? std::optional(date) : std::nullopt);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included after
// it to see the declaration.
PELK_TEST_CLASS(S3DocumentsTest)
#include "S3DocumentsTest.moc"
