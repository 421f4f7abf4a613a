/*
 * Checks the ZIP reader and writer against archives built byte by byte in memory, archives made by
 * ZipWriter, and archives made by the zip and python3 commands. The in-memory ones come from
 * rawZip(), which writes RawMember values unchecked; stored() and deflated() make consistent
 * members, and a test then falsifies a field before building or patches header bytes afterwards.
 * Extraction goes into a temporary tree, and the outcome is compared as paths, contents, or the
 * detail, kind and member of the resulting error. The patched offsets count on rawZip()'s exact
 * layout, so a change there means changing them too. Some tests need zip, unzip, zipinfo and
 * python3 on the machine.
 */
#include "ArchiveTestSupport.h"
#include "TestRegistry.h"

#include <Archives/ArchiveService.h>
#include <Archives/CompressionEngine.h>
#include <Archives/Crc32.h>
#include <Archives/DosDateTime.h>
#include <Archives/ZipArchive.h>
#include <Archives/ZipWriter.h>

#include <QRandomGenerator>
#include <QTimeZone>

using namespace Pelk;
using namespace ArchiveTest;

namespace {

// The values go into the local header and the central record alike, so changing a field here makes
// both tell the same lie. To make the two disagree, patch the finished bytes instead. The
// compressed size has no field of its own: it is taken from stored.size().
struct RawMember
{
    QByteArray name;
    QByteArray stored; // bytes as stored
    quint16 method = 0;
    quint32 crc = 0;
    // The uncompressed size, which for a deflated member differs from stored.size().
    quint32 size = 0;
    quint16 flags = 0;
};

// ZIP numbers are little-endian, so the low byte goes first: 0x5A21 becomes 21 5A.
void put16(QByteArray &out, quint16 v) { out.append(char(v & 0xFF)).append(char(v >> 8)); }
// Low half first, which together with put16() gives full little-endian order: 0x04034B50 becomes
// 50 4B 03 04, the "PK" signature.
void put32(QByteArray &out, quint32 v) { put16(out, quint16(v & 0xFFFF)); put16(out, quint16(v >> 16)); }

// A ZIP built byte by byte, so each field can lie the way a hostile archive would.
QByteArray rawZip(const QList<RawMember> &members, const QByteArray &comment = {})
{
    QByteArray out;
    // Central records are gathered apart while the local headers and data go to out, because the
    // directory has to follow the last member in one piece.
    QByteArray central;
    for (const RawMember &m : members) {
        // Taken before the local header is appended, since the central record must point at that
        // header's first byte.
        const quint32 offset = quint32(out.size());
        // A local header is 30 bytes before the name. The time is 0 and the date 0x5A21 is 1
        // January 2025: year 45 after 1980, month 1, day 1.
        put32(out, 0x04034B50); put16(out, 20); put16(out, m.flags); put16(out, m.method); put16(out, 0); put16(out, 0x5A21);
        put32(out, m.crc); put32(out, quint32(m.stored.size())); put32(out, m.size); put16(out, quint16(m.name.size())); put16(out, 0);
        out.append(m.name).append(m.stored);
        // A central record is 46 bytes before the name. Tests patch it by offset: 5 is the host
        // that made it, 20 the compressed size, 28 the name length, 38 the external attributes and
        // 42 the local header's offset. Version 20 leaves the host byte 0, which is not Unix.
        put32(central, 0x02014B50); put16(central, 20); put16(central, 20); put16(central, m.flags); put16(central, m.method);
        put16(central, 0); put16(central, 0x5A21); put32(central, m.crc); put32(central, quint32(m.stored.size()));
        put32(central, m.size); put16(central, quint16(m.name.size())); put16(central, 0); put16(central, 0); put16(central, 0);
        put16(central, 0); put32(central, 0); put32(central, offset); central.append(m.name);
    }
    const quint32 directoryOffset = quint32(out.size());
    out.append(central);
    // The end record is 22 bytes. Without a comment, its total count therefore sits 12 bytes
    // before the end of the archive, the directory's size 10 before and the directory's offset 6
    // before.
    put32(out, 0x06054B50); put16(out, 0); put16(out, 0); put16(out, quint16(members.size())); put16(out, quint16(members.size()));
    // The comment's length is a 16-bit field, so 65535 bytes is the longest comment that is
    // recorded truthfully.
    put32(out, quint32(central.size())); put32(out, directoryOffset); put16(out, quint16(comment.size()));
    return out + comment;
}

RawMember stored(const QByteArray &name, const QByteArray &body)
{
    return RawMember{name, body, 0, Crc32::compute(body), quint32(body.size()), 0};
}

// The checksum and size are those of the plain body, not of the compressed bytes, as ZIP requires.
// Method 8 means raw deflate, with no zlib header around it.
RawMember deflated(const QByteArray &name, const QByteArray &body)
{
    return RawMember{name, CompressionEngine::deflateRaw(body), 8, Crc32::compute(body), quint32(body.size()), 0};
}

// Gives back only the files written. Tests that also look at skipped members call
// ZipArchive::extract() themselves and keep the whole result.
QList<QUrl> extractBytes(const QByteArray &zip, const QString &destination, const ExtractOptions &options = {})
{
    return ZipArchive::extract(zip, destination, std::nullopt, options).files();
}

} // namespace

// Qt Test runs a slot once for each row of the slot of the same name ending in _data, so the two
// must be renamed together and their column names must match the QFETCH names.
class ZipArchiveTest : public QObject
{
    Q_OBJECT

private slots:
    // Pins the writer's bytes for the smallest archive with a member: a 30-byte local header plus
    // "E/", a 46-byte central record plus "E/", and the 22-byte end record, 102 bytes in all.
    void emptyFolderLayout()
    {
        PelkTest::TempTree tree;
        tree.makeDir(QStringLiteral("E"));
        setMtime(tree.path(QStringLiteral("E")), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
        ZipWriter::create({tree.url(QStringLiteral("E"))}, tree.url(QStringLiteral("e.zip")));
        const QByteArray zip = tree.read(QStringLiteral("e.zip"));
        QCOMPARE(zip.size(), 102);
        QCOMPARE(le32(zip, 0), 0x04034B50u);
        QCOMPARE(zip.mid(30, 2), QByteArray("E/"));
        // The local header and its two-byte name end at 32, and the central record with its name
        // takes 48 more, which puts the end record at 80.
        const QByteArray c = zip.mid(32, 48);
        QCOMPARE(le32(c, 0), 0x02014B50u);
        QCOMPARE(le16(c, 4), quint16(0x0314)); // made by Unix (3), version 2.0
        QCOMPARE(le16(c, 6), quint16(20));
        // Flag bit 11 declares the name to be UTF-8.
        QCOMPARE(le16(c, 8), quint16(0x0800));
        QCOMPARE(le16(c, 10), quint16(0));
        // DOS time counts seconds in pairs, so 7 seconds is stored as 3 and reads back as 6.
        QCOMPARE(le16(c, 12), quint16((5 << 11) | (6 << 5) | 3));
        QCOMPARE(le16(c, 14), quint16(((2021 - 1980) << 9) | (3 << 5) | 4));
        QCOMPARE(le32(c, 16), 0u);
        QCOMPARE(le32(c, 20), 0u);
        QCOMPARE(le32(c, 24), 0u);
        // The high half is the Unix mode 040755, a directory with rwxr-xr-x; the low half, 0x10,
        // is the DOS directory attribute.
        QCOMPARE(le32(c, 38), 0x41ED0010u);
        QCOMPARE(le32(c, 42), 0u);
        QCOMPARE(le32(zip, 80), 0x06054B50u);
        QCOMPARE(le16(zip, 90), quint16(1));
        QCOMPARE(le32(zip, 92), 48u);
        QCOMPARE(le32(zip, 96), 32u);
    }

    // A folder's own record comes before its contents, hidden files are included, and names sort
    // by character code, not by alphabet: "." before "B" before "a". A source that does not exist
    // is passed over without an error.
    void planningOrderHiddenAndMissingSources()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("F/a.txt"), "a");
        tree.makeFile(QStringLiteral("F/B.txt"), "b");
        tree.makeFile(QStringLiteral("F/.hidden"), "h");
        tree.makeFile(QStringLiteral("F/empty"));
        ZipWriter::create({tree.url(QStringLiteral("F")), tree.url(QStringLiteral("missing"))}, tree.url(QStringLiteral("f.zip")));
        const QList<ZipArchive::CentralRecord> records = ZipArchive::parseCentralDirectory(tree.read(QStringLiteral("f.zip")));
        QStringList names;
        for (const auto &record : records)
            names << record.entry.path;
        QCOMPARE(names, QStringList({"F/", "F/.hidden", "F/B.txt", "F/a.txt", "F/empty"}));
        // An empty file still goes through deflate, and even an empty deflate stream takes some
        // bytes, so the compressed size is larger than the uncompressed size of 0.
        QCOMPARE(records[4].method, quint16(8));
        QCOMPARE(records[4].crc, 0u);
        QCOMPARE(records[4].uncompressedSize, 0u);
        QVERIFY(records[4].compressedSize > 0);

        ZipWriter::create({tree.url(QStringLiteral("missing"))}, tree.url(QStringLiteral("none.zip")));
        // With nothing to pack, the result is still a valid archive: a bare end record of 22
        // bytes.
        QCOMPARE(tree.read(QStringLiteral("none.zip")).size(), 22);
    }

    // The DOS format has a 7-bit year counted from 1980 and seconds in steps of two. Years outside
    // 1980 to 2107 are clamped while month, day and time are kept, and an odd second rounds down:
    // 59 is stored as 29 and read as 58.
    void dosDates_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QDateTime>("stored");
        QTest::newRow("odd second") << QDateTime(QDate(2020, 2, 29), QTime(23, 59, 59))
                                    << QDateTime(QDate(2020, 2, 29), QTime(23, 59, 58));
        QTest::newRow("before 1980") << QDateTime(QDate(1975, 6, 15), QTime(10, 20, 31))
                                     << QDateTime(QDate(1980, 6, 15), QTime(10, 20, 30));
        QTest::newRow("after 2107") << QDateTime(QDate(2150, 1, 2), QTime(3, 4, 6))
                                    << QDateTime(QDate(2107, 1, 2), QTime(3, 4, 6));
    }
    void dosDates()
    {
        QFETCH(QDateTime, when);
        QFETCH(QDateTime, stored);
        const DosDateTime::Words words = DosDateTime::encode(when);
        QCOMPARE(DosDateTime::decode(words.date, words.time), std::optional<QDateTime>(stored));
    }

    // The bit fields can hold values no calendar has: four bits allow month 13 and five bits allow
    // hour 25. Decoding must give no date then, rather than roll over into a neighbouring one.
    // Year 40 is 2020, so only the named field is wrong.
    void dosDatesThatNameNoDay()
    {
        QCOMPARE(DosDateTime::decode(quint16((40 << 9) | (0 << 5) | 1), 0), std::nullopt); // month 0
        QCOMPARE(DosDateTime::decode(quint16((40 << 9) | (1 << 5) | 0), 0), std::nullopt); // day 0
        QCOMPARE(DosDateTime::decode(quint16((40 << 9) | (13 << 5) | 1), 0), std::nullopt); // month 13
        QCOMPARE(DosDateTime::decode(quint16((40 << 9) | (1 << 5) | 1), quint16(25 << 11)), std::nullopt); // hour 25
    }

    void endRecordSearch()
    {
        const QByteArray body("body");
        // The furthest the end record can lie from the end: 22 bytes plus the longest comment of
        // 65535, 65557 in all. The search window must just reach it.
        const QByteArray longComment = rawZip({stored("a.txt", body)}, QByteArray(65535, 'c'));
        QCOMPARE(ZipArchive::listEntries(longComment).size(), 1);
        // An end record 65,558 bytes from the end lies outside the window.
        QByteArray tooFar = rawZip({stored("a.txt", body)});
        tooFar.append(QByteArray(65536, 'c'));
        QCOMPARE(archiveErrorOf([&] { ZipArchive::listEntries(tooFar); }).detail(), QStringLiteral("EOCD not found"));
        // Two end records: the later one, here an empty directory inside the comment, wins.
        const QByteArray inner = rawZip({});
        // The inner archive is itself only an end record. Had the outer record been chosen, the
        // listing would show the one member "one" instead of none.
        QCOMPARE(ZipArchive::listEntries(rawZip({stored("one", body)}, inner)).size(), 0);
    }

    // Damage to the end record or the directory, which listing alone must detect. Each row breaks
    // one thing in an otherwise good archive, so the reason shown belongs to that check.
    void corruptStructure_data()
    {
        QTest::addColumn<QByteArray>("zip");
        QTest::addColumn<QString>("reason");
        const QByteArray good = rawZip({stored("a.txt", "hello"), deflated("b.txt", QByteArray(3000, 'b'))});
        // One byte less than the smallest possible archive, a bare end record of 22 bytes.
        QTest::newRow("too small") << good.right(21) << "too small for zip";
        QTest::newRow("no end record") << QByteArray(100, 'x') << "EOCD not found";
        QByteArray bounds = good;
        // Only the low byte of the offset changes, so this relies on the archive being small: 240
        // plus the directory's 102 bytes has to overrun it.
        bounds[bounds.size() - 6] = char(0xF0); // directory offset far past the end
        QTest::newRow("directory bounds") << bounds << "central directory bounds";
        QByteArray count = good;
        // This is the total count; the count for this disk, two bytes earlier, stays 2.
        count[count.size() - 12] = 3; // three records claimed, two present
        QTest::newRow("record count") << count << "central header truncated";
        // The directory's offset as the end record gives it, which is also where the first central
        // record starts.
        const qsizetype central = le32(good, good.size() - 6);
        QByteArray name = good;
        // Both bytes of the name length are set, claiming a name of 65535 bytes.
        name[central + 28] = char(0xFF);
        name[central + 29] = char(0xFF);
        QTest::newRow("name length") << name << "name overflow";
        QByteArray signature = good;
        signature[central] = 'X';
        QTest::newRow("signature") << signature << "central header signature";
    }
    void corruptStructure()
    {
        QFETCH(QByteArray, zip);
        QFETCH(QString, reason);
        const ArchiveError error = archiveErrorOf([&] { ZipArchive::listEntries(zip); });
        QCOMPARE(error.kind(), ArchiveError::Kind::corruptedArchive);
        QCOMPARE(error.detail(), reason);
    }

    // Each failure names the member it was met in, by its path inside the archive.
    void damagedMembersFailWithoutSilentData_data()
    {
        QTest::addColumn<QByteArray>("zip");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("member");
        // Placed behind a good member in the archive, so the error has to name the member that
        // failed and not simply the first one.
        RawMember badStoredCrc = stored("docs/s.txt", "stored body");
        badStoredCrc.crc ^= 1;
        QTest::newRow("stored crc") << rawZip({stored("a.txt", "fine"), badStoredCrc}) << "crc mismatch" << "docs/s.txt";
        RawMember badDeflatedCrc = deflated("d.txt", QByteArray(500, 'd'));
        badDeflatedCrc.crc ^= 1;
        QTest::newRow("deflated crc") << rawZip({badDeflatedCrc}) << "crc mismatch" << "d.txt";
        RawMember understated = deflated("big.txt", QByteArray(1 << 20, 'z'));
        understated.size = 10; // a bomb that claims ten bytes
        QTest::newRow("output past recorded size") << rawZip({understated}) << "member larger than recorded size" << "big.txt";
        RawMember zeroSize = deflated("zero.txt", QByteArray(100, 'z'));
        // A recorded size of 0 must count as a claim like any other, not as "unknown", or the
        // check on the output would be skipped.
        zeroSize.size = 0;
        QTest::newRow("recorded size zero") << rawZip({zeroSize}) << "member larger than recorded size" << "zero.txt";
        RawMember overstated = deflated("o.txt", QByteArray(100, 'o'));
        overstated.size = 200;
        QTest::newRow("output short of recorded size") << rawZip({overstated}) << "size mismatch" << "o.txt";
        RawMember garbled = deflated("g.txt", QByteArray(5000, 'g'));
        // The low bit marks the last block and the next two give its type; 0xFF sets both type
        // bits, and type 3 is reserved.
        garbled.stored[0] = char(0xFF); // a block type deflate does not have
        QTest::newRow("damaged deflate data") << rawZip({garbled}) << "compression_stream_process error" << "g.txt";
        QByteArray overlapping = rawZip({stored("one", "shared"), stored("two", "x")});
        const qsizetype central = le32(overlapping, overlapping.size() - 6);
        // The first central record is 46 bytes plus the three of "one".
        const qsizetype second = central + 46 + 3;
        // The true offset is 30 + 3 + 6 = 39, which fits in the low byte, so clearing that byte
        // alone makes it 0.
        overlapping[second + 42] = 0; // both records point at the first local header
        QTest::newRow("overlapping members") << overlapping << "overlapping members" << "two";
        QByteArray local = rawZip({stored("p.txt", "payload")});
        // The directory is left intact, so the damage only shows once the member's own header is
        // read.
        local[0] = 'X';
        QTest::newRow("local header bad") << local << "local header bad" << "p.txt";
        QByteArray range = rawZip({stored("p.txt", "payload")});
        const qsizetype rangeCentral = le32(range, range.size() - 6);
        // The size goes from 7 to 112. The data starts at 35, so it would end at 147, while the
        // whole archive is 30 + 5 + 7 + 51 + 22 = 115 bytes.
        range[rangeCentral + 20] = char(0x70); // compressed size past the end
        QTest::newRow("payload range") << range << "payload range" << "p.txt";
    }
    void damagedMembersFailWithoutSilentData()
    {
        QFETCH(QByteArray, zip);
        QFETCH(QString, reason);
        QFETCH(QString, member);
        PelkTest::TempTree tree;
        const ArchiveError error = archiveErrorOf([&] { extractBytes(zip, tree.path(QStringLiteral("out"))); });
        QCOMPARE(error.detail(), reason);
        QCOMPARE(error.member(), member);
        QVERIFY2(error.message().startsWith(QStringLiteral("The archive’s item “") + member + QStringLiteral("” is damaged (")),
                 qPrintable(error.message()));
    }

    // Members are inflated through one stream per thread, reset between them: one that failed
    // in the middle of its data leaves nothing of it to the next.
    void failedMemberLeavesTheStreamClean()
    {
        RawMember garbled = deflated("g.txt", QByteArray(300000, 'g'));
        garbled.stored[0] = char(0xFF);
        const QByteArray good = QByteArray(300000, 'k') + QByteArray(50, 'e');
        PelkTest::TempTree tree;
        // The second round puts the failure after a success as well, so a stream is tried both
        // fresh and already used. Each good archive gets its own folder, so what is read back was
        // written in that round.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(archiveErrorOf([&] { extractBytes(rawZip({garbled}), tree.path(QStringLiteral("bad"))); }).detail(),
                     QStringLiteral("compression_stream_process error"));
            extractBytes(rawZip({deflated("k.txt", good)}), tree.path(QStringLiteral("good%1").arg(round)));
            QCOMPARE(tree.read(QStringLiteral("good%1/k.txt").arg(round)), good);
        }
    }

    void truncatedArchives()
    {
        // Every cut of a real archive fails with an archive error, never a crash or a hang.
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("T/a.txt"), QByteArray(5000, 'a'));
        tree.makeFile(QStringLiteral("T/b.txt"), "b");
        ZipWriter::create({tree.url(QStringLiteral("T"))}, tree.url(QStringLiteral("t.zip")));
        const QByteArray zip = tree.read(QStringLiteral("t.zip"));
        // Tries lengths 0, 7, 14 and so on, starting with empty input. The bound keeps the
        // complete archive out, since that one would extract without an error.
        for (qsizetype cut = 0; cut < zip.size(); cut += 7) {
            const ArchiveError error = archiveErrorOf([&] { extractBytes(zip.left(cut), tree.path(QStringLiteral("x"))); });
            QVERIFY2(error.detail() != QLatin1String("<no error>"), qPrintable(QString::number(cut)));
        }
    }

    void unsupportedMethodAndEncryption()
    {
        PelkTest::TempTree tree;
        RawMember bzip = stored("later.bin", "x");
        // Method 12 is bzip2. Listing still works because it does not decode anything; only
        // extraction has to refuse.
        bzip.method = 12;
        const QByteArray zip = rawZip({stored("first.txt", "1"), bzip});
        QCOMPARE(ZipArchive::listEntries(zip).size(), 2);
        const ArchiveError method = archiveErrorOf([&] { extractBytes(zip, tree.path(QStringLiteral("m"))); });
        QCOMPARE(method.kind(), ArchiveError::Kind::unsupportedFormat);
        QCOMPARE(method.message(), QStringLiteral("The archive’s item “later.bin” is compressed by a method Pelk can’t read."));
        QVERIFY(!tree.exists(QStringLiteral("m"))); // nothing moves into place from a failed archive

        // Info-ZIP's own encryption: nothing is listed or written.
        tree.makeFile(QStringLiteral("plain/secret.txt"), "secret");
        tree.makeFile(QStringLiteral("plain/open.txt"), "open");
        run(QStringLiteral("zip"), {"-q", "-r", "-P", "pw", tree.path("enc.zip"), "plain"}, tree.root());
        const ArchiveError encrypted = archiveErrorOf([&] { ZipArchive::listEntries(tree.read("enc.zip")); });
        QCOMPARE(encrypted.kind(), ArchiveError::Kind::encryptionNotSupported);
        QVERIFY2(encrypted.member().startsWith(QLatin1String("plain/")), qPrintable(encrypted.member()));
        QCOMPARE(archiveErrorOf([&] { ZipArchive::extract(tree.url("enc.zip"), tree.url("dec"), std::nullopt); }).kind(),
                 ArchiveError::Kind::encryptionNotSupported);
        QVERIFY(!tree.exists(QStringLiteral("dec")));
    }

    // Backslashes become folder separators, "." and empty path segments are dropped, and a name
    // that is not UTF-8 from a non-Unix archive is read so that byte E9 becomes é, as in Latin-1.
    void namesAndPaths()
    {
        PelkTest::TempTree tree;
        const QByteArray zip = rawZip({stored("a\\b.txt", "1"), stored("./c//d.txt", "2"), stored("\xE9.txt", "3"),
                                       stored("dir/", "")});
        const QList<QUrl> written = extractBytes(zip, tree.path(QStringLiteral("n")));
        // Four members but three files: "dir/" creates its folder, yet folders are not among the
        // files returned.
        QCOMPARE(written.size(), 3);
        QCOMPARE(treeOf(tree.path(QStringLiteral("n"))),
                 QStringList({"a/", "a/b.txt", "c/", "c/d.txt", "dir/", QStringLiteral("é.txt")}));
        QCOMPARE(ZipArchive::listEntries(zip)[2].path, QStringLiteral("é.txt"));
    }

    void ourArchivesPassTheStandardTools()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("S/text.txt"), QByteArray("some text\n").repeated(1000));
        tree.makeFile(QStringLiteral("S/ünï cödé/naïve.txt"), "utf-8");
        tree.makeDir(QStringLiteral("S/empty"));
        tree.makeFile(QStringLiteral("S/zero"));
        ZipWriter::create({tree.url(QStringLiteral("S"))}, tree.url(QStringLiteral("s.zip")));
        const QString zip = tree.path(QStringLiteral("s.zip"));
        QVERIFY(run(QStringLiteral("unzip"), {"-t", zip}).contains("No errors detected"));
        // Folders count as entries here: S/, text.txt, the accented folder and the file in it,
        // empty/ and zero.
        QVERIFY(run(QStringLiteral("zipinfo"), {zip}).contains("6 files"));
        QVERIFY(run(QStringLiteral("python3"), {"-m", "zipfile", "-t", zip}).contains("Done testing"));
        // Made on Unix, so Debian's unzip takes the names as they are, in any locale.
        for (const char *locale : {"C.UTF-8", "C"}) {
            const QString out = tree.path(QStringLiteral("unzipped-") + QLatin1String(locale));
            run(QStringLiteral("env"), {QStringLiteral("LC_ALL=") + QLatin1String(locale), "unzip", "-q", zip, "-d", out});
            // Going through "S/.." lists the root with S/ in front of each path, as the extracted
            // tree has it. The filter drops the archive and the earlier output folders lying
            // beside S.
            QCOMPARE(treeOf(out), treeOf(tree.root() + QStringLiteral("/S/..")).filter(QRegularExpression("^S/")));
        }
        run(QStringLiteral("python3"), {"-m", "zipfile", "-e", zip, tree.path(QStringLiteral("py"))});
        QCOMPARE(treeOf(tree.path(QStringLiteral("py"))), treeOf(tree.root() + QStringLiteral("/S/..")).filter(QRegularExpression("^S/")));
        QCOMPARE(tree.read(QStringLiteral("py/S/ünï cödé/naïve.txt")), QByteArray("utf-8"));
    }

    void archivesOfOtherToolsExtract()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("src/top/ünï.txt"), "unicode");
        tree.makeFile(QStringLiteral("src/top/big.bin"), QByteArray(200000, 'q'));
        tree.makeDir(QStringLiteral("src/top/empty"));
        run(QStringLiteral("zip"), {"-q", "-r", tree.path("info.zip"), "top"}, tree.path("src"));
        run(QStringLiteral("python3"),
            {"-c", "import zipfile,sys\n"
                   "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
                   "  z.writestr('top/', '')\n  z.writestr('top/ünï.txt', 'unicode')\n"
                   "  z.writestr('top/big.bin', b'q'*200000)\n  z.writestr('top/empty/', '')\n",
             tree.path("py.zip")});
        // Info-ZIP streamed from a pipe: sizes only in data descriptors after the data.
        run(QStringLiteral("sh"), {"-c", "printf 'piped' | zip -q - - > '" + tree.path("pipe.zip") + "'"});
        for (const char *name : {"info.zip", "py.zip"}) {
            const QString out = tree.path(QStringLiteral("out-") + QLatin1String(name));
            const QList<QUrl> written = ZipArchive::extract(tree.url(QLatin1String(name)), QUrl::fromLocalFile(out), std::nullopt).files();
            QCOMPARE(written.size(), 2);
            QCOMPARE(treeOf(out), QStringList({"top/", "top/big.bin", "top/empty/", QStringLiteral("top/ünï.txt")}));
            QCOMPARE(tree.read(QStringLiteral("out-%1/top/big.bin").arg(QLatin1String(name))), QByteArray(200000, 'q'));
        }
        ZipArchive::extract(tree.url("pipe.zip"), tree.url("pipe"), std::nullopt);
        // Info-ZIP names a member read from standard input "-".
        QCOMPARE(tree.read(QStringLiteral("pipe/-")), QByteArray("piped"));
    }

    // Listing reads the end record's window and the directory's recorded size, never the rest.
    void listingReadsOnlyTheCentralDirectory()
    {
        PelkTest::TempTree tree;
        const QString path = tree.path(QStringLiteral("sparse.zip"));
        // 256 MiB that take almost no disk space, so a reader that scanned the whole file would
        // show up plainly in the byte count.
        makeSparse(path, qint64(256) << 20);
        QByteArray end;
        put32(end, 0x06054B50); put16(end, 0); put16(end, 0); put16(end, 0); put16(end, 0); put32(end, 0); put32(end, 0); put16(end, 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write(end);
        file.close();
        const FileByteSource source(path);
        const CountingSource counted(source);
        QCOMPARE(ZipArchive::listEntries(counted).size(), 0);
        // The end record's window is 65557 bytes, so this leaves some room for small extra reads
        // but none for a scan of the file.
        QVERIFY2(counted.total() < 100000, qPrintable(QString::number(counted.total())));
        // Records that run past the recorded size are damage, not a reason to read on.
        QByteArray zip = rawZip({stored("a.txt", "a"), stored("b.txt", "b")});
        // Two records of 46 + 5 bytes make 102, now claimed as 92. After the first record 41 bytes
        // remain, fewer than the 46 a header needs.
        zip[zip.size() - 10] = char(zip[zip.size() - 10] - 10); // the directory's size, 10 bytes short
        QCOMPARE(archiveErrorOf([&] { ZipArchive::listEntries(zip); }).detail(), QStringLiteral("central header truncated"));
    }

    // Members are decoded a chunk at a time, however large, and still checked whole.
    void membersStreamInChunks()
    {
        // Random bytes hardly compress, so the deflated member also has about 6 MiB of input to
        // read. The fixed seed keeps the data the same on every run.
        QByteArray random(6 << 20, Qt::Uninitialized);
        QRandomGenerator generator(11);
        // fillRange() counts 32-bit words, not bytes, hence the division by 4.
        generator.fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
        const QByteArray zip = rawZip({stored("stored.bin", random), deflated("deflated.bin", random)});
        const MemoryByteSource source(zip);
        const CountingSource counted(source);
        PelkTest::TempTree tree;
        const ExtractResult result = ZipArchive::extract(counted, tree.path(QStringLiteral("out")), std::nullopt);
        QCOMPARE(result.files().size(), 2);
        // No single read may exceed 1 MiB, although each member's data is about six times that.
        QVERIFY2(counted.largest() <= (1 << 20), qPrintable(QString::number(counted.largest())));
        QCOMPARE(tree.read(QStringLiteral("out/stored.bin")), random);
        QCOMPARE(tree.read(QStringLiteral("out/deflated.bin")), random);
    }

    // Memory stays a few buffers whatever the sizes: creating from a large file, extracting
    // large members of zeros (deflate's best ratio, well past 1000:1).
    void memoryStaysBounded()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("resident memory under AddressSanitizer counts its shadow and quarantine, not ours");
#endif
        PelkTest::TempTree tree;
        tree.makeDir(QStringLiteral("big"));
        makeSparse(tree.path(QStringLiteral("big/zeros-1")), qint64(384) << 20);
        makeSparse(tree.path(QStringLiteral("big/zeros-2")), qint64(384) << 20);
        const qint64 creating = peakGrowthMiB([&] { ZipWriter::create({tree.url("big")}, tree.url("big.zip")); });
        // A negative growth means the peak could not be measured, so the limits below would prove
        // nothing.
        if (creating < 0)
            QSKIP("this kernel does not let the peak memory be reset");
        // The limit lies well below the 384 MiB of one file, so holding even a single file in
        // memory fails the test.
        QVERIFY2(creating < 160, qPrintable(QString::number(creating)));
        // Shows that the zeros really were packed tightly: 768 MiB in under 4 MiB is better than
        // 192:1, so extraction below expands far more than it reads.
        QVERIFY(QFileInfo(tree.path("big.zip")).size() < (4 << 20));
        const qint64 extracting = peakGrowthMiB([&] {
            ZipArchive::extract(tree.url("big.zip"), tree.url("out"), std::nullopt);
        });
        QVERIFY2(extracting < 160, qPrintable(QString::number(extracting)));
        QCOMPARE(QFileInfo(tree.path("out/big/zeros-2")).size(), qint64(384) << 20);
    }

    // The last member of a name wins, every time, however the workers meet them.
    void duplicateNamesLastWins()
    {
        QList<RawMember> members;
        for (int i = 0; i < 200; ++i)
            members.append(i % 2 ? deflated("dup.txt", "version " + QByteArray::number(i)) : stored("dup.txt", "version " + QByteArray::number(i)));
        members.append(stored("other.txt", "other"));
        const QByteArray zip = rawZip(members);
        PelkTest::TempTree tree;
        for (int run = 0; run < 4; ++run) {
            const QString out = tree.path(QStringLiteral("run%1").arg(run));
            const QList<QUrl> written = extractBytes(zip, out);
            // The repeated name is reported once, in archive order, not once for each of its 200
            // members.
            QCOMPARE(written, QList<QUrl>({QUrl::fromLocalFile(out + "/dup.txt"), QUrl::fromLocalFile(out + "/other.txt")}));
            QCOMPARE(tree.read(QStringLiteral("run%1/dup.txt").arg(run)), QByteArray("version 199"));
        }
        // A file and a folder of one name: refused before anything is written.
        const QByteArray clash = rawZip({stored("a", "file"), stored("a/b.txt", "below")});
        QCOMPARE(fileErrorOf([&] { extractBytes(clash, tree.path(QStringLiteral("clash"))); }), ENOTDIR);
        QVERIFY(!tree.exists(QStringLiteral("clash")));
    }

    // Links made on Unix are listed as links, never written but named in the result; a member
    // that was a pipe holds plain data and is written as a file, as unzip writes it.
    void linkMembersAreNamed()
    {
        QByteArray zip = rawZip({stored("link", "target.txt"), stored("pipe", ""), stored("plain.txt", "plain")});
        const qsizetype central = le32(zip, zip.size() - 6);
        // Turns a finished central record into one made on Unix: the host byte becomes 3 and the
        // mode goes into the high half of the external attributes, lowest byte first. The mode
        // counts only together with that host, so both are set here.
        const auto setUnixMode = [&zip](qsizetype record, quint32 mode) {
            zip[record + 5] = 3; // made by Unix
            const quint32 attributes = mode << 16;
            for (int i = 0; i < 4; ++i)
                zip[record + 38 + i] = char((attributes >> (8 * i)) & 0xFF);
        };
        // The file type is in the top octal digits: 0120000 is a symbolic link, 0010000 a named
        // pipe, 0100000 a regular file. Each further record starts 46 bytes plus a four-letter
        // name after the one before.
        setUnixMode(central, 0120777);
        setUnixMode(central + 46 + 4, 0010644);
        setUnixMode(central + 46 + 4 + 46 + 4, 0100644);
        PelkTest::TempTree tree;
        const ExtractResult result = ZipArchive::extract(zip, tree.path(QStringLiteral("out")), std::nullopt);
        QCOMPARE(result.files(), QList<QUrl>({QUrl::fromLocalFile(tree.path(QStringLiteral("out/pipe"))),
                                            QUrl::fromLocalFile(tree.path(QStringLiteral("out/plain.txt")))}));
        QCOMPARE(result.skipped, QList<ExtractResult::Skipped>({{QStringLiteral("link"), ExtractResult::Skipped::Kind::symbolicLink}}));
        QCOMPARE(treeOf(tree.path(QStringLiteral("out"))), QStringList({"pipe", "plain.txt"}));
        // Listed: the link as a link, not as a file holding its target's text.
        const QList<ArchiveEntry> entries = ZipArchive::listEntries(zip);
        QVERIFY(entries[0].isSymbolicLink && !entries[0].isDirectory);
        // The stored target text is 10 bytes long, but a link is listed with size 0.
        QCOMPARE(entries[0].size, 0);
        QVERIFY(!entries[1].isSymbolicLink && !entries[2].isSymbolicLink);
        QCOMPARE(entries[2].size, 5);
    }

    // A name that is not UTF-8 from a Unix archive is written as its bytes, as unzip writes it.
    void unixNamesKeepTheirBytes()
    {
        QByteArray zip = rawZip({stored("caf\xe9.txt", "x")});
        zip[le32(zip, zip.size() - 6) + 5] = 3; // made by Unix
        PelkTest::TempTree tree;
        // Declared after the tree and so destroyed before it; keep the two in this order.
        const RemoveTree cleanup{tree.root()};
        ZipArchive::extract(zip, tree.path(QStringLiteral("out")), std::nullopt);
        // Compared as raw bytes, because a lone E9 is not valid UTF-8 and could be lost in a
        // QString. The listing below has to show text, so there the same byte appears as é.
        QCOMPARE(treeBytesOf(QFile::encodeName(tree.path(QStringLiteral("out")))), QList<QByteArray>({"caf\xe9.txt"}));
        QCOMPARE(ZipArchive::listEntries(zip)[0].path, QStringLiteral("café.txt"));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output included below has to come after
// the class definition.
PELK_TEST_CLASS(ZipArchiveTest)
#include "ZipArchiveTest.moc"
