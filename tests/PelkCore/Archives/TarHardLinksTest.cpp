#include "ArchiveTestSupport.h"
#include "TestRegistry.h"

#include <Archives/ArchiveService.h>
#include <Archives/TarArchive.h>

#include <QSet>

#include <sys/stat.h>

using namespace Pelk;
using namespace ArchiveTest;

namespace {

struct stat statOf(const QString &path)
{
    struct stat st{};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

} // namespace

// A tar hard-link member is a second name of a file the same extraction wrote: a hard link in
// the staged folder, never a copy (an archive of one file and a thousand names would extract
// as a thousand copies), and never a link to anything the archive did not make.
class TarHardLinksTest : public QObject
{
    Q_OBJECT

private slots:
    // One file of 1 MiB and 1,000 link members, extracted as Extract Here does (staged, then
    // moved into place): one file with 1,001 names whose blocks are counted once, not a
    // thousand copies.
    void linkMembersNameOneFile()
    {
        QByteArray data(1 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < data.size(); ++i)
            data[i] = char((i * 131) >> 3);
        QByteArray tar = header("set/big.bin", '0', octal(data.size())) + padded(data);
        for (int i = 0; i < 1000; ++i)
            tar += header("set/name" + QByteArray::number(i), '1', octal(0), {}, "./set//big.bin");
        tar += QByteArray(1024, 0);
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("links.tar"), tar);
        const ExtractResult result = ArchiveService::extractNow(tree.url("links.tar"), tree.url("x"), std::nullopt, {});
        QCOMPARE(result.files().size(), 1001);
        QVERIFY(result.skipped.isEmpty());
        const struct stat file = statOf(tree.path("x/set/big.bin"));
        QCOMPARE(qint64(file.st_nlink), qint64(1001));
        for (int i = 0; i < 1000; i += 37) {
            const struct stat name = statOf(tree.path("x/set/name%1").arg(i));
            QCOMPARE(name.st_ino, file.st_ino);
        }
        QCOMPARE(tree.read("x/set/name999"), data);
        // Every name in the folder is that one file: the tree takes 1 MiB of disk, not 1 GiB.
        const QStringList names = QDir(tree.path("x/set")).entryList(QDir::Files);
        QCOMPARE(names.size(), 1001);
        QSet<ino_t> files;
        for (const QString &name : names)
            files.insert(statOf(tree.path("x/set/") + name).st_ino);
        QCOMPARE(files.size(), 1);
    }

    // The target is looked up among the members this run wrote, by member path: a text that
    // leads out of the destination, names a file that was there before, or names a member
    // not extracted (not chosen) links nothing and is named in the result.
    void linksToAnythingElseArePassedOver_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("up and out") << QByteArray("../outside.txt");
        QTest::newRow("absolute") << QByteArray("OUTSIDE");
        QTest::newRow("a file already in the destination") << QByteArray("before.txt");
        QTest::newRow("a member not chosen") << QByteArray("other.txt");
        QTest::newRow("a folder member") << QByteArray("dir");
    }
    void linksToAnythingElseArePassedOver()
    {
        QFETCH(QByteArray, target);
        PelkTest::TempTree tree;
        const QString outside = tree.makeFile(QStringLiteral("outside.txt"), "secret");
        tree.makeFile(QStringLiteral("dest/before.txt"), "mine");
        if (target == "OUTSIDE")
            target = QFile::encodeName(outside);
        const QByteArray tar = header("dir/", '5', octal(0)) + header("other.txt", '0', octal(5)) + padded("other")
            + header("kept.txt", '0', octal(4)) + padded("kept") + header("link", '1', octal(0), {}, target)
            + QByteArray(1024, 0);
        const QList<ArchiveEntry> chosen = {ArchiveEntry{"dir/", 0, true, {}, "dir/"}, ArchiveEntry{"kept.txt", 4, false, {}, "kept.txt"},
                                            ArchiveEntry{"link", 0, false, {}, "link"}};
        const ExtractResult result = TarArchive::extract(tar, tree.path("dest"), chosen);
        using Kind = ExtractResult::Skipped::Kind;
        QCOMPARE(result.skipped, QList<ExtractResult::Skipped>({{"link", Kind::hardLinkWithoutTarget}}));
        QCOMPARE(treeOf(tree.path("dest")), QStringList({"before.txt", "dir/", "kept.txt"}));
        QCOMPARE(qint64(statOf(outside).st_nlink), qint64(1));
        QCOMPARE(qint64(statOf(tree.path("dest/before.txt")).st_nlink), qint64(1));
    }

    // A name that comes twice holds its last member, a link or a file, as tar leaves it; the
    // file an earlier link shared keeps its contents.
    void namesWrittenAgain()
    {
        const QByteArray tar = header("a", '0', octal(3)) + padded("one") + header("b", '0', octal(3)) + padded("two")
            + header("c", '1', octal(0), {}, "a") + header("c", '1', octal(0), {}, "b")
            + header("c", '1', octal(0), {}, "b") + header("a", '0', octal(5)) + padded("three")
            + header("d", '1', octal(0), {}, "a") + QByteArray(1024, 0);
        PelkTest::TempTree tree;
        const ExtractResult result = TarArchive::extract(tar, tree.path("x"), std::nullopt);
        QCOMPARE(tree.read("x/a"), QByteArray("three"));
        QCOMPARE(tree.read("x/c"), QByteArray("two"));
        QCOMPARE(statOf(tree.path("x/c")).st_ino, statOf(tree.path("x/b")).st_ino);
        QCOMPARE(statOf(tree.path("x/d")).st_ino, statOf(tree.path("x/a")).st_ino);
        QCOMPARE(result.files(), QList<QUrl>({QUrl::fromLocalFile(tree.path("x/b")), QUrl::fromLocalFile(tree.path("x/c")),
                                           QUrl::fromLocalFile(tree.path("x/a")), QUrl::fromLocalFile(tree.path("x/d"))}));
    }
};

PELK_TEST_CLASS(TarHardLinksTest)
#include "TarHardLinksTest.moc"
