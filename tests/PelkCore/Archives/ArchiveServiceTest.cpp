#include "ArchiveTestSupport.h"
#include "TestRegistry.h"

#include <Archives/ArchiveFormatDetector.h>
#include <Archives/ArchiveService.h>
#include <Platform/BlockingWait.h>

#include <cerrno>

using namespace Pelk;
using namespace ArchiveTest;

Q_DECLARE_METATYPE(std::optional<Pelk::ArchiveFormat>)

namespace {

ArchiveError serviceError(QFuture<QList<ArchiveEntry>> future)
{
    return archiveErrorOf([&] { blockingWait(std::move(future)); });
}

} // namespace

class ArchiveServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void rawValues()
    {
        QStringList names;
        for (ArchiveFormat format : ArchiveFormats::allCases()) {
            names << ArchiveFormats::rawValue(format);
            QCOMPARE(ArchiveFormats::fromRawValue(ArchiveFormats::rawValue(format)), std::optional(format));
        }
        QCOMPARE(names, QStringList({"zip", "tar", "tarGz", "tarBz2", "tarXz", "sevenZip", "rar", "unknown"}));
        QCOMPARE(ArchiveFormats::fromRawValue(QStringLiteral("Zip")), std::nullopt);
    }

    void detection_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<std::optional<ArchiveFormat>>("expected");
        QByteArray ustar(300, '\0');
        ustar.replace(257, 5, "ustar");
        QTest::newRow("gzip magic named zip") << "x.zip" << QByteArray("\x1F\x8B\x08\x00", 4) << std::optional(ArchiveFormat::tarGz);
        QTest::newRow("zip magic named tar.gz") << "x.tar.gz" << QByteArray("PK\x03\x04", 4) << std::optional(ArchiveFormat::zip);
        QTest::newRow("empty zip end record") << "x" << QByteArray("PK\x05\x06", 4) << std::optional(ArchiveFormat::zip);
        QTest::newRow("ustar") << "x.bin" << ustar << std::optional(ArchiveFormat::tar);
        QTest::newRow("short tar by name") << "x.bin" << ustar.left(262) << std::optional<ArchiveFormat>();
        QTest::newRow("old tar by name") << "OLD.TAR" << QByteArray(600, 'a') << std::optional(ArchiveFormat::tar);
        QTest::newRow("empty tgz") << "a.tgz" << QByteArray() << std::optional(ArchiveFormat::tarGz);
        QTest::newRow("rar") << "r" << QByteArray("Rar!\x1A\x07\x01", 7) << std::optional(ArchiveFormat::rar);
        QTest::newRow("7z") << "a.7z" << QByteArray("7z\xBC\xAF\x27\x1C", 6) << std::optional(ArchiveFormat::sevenZip);
        QTest::newRow("xz name") << "a.txz" << QByteArray("x") << std::optional(ArchiveFormat::tarXz);
        QTest::newRow("bzip2 content") << "a" << QByteArray("BZh9") << std::optional(ArchiveFormat::tarBz2);
        QTest::newRow("nothing") << "notes.txt" << QByteArray() << std::optional<ArchiveFormat>();
    }
    void detection()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(std::optional<ArchiveFormat>, expected);
        PelkTest::TempTree tree;
        tree.makeFile(name, content);
        QCOMPARE(ArchiveService::shared().detectFormat(tree.url(name)), expected);
        QCOMPARE(ArchiveFormatDetector::detect(QUrl::fromLocalFile(tree.path("missing-") + name)),
                 ArchiveFormatDetector::detectByName(name));
    }

    void listingFailures()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("a.tgz"));
        tree.makeFile(QStringLiteral("notes.txt"));
        tree.makeFile(QStringLiteral("a.7z"), QByteArray("7z\xBC\xAF\x27\x1C", 6));
        ArchiveService &service = ArchiveService::shared();
        const ArchiveError tgz = serviceError(service.listEntries(tree.url("a.tgz")));
        QCOMPARE(tgz.kind(), ArchiveError::Kind::compressionFailed);
        QCOMPARE(tgz.detail(), QStringLiteral("gzip stream too short"));
        QCOMPARE(serviceError(service.listEntries(tree.url("notes.txt"))).kind(), ArchiveError::Kind::unknownFormat);
        const ArchiveError sevenZip = serviceError(service.listEntries(tree.url("a.7z")));
        QCOMPARE(sevenZip.kind(), ArchiveError::Kind::unsupportedFormat);
        QCOMPARE(sevenZip.format(), ArchiveFormat::sevenZip);
        QCOMPARE(archiveErrorOf([&] { blockingWait(service.extract(tree.url("notes.txt"), tree.url("x"))); }).kind(),
                 ArchiveError::Kind::unknownFormat);
        QCOMPARE(fileErrorOf([&] { blockingWait(service.listEntries(tree.url("gone.zip"))); }), ENOENT);
    }

    void roundTrips_data()
    {
        QTest::addColumn<ArchiveFormat>("format");
        QTest::newRow("zip") << ArchiveFormat::zip;
        QTest::newRow("tar") << ArchiveFormat::tar;
        QTest::newRow("tarGz") << ArchiveFormat::tarGz;
    }
    void roundTrips()
    {
        QFETCH(ArchiveFormat, format);
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("src/Photos/x.jpg"), QByteArray(100000, 'j'));
        tree.makeFile(QStringLiteral("src/Photos/ünï.txt"), "u");
        tree.makeDir(QStringLiteral("src/Photos/empty"));
        tree.makeFile(QStringLiteral("src/single.txt"), "single");
        setMtime(tree.path("src/single.txt"), QDateTime(QDate(2020, 5, 6), QTime(7, 8, 10)));
        ArchiveService &service = ArchiveService::shared();
        const QUrl archive = tree.url(QStringLiteral("out.archive"));
        QCOMPARE(blockingWait(service.create(format, {tree.url("src/Photos"), tree.url("src/single.txt")}, archive)), archive);
        QCOMPARE(treeOf(tree.root()), QStringList({"out.archive", "src/", "src/Photos/", "src/Photos/empty/", "src/Photos/x.jpg",
                                                   QStringLiteral("src/Photos/ünï.txt"), "src/single.txt"}));
        QCOMPARE(service.detectFormat(archive), std::optional(format));

        const QList<ArchiveEntry> entries = blockingWait(service.listEntries(archive));
        QStringList paths;
        for (const ArchiveEntry &entry : entries)
            paths << entry.path;
        QCOMPARE(paths, QStringList({"Photos/", "Photos/empty/", "Photos/x.jpg", QStringLiteral("Photos/ünï.txt"), "single.txt"}));
        QCOMPARE(entries[2].size, 100000);
        QVERIFY(entries[0].isDirectory && !entries[2].isDirectory);
        QCOMPARE(entries[4].modifiedDate->toSecsSinceEpoch(), QDateTime(QDate(2020, 5, 6), QTime(7, 8, 10)).toSecsSinceEpoch());

        const QList<QUrl> all = blockingWait(service.extract(archive, tree.url("all/deeper")));
        QCOMPARE(all, QList<QUrl>({tree.url("all/deeper/Photos/x.jpg"), tree.url(QStringLiteral("all/deeper/Photos/ünï.txt")),
                                   tree.url("all/deeper/single.txt")}));
        QCOMPARE(tree.read("all/deeper/Photos/x.jpg"), QByteArray(100000, 'j'));
        QCOMPARE(QFileInfo(tree.path("all/deeper/single.txt")).lastModified().toSecsSinceEpoch(),
                 entries[4].modifiedDate->toSecsSinceEpoch());

        // A chosen list: only present paths are written; an empty list writes nothing.
        const QList<ArchiveEntry> chosen = {ArchiveEntry{QStringLiteral("single.txt")}, ArchiveEntry{QStringLiteral("absent")}};
        QCOMPARE(blockingWait(service.extract(archive, tree.url("some"), chosen)), QList<QUrl>({tree.url("some/single.txt")}));
        QCOMPARE(blockingWait(service.extract(archive, tree.url("none"), QList<ArchiveEntry>())), QList<QUrl>());
        QCOMPARE(treeOf(tree.path("none")), QStringList());
        QVERIFY(QFileInfo(tree.path("none")).isDir());
    }

    void creationNeverReplacesAndLeavesNothingOnFailure()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("src/a.txt"), "a");
        tree.makeFile(QStringLiteral("taken.zip"), "precious");
        ArchiveService &service = ArchiveService::shared();
        for (ArchiveFormat format : {ArchiveFormat::zip, ArchiveFormat::tar, ArchiveFormat::tarGz})
            QCOMPARE(fileErrorOf([&] { blockingWait(service.create(format, {tree.url("src")}, tree.url("taken.zip"))); }), EEXIST);
        QCOMPARE(tree.read("taken.zip"), QByteArray("precious"));

        const ArchiveError password = archiveErrorOf([&] { blockingWait(service.create(ArchiveFormat::zip, {tree.url("src")},
                                                                                       tree.url("p.zip"), QString())); });
        QCOMPARE(password.kind(), ArchiveError::Kind::encryptionNotSupported);
        for (ArchiveFormat format : {ArchiveFormat::sevenZip, ArchiveFormat::unknown}) {
            const ArchiveError error = archiveErrorOf([&] { blockingWait(service.create(format, {tree.url("src")}, tree.url("u"))); });
            QCOMPARE(error.kind(), ArchiveError::Kind::unsupportedFormat);
            QCOMPARE(error.format(), format);
        }
        // A name that cannot be stored fails the tar before the archive appears.
        tree.makeFile(QStringLiteral("src/") + QString(200, 'n'), "long");
        QCOMPARE(archiveErrorOf([&] { blockingWait(service.create(ArchiveFormat::tar, {tree.url("src")}, tree.url("l.tar"))); }).kind(),
                 ArchiveError::Kind::io);
        CancellationSource cancelled;
        cancelled.cancel();
        QVERIFY_THROWS_EXCEPTION(CancelledError, blockingWait(service.create(ArchiveFormat::zip, {tree.url("src")},
                                                                              tree.url("c.zip"), std::nullopt, cancelled.token())));
        QCOMPARE(QDir(tree.root()).entryList(QDir::Files | QDir::Hidden), QStringList({"taken.zip"}));
    }

    void linkCyclesEnd()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("F/a.txt"), "a");
        tree.makeLink(QStringLiteral("F/self"), tree.path("F"));
        tree.makeLink(QStringLiteral("F/sub/up"), tree.path("F/sub"));
        tree.makeLink(QStringLiteral("F/linked.txt"), tree.path("F/a.txt"));
        tree.makeLink(QStringLiteral("F/dangling"), tree.path("nowhere"));
        blockingWait(ArchiveService::shared().create(ArchiveFormat::zip, {tree.url("F")}, tree.url("f.zip")));
        QStringList paths;
        for (const ArchiveEntry &entry : blockingWait(ArchiveService::shared().listEntries(tree.url("f.zip"))))
            paths << entry.path;
        QCOMPARE(paths, QStringList({"F/", "F/a.txt", "F/linked.txt", "F/sub/"}));
    }
};

PELK_TEST_CLASS(ArchiveServiceTest)
#include "ArchiveServiceTest.moc"
