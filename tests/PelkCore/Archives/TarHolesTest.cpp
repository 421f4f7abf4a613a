#include "ArchiveTestSupport.h"
#include "TestRegistry.h"

#include <Archives/ArchiveService.h>
#include <Archives/TarArchive.h>
#include <Archives/ZipArchive.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;
using namespace ArchiveTest;

namespace {

// The bytes a file takes on disk.
qint64 allocated(const QString &path)
{
    struct stat st{};
    ::stat(QFile::encodeName(path).constData(), &st);
    return qint64(st.st_blocks) * 512;
}

// Writes bytes at offset into the file, leaving what lies between unwritten (a hole).
void writeAt(const QString &path, qint64 offset, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(offset));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Sparse files as GNU tar finds them: data at the start and in the middle of a 3 MiB file
// that ends in a hole; thirty separate 4 KiB blocks (more regions than an old GNU header
// holds, so its map goes on in extension blocks); a file that is one hole.
void makeSparseFiles(PelkTest::TempTree &tree)
{
    const QString holey = tree.path(QStringLiteral("src/holey"));
    makeSparse(tree.makeFile(QStringLiteral("src/holey")), 3 << 20);
    writeAt(holey, 0, "HEAD");
    writeAt(holey, 1'500'000, "MIDDLE");
    const QString scattered = tree.makeFile(QStringLiteral("src/scattered"));
    makeSparse(scattered, 30 << 16);
    for (int i = 0; i < 30; ++i)
        writeAt(scattered, qint64(i) << 16, QByteArray(4096, char('a' + i % 26)));
    makeSparse(tree.makeFile(QStringLiteral("src/empty-hole")), 1 << 20);
}

// One pax record: "LENGTH key=value\n", the length counting itself.
QByteArray paxRecord(const QByteArray &key, const QByteArray &value)
{
    const QByteArray rest = ' ' + key + '=' + value + '\n';
    qsizetype length = rest.size() + 1;
    while (QByteArray::number(length).size() + rest.size() != length)
        ++length;
    return QByteArray::number(length) + rest;
}

QByteArray paxHeader(const QList<std::pair<QByteArray, QByteArray>> &records)
{
    QByteArray body;
    for (const auto &[key, value] : records)
        body += paxRecord(key, value);
    return header("PaxHeaders/m", 'x', octal(body.size())) + padded(body);
}

// An old GNU sparse header with up to four regions in it.
QByteArray gnuSparseHeader(const QByteArray &name, const QList<std::pair<qint64, qint64>> &regions, qint64 realSize,
                           qint64 stored)
{
    QByteArray block = header(name, 'S', octal(stored));
    for (qsizetype i = 0; i < std::min<qsizetype>(4, regions.size()); ++i) {
        block.replace(386 + i * 24, 11, octal(regions[i].first));
        block.replace(386 + i * 24 + 12, 11, octal(regions[i].second));
    }
    block.replace(483, 11, octal(realSize));
    return block;
}

} // namespace

// Holes stay holes: a sparse member, in each form GNU tar writes one, extracts as a sparse
// file of its real size and name; in any member, whole blocks of zeros are left as holes.
class TarHolesTest : public QObject
{
    Q_OBJECT

private slots:
    void gnuTarSparseMembers_data()
    {
        QTest::addColumn<QStringList>("format");
        QTest::newRow("old GNU") << QStringList{"--format=gnu"};
        QTest::newRow("pax 0.0") << QStringList{"--format=posix", "--sparse-version=0.0"};
        QTest::newRow("pax 0.1") << QStringList{"--format=posix", "--sparse-version=0.1"};
        QTest::newRow("pax 1.0") << QStringList{"--format=posix", "--sparse-version=1.0"};
    }
    void gnuTarSparseMembers()
    {
        QFETCH(QStringList, format);
        PelkTest::TempTree tree;
        makeSparseFiles(tree);
        run(QStringLiteral("tar"), format + QStringList{"-cSf", tree.path("s.tar"), "holey", "scattered", "empty-hole"},
            tree.path("src"));
        const QList<ArchiveEntry> entries = ArchiveService::listEntriesNow(tree.url("s.tar"));
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[0].path, QStringLiteral("holey"));
        QCOMPARE(entries[0].size, qint64(3 << 20));
        QCOMPARE(entries[1].size, qint64(30 << 16));
        QCOMPARE(entries[2].size, qint64(1 << 20));
        const ExtractResult result = ArchiveService::extractNow(tree.url("s.tar"), tree.url("out"), std::nullopt, {});
        QCOMPARE(result.files().size(), 3);
        QVERIFY(result.skipped.isEmpty());
        for (const char *name : {"holey", "scattered", "empty-hole"})
            QVERIFY2(tree.read(QStringLiteral("out/") + name) == tree.read(QStringLiteral("src/") + name), name);
        QVERIFY2(allocated(tree.path("out/holey")) <= 64 << 10, qPrintable(QString::number(allocated(tree.path("out/holey")))));
        QVERIFY(allocated(tree.path("out/scattered")) <= 30 * 8192);
        QCOMPARE(allocated(tree.path("out/empty-hole")), qint64(0));
    }

    // Members that are not marked sparse (ZIP has no such mark; plain tar stores the zeros):
    // every whole block of zeros is left as a hole, and the file still ends where it should.
    void zeroBlocksBecomeHoles_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::newRow("zip") << "z.zip";
        QTest::newRow("tar") << "t.tar";
        QTest::newRow("tar.gz") << "t.tar.gz";
    }
    void zeroBlocksBecomeHoles()
    {
        QFETCH(QString, archive);
        PelkTest::TempTree tree;
        const QByteArray contents = QByteArray(100'000, 'a') + QByteArray(4 << 20, 0) + QByteArray(100, 'b')
            + QByteArray(1 << 20, 0);
        tree.makeFile(QStringLiteral("src/image.bin"), contents);
        run(QStringLiteral("zip"), {"-q", tree.path("z.zip"), "image.bin"}, tree.path("src"));
        run(QStringLiteral("tar"), {"-cf", tree.path("t.tar"), "image.bin"}, tree.path("src"));
        run(QStringLiteral("tar"), {"-czf", tree.path("t.tar.gz"), "image.bin"}, tree.path("src"));
        ArchiveService::extractNow(tree.url(archive), tree.url("out"), std::nullopt, {});
        QCOMPARE(tree.read("out/image.bin"), contents);
        QVERIFY2(allocated(tree.path("out/image.bin")) <= 256 << 10, qPrintable(QString::number(allocated(tree.path("out/image.bin")))));
    }

    // A map is untrusted like every other field: one out of order, past the real size, not
    // matching the bytes stored or cut short fails, naming the member, and leaves nothing.
    void damagedMapsFail_data()
    {
        QTest::addColumn<QByteArray>("tar");
        QTest::newRow("regions out of order")
            << QByteArray(gnuSparseHeader("m", {{8192, 4}, {0, 4}}, 16384, 8) + padded("abcdefgh"));
        QTest::newRow("a region past the real size")
            << QByteArray(gnuSparseHeader("m", {{0, 4}, {9000, 4}}, 9002, 8) + padded("abcdefgh"));
        QTest::newRow("fewer bytes stored than mapped")
            << QByteArray(gnuSparseHeader("m", {{0, 4}, {4096, 8}}, 8192, 8) + padded("abcdefgh"));
        QByteArray extended = gnuSparseHeader("m", {{0, 1}, {4096, 1}, {8192, 1}, {12288, 1}}, 16384, 5);
        extended[482] = 1;
        QByteArray extension(512, 0);
        extension.replace(0, 11, octal(100));
        extension.replace(12, 11, octal(1));
        QTest::newRow("out of order in an extension block") << QByteArray(extended + extension + padded("abcde"));
        QTest::newRow("pax 1.0 map cut short")
            << QByteArray(paxHeader({{"GNU.sparse.major", "1"}, {"GNU.sparse.minor", "0"}, {"GNU.sparse.name", "m"},
                                     {"GNU.sparse.realsize", "8192"}})
                          + header("GNUSparseFile.1/m", '0', octal(6)) + padded("2\n0\n4\n"));
        QTest::newRow("pax 0.0 length without its offset")
            << QByteArray(paxHeader({{"GNU.sparse.size", "8192"}, {"GNU.sparse.numbytes", "4"}}) + header("m", '0', octal(4))
                          + padded("abcd"));
        QTest::newRow("pax 0.1 odd map")
            << QByteArray(paxHeader({{"GNU.sparse.size", "8192"}, {"GNU.sparse.name", "m"}, {"GNU.sparse.map", "0,4,100"}})
                          + header("GNUSparseFile.1/m", '0', octal(4)) + padded("abcd"));
    }
    void damagedMapsFail()
    {
        QFETCH(QByteArray, tar);
        tar = header("before.txt", '0', octal(2)) + padded("ok") + tar + QByteArray(1024, 0);
        PelkTest::TempTree tree;
        const ArchiveError error = archiveErrorOf([&] { TarArchive::extract(tar, tree.path("x"), std::nullopt); });
        QCOMPARE(error.kind(), ArchiveError::Kind::corruptedArchive);
        QCOMPARE(error.detail(), QStringLiteral("tar sparse map"));
        QCOMPARE(error.member(), QStringLiteral("m"));
        QCOMPARE(error.message(), QStringLiteral("The archive’s item “m” is damaged (its map of holes is damaged)."));
        QVERIFY(!tree.exists(QStringLiteral("x")));
    }
};

PELK_TEST_CLASS(TarHolesTest)
#include "TarHolesTest.moc"
