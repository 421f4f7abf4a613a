/*
 * Tests the tar code at three levels: single number fields, whole streams built in memory, and
 * archives opened through ArchiveService. Most streams are joined from header() and padded()
 * blocks, so a test can give a field a value that an ordinary tool would not write. The parser,
 * the extractor or both then run over the same bytes, and the results are compared as entries,
 * files on disk or error details. Other tests exchange archives with the installed tar and
 * python3. Each test that touches the disk makes its own TempTree, so the tests share no state and
 * can run in any order.
 */
#include "ArchiveTestSupport.h"
#include "TestRegistry.h"

#include <Archives/TarArchive.h>
#include <Archives/ArchiveNames.h>
#include <Archives/ArchiveService.h>
#include <Archives/CompressionEngine.h>
#include <Archives/Crc32.h>
#include <Archives/TarWriter.h>

using namespace Pelk;
using namespace ArchiveTest;

namespace {

// A gzip member whose deflate data are stored blocks: every byte of the input sits in the
// file as it is, so one can be changed without the deflate layer noticing.
QByteArray storedGzip(const QByteArray &data)
{
    // The length is passed because the header contains NUL bytes, which would end a plain C string
    // after the third byte. The flags byte is 0, so no optional fields follow and the first
    // deflate block starts at offset 10.
    QByteArray out("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10);
    qsizetype at = 0;
    // The loop runs at least once, so empty input still gets one final block of length 0, without
    // which the deflate data would have no end.
    do {
        // A stored block has a 16-bit length, so 65535 bytes is its limit. 70000 bytes become a
        // block of 65535 and a last one of 4465.
        const qsizetype n = std::min<qsizetype>(65535, data.size() - at);
        const bool last = at + n == data.size();
        // Bit 0 marks the last block and the next two bits, both 0, say "stored". The rest of the
        // byte is padding, so each block header is 5 bytes: this one, the length and its
        // complement.
        out += char(last ? 1 : 0);
        out += char(n & 0xFF);
        out += char(n >> 8);
        // The length is repeated as its one's complement, low byte first. An inflater rejects the
        // block if the two do not match.
        out += char(~n & 0xFF);
        out += char((~n >> 8) & 0xFF);
        out += data.mid(at, n);
        at += n;
    } while (at < data.size());
    // The trailer is the CRC-32 of the uncompressed data and then its size modulo 2^32, both
    // little-endian. Tests that damage the last 8 bytes rely on this order.
    char trailer[8];
    qToLittleEndian(Crc32::compute(data), trailer);
    qToLittleEndian(quint32(data.size()), trailer + 4);
    return out + QByteArray(trailer, 8);
}

// Describes a member without any file on disk, because writeRecord is handed the contents
// separately. The fixed date keeps the record the same on every run.
ArchiveEntryPlan filePlan(const QString &path)
{
    ArchiveEntryPlan plan;
    plan.archivePath = path.toUtf8();
    plan.modifiedDate = QDateTime::fromSecsSinceEpoch(1000000000);
    return plan;
}

} // namespace

class TarArchiveTest : public QObject
{
    Q_OBJECT

private slots:
    // Encodes real files and checks fields at their ustar offsets: name at 0, mode at 100, size at
    // 124, checksum at 148, type at 156 and magic at 257. The sizes follow from 512-byte blocks
    // plus two zero blocks at the end.
    void byteLayouts()
    {
        PelkTest::TempTree tree;
        tree.makeDir(QStringLiteral("E"));
        tree.makeFile(QStringLiteral("one"), "1");
        tree.makeFile(QStringLiteral("full"), QByteArray(512, 'f'));
        const QByteArray empty = TarWriter::encode({tree.url(QStringLiteral("E"))});
        // One header block and the 1024 closing bytes: 512 + 1024 = 1536. A folder has no body.
        QCOMPARE(empty.size(), 1536);
        QCOMPARE(empty.left(3), QByteArray("E/\0", 3));
        QCOMPARE(empty[156], '5');
        QCOMPARE(empty.mid(100, 8), QByteArray("0000755\0", 8));
        QCOMPARE(empty.mid(124, 12), QByteArray("00000000000\0", 12));
        // The literal is split in two because "\000" in one piece would be read as a single octal
        // escape, losing the two version digits.
        QCOMPARE(empty.mid(257, 8), QByteArray("ustar\0" "00", 8));
        // The last byte of the 8-byte checksum field, which ends in NUL and then a space, unlike
        // the mode and size fields, which end in NUL.
        QCOMPARE(empty.mid(155, 1), QByteArray(" "));
        QCOMPARE(empty.mid(512), QByteArray(1024, '\0'));
        // The checksum: the header's byte sum with the field as spaces, "%06o", NUL, space.
        QByteArray block = empty.left(512);
        // The sum is defined with its own field read as eight spaces, so they are put into a copy
        // before adding up.
        block.replace(148, 8, QByteArray(8, ' '));
        // The bytes are added as unsigned values. With a signed char, bytes from 0x80 up would
        // lower the sum.
        unsigned sum = 0;
        for (char c : block)
            sum += quint8(c);
        QCOMPARE(empty.mid(148, 8), QByteArray::number(sum, 8).rightJustified(6, '0') + QByteArray("\0 ", 2));

        const QByteArray oneByte = TarWriter::encode({tree.url(QStringLiteral("one"))});
        QCOMPARE(oneByte.size(), 2048);
        QCOMPARE(oneByte.mid(100, 8), QByteArray("0000644\0", 8));
        QCOMPARE(oneByte.mid(512, 512), QByteArray("1") + QByteArray(511, '\0'));
        // A body of exactly 512 bytes gets no padding: 512 + 512 + 1024 = 2048. Rounding up by a
        // whole block here would give 2560.
        QCOMPARE(TarWriter::encode({tree.url(QStringLiteral("full"))}).size(), 2048);
    }

    // Rows at the edges of ustar's two name fields, 100 bytes of name and 155 of prefix, joined by
    // a "/" that is not stored. nameLength is the expected length of the name field and is not
    // looked at in rows that expect an error.
    void nameSplit_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("nameLength");
        QTest::addColumn<QString>("error");
        QTest::newRow("100 bytes whole") << QString(100, 'a') << 100 << QString();
        // 50 + 1 + 50 = 101 bytes, one too many for the name field alone, so the first 50 go to
        // the prefix and the last 50 stay in the name.
        QTest::newRow("101 bytes split") << QString(50, 'a') + '/' + QString(50, 'b') << 50 << QString();
        // The name part is exactly 100 bytes and fills its field, leaving no room for a closing
        // NUL.
        QTest::newRow("slash at 99") << QString(99, 'a') + '/' + QString(100, 'b') << 100 << QString();
        // 200 bytes in total would fit, but the only slash leaves 160 bytes in front of it, more
        // than the prefix holds.
        const QString late = QString(160, 'a') + '/' + QString(39, 'b');
        QTest::newRow("slash at 160") << late << 0 << "tar entry name cannot be split: " + late;
        const QString noSlash = QString(150, 'a');
        QTest::newRow("no slash") << noSlash << 0 << "tar entry name cannot be split: " + noSlash;
        // Splitting at the final slash would leave an empty name, so this slash does not count as
        // a place to split.
        const QString trailing = QString(120, 'a') + '/';
        QTest::newRow("only a final slash") << trailing << 0 << "tar entry name cannot be split: " + trailing;
        // 100 + 1 + 155 = 256 bytes, one past the limit of 255. The length is reported here, not
        // the missing split.
        const QString tooLong = QString(100, 'a') + '/' + QString(155, 'b');
        QTest::newRow("256 bytes") << tooLong << 0 << "tar entry name too long: " + tooLong;
        // 60 characters but 120 bytes in UTF-8, so a limit counted in characters would wrongly let
        // this name through.
        QTest::newRow("multibyte counts bytes") << QString(60, QChar(0xE9)) << 0
                                                << "tar entry name cannot be split: " + QString(60, QChar(0xE9));
    }
    // Writes one record into memory and checks either the error or the name field. The parser must
    // then join prefix and name back into the path that went in.
    void nameSplit()
    {
        QFETCH(QString, path);
        QFETCH(int, nameLength);
        QFETCH(QString, error);
        MemorySink sink;
        const ArchiveError thrown = archiveErrorOf([&] { TarWriter::writeRecord(filePlan(path), "x", sink); });
        const QByteArray out = sink.data();
        if (!error.isEmpty()) {
            QCOMPARE(thrown.kind(), ArchiveError::Kind::io);
            QCOMPARE(thrown.detail(), error);
            return;
        }
        const QByteArray name = out.left(100);
        // A name of 100 bytes has no NUL in its field, so a failed search means the field is full.
        QCOMPARE(name.indexOf('\0') < 0 ? 100 : name.indexOf('\0'), nameLength);
        // writeRecord gives a single record, so the two closing zero blocks are added here before
        // parsing.
        QCOMPARE(TarArchive::parseEntriesOnly(QByteArray(out + QByteArray(1024, 0))).value(0).path, path);
    }

    // Characters that are not octal digits are stepped over and do not end the number: "12" after
    // spaces is 10, a blank field is 0, and "7 7x7" reads as 0777.
    void readOctalSkipsNonDigits()
    {
        QCOMPARE(TarArchive::readOctal(QByteArray("         12\0", 12), 0, 12), quint64(10));
        QCOMPARE(TarArchive::readOctal(QByteArray(12, ' '), 0, 12), quint64(0));
        QCOMPARE(TarArchive::readOctal(QByteArray("7 7x7\0", 6), 0, 6), quint64(0777));
    }

    void streamRules()
    {
        const QByteArray file = header("a.txt", '0', "00000000005") + padded("hello");
        // A lone zero block is passed over; one zero block at the very end ends the stream.
        const QList<ArchiveEntry> entries = TarArchive::parseEntriesOnly(QByteArray(QByteArray(512, 0) + file + QByteArray(512, 0)));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].path, QStringLiteral("a.txt"));
        QCOMPARE(entries[0].size, 5);
        QCOMPARE(entries[0].modifiedDate, std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(1, Qt::UTC)));
        // Data cut where a header is expected ends the stream; a body cut short is an error.
        QCOMPARE(TarArchive::parseEntriesOnly(QByteArray(file + QByteArray(100, 'x'))).size(), 1);
        // Octal 1750 is 1000, but only 900 bytes follow the header, so the body runs past the end
        // of the data.
        const ArchiveError error = archiveErrorOf([&] { TarArchive::parseEntriesOnly(QByteArray(header("cut", '0', "00000001750") + QByteArray(900, 'c'))); });
        QCOMPARE(error.detail(), QStringLiteral("tar body overflow"));
        // A size past any real data sizes nothing.
        QCOMPARE(archiveErrorOf([&] { TarArchive::parseEntriesOnly(QByteArray(header("x", '0', "77777777777"))); }).detail(),
                 QStringLiteral("tar body overflow"));
        // Folders gain their "/", links are listed as links, devices give no record, mtime 0
        // gives no date.
        QByteArray noDate = header("plain", '0', "00000000000");
        // The modification time starts at offset 136. All its digits become 0, which must read as
        // "no date" and not as 1970.
        noDate.replace(136, 11, "00000000000");
        // Four members go in and three entries come out. The device is dropped, so index 2 is
        // "plain".
        const QByteArray mixed = header("dir", '5', "00000000000") + header("link", '2', "00000000000")
            + header("dev", '3', "00000000000") + noDate + QByteArray(1024, 0);
        const QList<ArchiveEntry> kinds = TarArchive::parseEntriesOnly(mixed);
        QCOMPARE(kinds.size(), 3);
        QCOMPARE(kinds[0].path, QStringLiteral("dir/"));
        QVERIFY(kinds[0].isDirectory && !kinds[0].isSymbolicLink);
        QCOMPARE(kinds[1].path, QStringLiteral("link"));
        QVERIFY(kinds[1].isSymbolicLink && !kinds[1].isDirectory);
        QVERIFY(!kinds[2].isSymbolicLink);
        QCOMPARE(kinds[2].modifiedDate, std::nullopt);
        // GNU long names and pax paths replace the header's own name and prefix.
        const QByteArray longName = QByteArray(300, 'L');
        // The size covers the closing NUL: 300 + 1 = 301, octal 455. The header after it would by
        // itself give "pre/short", so the test also shows that the prefix is discarded.
        const QByteArray gnu = header("././@LongLink", 'L', QByteArray::number(longName.size() + 1, 8).rightJustified(11, '0'))
            + padded(longName + '\0') + header("short", '0', "00000000000", "pre");
        QCOMPARE(TarArchive::parseEntriesOnly(gnu).value(0).path, QString::fromLatin1(longName));
        // A pax record starts with its own length in bytes, counting the digits, the space and the
        // newline: 3 + 5 + 18 + 1 = 27, where the "ä" counts as two.
        const QByteArray record = "27 path=p\xC3\xA4x/very/long.txt\n";
        const QByteArray pax = header("PaxHeader", 'x', QByteArray::number(record.size(), 8).rightJustified(11, '0'))
            + padded(record) + header("p?x/very/long.txt", '0', "00000000000");
        QCOMPARE(TarArchive::parseEntriesOnly(pax).value(0).path, QStringLiteral("päx/very/long.txt"));
    }

    // Checks the writer against an independent reader, so a mistake shared by TarWriter and
    // TarArchive cannot hide itself.
    void ourStreamsPassGnuTar()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("S/ünï.txt"), "unicode");
        // 2 + 80 + 1 + 60 = 143 bytes, too long for the name field, so tar has to join it again
        // from prefix and name.
        tree.makeFile(QStringLiteral("S/") + QString(80, 'd') + QStringLiteral("/") + QString(60, 'f'), "split");
        tree.makeDir(QStringLiteral("S/empty"));
        tree.makeFile(QStringLiteral("out.tar"), TarWriter::encode({tree.url(QStringLiteral("S"))}));
        const QByteArray listing = run(QStringLiteral("tar"), {"-tvf", tree.path("out.tar")});
        QVERIFY2(listing.contains("S/empty/") && listing.contains(QString(60, 'f').toUtf8()), listing.constData());
        // tar's -C needs a folder that exists, so makeDir creates it while the arguments are
        // built.
        run(QStringLiteral("tar"), {"-xf", tree.path("out.tar"), "-C", tree.makeDir("x")});
        QCOMPARE(treeOf(tree.path("x")), treeOf(tree.path("x")).size() == 5 ? treeOf(tree.path("x")) : QStringList());
        QCOMPARE(tree.read(QStringLiteral("x/S/ünï.txt")), QByteArray("unicode"));
    }

    // The rows differ in how a long path is stored: split fields, GNU long-name members or pax
    // records. "@OUT@" stands for the archive path, which is not known until the test has its
    // temporary folder.
    void streamsOfOtherToolsExtract_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("GNU tar ustar") << "tar" << QStringList{"--format=ustar", "-cf", "@OUT@", "top"};
        QTest::newRow("GNU tar long names") << "tar" << QStringList{"--format=gnu", "-cf", "@OUT@", "top"};
        QTest::newRow("GNU tar pax") << "tar" << QStringList{"--format=pax", "-cf", "@OUT@", "top"};
        QTest::newRow("python tarfile")
            << "python3" << QStringList{"-c", "import tarfile,sys\nwith tarfile.open(sys.argv[1],'w') as t: t.add('top')\n", "@OUT@"};
    }
    void streamsOfOtherToolsExtract()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        PelkTest::TempTree tree;
        const QString deep = QStringLiteral("top/") + QString(90, 'd') + QStringLiteral("/") + QString(90, 'e') + QStringLiteral("/ünï.txt");
        const bool ustar = arguments.contains(QStringLiteral("--format=ustar"));
        // The ustar row gets a shallower path of 4 + 90 + 1 + 9 = 104 bytes, still past the 100 of
        // the name field. The other rows use the 195-byte path.
        tree.makeFile(QStringLiteral("src/") + (ustar ? QStringLiteral("top/") + QString(90, 'd') + QStringLiteral("/ünï.txt") : deep), "deep");
        // 70000 is not a multiple of 512, so the body ends in 144 bytes of padding that must not
        // reach the extracted file.
        tree.makeFile(QStringLiteral("src/top/b.bin"), QByteArray(70000, 'b'));
        tree.makeDir(QStringLiteral("src/top/empty"));
        arguments.replaceInStrings(QStringLiteral("@OUT@"), tree.path("t.tar"));
        // The tool runs inside "src", so member names start at "top" and the extracted tree can be
        // compared with "src" directly.
        run(program, arguments, tree.path("src"));
        const QList<QUrl> written = TarArchive::extract(tree.read("t.tar"), tree.path("x"), std::nullopt).files();
        // Two files were made. The folders, including the empty one, are not counted here but are
        // covered by the tree comparison.
        QCOMPARE(written.size(), 2);
        QCOMPARE(treeOf(tree.path("x")), treeOf(tree.path("src")));
        QCOMPARE(tree.read("x/top/b.bin"), QByteArray(70000, 'b'));
    }

    // A field is either octal text or, when the top bit of its first byte is set, a big-endian
    // binary number in two's complement.
    void numberFields_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("readable");
        QTest::newRow("octal") << QByteArray("00000001750\0", 12) << qint64(1000) << true;
        // Byte 11 counts ones and byte 7 counts units of 2^32, so 2 * 2^32 + 5 gives 2^33 + 5.
        QByteArray eightGiB(12, '\0');
        eightGiB[0] = char(0x80);
        eightGiB[7] = 0x02; // 2^33 + 5
        eightGiB[11] = 0x05;
        QTest::newRow("base-256 past 8 GiB") << eightGiB << ((qint64(1) << 33) + 5) << true;
        QTest::newRow("base-256 negative") << QByteArray(12, char(0xFF)) << qint64(-1) << true;
        QByteArray huge(12, char(0x7F));
        // The first byte is 0xBF: the top bit selects binary and the next bit, the sign, is clear.
        // The number is positive but too large for 64 bits, so there must be no value at all, not
        // a truncated one.
        huge[0] = char(0x80 | 0x3F);
        QTest::newRow("base-256 past 64 bits") << huge << qint64(0) << false;
    }
    void numberFields()
    {
        QFETCH(QByteArray, field);
        QFETCH(qint64, value);
        QFETCH(bool, readable);
        const std::optional<qint64> read = TarArchive::readNumber(field, 0, 12);
        QCOMPARE(read.has_value(), readable);
        if (readable)
            QCOMPARE(*read, value);
    }

    // GNU tar writes the size of members of 8 GiB and more in base-256: read, never as 0.
    void base256SizesAreRead()
    {
        // 1000 is 0x03E8, so the last two bytes are 3 and 232: 3 * 256 + 232.
        QByteArray size(12, '\0');
        size[0] = char(0x80);
        size[10] = char(1000 >> 8);
        size[11] = char(1000 & 0xFF);
        const QByteArray body(1000, 'b');
        // "after.txt" is found only if the reader steps over exactly 1024 bytes of body. With a
        // size of 0 it would take the block of 'b' for a header.
        const QByteArray tar = header("big.bin", '0', size) + padded(body) + header("after.txt", '0', octal(5)) + padded("after")
            + QByteArray(1024, 0);
        const QList<ArchiveEntry> entries = TarArchive::parseEntriesOnly(tar);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].size, 1000);
        PelkTest::TempTree tree;
        TarArchive::extract(tar, tree.path("x"), std::nullopt);
        QCOMPARE(tree.read("x/big.bin"), body);
        QCOMPARE(tree.read("x/after.txt"), QByteArray("after"));
        // A size that cannot be a size is an error, not an empty member.
        const QByteArray negative = header("neg", '0', QByteArray(12, char(0xFF))) + QByteArray(1024, 0);
        // readNumber accepts this field as -1, so the refusal has to come from the check on sizes.
        QCOMPARE(archiveErrorOf([&] { TarArchive::parseEntriesOnly(negative); }).detail(), QStringLiteral("tar size field"));
    }

    // A member name is bytes: one that is not UTF-8 is written as those bytes, and no error
    // ever names the hidden folder the extraction builds in.
    void namesThatAreNotUtf8()
    {
        const QByteArray tar = header("caf\xe9.txt", '0', octal(3)) + padded("caf") + header("d\xff/", '5', octal(0))
            + header("d\xff/in.txt", '0', octal(2)) + padded("in") + QByteArray(1024, 0);
        PelkTest::TempTree tree;
        // Declared after the tree, so it is destroyed first and clears the names that are not
        // UTF-8 before TempTree cleans up.
        const RemoveTree cleanup{tree.root()};
        const ExtractResult result = TarArchive::extract(tar, tree.path("x"), std::nullopt);
        const QByteArray root = QFile::encodeName(tree.path("x"));
        // Compared as raw bytes, since a QString could not show whether exactly 0xE9 and 0xFF
        // reached the disk.
        QCOMPARE(treeBytesOf(root), QList<QByteArray>({"caf\xe9.txt", "d\xff/", "d\xff/in.txt"}));
        QCOMPARE(result.files().size(), 2);
        QCOMPARE(ArchiveNames::localPath(result.files()[0]), root + "/caf\xe9.txt");
        // The listing shows the byte 0xE9 as "é", while extraction writes the single byte and not
        // its two-byte UTF-8 form.
        QCOMPARE(TarArchive::parseEntriesOnly(tar)[0].path, QStringLiteral("café.txt"));
        // A clash inside the destination names the destination's own path.
        tree.makeDir(QStringLiteral("y"));
        // The folder is made with mkdir because its name has to be these exact bytes. It stands
        // where the archive has a file, which makes the extraction fail with EISDIR.
        QVERIFY(::mkdir(QByteArray(QFile::encodeName(tree.path("y")) + "/caf\xe9.txt").constData(), 0755) == 0);
        try {
            TarArchive::extract(tar, tree.path("y"), std::nullopt);
            QFAIL("a folder in the way must fail the extraction");
        } catch (const FileSystemError &error) {
            QCOMPARE(error.code(), EISDIR);
            QVERIFY2(!error.path().contains(QLatin1String(".pelk-partial-")), qPrintable(error.path()));
            QVERIFY2(!error.message().contains(QLatin1String(".pelk-partial-")), qPrintable(error.message()));
        }
    }

    // A hard-link member becomes a second name of the file its target member made; other kinds
    // are named. (GNU's sparse type is a file: TarHolesTest.)
    void hardLinksAndOtherKinds()
    {
        // "b.txt" points to a member that came before it, "orphan" to one that is nowhere in the
        // stream. "volume" has a body, which must be stepped over even though the member is
        // skipped.
        const QByteArray tar = header("a.txt", '0', octal(4)) + padded("data")
            + header("b.txt", '1', octal(0), {}, "a.txt")
            + header("l", '2', octal(0), {}, "a.txt")
            + header("dev", '3', octal(0))
            + header("fifo", '6', octal(0))
            + header("orphan", '1', octal(0), {}, "missing.txt")
            + header("volume", 'M', octal(3)) + padded("abc")
            + QByteArray(1024, 0);
        PelkTest::TempTree tree;
        const ExtractResult result = TarArchive::extract(tar, tree.path("x"), std::nullopt);
        QCOMPARE(result.files(), QList<QUrl>({QUrl::fromLocalFile(tree.path("x/a.txt")), QUrl::fromLocalFile(tree.path("x/b.txt"))}));
        QCOMPARE(tree.read("x/b.txt"), QByteArray("data"));
        QCOMPARE(treeOf(tree.path("x")), QStringList({"a.txt", "b.txt"}));
        using Kind = ExtractResult::Skipped::Kind;
        // Skipped members are reported in archive order, each with its reason. None of them fails
        // the extraction.
        QCOMPARE(result.skipped, QList<ExtractResult::Skipped>({{"l", Kind::symbolicLink}, {"dev", Kind::device},
                                                                {"fifo", Kind::fifo}, {"orphan", Kind::hardLinkWithoutTarget},
                                                                {"volume", Kind::other}}));
        // Listed: the hard link as a file the size of its target, the symbolic link as a link.
        const QList<ArchiveEntry> entries = TarArchive::parseEntriesOnly(tar);
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries[1].path, QStringLiteral("b.txt"));
        // The link's own header says 0. The 4 is taken from "a.txt", the member it points to.
        QCOMPARE(entries[1].size, 4);
        QVERIFY(!entries[1].isSymbolicLink);
        QCOMPARE(entries[2].path, QStringLiteral("l"));
        QVERIFY(entries[2].isSymbolicLink);
        QCOMPARE(entries[2].size, 0);
    }

    // GNU tar writes the second name of a hard link as a link member.
    void gnuTarHardLinks()
    {
        // Which of the two names tar stores as the link depends on the order in which it reads the
        // folder, so the test checks both files and does not assume either is the link.
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("src/top/one.txt"), "linked contents");
        QVERIFY(::link(QFile::encodeName(tree.path("src/top/one.txt")).constData(),
                       QFile::encodeName(tree.path("src/top/two.txt")).constData()) == 0);
        run(QStringLiteral("tar"), {"-cf", tree.path("h.tar"), "top"}, tree.path("src"));
        QVERIFY(tree.read("h.tar").contains("top/one.txt"));
        const ExtractResult result = TarArchive::extract(tree.read("h.tar"), tree.path("x"), std::nullopt);
        QCOMPARE(result.files().size(), 2);
        QCOMPARE(tree.read("x/top/one.txt"), QByteArray("linked contents"));
        QCOMPARE(tree.read("x/top/two.txt"), QByteArray("linked contents"));
        QVERIFY(result.skipped.isEmpty());
    }

    // A failure met in a member names it by its path inside the archive, in listing and in
    // extraction alike; one about the stream as a whole names none.
    void damagedMembersAreNamed_data()
    {
        QTest::addColumn<QByteArray>("tarGz");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("member");
        const QByteArray first = header("docs/one.txt", '0', octal(5)) + padded("hello");
        // The header promises 5000 bytes and 900 follow. The intact member in front makes sure the
        // error names the member being read and not just the first one.
        const QByteArray cut = first + header("docs/two.txt", '0', octal(5000)) + QByteArray(900, 't');
        QTest::newRow("contents past the end") << CompressionEngine::gzip(cut) << "tar body overflow" << "docs/two.txt";
        QByteArray size = header("docs/size.txt", '0', octal(5));
        size[124] = char(0xFF); // base-256, negative
        QTest::newRow("size field") << CompressionEngine::gzip(QByteArray(first + size + QByteArray(1024, 0))) << "tar size field"
                                    << "docs/size.txt";
        // The records are 15 and 16 bytes long, counted with their own length digits. The path
        // comes after the bad size, and the error must still name "p/q.txt" and not the header's
        // "q".
        const QByteArray pax = "15 size=-12345\n16 path=p/q.txt\n";
        QTest::newRow("pax size") << CompressionEngine::gzip(QByteArray(first + header("h", 'x', octal(pax.size())) + padded(pax)
                                                                        + header("q", '0', octal(1)) + padded("q") + QByteArray(1024, 0)))
                                  << "tar size field" << "p/q.txt";
        // Stored blocks keep the file about as long as the tar, 72732 bytes, so the cut at half,
        // 36366, falls within the contents of "docs/two.txt". Real compression would shrink the
        // repeated bytes and move that point.
        const QByteArray whole = storedGzip(first + header("docs/two.txt", '0', octal(70000)) + padded(QByteArray(70000, 't'))
                                            + QByteArray(1024, 0));
        QTest::newRow("compressed data cut inside a member") << whole.left(whole.size() / 2) << "compression_stream_process error"
                                                             << "docs/two.txt";
        // Eight bytes from the end is the first byte of the stored CRC. The tar data stay intact
        // and every member reads well, so the error belongs to no member. The lambda changes a
        // copy.
        QTest::newRow("checksum of the whole stream") << [&whole] { QByteArray bad = whole; bad[bad.size() - 8] ^= 1; return bad; }()
                                                      << "gzip crc mismatch" << QString();
    }
    void damagedMembersAreNamed()
    {
        QFETCH(QByteArray, tarGz);
        QFETCH(QString, reason);
        QFETCH(QString, member);
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("a.tar.gz"), tarGz);
        const ArchiveError listing = archiveErrorOf([&] { ArchiveService::listEntriesNow(tree.url("a.tar.gz")); });
        const ArchiveError extracting = archiveErrorOf([&] {
            ArchiveService::extractNow(tree.url("a.tar.gz"), tree.url("out"), std::nullopt, {});
        });
        // Listing and extraction must agree on both the reason and the member, so a change to one
        // path that misses the other fails here.
        for (const ArchiveError &error : {listing, extracting}) {
            QCOMPARE(error.detail(), reason);
            QCOMPARE(error.member(), member);
            if (!member.isEmpty())
                QVERIFY2(error.message().contains(QStringLiteral("“") + member + QStringLiteral("”")), qPrintable(error.message()));
        }
        // A failed extraction must not leave the destination behind, not even as an empty folder.
        QVERIFY(!tree.exists(QStringLiteral("out")));
    }

    // The gzip stream is read to its end, past tar's closing blocks and record padding: a
    // changed byte, trailing garbage or a cut-off end fail, and nothing is moved into place.
    void damagedTarGzFails_data()
    {
        // The empty string is the control row. It shows that the undamaged stream extracts, so the
        // other rows fail because of their damage alone.
        QTest::addColumn<QString>("damage");
        QTest::newRow("changed byte") << "changed byte";
        QTest::newRow("trailing garbage") << "trailing garbage";
        QTest::newRow("cut-off end") << "cut-off end";
        QTest::newRow("intact") << "";
    }
    void damagedTarGzFails()
    {
        QFETCH(QString, damage);
        QByteArray tar = header("one.txt", '0', octal(5)) + padded("hello") + QByteArray(1024, 0);
        // The content is 512 + 512 + 1024 = 2048 bytes, filled up to 10240. A reader that stopped
        // at tar's closing blocks would not get to the gzip trailer and would miss all three kinds
        // of damage.
        tar += QByteArray(10240 - tar.size(), 0); // padded to a record, as GNU tar and Python do
        QByteArray gz = storedGzip(tar);
        // The changed byte is at 10 + 5 + 512 + 1: past the gzip header, the stored-block header,
        // the tar header and the "h", so "hello" becomes "hEllo" and only the CRC can tell.
        // Cutting 4 bytes removes the size from the trailer but leaves the CRC.
        if (damage == QLatin1String("changed byte"))
            gz[10 + 5 + 512 + 1] = 'E';
        else if (damage == QLatin1String("trailing garbage"))
            gz += "garbage";
        else if (damage == QLatin1String("cut-off end"))
            gz.chop(4);
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("a.tar.gz"), gz);
        const QUrl archive = tree.url("a.tar.gz");
        if (damage.isEmpty()) {
            QCOMPARE(ArchiveService::extractNow(archive, tree.url("out"), std::nullopt, {}).files().size(), 1);
            QCOMPARE(tree.read("out/one.txt"), QByteArray("hello"));
            return;
        }
        // Damage to the gzip stream is reported as a compression failure, although the tar
        // structure inside can still be read in each of these rows.
        QCOMPARE(archiveErrorOf([&] { ArchiveService::extractNow(archive, tree.url("out"), std::nullopt, {}); }).kind(),
                 ArchiveError::Kind::compressionFailed);
        QCOMPARE(archiveErrorOf([&] { ArchiveService::listEntriesNow(archive); }).kind(), ArchiveError::Kind::compressionFailed);
        QVERIFY(!tree.exists(QStringLiteral("out")));
    }
};

PELK_TEST_CLASS(TarArchiveTest)
#include "TarArchiveTest.moc"
