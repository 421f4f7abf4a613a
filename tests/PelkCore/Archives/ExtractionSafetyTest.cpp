#include "ArchiveTestSupport.h"
#include "TestRegistry.h"

#include <Archives/CompressionEngine.h>
#include <Archives/Crc32.h>
#include <Archives/ExtractionTarget.h>
#include <Archives/GunzipInputStream.h>
#include <Archives/TarArchive.h>
#include <Archives/ZipArchive.h>

#include <cerrno>

using namespace Pelk;
using namespace ArchiveTest;

namespace {

// A tar stream of (path, typeflag, body or link target) members.
QByteArray tarOf(const QList<std::tuple<QByteArray, char, QByteArray>> &members)
{
    QByteArray out;
    for (const auto &[path, type, body] : members) {
        QByteArray block(512, '\0');
        block.replace(0, path.size(), path);
        const QByteArray size = QByteArray::number(type == '2' ? 0 : body.size(), 8).rightJustified(11, '0');
        block.replace(124, 11, size);
        block[156] = type;
        if (type == '2')
            block.replace(157, body.size(), body);
        out += block;
        if (type != '2')
            out += body + QByteArray((512 - body.size() % 512) % 512, '\0');
    }
    return out + QByteArray(1024, '\0');
}

// A ZIP of stored members made by Python's zipfile; a member named "@link:NAME" becomes a
// symbolic-link member NAME whose target is its body.
QByteArray zipOf(const QList<std::pair<QByteArray, QByteArray>> &members)
{
    PelkTest::TempTree tree;
    QString script = QStringLiteral("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\nh=bytes.fromhex\n");
    for (const auto &[name, body] : members) {
        const bool link = name.startsWith("@link:");
        const QString hexName = QString::fromLatin1((link ? name.mid(6) : name).toHex());
        const QString hexBody = QString::fromLatin1(body.toHex());
        if (link) {
            script += QStringLiteral("i=zipfile.ZipInfo(h('%1').decode()); i.create_system=3; i.external_attr=0o120777<<16; "
                                     "z.writestr(i,h('%2'))\n").arg(hexName, hexBody);
        } else {
            script += QStringLiteral("z.writestr(h('%1').decode(),h('%2'))\n").arg(hexName, hexBody);
        }
    }
    script += QStringLiteral("z.close()\n");
    run(QStringLiteral("python3"), {QStringLiteral("-c"), script, tree.path(QStringLiteral("a.zip"))});
    return tree.read(QStringLiteral("a.zip"));
}

QList<QUrl> extractAny(bool zip, const QByteArray &data, const QString &destination, const ExtractOptions &options = {})
{
    return zip ? ZipArchive::extract(data, destination, std::nullopt, options)
               : TarArchive::extract(data, destination, std::nullopt, options);
}

} // namespace

class ExtractionSafetyTest : public QObject
{
    Q_OBJECT

private slots:
    void unsafePathsWriteNothing_data()
    {
        QTest::addColumn<bool>("zip");
        QTest::addColumn<QByteArray>("path");
        for (const QByteArray &path : {QByteArray("../evil.txt"), QByteArray("/etc/x"), QByteArray("a/../../x"),
                                       QByteArray("a\\..\\..\\x"), QByteArray("\\abs")}) {
            QTest::addRow("zip %s", path.constData()) << true << path;
            QTest::addRow("tar %s", path.constData()) << false << path;
        }
    }
    void unsafePathsWriteNothing()
    {
        QFETCH(bool, zip);
        QFETCH(QByteArray, path);
        PelkTest::TempTree tree;
        const QByteArray data = zip ? zipOf({{"first.txt", "safe"}, {path, "evil"}})
                                    : tarOf({{"first.txt", '0', "safe"}, {path, '0', "evil"}});
        const QString destination = tree.path(QStringLiteral("dest/inner"));
        const ArchiveError error = archiveErrorOf([&] { extractAny(zip, data, destination); });
        QCOMPARE(error.kind(), ArchiveError::Kind::unsafeEntryPath);
        QCOMPARE(error.detail(), QString::fromUtf8(path));
        QCOMPARE(treeOf(tree.root()), QStringList());
    }

    void noWriteThroughLinksInTheDestination_data()
    {
        QTest::addColumn<bool>("zip");
        QTest::newRow("zip") << true;
        QTest::newRow("tar") << false;
    }
    void noWriteThroughLinksInTheDestination()
    {
        QFETCH(bool, zip);
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("outside/target.txt"), "original");
        tree.makeDir(QStringLiteral("dest"));
        tree.makeLink(QStringLiteral("dest/dir"), tree.path(QStringLiteral("outside")));
        tree.makeLink(QStringLiteral("dest/file.txt"), tree.path(QStringLiteral("outside/target.txt")));
        ::link(QFile::encodeName(tree.path("outside/target.txt")).constData(), QFile::encodeName(tree.path("dest/hard.txt")).constData());

        // Through a linked folder: refused as an unsafe path (the member's, or for a stream the
        // folder's that leads through the link), nothing lands outside.
        const QByteArray through = zip ? zipOf({{"dir/new.txt", "x"}}) : tarOf({{"dir/new.txt", '0', "x"}});
        const ArchiveError error = archiveErrorOf([&] { extractAny(zip, through, tree.path("dest")); });
        QCOMPARE(error.kind(), ArchiveError::Kind::unsafeEntryPath);
        QCOMPARE(error.detail(), zip ? QStringLiteral("dir/new.txt") : QStringLiteral("dir/"));
        QCOMPARE(treeOf(tree.path("outside")), QStringList({"target.txt"}));

        // Onto a linked file or a hard link: the name is replaced, the target untouched.
        const QByteArray onto = zip ? zipOf({{"file.txt", "new"}, {"hard.txt", "new"}})
                                    : tarOf({{"file.txt", '0', "new"}, {"hard.txt", '0', "new"}});
        ExtractOptions keep;
        keep.replaceExisting = false;
        QCOMPARE(fileErrorOf([&] { extractAny(zip, onto, tree.path("dest"), keep); }), EEXIST);
        QCOMPARE(tree.read("outside/target.txt"), QByteArray("original"));
        extractAny(zip, onto, tree.path("dest"));
        QCOMPARE(tree.read("outside/target.txt"), QByteArray("original"));
        QCOMPARE(tree.read("dest/file.txt"), QByteArray("new"));
        QCOMPARE(tree.read("dest/hard.txt"), QByteArray("new"));
        QVERIFY(!QFileInfo(tree.path("dest/file.txt")).isSymLink());
        QCOMPARE(treeOf(tree.path("dest")), QStringList({"dir", "file.txt", "hard.txt"}));
    }

    void linksMadeByTheArchiveAreNeverFollowed()
    {
        PelkTest::TempTree tree;
        tree.makeDir(QStringLiteral("outside"));
        const QByteArray outside = tree.path(QStringLiteral("outside")).toUtf8();
        // Tar: link members are not made, so the next member's folder is a real one.
        TarArchive::extract(tarOf({{"l", '2', outside}, {"l/x.txt", '0', "x"}}), tree.path("t"), std::nullopt);
        QCOMPARE(treeOf(tree.path("t")), QStringList({"l/", "l/x.txt"}));
        // ZIP: a link member is written as a plain file, so nothing can be placed below it.
        const QByteArray zip = zipOf({{"@link:l", outside}, {"l/x.txt", "x"}});
        QCOMPARE(fileErrorOf([&] { ZipArchive::extract(zip, tree.path("z"), std::nullopt); }), ENOTDIR);
        QVERIFY(!QFileInfo(tree.path("z/l")).isSymLink());
        QCOMPARE(treeOf(tree.path("outside")), QStringList());
    }

    void replaceOptionAndFolders()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("dest/a/keep.txt"), "mine");
        const QByteArray tar = tarOf({{"a/", '5', ""}, {"a/keep.txt", '0', "theirs"}, {"b/new.txt", '0', "new"}});
        ExtractOptions keep;
        keep.replaceExisting = false;
        QCOMPARE(fileErrorOf([&] { TarArchive::extract(tar, tree.path("dest"), std::nullopt, keep); }), EEXIST);
        QCOMPARE(tree.read("dest/a/keep.txt"), QByteArray("mine"));
        // Existing folders are fine either way; by default files are replaced.
        const QList<QUrl> written = TarArchive::extract(tar, tree.path("dest"), std::nullopt);
        QCOMPARE(written, QList<QUrl>({QUrl::fromLocalFile(tree.path("dest/a/keep.txt")), QUrl::fromLocalFile(tree.path("dest/b/new.txt"))}));
        QCOMPARE(tree.read("dest/a/keep.txt"), QByteArray("theirs"));
        QCOMPARE(treeOf(tree.path("dest")), QStringList({"a/", "a/keep.txt", "b/", "b/new.txt"}));
    }

    void damagedStreamsLeaveNothing()
    {
        // A tar.gz whose data stops in the middle of its second member: the first member has
        // been decoded by then, yet nothing stays behind, not even the destination made for it.
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("keep/old.txt"), "old");
        const QByteArray tar = tarOf({{"one.txt", '0', QByteArray(5000, '1')}, {"two.txt", '0', QByteArray(90000, '2')}});
        const QByteArray gz = CompressionEngine::gzip(tar);
        const QByteArray cut = gz.left(gz.size() / 2);
        const MemoryByteSource source(cut);
        GunzipInputStream stream(source);
        QCOMPARE(archiveErrorOf([&] { TarArchive::extract(stream, tree.path("new/dest"), std::nullopt); }).kind(),
                 ArchiveError::Kind::compressionFailed);
        QCOMPARE(archiveErrorOf([&] { TarArchive::extract(tar.left(3000), tree.path("keep"), std::nullopt); }).detail(),
                 QStringLiteral("tar body overflow"));
        QCOMPARE(treeOf(tree.root()), QStringList({"keep/", "keep/old.txt"}));
    }

    void extractionBombsStop()
    {
        PelkTest::TempTree tree;
        // Many honest-looking members that add up past the limit.
        QList<std::pair<QByteArray, QByteArray>> members;
        for (int i = 0; i < 4; ++i)
            members.append({"part" + QByteArray::number(i), QByteArray(300000, 'z')});
        PelkTest::TempTree source;
        for (const auto &[name, body] : members)
            source.makeFile(QString::fromLatin1(name), body);
        run(QStringLiteral("zip"), {"-q", "-r", tree.path("many.zip"), "."}, source.root());
        ExtractOptions small;
        small.inflateLimit = 1000000;
        const ArchiveError error = archiveErrorOf([&] { ZipArchive::extract(tree.read("many.zip"), tree.path("z"), std::nullopt, small); });
        QCOMPARE(error.detail(), QStringLiteral("inflated data exceeds limit"));
    }
};

PELK_TEST_CLASS(ExtractionSafetyTest)
#include "ExtractionSafetyTest.moc"
