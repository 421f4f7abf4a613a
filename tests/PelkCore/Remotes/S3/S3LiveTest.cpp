/*
 * Drives the S3 driver, and the adapters and location driver built on it, against one server that
 * initTestCase starts and all tests share. Each test builds a Client, whose WatchingSession
 * records the requests that leave the driver and can alter them through a hook, so a test can
 * check both the result and the traffic behind it. Most tests run twice, once per addressing
 * style, and each style has its own bucket, so the second run does not meet keys left by the
 * first. Nothing empties the buckets between tests; the tests keep apart by key prefix or file
 * name.
 */
#include "SwiftS3Fixture.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Platform/FileSystemError.h"
#include "Remotes/S3/S3Driver.h"
#include "Remotes/S3/S3Error.h"
#include "Remotes/S3/S3FilesystemAdapter.h"
#include "Remotes/S3/S3FilesystemDriver.h"

#include <QUrlQuery>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

constexpr qint64 MiB = 1 << 20;

// The driver holds a plain pointer to the session, so the order of the members matters: they are
// destroyed in reverse, the driver's reference first and the session after it. The session lives
// on the heap, so its address stays valid when a Client is moved.
struct Client
{
    std::unique_ptr<WatchingSession> session;
    std::shared_ptr<S3Driver> driver;
    QString bucket;
};

// Fills a file with pseudo-random bytes that depend only on the seed, written in 1 MiB blocks with
// the last one cut to fit. A failing QVERIFY returns from this helper only: the test is marked as
// failed, but its caller runs on.
void writeFile(const QString &path, qint64 size, quint32 seed)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QRandomGenerator random(seed);
    QByteArray block(MiB, Qt::Uninitialized);
    for (qint64 done = 0; done < size; done += block.size()) {
        // fillRange counts 32-bit words, not bytes: a block of 1048576 bytes takes 262144 of them.
        random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        file.write(block.constData(), qMin<qint64>(block.size(), size - done));
    }
}

// Gives the digest as lowercase hex, the form ETags are compared in, or an empty array when the
// file cannot be opened.
QByteArray md5Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    return hash.result().toHex();
}

// Drains the listing stream until it yields no further event and gathers the entries of the
// complete events, with a slash after each folder name. A failed event discards what was gathered
// and returns its message as the only item, so the comparison in the test shows the cause.
QStringList namesOf(FilesystemDriver &driver, const QUrl &folder, bool showHidden = false)
{
    ListingOptions options;
    options.showHidden = showHidden;
    ListingStream stream = driver.list(folder, options);
    QStringList names;
    while (const std::optional<ListingEvent> event = blockingWait(stream.next())) {
        if (event->kind == ListingEvent::Kind::failed)
            return {"failed: " + event->errorMessage()};
        if (event->kind == ListingEvent::Kind::complete) {
            for (const FileEntry &entry : event->entries)
                names << entry.name() + (entry.isDirectory() ? "/" : "");
        }
    }
    return names;
}

// Error comes first so that callers name it while F is deduced. An exception of another type
// passes through to the caller, and a run that throws nothing gives nullopt.
template<typename Error, typename F>
std::optional<Error> errorOf(F &&run)
{
    try {
        run();
    } catch (const Error &error) {
        return error;
    }
    return std::nullopt;
}

// Unlike errorOf, this returns an S3Error even when nothing was thrown, so tests can ask for its
// status or text directly. That substitute carries its own message, which shows up when a
// comparison with the expected error fails.
template<typename F>
S3Error s3ErrorOf(F &&run)
{
    try {
        run();
    } catch (const S3Error &error) {
        return error;
    }
    return S3Error::malformedResponse("no error was thrown");
}

} // namespace

// The S3 client against a real server that verifies every signature (Swift with s3api), in both
// addressing styles.
class S3LiveTest : public QObject
{
    Q_OBJECT

    SwiftS3Server m_server;

    // The bucket follows the style, and both buckets must already exist, which initTestCase sees
    // to. Each call makes a fresh session, so request counts start anew with each Client.
    Client client(bool pathStyle, S3Driver::Settings settings = S3Driver::Settings())
    {
        Client c;
        c.session = std::make_unique<WatchingSession>();
        c.driver = std::make_shared<S3Driver>(m_server.credentials(pathStyle), c.session.get(), settings);
        c.bucket = pathStyle ? QStringLiteral("pelk-path") : QStringLiteral("pelk-vhost");
        return c;
    }

    // Qt Test calls the slot named after a test plus _data before that test and runs the test once
    // per row; QFETCH then reads the column by this name.
    static void styles()
    {
        QTest::addColumn<bool>("pathStyle");
        QTest::newRow("path style") << true;
        QTest::newRow("virtual host") << false;
    }

    static void put(const Client &c, const QString &key, const QByteArray &data)
    {
        blockingWait(c.driver->putObject(c.bucket, key, data, std::nullopt));
    }

private Q_SLOTS:
    // Runs once before the tests. start() returns an empty string on success and otherwise the
    // reason; a failure here makes Qt Test skip the test functions.
    void initTestCase()
    {
        const QString failure = m_server.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_server.createBucket(QStringLiteral("pelk-path"));
        m_server.createBucket(QStringLiteral("pelk-vhost"));
    }

    void cleanupTestCase() { m_server.stop(); }

    void foldersAndObjects_data() { styles(); }
    void foldersAndObjects()
    {
        QFETCH(bool, pathStyle);
        const Client c = client(pathStyle);
        // These keys hold spaces, characters with a meaning in URLs and non-ASCII letters. The
        // signature covers the encoded path, so client and server must encode each of them
        // identically or the request is refused.
        const QStringList awkward{"list/d e+f=g&h.txt", "list/ü/ñ €.txt", "list/x(1)*!~'.txt"};
        put(c, "list/a.txt", "hello");
        put(c, "list/docs/", {});
        put(c, "list/docs/b.txt", "bee");
        put(c, "list/docs/sub/c.txt", "sea");
        for (const QString &key : awkward)
            put(c, key, key.toUtf8());

        S3FilesystemAdapter adapter(c.driver, c.bucket);
        QList<RemoteListing> root = blockingWait(adapter.listRemote("/list"));
        // Folders add their path and files their name, which tells the two apart in one list.
        // Seven keys give five rows: the three under list/docs/ fold into one, and the key below
        // list/ü/ shows only as its folder. The space in "d e+f" sorts before the o of "docs".
        QStringList names;
        for (const RemoteListing &entry : root)
            names << (entry.isDirectory ? entry.path : entry.name);
        // Swift interleaves objects and folders in key order; the adapter keeps the order it is given.
        QCOMPARE(names, (QStringList{"a.txt", "d e+f=g&h.txt", "/list/docs/", "x(1)*!~'.txt", "/list/ü/"}));
        QCOMPARE(root[0].path, QStringLiteral("/list/a.txt"));
        QCOMPARE(root[0].size, 5);
        QVERIFY(root[0].modifiedDate);

        const QList<RemoteListing> docs = blockingWait(adapter.listRemote("/list/docs/"));
        QCOMPARE(docs.size(), 2); // the marker list/docs/ is not among them
        // The modification time is set by the server and cannot be predicted, so the expected
        // value borrows it from the entry itself; the other fields are really compared.
        QCOMPARE(docs[0], (RemoteListing{"/list/docs/b.txt", "b.txt", 3, false, docs[0].modifiedDate}));
        // A folder is derived from a key prefix, so it has size 0 and no date.
        QCOMPARE(docs[1], (RemoteListing{"/list/docs/sub/", "sub", 0, true, std::nullopt}));

        const std::optional<S3Object> head = blockingWait(c.driver->headObject(c.bucket, "list/a.txt"));
        QVERIFY(head);
        QCOMPARE(head->size, 5);
        // For an object stored with a single PUT the ETag is the MD5 of its contents. The driver
        // hands it over without the quotes that surround it in the HTTP header.
        QCOMPARE(head->etag, std::optional<QString>(QCryptographicHash::hash("hello", QCryptographicHash::Md5).toHex()));
        QVERIFY(head->lastModified && head->lastModified->isValid());
        // A missing key is an ordinary answer for headObject and gives nullopt, whereas
        // downloadObject throws a 404 for it.
        QCOMPARE(blockingWait(c.driver->headObject(c.bucket, "list/missing")), std::nullopt);
        for (const QString &key : awkward)
            QCOMPARE(blockingWait(c.driver->getObject(c.bucket, key)), key.toUtf8());

        blockingWait(c.driver->deleteObject(c.bucket, "list/a.txt"));
        QCOMPARE(blockingWait(c.driver->headObject(c.bucket, "list/a.txt")), std::nullopt);

        // Without a fixed bucket the adapter shows the buckets as folders at its root and takes
        // the first path segment as the bucket name. The search uses any_of because the bucket of
        // the other style is there as well.
        DiscoveredS3Adapter buckets(c.driver);
        const QList<RemoteListing> all = blockingWait(buckets.listRemote("/"));
        QVERIFY(std::any_of(all.begin(), all.end(), [&](const RemoteListing &entry) {
            return entry == RemoteListing{"/" + c.bucket, c.bucket, 0, true, std::nullopt};
        }));
        const QList<RemoteListing> inBucket = blockingWait(buckets.listRemote("/" + c.bucket + "/list/docs"));
        QCOMPARE(inBucket.size(), 2);
        QCOMPARE(inBucket[0].path, "/" + c.bucket + "/list/docs/b.txt");
    }

    // A folder is listed whole, page after page, also when the tokens hold + / and =.
    void listingsFollowTheirContinuation_data() { styles(); }
    void listingsFollowTheirContinuation()
    {
        QFETCH(bool, pathStyle);
        S3Driver::Settings settings;
        // Five keys at two per page take three requests.
        settings.listPageSize = 2;
        const Client c = client(pathStyle, settings);
        const QStringList keys{"page/1>>>", "page/2???", "page/3>>?", "page/4???", "page/5"};
        for (const QString &key : keys)
            put(c, key, "x");
        const QList<S3Object> listed = blockingWait(c.driver->list(c.bucket, "page/", "/"));
        QStringList got;
        for (const S3Object &object : listed)
            got << object.key;
        QCOMPARE(got, keys);
        // Pages of 2, 2 and 1 keys: the first request has no token yet, so two of the three carry
        // one.
        QCOMPARE(c.session->count("GET", "continuation-token="), 2);

        // The same folder needs three pages, so a limit of two must end in an error and not in a
        // list that silently lacks page/5.
        settings.maxListPages = 2;
        const Client limited = client(pathStyle, settings);
        const S3Error error = s3ErrorOf([&] { blockingWait(limited.driver->list(c.bucket, "page/", "/")); });
        QCOMPARE(error, S3Error::malformedResponse("ListObjectsV2 did not end within 2 pages"));
    }

    void downloads_data() { styles(); }
    void downloads()
    {
        QFETCH(bool, pathStyle);
        const Client c = client(pathStyle);
        TempTree tree;
        put(c, "dl/x.bin", "new contents");
        // The test does not create a/b/c itself; the download has to work with a target whose
        // folders it may need to make.
        const QString target = tree.path("a/b/c/x.bin");
        blockingWait(c.driver->downloadObject(c.bucket, "dl/x.bin", target));
        QCOMPARE(tree.read("a/b/c/x.bin"), QByteArray("new contents"));

        // At this level an existing target is replaced. The download of S3FilesystemDriver, tested
        // in locationDriver, refuses that instead.
        tree.makeFile("old.bin", "old contents");
        blockingWait(c.driver->downloadObject(c.bucket, "dl/x.bin", tree.path("old.bin")));
        QCOMPARE(tree.read("old.bin"), QByteArray("new contents"));

        // A failed download keeps the old file and leaves no partial file behind.
        tree.makeFile("keep.bin", "keep me");
        const S3Error missing = s3ErrorOf([&] { blockingWait(c.driver->downloadObject(c.bucket, "dl/missing", tree.path("keep.bin"))); });
        QCOMPARE(missing.status(), 404);
        QVERIFY(missing.text().startsWith("NoSuchKey: "));
        QCOMPARE(tree.read("keep.bin"), QByteArray("keep me"));
        // Hidden files are included so that a leftover temporary file with a leading dot would
        // show too. The folder a/ from the first download is left out because only files are
        // listed.
        QCOMPARE(QDir(tree.root()).entryList(QDir::Files | QDir::Hidden), (QStringList{"keep.bin", "old.bin"}));
    }

    void smallUploadsAndPresignedURLs_data() { styles(); }
    void smallUploadsAndPresignedURLs()
    {
        QFETCH(bool, pathStyle);
        const Client c = client(pathStyle);
        TempTree tree;
        const QString local = tree.makeFile("small.txt", "abc");
        QList<std::pair<qint64, qint64>> progress;
        const QString etag = blockingWait(c.driver->uploadFile(
            c.bucket, "up/small (1).txt", local, QStringLiteral("text/plain"),
            [&](qint64 sent, qint64 total) { progress.append({sent, total}); }, std::nullopt));
        QCOMPARE(etag, QString::fromLatin1(md5Of(local)));
        // Three bytes stay below the default multipart threshold, so the file goes out in one PUT
        // and progress is reported once, as 3 of 3.
        QCOMPARE(progress, (QList<std::pair<qint64, qint64>>{{3, 3}}));
        QCOMPARE(c.session->count("PUT", "partNumber="), 0);

        const QUrl presigned = c.driver->presignedURL(c.bucket, "up/small (1).txt", "GET", 300);
        // A plain network manager takes the place of the driver's session: the URL alone must
        // carry all that the server needs to accept the request.
        QNetworkAccessManager plain;
        HttpRequest fetch;
        fetch.method = "GET";
        fetch.url = presigned;
        const HttpResponse fetched = blockingWait(sendHttp(&plain, fetch));
        QCOMPARE(fetched.status, 200);
        QCOMPARE(fetched.body, QByteArray("abc"));
        QCOMPARE(fetched.header("Content-Type"), std::optional<QByteArray>("text/plain"));

        // The signature is bound to its key: the same query on another key is refused.
        fetch.url.setPath(fetch.url.path(QUrl::FullyEncoded).replace("small", "other"), QUrl::StrictMode);
        // The path was read and set in encoded form, so only the name differs from the signed one.
        // In setPath's default decoded mode each % would be escaped again, and the key would
        // change in other places too.
        QCOMPARE(blockingWait(sendHttp(&plain, fetch)).status, 403);
    }

    void tamperedSignatureIsRefused_data() { styles(); }
    void tamperedSignatureIsRefused()
    {
        QFETCH(bool, pathStyle);
        const Client c = client(pathStyle);
        // The hook receives the signed request by reference, so it can spoil the signature while
        // the rest of the request stays as the driver built it.
        c.session->hook = [](QNetworkRequest &request, const WatchingSession::Sent &) { tamperSignature(request); };
        const S3Error refused = s3ErrorOf([&] { blockingWait(c.driver->list(c.bucket, "list/", "/")); });
        QCOMPARE(refused.kind(), S3Error::Kind::http);
        QCOMPARE(refused.status(), 403);
        QVERIFY2(refused.text().startsWith("SignatureDoesNotMatch: "), qPrintable(refused.text()));
        // The error message may be shown or logged, so the secret key must not appear in it.
        QVERIFY(!refused.message().contains(SwiftS3Server::secretKey));
    }

    // 16 MiB parts, at most 4 in flight, progress after each part, the object whole.
    void multipartUpload_data() { styles(); }
    void multipartUpload()
    {
        QFETCH(bool, pathStyle);
        S3Driver::Settings settings;
        settings.multipartThreshold = 16 * MiB;
        const Client c = client(pathStyle, settings);
        TempTree tree;
        const QString local = tree.path("big.bin");
        // 65 MiB: four full parts of 16 MiB and a fifth of 1 MiB.
        const qint64 total = 4 * 16 * MiB + MiB;
        writeFile(local, total, 7);
        QList<std::pair<qint64, qint64>> progress;
        const QString etag = blockingWait(c.driver->uploadFile(
            c.bucket, "mp/big.bin", local, std::nullopt,
            [&](qint64 sent, qint64 all) { progress.append({sent, all}); }, std::nullopt));
        // The ETag of a multipart object ends in a dash and the number of parts. It is not the MD5
        // of the contents, which is why the test downloads the object again and compares the
        // files.
        QVERIFY2(etag.endsWith("-5"), qPrintable(etag));
        QCOMPARE(c.session->count("PUT", "partNumber="), 5);
        // Guards the next check: a counter stuck at zero would also satisfy "at most 4".
        QVERIFY(c.session->peakPartsInFlight >= 1);
        QVERIFY2(c.session->peakPartsInFlight <= 4, qPrintable(QString::number(c.session->peakPartsInFlight)));
        // One report of 0 bytes before the first part, then one for each of the five parts. The
        // values in between depend on which part finishes first, so only the two ends are checked.
        QCOMPARE(progress.size(), 6);
        QCOMPARE(progress.first(), (std::pair<qint64, qint64>{0, total}));
        QCOMPARE(progress.last(), (std::pair<qint64, qint64>{total, total}));

        blockingWait(c.driver->downloadObject(c.bucket, "mp/big.bin", tree.path("back.bin")));
        QCOMPARE(md5Of(tree.path("back.bin")), md5Of(local));
    }

    // An upload broken off after its first part goes on from there; a listed part of another
    // size than planned is sent again.
    void resumedUpload_data() { styles(); }
    void resumedUpload()
    {
        QFETCH(bool, pathStyle);
        S3Driver::Settings settings;
        settings.multipartThreshold = 16 * MiB;
        const Client c = client(pathStyle, settings);
        TempTree tree;
        const QString local = tree.path("resume.bin");
        // 33 MiB, planned as parts of 16, 16 and 1 MiB.
        const qint64 total = 2 * 16 * MiB + MiB;
        writeFile(local, total, 11);
        const QString key = "mp/resume.bin";
        const QString uploadId = blockingWait(c.driver->createMultipartUpload(c.bucket, key, std::nullopt));
        const QByteArray first = S3Files::readChunk(local, 0, 16 * MiB);
        blockingWait(c.driver->uploadPart(c.bucket, key, uploadId, 1, first));
        // Part 2 is stored with 1 MiB where the plan calls for 16 MiB, so a resume that trusted
        // the part number alone would leave a gap of 15 MiB in the object.
        const QByteArray cutShort = S3Files::readChunk(local, 16 * MiB, MiB);
        blockingWait(c.driver->uploadPart(c.bucket, key, uploadId, 2, cutShort));
        // Clears the record of the setup requests, so that the counts below cover only what
        // uploadFile sends.
        c.session->sent.clear();

        QList<std::pair<qint64, qint64>> progress;
        const QString etag = blockingWait(c.driver->uploadFile(
            c.bucket, key, local, std::nullopt, [&](qint64 sent, qint64 all) { progress.append({sent, all}); }, uploadId));
        QVERIFY(etag.endsWith("-3"));
        // Progress starts at 16 MiB, the size of part 1. The 1 MiB stored as part 2 is not
        // counted, since it is sent again.
        QCOMPARE(progress.first(), (std::pair<qint64, qint64>{16 * MiB, total}));
        // The & after the number ends the match, so that partNumber=1 would not also match 10 or
        // 11.
        QCOMPARE(c.session->count("PUT", "partNumber=1&"), 0);
        // Parts 2 and 3 are sent, and the next check shows that the given upload is continued and
        // no new one is created.
        QCOMPARE(c.session->count("PUT", "partNumber="), 2);
        QCOMPARE(c.session->count("POST", "uploads="), 0);
        blockingWait(c.driver->downloadObject(c.bucket, key, tree.path("back.bin")));
        QCOMPARE(md5Of(tree.path("back.bin")), md5Of(local));
    }

    // A failing part fails the upload and aborts it: the server no longer knows the upload.
    void failedUploadIsAborted_data() { styles(); }
    void failedUploadIsAborted()
    {
        QFETCH(bool, pathStyle);
        S3Driver::Settings settings;
        settings.multipartThreshold = MiB;
        settings.partSize = MiB;
        // With one part at a time, part 3 has not been started when part 2 fails. With more in
        // flight, the check below that part 3 was never sent would depend on timing.
        settings.maxConcurrentParts = 1;
        const Client c = client(pathStyle, settings);
        TempTree tree;
        const QString local = tree.path("fail.bin");
        writeFile(local, 3 * MiB, 3);
        c.session->hook = [](QNetworkRequest &request, const WatchingSession::Sent &what) {
            if (what.url.query().contains("partNumber=2&"))
                tamperSignature(request);
        };
        const S3Error error = s3ErrorOf([&] {
            blockingWait(c.driver->uploadFile(c.bucket, "mp/fail.bin", local, std::nullopt, {}, std::nullopt));
        });
        QCOMPARE(error.status(), 403);
        QCOMPARE(c.session->count("PUT", "partNumber=3&"), 0);
        QCOMPARE(c.session->count("DELETE", "uploadId="), 1);
        // The abort is the last request of the failed upload, so its URL yields the upload id,
        // which uploadFile does not return when it throws. It is decoded because listParts takes
        // the id in plain form.
        const QString uploadId = QUrlQuery(c.session->sent.last().url).queryItemValue("uploadId", QUrl::FullyDecoded);
        c.session->hook = {};
        const S3Error gone = s3ErrorOf([&] { blockingWait(c.driver->listParts(c.bucket, "mp/fail.bin", uploadId)); });
        QCOMPARE(gone.status(), 404);
        QVERIFY(gone.text().startsWith("NoSuchUpload: "));
    }

    // The location driver of a connection: folders as markers, no silent replacing, folders
    // removed only when empty, buckets at the root of a connection without one.
    void locationDriver_data() { styles(); }
    void locationDriver()
    {
        QFETCH(bool, pathStyle);
        const Client c = client(pathStyle);
        const QUuid id = QUuid::createUuid();
        S3FilesystemDriver driver(id, c.driver, c.bucket);
        const auto url = [&](const QString &path) { return driver.locationURL(path); };
        TempTree tree;
        const QString local = tree.makeFile("note.txt", "note");

        // S3 has no folders of its own: the driver stores a marker object whose key is the path
        // without the leading slash and with one at the end.
        blockingWait(driver.makeFolder(url("/loc/new folder")));
        QVERIFY(blockingWait(c.driver->headObject(c.bucket, "loc/new folder/")));
        QCOMPARE(errorOf<S3LocationError>([&] { blockingWait(driver.makeFolder(url("/loc/new folder"))); })->reason(),
                 S3LocationError::Reason::itemExists);
        // The target is the folder; the object takes the name of the local file. The listing that
        // follows shows only the note and not the folder's own marker.
        blockingWait(driver.upload(local, url("/loc/new folder"), {}, {}));
        QCOMPARE(namesOf(driver, url("/loc/new folder")), QStringList{"note.txt"});
        QCOMPARE(errorOf<S3LocationError>([&] { blockingWait(driver.upload(local, url("/loc/new folder"), {}, {})); })->reason(),
                 S3LocationError::Reason::itemExists);

        // The existing local file is the one that was uploaded. The download must report EEXIST
        // with its path and leave its contents alone.
        const auto taken = errorOf<FileSystemError>([&] {
            blockingWait(driver.download(url("/loc/new folder/note.txt"), local, {}, {}));
        });
        QCOMPARE(taken->code(), EEXIST);
        QCOMPARE(taken->path(), local);
        QCOMPARE(tree.read("note.txt"), QByteArray("note"));
        QList<qint64> received;
        blockingWait(driver.download(url("/loc/new folder/note.txt"), tree.path("copy.txt"),
                                     [&](qint64 done, qint64) { received << done; }, {}));
        QCOMPARE(tree.read("copy.txt"), QByteArray("note"));
        QCOMPARE(received.last(), 4);

        // The second argument is true for a folder and false for a file. The folder still holds
        // note.txt, so it can go only after the file has been removed.
        QCOMPARE(errorOf<S3LocationError>([&] { blockingWait(driver.remove(url("/loc/new folder"), true)); })->reason(),
                 S3LocationError::Reason::folderNotEmpty);
        blockingWait(driver.remove(url("/loc/new folder/note.txt"), false));
        blockingWait(driver.remove(url("/loc/new folder"), true));
        // Once the last key under loc/ is gone, the folder lists as empty and not as an error.
        QCOMPARE(namesOf(driver, url("/loc")), QStringList());
        QVERIFY(driver.capabilities(url("/loc")).testFlag(DriverCapability::Upload));
        QVERIFY(!driver.capabilities(url("/loc")).testFlag(DriverCapability::Rename));

        // Both drivers share one id, and the account driver is addressed with URLs built by the
        // first one.
        S3FilesystemDriver account(id, c.driver, std::nullopt);
        QVERIFY(namesOf(account, url("/")).contains(c.bucket + "/"));
        // The root holds buckets, not objects, so it offers no operations, and making a folder
        // there, which would mean making a bucket, is refused as unsupported.
        QCOMPARE(account.capabilities(url("/")), DriverCapabilities());
        QVERIFY(errorOf<UnsupportedOperationError>([&] { blockingWait(account.makeFolder(url("/another-bucket"))); }));
        // The first path segment is the bucket and the rest, without a leading slash, is the key.
        const S3FilesystemDriver::Target target = *account.target(url("/" + c.bucket + "/loc/x"));
        QCOMPARE(target.bucket, c.bucket);
        QCOMPARE(target.key, QStringLiteral("loc/x"));
    }

    // Keys whose segments are not names ("." and "..", empty between doubled slashes) give no
    // row: none that would act on the folder itself, its parent, or another key.
    void keysThatAreNotOneNameGiveNoRow()
    {
        const Client c = client(true);
        // putRawKey returns an empty array on success. The keys go in through the server fixture
        // and not through the driver under test.
        for (const QByteArray key : {"odd/.", "odd/..", "odd/docs/..", "odd/docs/.", "odd/docs/real.txt", "odd/a//b.txt",
                                     "odd//lead.txt"})
            QCOMPARE(m_server.putRawKey(c.bucket, key, "x"), QByteArray());
        // An empty delimiter turns off the grouping into folders, so all seven keys come back.
        QCOMPARE(blockingWait(c.driver->list(c.bucket, "odd/", QString())).size(), 7); // stored as written
        S3FilesystemDriver driver(QUuid::createUuid(), c.driver, c.bucket);
        // Hidden entries are asked for, so "." and ".." are missing because they are not valid
        // names and not because of their leading dot. odd//lead.txt would need a folder with an
        // empty name and is dropped as well.
        QCOMPARE(namesOf(driver, driver.locationURL("/odd"), true), (QStringList{"a/", "docs/"}));
        QCOMPARE(namesOf(driver, driver.locationURL("/odd/docs"), true), QStringList{"real.txt"});
        // After odd/a/ the key goes on with another slash, so its next segment is empty and the
        // folder has no rows.
        QCOMPARE(namesOf(driver, driver.locationURL("/odd/a"), true), QStringList());
    }

    // A file that shrinks while it is sent never completes a corrupted object.
    void fileThatShrinksFailsTheUpload()
    {
        S3Driver::Settings settings;
        settings.multipartThreshold = MiB;
        settings.partSize = MiB;
        settings.maxConcurrentParts = 1;
        const Client c = client(true, settings);
        TempTree tree;
        const QString local = tree.path("shrinks.bin");
        writeFile(local, 3 * MiB, 5);
        // The file shrinks to 1.5 MiB while part 1 goes out. Of the three parts planned, part 2
        // then finds only half of its bytes, and with one part at a time it is not sent alongside
        // part 1.
        c.session->hook = [local](QNetworkRequest &, const WatchingSession::Sent &what) {
            if (what.url.query().contains("partNumber=1&"))
                QFile::resize(local, MiB + MiB / 2);
        };
        const S3Error error = s3ErrorOf([&] {
            blockingWait(c.driver->uploadFile(c.bucket, "mp/shrinks.bin", local, std::nullopt, {}, std::nullopt));
        });
        QCOMPARE(error, S3Error::invalidArgument("file changed while it was uploaded: " + local));
        QCOMPARE(c.session->count("DELETE", "uploadId="), 1);
        // A POST with an uploadId is the request that completes an upload. None may be sent, since
        // the server would then assemble an object from the parts it has.
        QCOMPARE(c.session->count("POST", "uploadId="), 0);
        QCOMPARE(blockingWait(c.driver->headObject(c.bucket, "mp/shrinks.bin")), std::nullopt);
    }
};

PELK_TEST_CLASS(S3LiveTest)
#include "S3LiveTest.moc"
