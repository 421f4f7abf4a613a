#include "ArchiveTestSupport.h"
#include "TestRegistry.h"

#include <Archives/ArchiveService.h>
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
    return zip ? ZipArchive::extract(data, destination, std::nullopt, options).files()
               : TarArchive::extract(data, destination, std::nullopt, options).files();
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

        // Through a linked folder: refused as an unsafe path (the folder's that leads through
        // the link, found when the staged tree moves into place), nothing lands outside.
        const QByteArray through = zip ? zipOf({{"dir/new.txt", "x"}}) : tarOf({{"dir/new.txt", '0', "x"}});
        const ArchiveError error = archiveErrorOf([&] { extractAny(zip, through, tree.path("dest")); });
        QCOMPARE(error.kind(), ArchiveError::Kind::unsafeEntryPath);
        QCOMPARE(error.detail(), QStringLiteral("dir/"));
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
        // ZIP: a link member is not made either (it is named in the result).
        const QByteArray zip = zipOf({{"@link:l", outside}, {"l/x.txt", "x"}});
        const ExtractResult result = ZipArchive::extract(zip, tree.path("z"), std::nullopt);
        QCOMPARE(result.skipped, QList<ExtractResult::Skipped>({{QStringLiteral("l"), ExtractResult::Skipped::Kind::symbolicLink}}));
        QCOMPARE(treeOf(tree.path("z")), QStringList({"l/", "l/x.txt"}));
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
        const QList<QUrl> written = TarArchive::extract(tar, tree.path("dest"), std::nullopt).files();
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

    // A bomb is output past the destination's free space, found as bytes are produced (for
    // ZIP already from the recorded sizes) before the disk fills; what fits extracts, at any
    // ratio. The destination is a small tmpfs of its own. The bytes repeat one letter, not
    // zeros: whole blocks of zeros are left as holes and take no space (TarHolesTest).
    void outputBeyondFreeSpaceStops()
    {
        PelkTest::TempTree tree;
        const QString mount = tree.makeDir(QStringLiteral("small"));
        if (PelkTest::runTool(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=8m", "tmpfs", mount}) != 0)
            QSKIP("mounting a tmpfs needs root");
        struct Unmount { QString path; ~Unmount() { PelkTest::runTool(QStringLiteral("umount"), {path}); } } unmount{mount};
        const QByteArray zeros(24 << 20, 'A');
        tree.makeFile(QStringLiteral("src/zeros.bin"), zeros);
        tree.makeFile(QStringLiteral("fits/zeros.bin"), QByteArray(2 << 20, 'A'));
        run(QStringLiteral("zip"), {"-q", "-r", tree.path("bomb.zip"), "zeros.bin"}, tree.path("src"));
        run(QStringLiteral("tar"), {"-czf", tree.path("bomb.tar.gz"), "zeros.bin"}, tree.path("src"));
        run(QStringLiteral("zip"), {"-q", "-r", tree.path("fits.zip"), "zeros.bin"}, tree.path("fits"));
        run(QStringLiteral("tar"), {"-czf", tree.path("fits.tar.gz"), "zeros.bin"}, tree.path("fits"));
        for (const char *name : {"bomb.zip", "bomb.tar.gz"}) {
            const QUrl archive = tree.url(QLatin1String(name));
            QCOMPARE(fileErrorOf([&] { ArchiveService::extractNow(archive, QUrl::fromLocalFile(mount + "/out"), std::nullopt, {}); }),
                     ENOSPC);
            QCOMPARE(treeOf(mount), QStringList());
        }
        for (const char *name : {"fits.zip", "fits.tar.gz"}) {
            const QString out = mount + QStringLiteral("/") + QLatin1String(name);
            ArchiveService::extractNow(tree.url(QLatin1String(name)), QUrl::fromLocalFile(out), std::nullopt, {});
            QCOMPARE(QFileInfo(out + "/zeros.bin").size(), qint64(2 << 20));
        }
    }
};

PELK_TEST_CLASS(ExtractionSafetyTest)
#include "ExtractionSafetyTest.moc"
