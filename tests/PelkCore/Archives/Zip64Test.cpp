#include "ArchiveTestSupport.h"
#include "TestRegistry.h"

#include <Archives/Crc32.h>
#include <Archives/ZipArchive.h>
#include <Archives/ZipWriter.h>

#include <QTemporaryDir>

#include <memory>

#include <sys/statvfs.h>
#include <unistd.h>

using namespace Pelk;
using namespace ArchiveTest;

namespace {

constexpr qint64 kFourGiB = qint64(1) << 32;

void put16(QByteArray &out, quint16 v) { out.append(char(v & 0xFF)).append(char(v >> 8)); }
void put32(QByteArray &out, quint32 v) { put16(out, quint16(v & 0xFFFF)); put16(out, quint16(v >> 16)); }
void put64(QByteArray &out, quint64 v) { put32(out, quint32(v & 0xFFFFFFFFu)); put32(out, quint32(v >> 32)); }

// The CRC-32 of n zero bytes, by doubling, without reading them.
quint32 crcOfZeros(qint64 n)
{
    quint32 result = 0;
    qint64 resultLength = 0;
    quint32 block = Crc32::compute(QByteArray(1, '\0'));
    for (qint64 blockLength = 1; n > 0; n >>= 1) {
        if (n & 1) {
            result = resultLength ? Crc32::combine(result, block, quint64(blockLength)) : block;
            resultLength += blockLength;
        }
        block = Crc32::combine(block, block, quint64(blockLength));
        blockLength *= 2;
    }
    return result;
}

// A stored member of a ZIP64 archive made field by field: its body given, or that many zero
// bytes left as a hole in the file.
struct Zip64Member
{
    QByteArray name;
    QByteArray body;
    qint64 zeros = 0;

    qint64 size() const { return zeros ? zeros : body.size(); }
    quint32 crc() const { return zeros ? crcOfZeros(zeros) : Crc32::compute(body); }
};

// What the end records say; -1 takes the real figure.
struct Zip64End
{
    qint64 zip64Count = -1;
    qint64 classicCount = 0xFFFF;
    bool locatorPointsNowhere = false;
};

// Writes the archive as a ZIP64 writer lays it out (Python's zipfile with force_zip64): every
// local header gives both sizes in its ZIP64 extra field; the directory gives there whatever
// does not fit 32 bits; the ZIP64 end record and its locator come before the end record.
void writeZip64(const QString &path, const QList<Zip64Member> &members, const Zip64End &end = {})
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray directory;
    for (const Zip64Member &m : members) {
        const qint64 offset = file.pos();
        const qint64 size = m.size();
        const quint32 crc = m.crc();
        QByteArray local;
        put32(local, 0x04034B50); put16(local, 45); put16(local, 0); put16(local, 0); put16(local, 0); put16(local, 0x5A21);
        put32(local, crc); put32(local, 0xFFFFFFFF); put32(local, 0xFFFFFFFF); put16(local, quint16(m.name.size())); put16(local, 20);
        local.append(m.name);
        put16(local, 1); put16(local, 16); put64(local, quint64(size)); put64(local, quint64(size));
        QCOMPARE(file.write(local), local.size());
        if (m.zeros)
            QVERIFY(file.seek(file.pos() + m.zeros)); // a hole: no disk blocks
        else
            QCOMPARE(file.write(m.body), m.body.size());

        const bool bigSizes = size >= 0xFFFFFFFFLL;
        const bool bigOffset = offset >= 0xFFFFFFFFLL;
        QByteArray extra;
        if (bigSizes || bigOffset) {
            put16(extra, 1); put16(extra, quint16((bigSizes ? 16 : 0) + (bigOffset ? 8 : 0)));
            if (bigSizes) { put64(extra, quint64(size)); put64(extra, quint64(size)); }
            if (bigOffset)
                put64(extra, quint64(offset));
        }
        const quint32 size32 = bigSizes ? 0xFFFFFFFF : quint32(size);
        put32(directory, 0x02014B50); put16(directory, 0x032D); put16(directory, 45); put16(directory, 0); put16(directory, 0);
        put16(directory, 0); put16(directory, 0x5A21); put32(directory, crc); put32(directory, size32); put32(directory, size32);
        put16(directory, quint16(m.name.size())); put16(directory, quint16(extra.size())); put16(directory, 0); put16(directory, 0);
        put16(directory, 0); put32(directory, 0x81A40000); put32(directory, bigOffset ? 0xFFFFFFFF : quint32(offset));
        directory.append(m.name).append(extra);
    }
    const qint64 directoryOffset = file.pos();
    const qint64 recordOffset = directoryOffset + directory.size();
    const qint64 count = end.zip64Count >= 0 ? end.zip64Count : members.size();
    QByteArray tail = directory;
    put32(tail, 0x06064B50); put64(tail, 44); put16(tail, 0x032D); put16(tail, 45); put32(tail, 0); put32(tail, 0);
    put64(tail, quint64(count)); put64(tail, quint64(count)); put64(tail, quint64(directory.size())); put64(tail, quint64(directoryOffset));
    put32(tail, 0x07064B50); put32(tail, 0); put64(tail, quint64(end.locatorPointsNowhere ? recordOffset - 8 : recordOffset)); put32(tail, 1);
    put32(tail, 0x06054B50); put16(tail, 0); put16(tail, 0); put16(tail, quint16(end.classicCount)); put16(tail, quint16(end.classicCount));
    put32(tail, 0xFFFFFFFF); put32(tail, 0xFFFFFFFF); put16(tail, 0);
    QCOMPARE(file.write(tail), tail.size());
}

// Python's zipfile writes the archive: many empty stored members (ZIP64 end records past
// 65,535), or members through ZIP64 local headers.
void pythonZip(const QString &path, const QString &script)
{
    QVERIFY(!run(QStringLiteral("python3"), {QStringLiteral("-c"), script, path}).startsWith("<exit"));
}

const QString kManyMembers = QStringLiteral("import sys, zipfile\n"
                                            "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                            "    for i in range(70000):\n"
                                            "        z.writestr('many/%05d' % i, b'')\n");
// Python's own limits lowered, so that a small archive takes every ZIP64 figure: sizes and
// offsets in each record's extra field, the end records.
const QString kLoweredLimits = QStringLiteral("import sys, zipfile\n"
                                              "zipfile.ZIP64_LIMIT = 4\n"
                                              "zipfile.ZIP_FILECOUNT_LIMIT = 1\n"
                                              "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                              "    z.writestr('lowered/a.txt', b'hello world')\n"
                                              "    z.writestr('lowered/dir/', b'')\n"
                                              "    z.writestr('lowered/dir/b.txt', b'second member ' * 50)\n");
const QString kForcedZip64 = QStringLiteral("import sys, zipfile\n"
                                            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                            "    for i in range(3):\n"
                                            "        with z.open('forced/%d.txt' % i, 'w', force_zip64=True) as f:\n"
                                            "            f.write(b'body %d ' % i * 1000)\n");

qint64 freeBytes(const QString &path)
{
    struct statvfs st;
    return ::statvfs(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.f_bavail) * qint64(st.f_frsize) : 0;
}

qint64 memoryAvailable()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : meminfo.readAll().split('\n')) {
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// A folder for a sparse archive and its extraction of `bytes`: in memory (tmpfs) while the
// machine has twice that to spare, since a disk's file system fills page after page of the
// archive's hole with zeros to read it and writes the gigabytes out (some 15 s of system time
// here, against 5 s); else the temporary folder's own file system when it has room; else none.
std::unique_ptr<QTemporaryDir> roomFor(qint64 bytes, const QString &fallback)
{
    const QString shm = QStringLiteral("/dev/shm");
    if (QFileInfo(shm).isDir() && freeBytes(shm) > bytes + (qint64(1) << 30) && memoryAvailable() > 2 * bytes) {
        auto folder = std::make_unique<QTemporaryDir>(shm + QStringLiteral("/pelk-zip64-XXXXXX"));
        if (folder->isValid())
            return folder;
    }
    if (freeBytes(fallback) > bytes + (qint64(1) << 30)) {
        auto folder = std::make_unique<QTemporaryDir>(fallback + QStringLiteral("/big-XXXXXX"));
        if (folder->isValid())
            return folder;
    }
    return nullptr;
}

qint64 fileCount(const QString &root)
{
    qint64 count = 0;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

// What Python's zipfile lists of an archive (it reads only the directory): "members bytes".
QByteArray pythonListing(const QString &path)
{
    return run(QStringLiteral("python3"),
               {QStringLiteral("-c"), QStringLiteral("import sys, zipfile\n"
                                                     "i = zipfile.ZipFile(sys.argv[1]).infolist()\n"
                                                     "print(len(i), sum(m.file_size for m in i))\n"),
                path}).trimmed();
}

// What fn returns; an error it throws fails the test by its message (the class goes on).
template<typename Fn>
auto orFailure(const Fn &fn, bool *failed)
{
    try {
        return fn();
    } catch (const PelkError &error) {
        QTest::qFail(qPrintable(error.message()), __FILE__, __LINE__);
    }
    *failed = true;
    return decltype(fn())();
}

} // namespace

class Zip64Test : public QObject
{
    Q_OBJECT

private slots:
    // Archives past the classic limits list and extract whole: every member, every byte.
    void zip64ArchivesReadWhole_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<qint64>("members");
        QTest::addColumn<qint64>("files");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QByteArray>("sampleBody");
        QTest::newRow("70,000 members, ZIP64 end records (Python)")
            << "many" << qint64(70000) << qint64(70000) << qint64(0) << "many/69999" << QByteArray();
        QTest::newRow("ZIP64 figures in every record (Python, its limits lowered)")
            << "lowered" << qint64(3) << qint64(2) << qint64(11 + 14 * 50) << "lowered/dir/b.txt"
            << QByteArray("second member ").repeated(50);
        QTest::newRow("ZIP64 local headers (Python, force_zip64)")
            << "forced" << qint64(3) << qint64(3) << qint64(3 * 7000) << "forced/2.txt" << QByteArray("body 2 ").repeated(1000);
        QTest::newRow("a stored member of 4 GiB, then one past 4 GiB (sparse)")
            << "huge" << qint64(2) << qint64(2) << kFourGiB + 5 << "after.txt" << QByteArray("after");
    }
    void zip64ArchivesReadWhole()
    {
        QFETCH(QString, fixture);
        QFETCH(qint64, members);
        QFETCH(qint64, files);
        QFETCH(qint64, bytes);
        QFETCH(QString, sample);
        QFETCH(QByteArray, sampleBody);
        PelkTest::TempTree tree;
        std::unique_ptr<QTemporaryDir> room;
        if (fixture == QLatin1String("huge")) {
            room = roomFor(bytes, tree.root());
            if (!room)
                QSKIP("neither memory (/dev/shm) nor the temporary folder has room for a 4 GiB member");
        }
        const QString folder = room ? room->path() : tree.root();
        const QString zip = folder + QLatin1Char('/') + fixture + QStringLiteral(".zip");
        if (fixture == QLatin1String("many")) {
            pythonZip(zip, kManyMembers);
        } else if (fixture == QLatin1String("forced")) {
            pythonZip(zip, kForcedZip64);
        } else if (fixture == QLatin1String("lowered")) {
            pythonZip(zip, kLoweredLimits);
        } else {
            writeZip64(zip, {{"big.bin", {}, kFourGiB}, {"after.txt", "after", 0}});
            // The fixture is what Python reads too, without reading the members.
            QCOMPARE(pythonListing(zip), QByteArray::number(members) + ' ' + QByteArray::number(bytes));
        }
        if (QTest::currentTestFailed())
            return;

        bool failed = false;
        const QList<ArchiveEntry> listed = orFailure([&] { return ZipArchive::listEntries(FileByteSource(zip)); }, &failed);
        if (failed)
            return;
        QCOMPARE(qint64(listed.size()), members);
        qint64 listedBytes = 0;
        for (const ArchiveEntry &entry : listed)
            listedBytes += entry.size;
        QCOMPARE(listedBytes, bytes);

        const QString out = folder + QStringLiteral("/out");
        const ExtractResult result = orFailure(
            [&] { return ZipArchive::extract(QUrl::fromLocalFile(zip), QUrl::fromLocalFile(out), std::nullopt); }, &failed);
        if (failed)
            return;
        QCOMPARE(qint64(result.files().size()), files);
        QCOMPARE(fileCount(out), files);
        QCOMPARE(PelkTest::readFile(out + QLatin1Char('/') + sample), sampleBody);
        if (fixture == QLatin1String("huge"))
            QCOMPARE(QFileInfo(out + QStringLiteral("/big.bin")).size(), kFourGiB);
    }

    // A directory whose records and counts disagree is damage: nothing is listed or written,
    // never the records up to a count.
    void countsThatDisagreeAreRefused_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("16-bit count wrapped past 65,535, no ZIP64 records")
            << "wrapped" << "central directory count mismatch";
        QTest::newRow("16-bit count short of the records") << "classic short" << "central directory count mismatch";
        QTest::newRow("ZIP64 count short of the records") << "zip64 short" << "central directory count mismatch";
        QTest::newRow("ZIP64 count past the records") << "zip64 long" << "central header truncated";
        QTest::newRow("end record's count differs from the ZIP64 one") << "disagree" << "end records disagree";
        QTest::newRow("locator points beside the ZIP64 end record") << "locator" << "ZIP64 end record bad";
    }
    void countsThatDisagreeAreRefused()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        PelkTest::TempTree tree;
        const QString zip = tree.path(QStringLiteral("damaged.zip"));
        const QList<Zip64Member> three{{"a.txt", "a", 0}, {"b.txt", "b", 0}, {"c.txt", "c", 0}};
        if (damage == QLatin1String("wrapped")) {
            // What a writer without ZIP64 leaves of 70,000 members: the count modulo 65,536.
            pythonZip(zip, kManyMembers);
            QByteArray bytes = tree.read(QStringLiteral("damaged.zip"));
            const QByteArray end = bytes.right(22);
            bytes.chop(22 + 20 + 56);
            QByteArray classic = end;
            classic[8] = classic[10] = char(70000 & 0xFF);
            classic[9] = classic[11] = char((70000 >> 8) & 0xFF);
            tree.makeFile(QStringLiteral("damaged.zip"), bytes + classic);
        } else if (damage == QLatin1String("classic short")) {
            writeZip64(zip, three);
            QByteArray bytes = tree.read(QStringLiteral("damaged.zip"));
            // The classic end record alone, with its real figures but a count of two.
            const qint64 directoryOffset = bytes.size() - 22 - 20 - 56 - 3 * (46 + 5);
            QByteArray end;
            put32(end, 0x06054B50); put16(end, 0); put16(end, 0); put16(end, 2); put16(end, 2);
            put32(end, 3 * (46 + 5)); put32(end, quint32(directoryOffset)); put16(end, 0);
            bytes.chop(22 + 20 + 56);
            tree.makeFile(QStringLiteral("damaged.zip"), bytes + end);
        } else if (damage == QLatin1String("zip64 short")) {
            writeZip64(zip, three, {2});
        } else if (damage == QLatin1String("zip64 long")) {
            writeZip64(zip, three, {4});
        } else if (damage == QLatin1String("disagree")) {
            writeZip64(zip, three, {4, 3});
        } else {
            writeZip64(zip, three, {-1, 0xFFFF, true});
        }
        if (QTest::currentTestFailed())
            return;
        const ArchiveError listing = archiveErrorOf([&] { ZipArchive::listEntries(FileByteSource(zip)); });
        QCOMPARE(listing.kind(), ArchiveError::Kind::corruptedArchive);
        QCOMPARE(listing.detail(), reason);
        const ArchiveError extracting = archiveErrorOf(
            [&] { ZipArchive::extract(QUrl::fromLocalFile(zip), tree.url(QStringLiteral("out")), std::nullopt); });
        QCOMPARE(extracting.detail(), reason);
        QVERIFY(!tree.exists(QStringLiteral("out")));
    }

    // Past 65,535 members our archives carry ZIP64 end records, which unzip and Python read.
    void ourArchivesPastTheMemberLimitPassTheStandardTools()
    {
        PelkTest::TempTree tree;
        const QString source = tree.makeDir(QStringLiteral("src/many"));
        constexpr int kFiles = 70000;
        for (int i = 0; i < kFiles; ++i) {
            const QByteArray path = QFile::encodeName(source + QStringLiteral("/%1").arg(i, 5, 10, QLatin1Char('0')));
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        const QString zip = tree.path(QStringLiteral("many.zip"));
        bool failed = false;
        orFailure([&] { return ZipWriter::create({QUrl::fromLocalFile(source)}, QUrl::fromLocalFile(zip)); }, &failed);
        if (failed)
            return;

        const QByteArray bytes = tree.read(QStringLiteral("many.zip"));
        QCOMPARE(le32(bytes, bytes.size() - 22), 0x06054B50u);
        QCOMPARE(le16(bytes, bytes.size() - 12), quint16(0xFFFF)); // the count is in the ZIP64 end record
        QCOMPARE(le32(bytes, bytes.size() - 42), 0x07064B50u);
        QVERIFY(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}).contains("No errors detected"));
        QVERIFY(run(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("zipfile"), QStringLiteral("-t"), zip})
                    .contains("Done testing"));
        QCOMPARE(pythonListing(zip), QByteArray::number(kFiles + 1) + " 0");
        const QList<ArchiveEntry> listed = orFailure([&] { return ZipArchive::listEntries(FileByteSource(zip)); }, &failed);
        QCOMPARE(qint64(listed.size()), qint64(kFiles + 1));
    }
};

PELK_TEST_CLASS(Zip64Test)
#include "Zip64Test.moc"
