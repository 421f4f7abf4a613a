/*
 * Runs FileOps against real files to show that renames, moves, copies and removals replace
 * nothing, follow no links and leave no partial copy behind when they fail. The usual pattern is
 * to build items in a TempTree, take a snapshot with describe or namesIn, run the operation and
 * compare again; errorCode turns a thrown FileSystemError into a number to compare. Moves across
 * volumes use a folder in /dev/shm, and tests or parts of tests that need it, FUSE or root are
 * skipped where those are lacking. Permission cases run under another user, one of them through
 * the helper process moveWithALockedMember.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;

namespace {

// The result is a temporary that lives to the end of the full expression, so enc(path).constData()
// may be passed straight to a system call but its pointer must not be kept.
QByteArray enc(const QString &path)
{
    return QFile::encodeName(path);
}

// readlink writes no terminating zero, so the string is built from the returned length. Anything
// that cannot be read as a link gives an empty string, and a target is read up to 4096 bytes.
QString linkTarget(const QString &path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return n < 0 ? QString() : QFile::decodeName(QByteArray(buffer, n));
}

// lstat describes a link itself, not what it points to. The struct is zeroed first, so a path that
// cannot be read gives mode 0 and times of 0 instead of leftover memory.
struct stat statOf(const QString &path)
{
    struct stat st {};
    ::lstat(enc(path).constData(), &st);
    return st;
}

// The access time is set apart from the modification time so that a copy mixing up the two is
// noticed: 1234567890 s and 123456789 ns give an access time of 1234567790 s and 61728394 ns.
// AT_SYMLINK_NOFOLLOW puts the times on a link itself.
void setTimes(const QString &path, time_t seconds, long nanoseconds)
{
    const struct timespec times[2] = {{seconds - 100, nanoseconds / 2}, {seconds, nanoseconds}};
    ::utimensat(AT_FDCWD, enc(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

// Hidden brings out leftover .pelk-partial items, and System brings out dangling links and FIFOs,
// which QDir otherwise leaves out. The order by name lets lists be compared directly.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Gives the file new bytes of the same size: written in place with its time put back (only its
// change time tells), or saved anew as editors do (written beside it, renamed over it, with its
// time: only its inode and change time tell).
void changeSource(const QString &path, const QString &how)
{
    // The times must be read before the write, which changes the modification time that is to be
    // put back.
    const struct stat before = statOf(path);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    const QString written = how == QLatin1String("saved anew") ? path + QStringLiteral(".new") : path;
    QFile file(written);
    // ReadWrite opens without truncating, so in the in-place case the same inode gets its bytes
    // overwritten from the start and keeps its size; in the other case it creates the new file.
    if (!file.open(QIODevice::ReadWrite) || file.write(QByteArray(before.st_size, 'z')) != before.st_size)
        qFatal("the source could not be changed");
    // Closing flushes the buffered bytes. Done after utimensat, that write would set the
    // modification time to now again.
    file.close();
    ::utimensat(AT_FDCWD, enc(written).constData(), times, 0);
    if (written != path)
        ::rename(enc(written).constData(), enc(path).constData());
}

// Returns 0 when nothing was thrown, so a test can compare success and failure alike. Exceptions
// other than FileSystemError pass through to the caller.
template<typename F>
int errorCode(F &&operation)
{
    try {
        operation();
    } catch (const FileSystemError &error) {
        return error.code();
    }
    return 0;
}

// A snapshot of a tree: every item's kind, mode, modification time (nanoseconds), link target and
// contents. Access times are left out: reading the tree changes them.
QStringList describe(const QString &root)
{
    QStringList lines;
    // A std::function, because the lambda has to call itself by name. The relative path starts at
    // "." for any root, which makes the snapshots of a tree and of its copy elsewhere comparable.
    const std::function<void(const QString &, const QString &)> walk = [&](const QString &path, const QString &relative) {
        const struct stat st = statOf(path);
        // st_mode holds the file type as well as the permissions, so a.txt of the rich tree reads
        // "./a.txt mode=100640 mtime=1234567890.123456789". The nanoseconds are not padded: 1 ns
        // prints as ".1", which is enough for comparing but is not a decimal fraction.
        QString line = relative + QStringLiteral(" mode=") + QString::number(st.st_mode, 8) + QStringLiteral(" mtime=")
            + QString::number(st.st_mtim.tv_sec) + QLatin1Char('.') + QString::number(st.st_mtim.tv_nsec);
        // Links are recorded and not entered. The rich tree holds a link to the root above it,
        // which would otherwise make the walk go round for ever.
        if (S_ISLNK(st.st_mode)) {
            line += QStringLiteral(" -> ") + linkTarget(path);
        } else if (S_ISREG(st.st_mode)) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            line += QStringLiteral(" data=") + QString::number(qHash(file.readAll()));
        }
        lines << line;
        if (S_ISDIR(st.st_mode)) {
            for (const QString &name : namesIn(path))
                walk(path + QLatin1Char('/') + name, relative + QLatin1Char('/') + name);
        }
    };
    walk(root, QStringLiteral("."));
    return lines;
}

// A tree with what a copy must carry over: modes, nanosecond times, links (relative, absolute,
// dangling), an empty folder, and a file larger than one copy chunk.
QString makeRichTree(PelkTest::TempTree &tree, const QString &name)
{
    const QString root = tree.makeDir(name);
    tree.makeFile(name + QStringLiteral("/a.txt"), "alpha");
    tree.makeFile(name + QStringLiteral("/sub/b.bin"), QByteArray(17 * 1024 * 1024 + 3, 'b'));
    // The mode set below is 0400, so even the owner may not open the file for writing; a copy has
    // to put the contents in before it applies such a mode.
    tree.makeFile(name + QStringLiteral("/sub/secret"), "s");
    tree.makeDir(name + QStringLiteral("/empty"));
    tree.makeLink(name + QStringLiteral("/rel"), QStringLiteral("sub/b.bin"));
    tree.makeLink(name + QStringLiteral("/abs"), tree.root());
    tree.makeLink(name + QStringLiteral("/dangling"), QStringLiteral("nowhere"));
    ::chmod(enc(root + QStringLiteral("/a.txt")).constData(), 0640);
    ::chmod(enc(root + QStringLiteral("/sub/secret")).constData(), 0400);
    ::chmod(enc(root + QStringLiteral("/sub")).constData(), 0750);
    ::chmod(enc(root + QStringLiteral("/empty")).constData(), 0555);
    // Times come last because creating an entry changes the modification time of its folder.
    // Anything added to the tree after this point would disturb the folder times set here.
    setTimes(root + QStringLiteral("/a.txt"), 1234567890, 123456789);
    setTimes(root + QStringLiteral("/sub/b.bin"), 1000000000, 1);
    setTimes(root + QStringLiteral("/rel"), 1100000000, 5);
    setTimes(root + QStringLiteral("/sub"), 1200000000, 999999999);
    setTimes(root + QStringLiteral("/empty"), 1300000000, 42);
    setTimes(root, 1400000000, 7);
    return root;
}

// The order is relied on: nothingIsEverReplaced casts a row's number to Kind, and the kinds array
// of its data names the same numbers.
enum class Kind { File, EmptyFolder, FullFolder, Link, DanglingLink };

void makeItem(const QString &root, const QString &name, Kind kind)
{
    const QString path = root + QLatin1Char('/') + name;
    switch (kind) {
    case Kind::File: {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("item");
        break;
    }
    case Kind::EmptyFolder: QDir().mkpath(path); break;
    case Kind::FullFolder:
        QDir().mkpath(path);
        makeItem(path, QStringLiteral("inside"), Kind::File);
        break;
    // QFile::link takes the target first. The link leads to the very folder that holds it, so code
    // that follows it ends up back among the test's own items.
    case Kind::Link: QFile::link(root, path); break;
    case Kind::DanglingLink: QFile::link(QStringLiteral("missing"), path); break;
    }
}

} // namespace

// Moves arguments[0] to arguments[1]; 0 when only the member of root's folder stays, named.
PELK_TEST_HELPER(moveWithALockedMember)
{
    // The return value tells the calling test what happened: 0 as expected, 1 the move took
    // everything, 2 other items were kept, 3 the message differs, 4 some other error. The
    // SourceKeptError handler stands first because handlers are tried in order.
    try {
        FileOps::moveNoReplace(arguments.value(0), arguments.value(1));
        return 1;
    } catch (const SourceKeptError &error) {
        // The kept item is named by its path below the item moved, not by a full path, together
        // with the error that stopped its removal.
        const KeptItem stuck{QStringLiteral("locked/roots"), KeptItem::Why::notRemoved, EACCES};
        if (error.items() != QList<KeptItem>{stuck})
            return 2;
        return error.message() == QStringLiteral("“item” was moved except for 1 item that couldn’t be removed: “locked/roots” (permission denied).")
            ? 0
            : 3;
    } catch (const PelkError &) {
        return 4;
    }
}

// The tests share one folder on the other volume, m_otherVolume, and some compare its whole
// listing. A test that puts something there must take it away again, or a later one finds an item
// it does not expect.
class FileOpsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_otherVolume{QStringLiteral("/dev/shm/pelk-test-XXXXXX")};

    bool otherVolumeUsable()
    {
        // A valid folder is not enough: if /dev/shm were on the same device as the temporary
        // folder, a plain rename would succeed and the copying path would go untested.
        return m_otherVolume.isValid() && statOf(m_otherVolume.path()).st_dev != statOf(QDir::tempPath()).st_dev;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!otherVolumeUsable())
            qWarning("no second volume at /dev/shm: moves across volumes are not tested");
    }

    void nothingIsEverReplaced_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("otherVolume");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("target");
        // The index is the operation number the test branches on: 0 renames, 1 moves and 2 copies.
        const char *operations[] = {"rename", "move", "copy"};
        const char *kinds[] = {"file", "empty folder", "full folder", "link", "dangling link"};
        for (int op = 0; op < 3; ++op) {
            for (bool other : {false, true}) {
                // A rename to another volume fails with EXDEV whatever the target is;
                // renameStaysOnItsVolume covers that. What remains is 15 rows for rename and 30
                // each for move and copy, 75 in all.
                if (other && op == 0)
                    continue;
                // The sources are a file, a full folder and a dangling link; the targets run
                // through all five kinds.
                for (int source : {0, 2, 4}) {
                    for (int target = 0; target < 5; ++target) {
                        QTest::addRow("%s %s over %s%s", operations[op], kinds[source], kinds[target], other ? " on another volume" : "")
                            << op << other << source << target;
                    }
                }
            }
        }
    }

    void nothingIsEverReplaced()
    {
        QFETCH(int, operation);
        QFETCH(bool, otherVolume);
        QFETCH(int, source);
        QFETCH(int, target);
        if (otherVolume && !otherVolumeUsable())
            QSKIP("no second volume");
        PelkTest::TempTree tree;
        // A folder of its own, not m_otherVolume, so that the listing compared at the end holds
        // nothing but this row's target.
        QTemporaryDir shm(QStringLiteral("/dev/shm/pelk-test-XXXXXX"));
        const QString targetRoot = otherVolume ? shm.path() : tree.root();
        makeItem(tree.root(), QStringLiteral("src"), Kind(source));
        makeItem(targetRoot, QStringLiteral("dst"), Kind(target));
        const QString src = tree.path(QStringLiteral("src"));
        const QString dst = targetRoot + QStringLiteral("/dst");
        const QStringList before = describe(src) + describe(dst);
        // The listing of the target's folder is kept too, since describe looks only at the two
        // items and would miss a temporary left beside them.
        const QStringList rootBefore = namesIn(targetRoot);

        const int code = errorCode([&] {
            if (operation == 0)
                FileOps::renameNoReplace(src, dst);
            else if (operation == 1)
                FileOps::moveNoReplace(src, dst);
            else
                FileOps::copyNoReplace(src, dst);
        });
        // EEXIST is expected for a dangling link as well. An existence check that follows links
        // would find nothing there and let the link be replaced.
        QCOMPARE(code, EEXIST);
        QCOMPARE(describe(src) + describe(dst), before);
        QCOMPARE(namesIn(targetRoot), rootBefore);
    }

    void renameStaysOnItsVolume()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("a/f"), "x");
        FileOps::renameNoReplace(tree.path(QStringLiteral("a")), tree.path(QStringLiteral("b")));
        QCOMPARE(tree.read(QStringLiteral("b/f")), QByteArray("x"));
        QVERIFY(!tree.exists(QStringLiteral("a")));
        if (!otherVolumeUsable())
            QSKIP("no second volume");
        // Unlike moveNoReplace, a rename does not fall back to copying: it reports EXDEV and the
        // source stays.
        QCOMPARE(errorCode([&] { FileOps::renameNoReplace(tree.path(QStringLiteral("b")), m_otherVolume.filePath(QStringLiteral("b"))); }), EXDEV);
        QVERIFY(tree.exists(QStringLiteral("b/f")));
    }

    // A FUSE file system that refuses RENAME_NOREPLACE (bindfs does): files still move
    // without replacing, through a hard link; a folder cannot be moved safely and is refused.
    void fileSystemWithoutNoReplaceFallsBackToLinks()
    {
        if (!QFile::exists(QStringLiteral("/usr/bin/bindfs")) || !QFile::exists(QStringLiteral("/dev/fuse")))
            QSKIP("bindfs or FUSE not available");
        PelkTest::TempTree tree;
        const QString backing = tree.makeDir(QStringLiteral("backing"));
        const QString mount = tree.makeDir(QStringLiteral("mount"));
        if (PelkTest::runTool(QStringLiteral("/usr/bin/bindfs"), {backing, mount}) != 0)
            QSKIP("FUSE mounts are not permitted here");
        // Declared after the tree and so destroyed before it: the mount is gone by the time the
        // temporary folder is removed.
        const auto unmount = qScopeGuard([&] { PelkTest::runTool(QStringLiteral("/bin/umount"), {mount}); });
        // Makes sure the mount is really in place; otherwise everything below would run on the
        // ordinary file system and prove nothing about the fallback.
        QVERIFY(statOf(mount).st_dev != statOf(backing).st_dev);

        QFile file(mount + QStringLiteral("/a"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a");
        file.close();
        QDir().mkpath(mount + QStringLiteral("/folder/inner"));
        makeItem(mount, QStringLiteral("taken"), Kind::File);

        FileOps::renameNoReplace(mount + QStringLiteral("/a"), mount + QStringLiteral("/b"));
        FileOps::moveNoReplace(mount + QStringLiteral("/b"), mount + QStringLiteral("/c"));
        QCOMPARE(namesIn(mount), (QStringList{QStringLiteral("c"), QStringLiteral("folder"), QStringLiteral("taken")}));
        QCOMPARE(statOf(backing + QStringLiteral("/c")).st_nlink, nlink_t(1)); // the link went again
        QCOMPARE(errorCode([&] { FileOps::moveNoReplace(mount + QStringLiteral("/c"), mount + QStringLiteral("/taken")); }), EEXIST);
        // A folder cannot be given a hard link, so the way that worked for the file is not open to
        // it and the refusal is EOPNOTSUPP.
        QCOMPARE(errorCode([&] { FileOps::renameNoReplace(mount + QStringLiteral("/folder"), mount + QStringLiteral("/moved")); }), EOPNOTSUPP);
        // A destination inside the folder itself is reported as EINVAL even here, ahead of the
        // missing support.
        QCOMPARE(errorCode([&] { FileOps::renameNoReplace(mount + QStringLiteral("/folder"), mount + QStringLiteral("/folder/inner/x")); }), EINVAL);
        QCOMPARE(namesIn(mount), (QStringList{QStringLiteral("c"), QStringLiteral("folder"), QStringLiteral("taken")}));
        QCOMPARE(namesIn(mount + QStringLiteral("/folder")), QStringList{QStringLiteral("inner")});
    }

    void folderIntoItselfIsRefused()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("a/inner/f"), "x");
        tree.makeLink(QStringLiteral("via"), tree.path(QStringLiteral("a/inner")));
        const QStringList before = describe(tree.root());
        // The second destination goes through a link that leads into a/inner. Comparing path texts
        // would not notice that it lies inside the source.
        for (const QString &dst : {tree.path(QStringLiteral("a/inner/copy")), tree.path(QStringLiteral("via/copy")), tree.path(QStringLiteral("a/copy"))}) {
            QCOMPARE(errorCode([&] { FileOps::moveNoReplace(tree.path(QStringLiteral("a")), dst); }), EINVAL);
            QCOMPARE(errorCode([&] { FileOps::copyNoReplace(tree.path(QStringLiteral("a")), dst); }), EINVAL);
        }
        QCOMPARE(describe(tree.root()), before);
        try {
            // The loop above has already shown that this same call throws; only the wording is
            // checked here.
            FileOps::copyNoReplace(tree.path(QStringLiteral("a")), tree.path(QStringLiteral("a/inner/copy")));
        } catch (const FileSystemError &error) {
            QCOMPARE(error.message(), QStringLiteral("“a” couldn’t be copied because the destination is inside it."));
        }
    }

    void missingDestinationFolderIsNamed()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("f"), "x");
        // Both operations must blame the missing folder, not the source, which exists. The case
        // after the loop is the reverse: there the source is what is missing, and the message
        // names it.
        for (int op = 0; op < 2; ++op) {
            try {
                if (op == 0)
                    FileOps::moveNoReplace(tree.path(QStringLiteral("f")), tree.path(QStringLiteral("gone/f")));
                else
                    FileOps::copyNoReplace(tree.path(QStringLiteral("f")), tree.path(QStringLiteral("gone/f")));
                QFAIL("no error");
            } catch (const FileSystemError &error) {
                QCOMPARE(error.message(), QStringLiteral("The folder “gone” doesn’t exist."));
            }
        }
        try {
            FileOps::moveNoReplace(tree.path(QStringLiteral("nothing")), tree.path(QStringLiteral("g")));
            QFAIL("no error");
        } catch (const FileSystemError &error) {
            QCOMPARE(error.message(), QStringLiteral("“nothing” couldn’t be moved because there is no such file."));
        }
    }

    void copyKeepsEverything()
    {
        PelkTest::TempTree tree;
        const QString src = makeRichTree(tree, QStringLiteral("src"));
        const QStringList before = describe(src);
        // Read after describe, because describe opens a.txt and reading may move its access time.
        const struct timespec accessed = statOf(src + QStringLiteral("/a.txt")).st_atim;
        qint64 reported = 0;
        FileOps::copyNoReplace(src, tree.path(QStringLiteral("dst")), {}, [&](qint64 bytes) {
            reported += bytes;
            return true;
        });
        // Read before describe opens the copy, for the same reason: afterwards the access time
        // might be that of the test's own reading.
        const struct timespec copied = statOf(tree.path(QStringLiteral("dst/a.txt"))).st_atim;
        QCOMPARE(describe(tree.path(QStringLiteral("dst"))), before);
        QCOMPARE(describe(src), before);
        QCOMPARE(copied.tv_sec, accessed.tv_sec);
        QCOMPARE(copied.tv_nsec, accessed.tv_nsec);
        // The progress steps add up to the file contents alone: 5 for "alpha", 17825795 for b.bin
        // and 1 for secret, 17825801 in all. Folders and links add nothing.
        QCOMPARE(reported, qint64(5 + 17 * 1024 * 1024 + 3 + 1));
        QCOMPARE(namesIn(tree.root()), (QStringList{QStringLiteral("dst"), QStringLiteral("src")}));
        // The absolute link still points at the tree's root: nothing below it was copied.
        QCOMPARE(namesIn(tree.path(QStringLiteral("dst"))).size(), 6);
    }

    void setIdBitsAreNotCopied()
    {
        PelkTest::TempTree tree;
        const QString tool = tree.makeFile(QStringLiteral("tool"), "#!/bin/sh\n");
        ::chmod(enc(tool).constData(), 06755);
        FileOps::copyNoReplace(tool, tree.path(QStringLiteral("copy")));
        // The mask drops the file type and keeps the twelve permission bits: 06755 on the source
        // must arrive as 0755, without set-user-ID and set-group-ID.
        QCOMPARE(statOf(tree.path(QStringLiteral("copy"))).st_mode & 07777, mode_t(0755));
    }

    void moveAcrossVolumesCopiesThenRemoves()
    {
        if (!otherVolumeUsable())
            QSKIP("no second volume");
        PelkTest::TempTree tree;
        const QString src = makeRichTree(tree, QStringLiteral("src"));
        // A second name of a file: removing the first one changes the file's change time,
        // which is no change of the file's own.
        QCOMPARE(::link(enc(src + QStringLiteral("/a.txt")).constData(), enc(src + QStringLiteral("/sub/again.txt")).constData()), 0);
        const QStringList before = describe(src);
        const QString dst = m_otherVolume.filePath(QStringLiteral("moved"));
        qint64 reported = 0;
        FileOps::moveNoReplace(src, dst, {}, [&](qint64 bytes) {
            reported += bytes;
            return true;
        });
        QCOMPARE(describe(dst), before);
        QVERIFY(!tree.exists(QStringLiteral("src")));
        // again.txt is a second name of a.txt, yet its 5 bytes are reported once more, which makes
        // 17825806.
        QCOMPARE(reported, qint64(5 + 17 * 1024 * 1024 + 3 + 1 + 5));
        QCOMPARE(namesIn(m_otherVolume.path()), QStringList{QStringLiteral("moved")});

        // A lone link moves as a link.
        tree.makeLink(QStringLiteral("link"), QStringLiteral("../elsewhere"));
        FileOps::moveNoReplace(tree.path(QStringLiteral("link")), m_otherVolume.filePath(QStringLiteral("link")));
        QCOMPARE(linkTarget(m_otherVolume.filePath(QStringLiteral("link"))), QStringLiteral("../elsewhere"));
        QVERIFY(!tree.exists(QStringLiteral("link")));
        // The folder on the other volume outlives this test, so both moved items are removed for
        // the tests that list it.
        FileOps::removeTree(dst);
        FileOps::removeTree(m_otherVolume.filePath(QStringLiteral("link")));
    }

    // A move across volumes outside the queue (New Folder with Selection, a paste through the
    // URL scheme): a file changed after its copy was made (its size kept) stays where it was,
    // with the folder that holds it; the rest moves, and the error names what stayed.
    void moveAcrossVolumesKeepsWhatChangedAfterItsCopy_data()
    {
        // changeSource compares this text: "saved anew" replaces the file by a rename, and any
        // other text writes in place.
        QTest::addColumn<QString>("how");
        QTest::newRow("rewritten, time put back") << QStringLiteral("rewritten, time put back");
        QTest::newRow("saved anew by an editor") << QStringLiteral("saved anew");
    }
    void moveAcrossVolumesKeepsWhatChangedAfterItsCopy()
    {
        QFETCH(QString, how);
        if (!otherVolumeUsable())
            QSKIP("no second volume");
        PelkTest::TempTree tree;
        // The time lies well in the past so that a finished copy can be told from one still being
        // written, which carries the present time.
        const struct timespec old[2] = {{1600000000, 0}, {1600000000, 0}};
        for (const char *name : {"a.txt", "b.txt", "c.txt"}) {
            const QString path = tree.makeFile(QStringLiteral("src/") + QLatin1String(name), QByteArray(1000, name[0]));
            ::utimensat(AT_FDCWD, enc(path).constData(), old, 0);
        }
        const QString dst = m_otherVolume.filePath(QStringLiteral("moved"));
        // Runs however the test ends, also after a failed comparison, and keeps the shared folder
        // empty for the others.
        auto removeCopy = qScopeGuard([&] { FileOps::removeTree(dst); });
        // Each step is one file's bytes; by the second, the first file's copy stands complete
        // (its times set) in the hidden copy being built.
        QString changed;
        const auto progress = [&](qint64) {
            const QStringList partials = QDir(m_otherVolume.path()).entryList({QStringLiteral(".pelk-partial-*")}, QDir::Dirs | QDir::Hidden);
            // The empty list stands in when there is no partial copy yet or a file has already
            // been changed. It keeps first() from being called on an empty list and limits the
            // change to one file.
            for (const QString &name : partials.isEmpty() || !changed.isEmpty() ? QStringList() : namesIn(m_otherVolume.filePath(partials.first()))) {
                // The old modification time on the copy shows that its contents and times are
                // complete. The order of copying is not assumed: whichever file is found finished
                // is the one changed.
                if (statOf(m_otherVolume.filePath(partials.first() + u'/' + name)).st_mtim.tv_sec == old[1].tv_sec) {
                    changed = name;
                    changeSource(tree.path(QStringLiteral("src/") + name), how);
                    break;
                }
            }
            return true;
        };
        try {
            FileOps::moveNoReplace(tree.path(QStringLiteral("src")), dst, {}, progress);
            QFAIL("the move took everything");
        } catch (const SourceKeptError &error) {
            QCOMPARE(error.kept(), QStringList{changed});
            QCOMPARE(error.message(), QStringLiteral("Some items in “src” weren’t moved because they changed after they were copied; they stay where they were."));
        }
        QVERIFY(!changed.isEmpty());
        // The source folder itself stays because it still holds the changed file; the two others
        // have gone.
        QCOMPARE(namesIn(tree.path(QStringLiteral("src"))), QStringList{changed});
        QCOMPARE(tree.read(QStringLiteral("src/") + changed), QByteArray(1000, 'z'));
        QCOMPARE(namesIn(dst), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")}));
        // The copy keeps the bytes from before the change: if b.txt was changed, the copy holds
        // 1000 times "b" and the source 1000 times "z".
        QCOMPARE(PelkTest::readFile(dst + u'/' + changed), QByteArray(1000, changed.at(0).toLatin1()));
    }

    void specialFilesAreRefusedWithoutBlocking()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("src/a"), "a");
        // Opening a FIFO for reading waits until a writer appears, and here none ever does, so an
        // operation that opened it would hang the test instead of failing it.
        QCOMPARE(::mkfifo(enc(tree.path(QStringLiteral("src/pipe"))).constData(), 0644), 0);
        const QStringList before = describe(tree.path(QStringLiteral("src")));
        const QStringList names = namesIn(tree.root());
        try {
            FileOps::copyNoReplace(tree.path(QStringLiteral("src")), tree.path(QStringLiteral("dst")));
            QFAIL("copied a pipe");
        } catch (const FileSystemError &error) {
            QCOMPARE(error.code(), EOPNOTSUPP);
            // The error names the pipe inside the tree, not the folder that was to be copied.
            QCOMPARE(error.path(), tree.path(QStringLiteral("src/pipe")));
        }
        QCOMPARE(errorCode([&] { FileOps::copyNoReplace(tree.path(QStringLiteral("src/pipe")), tree.path(QStringLiteral("p2"))); }), EOPNOTSUPP);
        QCOMPARE(describe(tree.path(QStringLiteral("src"))), before);
        QCOMPARE(namesIn(tree.root()), names);
        // A plain return, not a skip: the copying half has already been checked and should count
        // as passed.
        if (!otherVolumeUsable())
            return;
        QCOMPARE(errorCode([&] { FileOps::moveNoReplace(tree.path(QStringLiteral("src")), m_otherVolume.filePath(QStringLiteral("src"))); }), EOPNOTSUPP);
        QCOMPARE(describe(tree.path(QStringLiteral("src"))), before);
        QCOMPARE(namesIn(tree.root()), names);
        QCOMPARE(namesIn(m_otherVolume.path()), QStringList());
    }

    void cancelledCopiesLeaveNothing_data()
    {
        QTest::addColumn<bool>("move");
        // 0 cancels before the operation starts, a positive number cancels in that progress call,
        // and -1 never touches the token but makes the progress function return false.
        QTest::addColumn<int>("cancelAfter");
        QTest::newRow("copy, token fired before") << false << 0;
        QTest::newRow("copy, during the big file") << false << 2;
        QTest::newRow("copy, progress says stop") << false << -1;
        QTest::newRow("move across volumes, during the big file") << true << 2;
    }

    void cancelledCopiesLeaveNothing()
    {
        QFETCH(bool, move);
        QFETCH(int, cancelAfter);
        if (move && !otherVolumeUsable())
            QSKIP("no second volume");
        PelkTest::TempTree tree;
        const QString src = makeRichTree(tree, QStringLiteral("src"));
        const QStringList before = describe(src);
        const QString folder = move ? m_otherVolume.path() : tree.root();
        const QStringList namesBefore = namesIn(folder);
        CancellationSource source;
        if (cancelAfter == 0)
            source.cancel();
        int calls = 0;
        const FileOps::CopyProgress progress = [&](qint64) {
            // With -1 the count never matches, so the source is not cancelled and only the
            // returned false can stop the copy. With 2 the function goes on returning true, so
            // only the token can.
            if (++calls == cancelAfter)
                source.cancel();
            return cancelAfter >= 0;
        };
        const QString dst = folder + QStringLiteral("/dst");
        QVERIFY_THROWS_EXCEPTION(CancelledError, move ? FileOps::moveNoReplace(src, dst, source.token(), progress)
                                                      : FileOps::copyNoReplace(src, dst, source.token(), progress));
        // Neither the destination nor a hidden partial copy may remain, and the source must be
        // unchanged, which for a move means nothing was removed early.
        QCOMPARE(namesIn(folder), namesBefore);
        QCOMPARE(describe(src), before);
    }

    void removeTreeNeverFollowsLinks()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("outside/keep"), "k");
        tree.makeFile(QStringLiteral("doomed/deep/er/f"), "f");
        tree.makeLink(QStringLiteral("doomed/to-outside"), tree.path(QStringLiteral("outside")));
        tree.makeLink(QStringLiteral("doomed/deep/up"), QStringLiteral("../../outside"));
        // Root removes through a read-only folder; an ordinary user's removal of data is refused
        // there (removeOwnTree opens such folders only in what the application made).
        if (::geteuid() == 0)
            ::chmod(enc(tree.path(QStringLiteral("doomed/deep/er"))).constData(), 0555);
        tree.makeLink(QStringLiteral("lone"), tree.path(QStringLiteral("outside")));
        FileOps::removeTree(tree.path(QStringLiteral("doomed")));
        // With a trailing slash the system would resolve the link to the folder outside. Only the
        // link may go, which the check of outside/keep confirms.
        FileOps::removeTree(tree.path(QStringLiteral("lone/")));
        // Removing what is not there is no error.
        FileOps::removeTree(tree.path(QStringLiteral("never-there")));
        QCOMPARE(namesIn(tree.root()), QStringList{QStringLiteral("outside")});
        QCOMPARE(tree.read(QStringLiteral("outside/keep")), QByteArray("k"));

        tree.makeFile(QStringLiteral("big/a/b"), "x");
        CancellationSource cancelled;
        cancelled.cancel();
        // The token is cancelled before the call, so the removal must throw without having taken
        // the file.
        QVERIFY_THROWS_EXCEPTION(CancelledError, FileOps::removeTree(tree.path(QStringLiteral("big")), cancelled.token()));
        QVERIFY(tree.exists(QStringLiteral("big/a/b")));
    }

    // The head of a file: at most the limit, however large the file, and only of a regular
    // file; a FIFO or device in its place is refused at once, never opened for a read that waits.
    void headReads_data()
    {
        QTest::addColumn<QString>("item"); // "file", "fifo", "zero", "folder", "missing"
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("error");
        QTest::newRow("shorter than the limit") << "file" << qint64(10) << qint64(4096) << 0;
        QTest::newRow("cut at the limit") << "file" << qint64(10) << qint64(4) << 0;
        // The file has 3145728 bytes and the limit is 2621441, one byte past two and a half
        // mebibytes, so the cut falls on no round boundary.
        QTest::newRow("past several reads") << "file" << qint64(3 << 20) << qint64((5 << 19) + 1) << 0;
        QTest::newRow("empty file") << "file" << qint64(0) << qint64(4096) << 0;
        QTest::newRow("zero limit") << "file" << qint64(10) << qint64(0) << 0;
        QTest::newRow("fifo") << "fifo" << qint64(0) << qint64(4096) << EINVAL;
        // The link is followed and its target judged: /dev/zero never ends, so a reader that took
        // it for a file would get bytes without limit.
        QTest::newRow("link to /dev/zero") << "zero" << qint64(0) << qint64(4096) << EINVAL;
        QTest::newRow("folder") << "folder" << qint64(0) << qint64(4096) << EINVAL;
        QTest::newRow("missing") << "missing" << qint64(0) << qint64(4096) << ENOENT;
    }

    void headReads()
    {
        QFETCH(QString, item);
        QFETCH(qint64, size);
        QFETCH(qint64, limit);
        QFETCH(int, error);
        PelkTest::TempTree tree;
        const QString path = tree.path(QStringLiteral("item"));
        QByteArray content(size, '\0');
        // A running alphabet makes a lost or repeated piece visible. For 10 bytes and a limit of 4
        // the head must be "abcd".
        for (qint64 i = 0; i < size; ++i)
            content[i] = char('a' + i % 26);
        if (item == QLatin1String("file"))
            tree.makeFile(QStringLiteral("item"), content);
        else if (item == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(enc(path).constData(), 0644), 0);
        else if (item == QLatin1String("zero"))
            tree.makeLink(QStringLiteral("item"), QStringLiteral("/dev/zero"));
        else if (item == QLatin1String("folder"))
            tree.makeDir(QStringLiteral("item"));
        QByteArray head;
        QCOMPARE(errorCode([&] { head = FileOps::readHead(path, limit); }), error);
        // On an error nothing was assigned, so head is still empty.
        QCOMPARE(head, error ? QByteArray() : content.left(limit));
        // Reading the whole file has to accept and refuse the same items with the same codes.
        QCOMPARE(errorCode([&] { FileOps::readRegularFile(path); }), error);
    }

    void temporarySiblings()
    {
        // The name is the prefix followed by 32 hexadecimal digits in groups of 8, 4, 4, 4 and 12,
        // in capitals. The folder must be that of the given path.
        const QRegularExpression form(QStringLiteral("^/a/b/\\.pelk-partial-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
        const QString first = FileOps::temporarySiblingPath(QStringLiteral("/a/b/file.txt"));
        QVERIFY2(form.match(first).hasMatch(), qPrintable(first));
        QVERIFY(first != FileOps::temporarySiblingPath(QStringLiteral("/a/b/file.txt")));
        // Beside an item in the root the path starts with a single slash, and the second argument
        // replaces the usual prefix.
        QVERIFY(FileOps::temporarySiblingPath(QStringLiteral("/top"), QStringLiteral(".x-")).startsWith(QStringLiteral("/.x-")));
        // A trailing slash is ignored: the sibling lies next to the folder, not inside it.
        QVERIFY(FileOps::temporarySiblingPath(QStringLiteral("/a/b/folder/")).startsWith(QStringLiteral("/a/b/.pelk-partial-")));
    }

    void refusedPermissionIsReportedAndLeavesNothing()
    {
        PelkTest::TempTree tree;
        ::chmod(enc(tree.root()).constData(), 0755);
        const QString src = tree.makeFile(QStringLiteral("open/a.txt"), "a");
        tree.makeFile(QStringLiteral("open/tree/readable"), "r");
        // Closed to the child whoever runs the test: nobody under root, or its own user.
        const QString hidden = tree.makeFile(QStringLiteral("open/tree/unreadable"), "u");
        ::chmod(enc(hidden).constData(), 0000);
        // Anyone may write here, so the copy of the tree can fail only at its unreadable file. The
        // closed folder below is the opposite: the source is readable and the destination refuses.
        const QString shared = tree.makeDir(QStringLiteral("shared"));
        ::chmod(enc(shared).constData(), 0777);
        const QString closed = tree.makeDir(QStringLiteral("closed"));
        ::chmod(enc(closed).constData(), 0555);

        // The checks inside report by return value, and each failure has its own number, so the
        // compared status tells which step went wrong.
        const int status = PelkTest::runAsUnprivileged([&] {
            try {
                FileOps::copyNoReplace(src, closed + QStringLiteral("/a.txt"));
                return 1;
            } catch (const FileSystemError &error) {
                if (error.message() != QStringLiteral("“a.txt” couldn’t be copied because you don’t have permission to access it."))
                    return 2;
            }
            try {
                FileOps::copyNoReplace(tree.path(QStringLiteral("open/tree")), shared + QStringLiteral("/tree"));
                return 3;
            } catch (const FileSystemError &error) {
                // The path must be that of the unreadable file, not of the tree being copied.
                if (error.code() != EACCES || error.path() != hidden)
                    return 4;
            }
            // Also rules out a partial copy in the shared folder, where the copy could have begun
            // before it met the unreadable file.
            return namesIn(shared).isEmpty() && namesIn(closed).isEmpty() ? 0 : 5;
        });
        QCOMPARE(status, 0);
    }

    // An item of the source its mover can't remove (in a folder of root's) stays; the removal
    // goes on past it (the rest goes), the copy stays whole, and the error names it by its
    // path below the item moved, with why.
    void sourceThatCannotBeRemovedKeepsTheCopy()
    {
        if (!otherVolumeUsable())
            QSKIP("no second volume");
        if (::geteuid() != 0)
            QSKIP("only root can give an item to another user");
        PelkTest::TempTree tree;
        ::chmod(enc(tree.root()).constData(), 0755);
        // The mover needs write permission on this folder to take the item out of it, hence the
        // 0777; without it the item itself could not be removed either.
        const QString from = tree.makeDir(QStringLiteral("from"));
        ::chmod(enc(from).constData(), 0777);
        tree.makeFile(QStringLiteral("from/item/mine"), "m");
        tree.makeFile(QStringLiteral("from/item/locked/roots"), "r"); // root's folder: nobody can't empty it
        // The whole item goes to user 65534 first, and then the locked folder alone goes back to
        // root. Its file stays readable for the copy but cannot be unlinked by that user. The
        // other order would undo the lock.
        QCOMPARE(PelkTest::runTool(QStringLiteral("/bin/chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"),
                                   tree.path(QStringLiteral("from/item"))}), 0);
        ::chown(enc(tree.path(QStringLiteral("from/item/locked"))).constData(), 0, 0);
        QTemporaryDir to(QStringLiteral("/dev/shm/pelk-test-XXXXXX"));
        ::chmod(enc(to.path()).constData(), 0777);
        const QString dst = to.filePath(QStringLiteral("item"));

        // A move across volumes copies on the pools: it runs in a fresh process, never in a
        // fork of this one (whose other threads' locks a fork copies as they stand).
        QCOMPARE(PelkTest::runHelperUnprivileged(QStringLiteral("moveWithALockedMember"), {tree.path(QStringLiteral("from/item")), dst}), 0);
        // Each file holds a single byte, so a size of 1 shows that the copy is whole, including
        // the file whose original could not be removed.
        QCOMPARE(QFile(dst + QStringLiteral("/mine")).size(), 1);
        QCOMPARE(QFile(dst + QStringLiteral("/locked/roots")).size(), 1);
        QVERIFY(tree.exists(QStringLiteral("from/item/locked/roots")));
        QVERIFY(!tree.exists(QStringLiteral("from/item/mine")));
    }
};

PELK_TEST_CLASS(FileOpsTest)
#include "FileOpsTest.moc"
