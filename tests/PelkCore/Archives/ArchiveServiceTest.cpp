/*
 * Exercises the archive service from end to end on temporary trees: sources are laid out on disk,
 * archived, recognised, listed and extracted, and the results are compared with the tree, the
 * listing and the bytes expected. Operations run either as futures, waited for with blockingWait,
 * or through the direct createNow, listEntriesNow and extractNow calls. Failures arrive as
 * exceptions, which the helpers turn into values whose kind, detail or errno is checked. The tests
 * for refused or interrupted work also look at what is left on disk, and the last one drives the
 * output file on its own, without the service.
 */
#include "ArchiveTestSupport.h"
#include "TestRegistry.h"

#include <Archives/ArchiveFormatDetector.h>
#include <Archives/ArchiveService.h>
#include <Platform/BlockingWait.h>
#include <Platform/FileNameCodec.h>

#include <Archives/ArchiveNames.h>
#include <Archives/ArchiveOutputFile.h>
#include <Archives/StagedExtraction.h>
#include <Platform/PartialJournal.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace Pelk;
using namespace ArchiveTest;

// Test data columns travel through Qt's meta-type system, so both the plain format and the
// optional one are declared for addColumn and QFETCH.
Q_DECLARE_METATYPE(std::optional<Pelk::ArchiveFormat>)
Q_DECLARE_METATYPE(Pelk::ArchiveFormat)

namespace {

// Waits for a listing that is meant to fail and returns its error. The future is taken by value
// and moved into the wait, so a caller can pass the result of listEntries directly.
ArchiveError serviceError(QFuture<QList<ArchiveEntry>> future)
{
    return archiveErrorOf([&] { blockingWait(std::move(future)); });
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with a matching _data
// slot once for each of its rows. As the class is defined in a source file, its moc output has to
// be included after it, at the end.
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
        // The names are pinned together with their order, so reordering allCases fails here just
        // as renaming a format does.
        QCOMPARE(names, QStringList({"zip", "tar", "tarGz", "tarBz2", "tarXz", "sevenZip", "rar", "unknown"}));
        // Raw values are matched with their case: "Zip" gives no format although "zip" does.
        QCOMPARE(ArchiveFormats::fromRawValue(QStringLiteral("Zip")), std::nullopt);
    }

    // The rows settle which evidence wins. Content with a known signature beats a name that says
    // otherwise, and the name decides when the content says nothing, as with an empty a.tgz.
    void detection_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<std::optional<ArchiveFormat>>("expected");
        QByteArray ustar(300, '\0');
        // The tar signature sits at offset 257 of the header and takes bytes 257 to 261. The
        // replacement keeps the array at 300 bytes, because five bytes give way to five.
        ustar.replace(257, 5, "ustar");
        // The length is passed explicitly because the last byte is zero: built from the literal
        // alone, the array would stop before it and hold three bytes.
        QTest::newRow("gzip magic named zip") << "x.zip" << QByteArray("\x1F\x8B\x08\x00", 4) << std::optional(ArchiveFormat::tarGz);
        QTest::newRow("zip magic named tar.gz") << "x.tar.gz" << QByteArray("PK\x03\x04", 4) << std::optional(ArchiveFormat::zip);
        QTest::newRow("empty zip end record") << "x" << QByteArray("PK\x05\x06", 4) << std::optional(ArchiveFormat::zip);
        QTest::newRow("ustar") << "x.bin" << ustar << std::optional(ArchiveFormat::tar);
        // Cut to 262 bytes, the array still ends with the whole signature, yet no tar is expected:
        // content this short is not accepted, and the name x.bin offers nothing to fall back on.
        QTest::newRow("short tar by name") << "x.bin" << ustar.left(262) << std::optional<ArchiveFormat>();
        // Six hundred letters carry no signature, so the name alone decides here, and its capitals
        // show that the extension is matched without regard to case.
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
        // The prefixed file is never made. Detection of a path that cannot be read has to agree
        // with what the name alone gives, for every row, instead of failing.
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
        // The empty file is taken for tar.gz by its name, so the failure comes from the
        // decompressor and not from detection.
        const ArchiveError tgz = serviceError(service.listEntries(tree.url("a.tgz")));
        QCOMPARE(tgz.kind(), ArchiveError::Kind::compressionFailed);
        QCOMPARE(tgz.detail(), QStringLiteral("gzip stream too short"));
        QCOMPARE(serviceError(service.listEntries(tree.url("notes.txt"))).kind(), ArchiveError::Kind::unknownFormat);
        // Recognising a format and reading it are separate: 7z is detected by its signature, then
        // refused with an error that carries the format, so a caller can tell it from an unknown
        // file.
        const ArchiveError sevenZip = serviceError(service.listEntries(tree.url("a.7z")));
        QCOMPARE(sevenZip.kind(), ArchiveError::Kind::unsupportedFormat);
        QCOMPARE(sevenZip.format(), ArchiveFormat::sevenZip);
        QCOMPARE(archiveErrorOf([&] { blockingWait(service.extract(tree.url("notes.txt"), tree.url("x"))); }).kind(),
                 ArchiveError::Kind::unknownFormat);
        // A missing file is reported as the system's error with its errno, not as an archive error
        // about an unknown format.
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
        // The time ends in an even second on purpose: zip's classic time field counts in steps of
        // two seconds, so an odd one could not be relied on to come back equal in every format.
        setMtime(tree.path("src/single.txt"), QDateTime(QDate(2020, 5, 6), QTime(7, 8, 10)));
        ArchiveService &service = ArchiveService::shared();
        // The extension says nothing about the format, so the later detection has to succeed from
        // the content.
        const QUrl archive = tree.url(QStringLiteral("out.archive"));
        QCOMPARE(blockingWait(service.create(format, {tree.url("src/Photos"), tree.url("src/single.txt")}, archive)), archive);
        // The whole tree is compared, not just the archive's presence, so a temporary file left
        // beside the archive would fail the test.
        QCOMPARE(treeOf(tree.root()), QStringList({"out.archive", "src/", "src/Photos/", "src/Photos/empty/", "src/Photos/x.jpg",
                                                   QStringLiteral("src/Photos/ünï.txt"), "src/single.txt"}));
        QCOMPARE(service.detectFormat(archive), std::optional(format));

        const QList<ArchiveEntry> entries = blockingWait(service.listEntries(archive));
        QStringList paths;
        for (const ArchiveEntry &entry : entries)
            paths << entry.path;
        // Members come in the order of the sources, with each folder ahead of its sorted contents.
        // The checks below index into this list: 2 is the 100000-byte file and 4 is the dated one.
        QCOMPARE(paths, QStringList({"Photos/", "Photos/empty/", "Photos/x.jpg", QStringLiteral("Photos/ünï.txt"), "single.txt"}));
        QCOMPARE(entries[2].size, 100000);
        QVERIFY(entries[0].isDirectory && !entries[2].isDirectory);
        QCOMPARE(entries[4].modifiedDate->toSecsSinceEpoch(), QDateTime(QDate(2020, 5, 6), QTime(7, 8, 10)).toSecsSinceEpoch());

        const QList<QUrl> all = blockingWait(service.extract(archive, tree.url("all/deeper"))).files();
        // Neither all nor all/deeper exists beforehand, so extraction has to make both levels. The
        // result lists files only: the folders Photos and Photos/empty do not appear in it.
        QCOMPARE(all, QList<QUrl>({tree.url("all/deeper/Photos/x.jpg"), tree.url(QStringLiteral("all/deeper/Photos/ünï.txt")),
                                   tree.url("all/deeper/single.txt")}));
        QCOMPARE(tree.read("all/deeper/Photos/x.jpg"), QByteArray(100000, 'j'));
        QCOMPARE(QFileInfo(tree.path("all/deeper/single.txt")).lastModified().toSecsSinceEpoch(),
                 entries[4].modifiedDate->toSecsSinceEpoch());

        // A chosen list: only present paths are written; an empty list writes nothing.
        const QList<ArchiveEntry> chosen = {ArchiveEntry{QStringLiteral("single.txt")}, ArchiveEntry{QStringLiteral("absent")}};
        QCOMPARE(blockingWait(service.extract(archive, tree.url("some"), chosen)).files(), QList<QUrl>({tree.url("some/single.txt")}));
        // An empty selection is not the same as none: leaving the argument out, as in the first
        // extraction, writes the whole archive.
        QCOMPARE(blockingWait(service.extract(archive, tree.url("none"), QList<ArchiveEntry>())).files(), QList<QUrl>());
        QCOMPARE(treeOf(tree.path("none")), QStringList());
        // The destination folder is made even though no member goes into it.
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
        // The error alone would not prove the old file survived, so its contents are read back
        // after all three attempts.
        QCOMPARE(tree.read("taken.zip"), QByteArray("precious"));

        // QString() fills the optional, unlike std::nullopt, so this counts as a password being
        // given. It must be refused, since going on would produce an unencrypted archive the
        // caller believes is protected.
        const ArchiveError password = archiveErrorOf([&] { blockingWait(service.create(ArchiveFormat::zip, {tree.url("src")},
                                                                                       tree.url("p.zip"), QString())); });
        QCOMPARE(password.kind(), ArchiveError::Kind::encryptionNotSupported);
        for (ArchiveFormat format : {ArchiveFormat::sevenZip, ArchiveFormat::unknown}) {
            // The error has to name the requested format. sevenZip is one that detection knows,
            // which does not make it one that can be written.
            const ArchiveError error = archiveErrorOf([&] { blockingWait(service.create(format, {tree.url("src")}, tree.url("u"))); });
            QCOMPARE(error.kind(), ArchiveError::Kind::unsupportedFormat);
            QCOMPARE(error.format(), format);
        }
        // A name that cannot be stored fails the tar before the archive appears.
        tree.makeFile(QStringLiteral("src/") + QString(200, 'n'), "long");
        // A classic tar header has 100 bytes for the name and a separate prefix that can only take
        // whole leading folders. A single component of 200 bytes therefore fits neither, however
        // the path is split.
        QCOMPARE(archiveErrorOf([&] { blockingWait(service.create(ArchiveFormat::tar, {tree.url("src")}, tree.url("l.tar"))); }).kind(),
                 ArchiveError::Kind::io);
        CancellationSource cancelled;
        // Cancelled before the call, so the outcome does not depend on how fast the archive is
        // made.
        cancelled.cancel();
        QVERIFY_THROWS_EXCEPTION(CancelledError, blockingWait(service.create(ArchiveFormat::zip, {tree.url("src")},
                                                                              tree.url("c.zip"), std::nullopt, cancelled.token())));
        // One check covers every failed attempt above: none of p.zip, u, l.tar or c.zip may exist,
        // nor a hidden temporary file. The src folder does not show, as only files are listed.
        QCOMPARE(QDir(tree.root()).entryList(QDir::Files | QDir::Hidden), QStringList({"taken.zip"}));
    }

    void linkCyclesEnd()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("F/a.txt"), "a");
        // Both self and sub/up lead back to a folder the walk is already inside. Following them
        // blindly would give F/self/self and so on without end.
        tree.makeLink(QStringLiteral("F/self"), tree.path("F"));
        tree.makeLink(QStringLiteral("F/sub/up"), tree.path("F/sub"));
        tree.makeLink(QStringLiteral("F/linked.txt"), tree.path("F/a.txt"));
        tree.makeLink(QStringLiteral("F/dangling"), tree.path("nowhere"));
        blockingWait(ArchiveService::shared().create(ArchiveFormat::zip, {tree.url("F")}, tree.url("f.zip")));
        QStringList paths;
        for (const ArchiveEntry &entry : blockingWait(ArchiveService::shared().listEntries(tree.url("f.zip"))))
            paths << entry.path + (entry.isSymbolicLink ? QStringLiteral(" (link)") : QString());
        // The two cyclic links are missing altogether, neither followed nor stored as links, so
        // F/sub/ is listed empty. The link to a.txt becomes an ordinary member, while the dangling
        // one is kept as a link.
        QCOMPARE(paths, QStringList({"F/", "F/a.txt", "F/dangling (link)", "F/linked.txt", "F/sub/"}));
    }

    // Only regular files and folders are ever opened: a pipe would block the service for good,
    // a device (or a chosen link to one) would be read without end. Every such item is named.
    // (A link below the sources that leads out of them is stored as a link: ArchiveLinksTest.)
    void sourcesThatAreNotFilesOrFoldersAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<ArchiveFormat>("format");
        // In the kinds ending in "source" the odd item is itself chosen; in the others it is met
        // while walking the folder F. The suffix is what selects the sources further down, so it
        // has to stay in the name.
        for (const char *kind : {"fifo", "socket", "fifo link", "fifo source", "zero source"}) {
            QTest::addRow("%s zip", kind) << QString::fromLatin1(kind) << ArchiveFormat::zip;
            QTest::addRow("%s tar.gz", kind) << QString::fromLatin1(kind) << ArchiveFormat::tarGz;
        }
    }
    void sourcesThatAreNotFilesOrFoldersAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(ArchiveFormat, format);
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("F/a.txt"), "a");
        tree.makeFile(QStringLiteral("secret.txt"), "not in F");
        QList<QUrl> sources{tree.url("F")};
        // The path the error message has to contain. It starts as the item in F and is changed
        // only for the link to the device.
        QString named = tree.path(QStringLiteral("F/odd"));
        if (kind == QLatin1String("fifo") || kind == QLatin1String("fifo source")) {
            QVERIFY(::mkfifo(QFile::encodeName(tree.path("F/odd")).constData(), 0600) == 0);
        } else if (kind == QLatin1String("socket")) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray path = QFile::encodeName(tree.path("F/odd"));
            qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
            // Binding is what creates the socket in the file system. The entry stays after the
            // descriptor is closed, so the archiver meets it without any process listening.
            QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0);
            ::close(fd);
        } else if (kind == QLatin1String("fifo link")) {
            // A link inside the sources to a pipe inside them is followed, to the pipe.
            tree.makeDir(QStringLiteral("G"));
            QVERIFY(::mkfifo(QFile::encodeName(tree.path("G/pipe")).constData(), 0600) == 0);
            tree.makeLink(QStringLiteral("F/odd"), tree.path("G/pipe"));
            // G has to be a source as well: if only F were chosen, the link would lead outside the
            // sources and be stored as a link instead of being refused. The message is still
            // expected to name F/odd, the link, and not the pipe behind it.
            sources.append(tree.url("G"));
        } else {
            tree.makeLink(QStringLiteral("zero"), QStringLiteral("/dev/zero"));
            // The error names the chosen link, not /dev/zero, so the user recognises the item they
            // picked.
            named = tree.path(QStringLiteral("zero"));
        }
        // The ordinary file chosen alongside shows that one bad item fails the whole archive: it
        // is not skipped while the rest is stored.
        if (kind.endsWith(QLatin1String("source")))
            sources = {QUrl::fromLocalFile(kind == QLatin1String("fifo source") ? tree.path("F/odd") : named), tree.url("F/a.txt")};
        const ArchiveError error = archiveErrorOf([&] {
            ArchiveService::createNow(format, sources, tree.url("out.archive"), std::nullopt, {});
        });
        QCOMPARE(error.kind(), ArchiveError::Kind::io);
        QVERIFY2(error.detail().startsWith(QStringLiteral("only files and folders can be archived: ")), qPrintable(error.detail()));
        QVERIFY2(error.detail().contains(kind == QLatin1String("fifo source") ? tree.path("F/odd") : named), qPrintable(error.detail()));
        // QDir::System makes the listing include pipes, sockets and broken links too, so an output
        // left behind in any of those forms would be seen. The next check looks for temporary
        // items, folders included.
        QCOMPARE(QDir(tree.root()).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(QStringLiteral("out")), QStringList());
        QCOMPARE(QDir(tree.root()).entryList(QDir::Hidden | QDir::AllEntries).filter(QStringLiteral(".pelk-partial-")), QStringList());
    }

    // A link that stays inside what is archived is followed, also from one source into another.
    void linksInsideTheSourcesAreFollowed()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("A/a.txt"), "a");
        tree.makeFile(QStringLiteral("B/b.txt"), "b");
        tree.makeLink(QStringLiteral("A/to-b"), tree.path("B/b.txt"));
        tree.makeLink(QStringLiteral("A/to-folder"), tree.path("B"));
        // Both folders are chosen, which is what places the targets of A's links inside the
        // sources.
        ArchiveService::createNow(ArchiveFormat::zip, {tree.url("A"), tree.url("B")}, tree.url("ab.zip"), std::nullopt, {});
        QStringList paths;
        for (const ArchiveEntry &entry : ArchiveService::listEntriesNow(tree.url("ab.zip")))
            paths << entry.path;
        // The contents of B appear twice, once below the link's name and once as B itself:
        // following a link does not remove its target from where it also belongs.
        QCOMPARE(paths, QStringList({"A/", "A/a.txt", "A/to-b", "A/to-folder/", "A/to-folder/b.txt", "B/", "B/b.txt"}));
    }

    // A run killed half-way leaves a hidden temporary archive or staging folder; the next
    // service to start removes them before its first operation.
    void killedRunsLeaveNothingAfterTheNextStart()
    {
        PelkTest::TempTree tree;
        const QString journal = tree.path(QStringLiteral("journal"));
        tree.makeFile(QStringLiteral("dest/kept.txt"), "kept");
        // Two 512-byte blocks of zeros are tar's end marker, so this is a valid archive without
        // members, enough to give the next service something to do.
        tree.makeFile(QStringLiteral("in.tar"), QByteArray(1024, 0));
        {
            // Noted as a process that has ended did (this one's id, another start time): the
            // journal leaves a live process's work alone.
            PartialJournal::Owner ended = PartialJournal::Owner::thisProcess();
            ended.startTime += 1;
            // The output and the staging folder share this journal, so one later start has to
            // clear up both.
            const auto noted = std::make_shared<PartialJournal>(journal, ended);
            // Left as a killed process leaves them: nothing that would clean up ever runs.
            auto *output = new ArchiveOutputFile(tree.path(QStringLiteral("new.zip")), noted);
            output->append("half an archive");
            auto *staging = new StagedExtraction(tree.path(QStringLiteral("dest")), true, noted);
            // The member is written to the staging area and never moved on, because nothing
            // finishes the extraction. It must therefore not turn up in dest later.
            staging->target().writeFile({"half.txt"}, QStringLiteral("half.txt"), QByteArrayView("half"), std::nullopt);
            // Kept reachable so the leak checker does not count what the "kill" left behind: a
            // plain array, which no exit-time destructor empties before the checker looks
            // (volatile, so the stores are not dropped as never read).
            [[maybe_unused]] static void *volatile leftByTheKilledRun[2];
            leftByTheKilledRun[0] = output;
            leftByTheKilledRun[1] = staging;
        }
        // Collects leftovers from the whole tree, since the temporary archive lies beside new.zip
        // and the staging folder belongs to dest.
        const auto partials = [&tree] {
            QStringList found;
            for (const QString &path : treeOf(tree.root())) {
                if (path.contains(QLatin1String(".pelk-partial-")))
                    found << path;
            }
            return found;
        };
        // Without this check the test would also pass if the simulated run had left nothing to
        // remove.
        QVERIFY(!partials().isEmpty());
        ArchiveService next(journal);
        // The clean-up comes before the first operation, so waiting for any operation is enough to
        // know it is over.
        blockingWait(next.listEntries(tree.url("in.tar")));
        QCOMPARE(partials(), QStringList());
        QCOMPARE(treeOf(tree.path("dest")), QStringList({"kept.txt"}));
        // The journal's own notes have to go as well, or each later start would go over work that
        // is already cleared.
        QCOMPARE(QDir(journal).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Names are the file system's bytes from the walk to the member and back to the disk.
    void namesThatAreNotUtf8RoundTrip_data()
    {
        QTest::addColumn<ArchiveFormat>("format");
        QTest::newRow("zip") << ArchiveFormat::zip;
        QTest::newRow("tar") << ArchiveFormat::tar;
        QTest::newRow("tarGz") << ArchiveFormat::tarGz;
    }
    void namesThatAreNotUtf8RoundTrip()
    {
        QFETCH(ArchiveFormat, format);
        PelkTest::TempTree tree;
        const RemoveTree cleanup{tree.root()};
        // From here on paths are built as bytes and passed to the system calls directly, because
        // 0xE9 before a dot and 0xFF anywhere are not valid UTF-8.
        const QByteArray root = QFile::encodeName(tree.root());
        QVERIFY(::mkdir(QByteArray(root + "/d").constData(), 0755) == 0);
        QVERIFY(::mkdir(QByteArray(root + "/d/sub\xff").constData(), 0755) == 0);
        for (const QByteArray &name : {QByteArray("/d/caf\xe9.txt"), QByteArray("/d/sub\xff/inner.txt")}) {
            const int fd = ::open(QByteArray(root + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            QVERIFY(fd >= 0);
            // Each file holds its own relative path, so reading it back also shows that contents
            // and names were not swapped.
            QCOMPARE(::write(fd, name.constData(), size_t(name.size())), ssize_t(name.size()));
            ::close(fd);
        }
        ArchiveService::createNow(format, {tree.url("d")}, tree.url("out.archive"), std::nullopt, {});
        QList<QByteArray> stored;
        for (const ArchiveEntry &entry : ArchiveService::listEntriesNow(tree.url("out.archive")))
            stored << entry.rawPath();
        // rawPath is compared, as bytes, so a name altered by a conversion to text cannot pass for
        // the original.
        QCOMPARE(stored, QList<QByteArray>({"d/", "d/caf\xe9.txt", "d/sub\xff/", "d/sub\xff/inner.txt"}));
        const ExtractResult result = ArchiveService::extractNow(tree.url("out.archive"), tree.url("x"), std::nullopt, {});
        QCOMPARE(result.files().size(), 2);
        QCOMPARE(ArchiveNames::localPath(result.files()[0]), root + "/x/d/caf\xe9.txt");
        QCOMPARE(treeBytesOf(root + "/x"), QList<QByteArray>({"d/", "d/caf\xe9.txt", "d/sub\xff/", "d/sub\xff/inner.txt"}));
        const int fd = ::open(QByteArray(root + "/x/d/sub\xff/inner.txt").constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        char contents[64] = {};
        // The text is 17 bytes long. The 64-byte buffer starts zeroed, so what is read ends in a
        // zero and can be turned into a byte array without a length.
        QCOMPARE(::read(fd, contents, sizeof(contents)), ssize_t(qstrlen("/d/sub\xff/inner.txt")));
        ::close(fd);
        QCOMPARE(QByteArray(contents), QByteArray("/d/sub\xff/inner.txt"));
        // Chosen by its listed entry, a name that is not UTF-8 is found again.
        const QList<ArchiveEntry> all = ArchiveService::listEntriesNow(tree.url("out.archive"));
        const ExtractResult one = ArchiveService::extractNow(tree.url("out.archive"), tree.url("y"), QList<ArchiveEntry>{all[1]}, {});
        // The second listed entry is the file caf\xe9.txt. Its parent folder d/ is made although
        // it was not chosen, but only the file counts in the result.
        QCOMPARE(treeBytesOf(root + "/y"), QList<QByteArray>({"d/", "d/caf\xe9.txt"}));
        QCOMPARE(one.files().size(), 1);
    }

    // The archive's own name and the folder it is written to or extracted into are bytes too:
    // made, recognised, listed and extracted where they are, into the folder that is there.
    void archiveAndFolderNamesThatAreNotUtf8_data()
    {
        QTest::addColumn<ArchiveFormat>("format");
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QByteArray>("into");
        QTest::newRow("zip, a Latin-1 name, into a folder with 0xFF") << ArchiveFormat::zip << QByteArray("arch\xe9.zip")
                                                                       << QByteArray("out\xff");
        QTest::newRow("tar, a Latin-1 name, into a Latin-1 folder") << ArchiveFormat::tar << QByteArray("arch\xe9.tar")
                                                                     << QByteArray("d\xe9/inner");
        // 0xC3 opens a two-byte UTF-8 sequence that "(" cannot continue, so this name is malformed
        // in the middle, unlike a Latin-1 letter standing alone.
        QTest::newRow("tar.gz, invalid UTF-8, into a lone 0xFF") << ArchiveFormat::tarGz << QByteArray("arch\xc3(.tar.gz")
                                                                  << QByteArray("\xff");
    }
    void archiveAndFolderNamesThatAreNotUtf8()
    {
        QFETCH(ArchiveFormat, format);
        QFETCH(QByteArray, archive);
        QFETCH(QByteArray, into);
        PelkTest::TempTree tree;
        const QByteArray root = QFile::encodeName(tree.root());
        // Goes from bytes to text to URL with the codec. The checks on results take the way back,
        // so the bytes have to survive both directions.
        const auto urlOf = [&](const QByteArray &relative) { return FileNameCodec::fileUrl(FileNameCodec::decode(QByteArray(root + '/' + relative))); };
        QVERIFY(::mkdir(QByteArray(root + "/src\xe9").constData(), 0755) == 0);
        tree.makeRawFile("src\xe9/caf\xe9.txt", "menu");
        // The folder written into exists, in a folder that is not UTF-8 either.
        QVERIFY(::mkdir(QByteArray(root + "/w\xff").constData(), 0755) == 0);
        const QByteArray written = "w\xff/" + archive;
        ArchiveService service;
        const QUrl made = blockingWait(service.create(format, {urlOf("src\xe9")}, urlOf(written), std::nullopt, {}));
        // Compared as bytes on disk: two different names could look alike once shown as text.
        QCOMPARE(FileNameCodec::encode(FileNameCodec::localPath(made)), QByteArray(root + '/' + written));
        QCOMPARE(ArchiveFormatDetector::detect(made), std::optional<ArchiveFormat>(format));
        QList<QByteArray> stored;
        for (const ArchiveEntry &entry : blockingWait(service.listEntries(made)))
            stored << entry.rawPath();
        QCOMPARE(stored, QList<QByteArray>({"src\xe9/", "src\xe9/caf\xe9.txt"}));

        // Into a folder that is there: the members land in it, and no look-alike is made.
        const qsizetype slash = into.lastIndexOf('/');
        // mkdir makes one level only, so the parent comes first. For "d\xe9/inner" the slash is at
        // 2 and "d\xe9" is made; for a name without a slash the index is -1 and the step is
        // skipped.
        if (slash > 0)
            QVERIFY(::mkdir(QByteArray(root + '/' + into.left(slash)).constData(), 0755) == 0);
        QVERIFY(::mkdir(QByteArray(root + '/' + into).constData(), 0755) == 0);
        // Taken after the destination is made, so the only differences left to explain are those
        // of the extraction.
        const QList<QByteArray> before = treeBytesOf(root);
        const ExtractResult result = blockingWait(service.extract(made, urlOf(into), std::nullopt, {}));
        QCOMPARE(result.files().size(), 1);
        QCOMPARE(ArchiveNames::localPath(result.files()[0]), root + '/' + into + "/src\xe9/caf\xe9.txt");
        QList<QByteArray> expected = before;
        expected << into + "/src\xe9/" << into + "/src\xe9/caf\xe9.txt";
        // The new paths were appended at the end, so the list is sorted again to match the order
        // of the listing. A second folder made under a converted name would show up as an extra
        // entry.
        std::sort(expected.begin(), expected.end());
        QCOMPARE(treeBytesOf(root), expected);
    }

    // A member read straight into the output's buffer: only what is claimed is written, in
    // its place among the appends; a room not claimed, or too large for the buffer, writes
    // nothing. Steps: "a:TEXT" appends, "r:TEXT" fills a room of TEXT's length, "c:N" claims N.
    void outputRoomsWriteWhatIsClaimed_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("claimed whole") << QStringList{"a:head ", "r:member", "c:6", "a: tail"} << QByteArray("head member tail");
        // Of the six bytes put into the room three are claimed, and the "!" then takes the place
        // of "def", giving "abc!".
        QTest::newRow("claimed in part") << QStringList{"r:abcdef", "c:3", "a:!"} << QByteArray("abc!");
        QTest::newRow("left for an append") << QStringList{"a:x", "r:lost", "a:y"} << QByteArray("xy");
        QTest::newRow("left for another room") << QStringList{"r:lost", "r:kept", "c:4"} << QByteArray("kept");
        QTest::newRow("left at the end") << QStringList{"a:x", "r:lost"} << QByteArray("x");
        // The first claim uses the room up, so the second adds nothing: "ab" followed by "c", not
        // "ababc".
        QTest::newRow("claimed twice") << QStringList{"r:ab", "c:2", "c:2", "a:c"} << QByteArray("abc");
    }
    void outputRoomsWriteWhatIsClaimed()
    {
        QFETCH(QStringList, steps);
        QFETCH(QByteArray, written);
        PelkTest::TempTree tree;
        const QString path = tree.path(QStringLiteral("out.tar"));
        {
            ArchiveOutputFile output(path, std::make_shared<PartialJournal>(tree.path(QStringLiteral("journal"))));
            QVERIFY(!output.room(qsizetype(64) << 20)); // past its buffer: the caller appends
            for (const QString &step : std::as_const(steps)) {
                // Drops the two-character prefix; what remains is the text to write or, for a
                // claim, the decimal count.
                const QByteArray text = step.mid(2).toUtf8();
                if (step.startsWith(QLatin1String("a:"))) {
                    output.append(text);
                } else if (step.startsWith(QLatin1String("r:"))) {
                    // Filling a room must not move the reported size, or a caller using size() as
                    // a position would count bytes that may never be claimed.
                    const qint64 before = output.size();
                    char *room = output.room(text.size());
                    QVERIFY(room);
                    std::memcpy(room, text.constData(), size_t(text.size()));
                    QCOMPARE(output.size(), before); // nothing appended before the claim
                } else {
                    output.claim(text.toInt());
                }
            }
            // The file is read only after the commit and after the block has destroyed the output.
            // In the row ending with "r:lost", the commit must drop the unclaimed room and keep
            // just "x".
            output.commit();
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), written);
    }
};

PELK_TEST_CLASS(ArchiveServiceTest)
#include "ArchiveServiceTest.moc"
