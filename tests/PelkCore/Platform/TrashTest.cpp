/*
 * Checks moving files and folders to the trash, putting them back, counting them and emptying. An
 * item lies in the trash folder's files/ and a record with its original path and deletion date in
 * info/; moveToTrash returns both places, and restore starts from the record. The tests share the
 * home trash, so init clears it before each of them. Another volume has a trash of its own, and a
 * link standing where a trash or its files/ should be is not followed.
 */
#include "TestRegistry.h"
#include "TempTree.h"

#include "Platform/FileSystemError.h"
#include "Platform/Trash.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

using namespace Pelk;
using PelkTest::TempTree;

namespace {

// A file that cannot be opened reads as empty, like an empty file, so callers look for content
// that is not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden and System bring in dot files and broken links, so a leftover of either kind is seen. A
// folder that does not exist gives an empty list too.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Follows links, and gives 0 when the path cannot be read.
dev_t deviceOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(0);
}

} // namespace

class TrashTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // A test that stopped early may have left a link here. It has to go as a link:
        // removeRecursively would work through the files of the folder it points to.
        const QString home = Trash::homeTrashPath();
        if (QFileInfo(home).isSymLink())
            QFile::remove(home);
        else
            QDir(home).removeRecursively();
    }

    void itemsGoToTheHomeTrashWithTheirExactPath()
    {
        TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("odd dir/Café 100%.txt"), "hello");
        const QString folder = tree.makeDir(QStringLiteral("Photos"));
        tree.makeFile(QStringLiteral("Photos/a.jpg"), "jpeg");

        const TrashedItem item = Trash::moveToTrash(file);
        QCOMPARE(item.originalPath, file);
        QCOMPARE(item.trashedPath, Trash::homeTrashPath() + QStringLiteral("/files/Café 100%.txt"));
        // The five bytes of "hello". A folder has no size at all, not even zero, as the check on
        // Photos below shows.
        QCOMPARE(item.size, std::optional<qint64>(5));
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(readAll(item.trashedPath), QByteArray("hello"));
        // The record holds the absolute path as percent-encoded file name bytes with the slashes
        // kept, and the date to the second without a time zone.
        const QByteArray expected = "[Trash Info]\nPath=" + QFile::encodeName(file).toPercentEncoding("/")
            + "\nDeletionDate=" + item.deletionDate.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "\n";
        QCOMPARE(readAll(item.infoPath), expected);
        // Spelled out by hand, apart from toPercentEncoding: é is C3 A9, the space 20 and the
        // percent sign 25.
        QVERIFY(readAll(item.infoPath).contains("Caf%C3%A9%20100%25.txt"));

        const TrashedItem photos = Trash::moveToTrash(folder);
        QVERIFY(!photos.size);
        QCOMPARE(readAll(photos.trashedPath + QStringLiteral("/a.jpg")), QByteArray("jpeg"));
        // Counts the file and the folder; a.jpg inside Photos is no item of its own.
        QCOMPARE(Trash::itemCount({Trash::homeTrashPath()}), 2);
        QVERIFY(Trash::trashFolders().contains(Trash::homeTrashPath()));
    }

    void sameNamesGetTheirOwnPlaceAndComeBack()
    {
        TempTree tree;
        const QString first = tree.makeFile(QStringLiteral("one/notes.txt"), "1");
        const QString second = tree.makeFile(QStringLiteral("two/notes.txt"), "2");
        const TrashedItem a = Trash::moveToTrash(first);
        const TrashedItem b = Trash::moveToTrash(second);
        QCOMPARE(QFileInfo(a.trashedPath).fileName(), QStringLiteral("notes.txt"));
        // The name in the trash gets its number before the extension, so the file keeps its type.
        QCOMPARE(QFileInfo(b.trashedPath).fileName(), QStringLiteral("notes.2.txt"));

        // The way back comes from the record and not from the name in the trash, so notes.2.txt
        // returns as two/notes.txt. The record goes with it.
        QCOMPARE(Trash::restore(b.infoPath), second);
        QCOMPARE(tree.read(QStringLiteral("two/notes.txt")), QByteArray("2"));
        QVERIFY(!QFileInfo::exists(b.infoPath));

        // Put-back never replaces what stands at the original path now.
        tree.makeFile(QStringLiteral("one/notes.txt"), "new");
        // A try block and not the throwing macro, because the error code matters too. EEXIST tells
        // a caller that the place is taken.
        try {
            Trash::restore(a.infoPath);
            QFAIL("restored over an existing file");
        } catch (const FileSystemError &error) {
            QCOMPARE(error.code(), EEXIST);
        }
        QCOMPARE(tree.read(QStringLiteral("one/notes.txt")), QByteArray("new"));
        // A refused restore leaves the item in the trash, where it can be tried again.
        QCOMPARE(readAll(a.trashedPath), QByteArray("1"));

        // Only a record inside a real trash folder is taken.
        const QString fake = tree.makeFile(QStringLiteral("info/x.trashinfo"), "[Trash Info]\nPath=/etc/passwd\n");
        QVERIFY_THROWS_EXCEPTION(TrashError, Trash::restore(fake));
    }

    // A name of 250 bytes leaves no room for its ".trashinfo" record: the trash keeps it
    // under a shorter name of its own (each one unique), and the record keeps the path whole.
    void longNamesAreShortenedInTheTrashOnly()
    {
        TempTree tree;
        // 240 letters, two bytes for é and five for ".jpeg" make 247. That fits the limit of 255
        // bytes for a name, but ".trashinfo" would bring the record to 257.
        const QString name = QString(240, QLatin1Char('l')) + QStringLiteral("\u00e9.jpeg"); // 247 bytes
        const QString first = tree.makeFile(QStringLiteral("one/") + name, "1");
        const QString second = tree.makeFile(QStringLiteral("two/") + name, "2");
        const TrashedItem a = Trash::moveToTrash(first);
        const TrashedItem b = Trash::moveToTrash(second);
        for (const TrashedItem &item : {a, b}) {
            QVERIFY(QFile::encodeName(QFileInfo(item.infoPath).fileName()).size() <= 255);
            // Shortening cuts the stem and leaves the extension.
            QVERIFY(QFileInfo(item.trashedPath).fileName().endsWith(QStringLiteral(".jpeg")));
        }
        QVERIFY(a.trashedPath != b.trashedPath);
        // The names in the trash no longer tell the two apart for a caller, so the record is
        // looked up by the original path.
        QCOMPARE(Trash::newestRecordOf({Trash::homeTrashPath()}, second), b.infoPath);
        QCOMPARE(Trash::restore(b.infoPath), second);
        QCOMPARE(Trash::restore(a.infoPath), first);
        QCOMPARE(tree.read(QStringLiteral("one/") + name), QByteArray("1"));
        QCOMPARE(tree.read(QStringLiteral("two/") + name), QByteArray("2"));
    }

    void otherVolumesUseTheirOwnTrash()
    {
        const QString shm = QStringLiteral("/dev/shm");
        // /dev/shm serves as the second volume, which it is only when its device differs from the
        // home folder's.
        if (!QFileInfo(shm).isDir() || deviceOf(shm) == deviceOf(QDir::homePath()))
            QSKIP("no second volume to trash on");
        const QString volumeTrash = shm + QStringLiteral("/.Trash-") + QString::number(::geteuid());
        // This has to come before anything is trashed: the cleanup below removes the whole volume
        // trash, which must then be this test's own.
        if (QFileInfo::exists(volumeTrash))
            QSKIP("the volume already has a trash of this user; it is not touched by tests");
        QTemporaryDir dir(shm + QStringLiteral("/pelk-trash-test-XXXXXX"));
        const QString file = dir.path() + QStringLiteral("/report.pdf");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("pdf");
        out.close();

        const TrashedItem item = Trash::moveToTrash(file);
        const auto cleanup = qScopeGuard([&] { QDir(volumeTrash).removeRecursively(); });
        QCOMPARE(item.trashedPath, volumeTrash + QStringLiteral("/files/report.pdf"));
        // Others may not read the trash of a volume that several users share.
        QCOMPARE(QFileInfo(volumeTrash).permissions() & QFileDevice::ReadOther, QFileDevice::Permissions());
        QVERIFY(Trash::trashFolders().contains(volumeTrash));
        // The path is absolute here too, not relative to the volume. It holds only characters that
        // percent-encoding leaves alone, so it can be compared as it is.
        QVERIFY(readAll(item.infoPath).contains(QByteArray("Path=" + QFile::encodeName(file))));

        Trash::empty({volumeTrash});
        QVERIFY(entries(volumeTrash + QStringLiteral("/files")).isEmpty());
        QVERIFY(entries(volumeTrash + QStringLiteral("/info")).isEmpty());
    }

    void emptyingDeletesOnlyInsideTheTrash()
    {
        TempTree outside;
        outside.makeFile(QStringLiteral("precious/data.txt"), "keep");
        TempTree tree;
        tree.makeFile(QStringLiteral("deep/a/b/c/d/file.txt"), "x");
        // The link itself goes to the trash. Emptying must remove it without going into the folder
        // it names.
        tree.makeLink(QStringLiteral("link-to-precious"), outside.path(QStringLiteral("precious")));
        tree.makeFile(QStringLiteral("locked/inside.txt"), "y");
        for (const char *name : {"deep", "link-to-precious", "locked"})
            Trash::moveToTrash(tree.path(QString::fromLatin1(name)));
        // Locked once in the trash: a folder its owner may not write is not moved by rename(2)
        // into another (its ".." would change), but emptying opens it up.
        ::chmod(QFile::encodeName(Trash::homeTrashPath() + QStringLiteral("/files/locked")).constData(), 0500);
        // One for each name moved, the link included.
        QCOMPARE(Trash::itemCount({Trash::homeTrashPath()}), 3);

        // A folder that is no trash is never emptied, even if it looks like one.
        outside.makeFile(QStringLiteral("files/kept.txt"), "k");
        // The folder that is no trash comes first in the list: it is passed over without an
        // exception, and the real trash after it is still emptied.
        Trash::empty({outside.root(), Trash::homeTrashPath()});
        QVERIFY(outside.exists(QStringLiteral("files/kept.txt")));

        // Reached only through the trashed link, so it shows that emptying did not follow it.
        QCOMPARE(outside.read(QStringLiteral("precious/data.txt")), QByteArray("keep"));
        QVERIFY(entries(Trash::homeTrashPath() + QStringLiteral("/files")).isEmpty());
        QVERIFY(entries(Trash::homeTrashPath() + QStringLiteral("/info")).isEmpty());
        QCOMPARE(Trash::itemCount({Trash::homeTrashPath()}), 0);
    }

    void aTrashReplacedByALinkIsNotEntered()
    {
        TempTree outside;
        outside.makeFile(QStringLiteral("files/data.txt"), "keep");
        outside.makeFile(QStringLiteral("info/data.txt.trashinfo"), "keep");
        // init removed the home trash, so it is made by hand with a link in the place of files/.
        QDir().mkpath(Trash::homeTrashPath());
        const QString files = Trash::homeTrashPath() + QStringLiteral("/files");
        QDir(files).removeRecursively();
        QVERIFY(QFile::link(outside.path(QStringLiteral("files")), files));
        Trash::empty({Trash::homeTrashPath()});
        QCOMPARE(outside.read(QStringLiteral("files/data.txt")), QByteArray("keep"));

        // The whole home trash as a link is no trash at all.
        QDir(Trash::homeTrashPath()).removeRecursively();
        QFile::remove(Trash::homeTrashPath());
        QVERIFY(QFile::link(outside.root(), Trash::homeTrashPath()));
        QVERIFY(!Trash::trashFolders().contains(Trash::homeTrashPath()));
        Trash::empty({Trash::homeTrashPath()});
        QCOMPARE(outside.read(QStringLiteral("info/data.txt.trashinfo")), QByteArray("keep"));
        TempTree victim;
        const QString file = victim.makeFile(QStringLiteral("f.txt"), "f");
        // With no usable home trash the move throws, and the file stays where it was.
        QVERIFY_THROWS_EXCEPTION(TrashError, Trash::moveToTrash(file));
        QVERIFY(victim.exists(QStringLiteral("f.txt")));
        // init clears up only before a test and this is the last one, so the link would otherwise
        // stay behind in the home folder.
        QFile::remove(Trash::homeTrashPath());
    }
};

PELK_TEST_CLASS(TrashTest)
#include "TrashTest.moc"
