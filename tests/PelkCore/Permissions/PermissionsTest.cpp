/*
 * Checks reading, displaying and applying POSIX permissions on real files. Root passes permission
 * checks that stop other users, so the tests about closed folders and foreign files run apply() in
 * an unprivileged child. For those, the tree is built, handed to that user and made reachable; the
 * child then reports an exit code and, through a pipe, the path that failed. Afterwards the parent
 * reads the modes back with modeOf(). The remaining tests call the service directly as the owner
 * of the files.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Permissions/PermissionsService.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;

namespace {

// lstat looks at a link itself, not its target. The mask 07777 keeps setuid, setgid and sticky, so
// a test can see whether they were cleared. A failed call gives mode_t(-1), which no masked mode
// can equal.
mode_t modeOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}

// chmod follows links, so pass the item itself. QVERIFY returns from the function it stands in,
// which is why this helper returns void and a failure here does not leave the calling test.
void setMode(const QString &path, mode_t mode)
{
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
}

// Hands a whole tree to the unprivileged user, so that a child running as that user owns it
// (an ordinary user's run owns it already: its child stays that user).
void giveToNobody(const QString &root)
{
    if (::geteuid() != 0)
        return;
    // lchown changes a link itself and leaves the owner of its target alone. The iterator does not
    // yield the root folder, so that is done first.
    QVERIFY(::lchown(QFile::encodeName(root).constData(), 65534, 65534) == 0);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        QVERIFY(::lchown(QFile::encodeName(it.next()).constData(), 65534, 65534) == 0);
}

// Exit codes of the unprivileged child: what apply() did.
enum ChildResult { Applied = 0, ChmodFailed = 10, ListFailed = 11, StatFailed = 12, OtherFailure = 13 };

// Runs a recursive apply() in the child and returns its exit code, or -1 when there is no pipe. An
// exception cannot cross from one process to another, so its kind becomes a ChildResult and its
// path goes through the pipe. failedUrl stays untouched when no path was sent.
int applyInChild(const PosixPermissions &permissions, const QUrl &url, QUrl *failedUrl = nullptr)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return -1;
    const int status = PelkTest::runAsUnprivileged([&]() -> int {
        ::close(pipeFds[0]);
        // One path fits into the pipe's buffer, so the child can write it and exit before the
        // parent starts reading.
        auto report = [&](const PermissionsError &error) {
            const QByteArray path = error.url().toLocalFile().toUtf8();
            (void)!::write(pipeFds[1], path.constData(), size_t(path.size()));
            return error.kind() == PermissionsError::Kind::ChmodFailed ? ChmodFailed
                : error.kind() == PermissionsError::Kind::ListFailed ? ListFailed
                                                                      : StatFailed;
        };
        try {
            PermissionsService().apply(permissions, url, true);
            return Applied;
        } catch (const PermissionsError &error) {
            return report(error);
        } catch (...) {
            return OtherFailure;
        }
    });
    ::close(pipeFds[1]);
    // The parent's write end must be closed before this read. After a success nothing was written,
    // and with a write end still open the read would wait forever instead of returning 0.
    QByteArray path(4096, '\0');
    const ssize_t got = ::read(pipeFds[0], path.data(), size_t(path.size()));
    ::close(pipeFds[0]);
    if (failedUrl && got > 0)
        *failedUrl = QUrl::fromLocalFile(QString::fromUtf8(path.left(got)));
    return status;
}

} // namespace

class PermissionsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textForms_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("octal");
        QTest::addColumn<QString>("symbolic");
        QTest::newRow("setuid ignored") << 04755 << "755" << "rwxr-xr-x";
        QTest::newRow("others read only") << 0004 << "004" << "------r--";
        QTest::newRow("nothing") << 0 << "000" << "---------";
        // S_IFREG | 0644 is octal 100644, or 33188, which fits the unsigned 16 bits that
        // parseMode() is given; of it just the nine permission bits remain.
        QTest::newRow("file type ignored") << int(S_IFREG | 0644) << "644" << "rw-r--r--";
        QTest::newRow("sticky folder") << int(S_IFDIR | 01777) << "777" << "rwxrwxrwx";
    }
    void textForms()
    {
        QFETCH(int, mode);
        QFETCH(QString, octal);
        QFETCH(QString, symbolic);
        const PosixPermissions permissions = PosixPermissions::parseMode(quint16(mode));
        QCOMPARE(permissions.octal(), octal);
        QCOMPARE(permissions.symbolic(), symbolic);
        QCOMPARE(int(permissions.mode()), mode & 0777);
    }

    void permSetFromBitsIgnoresHigherBits()
    {
        // 13 is 8 + 4 + 1. The 8 is dropped, and 4 + 1 sets read and execute but not write.
        QCOMPARE(PermSet::from(13), (PermSet{true, false, true}));
        QCOMPARE(PermSet::from(13).symbolic(), QStringLiteral("r-x"));
        QCOMPARE(PermSet::all().bits(), quint8(7));
    }

    void readingAndApplyingClearsSetuid()
    {
        PelkTest::TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("tool"), "x");
        setMode(file, 04755);
        const PosixPermissions read = PermissionsService().read(tree.url(QStringLiteral("tool")));
        QCOMPARE(read.octal(), QStringLiteral("755"));
        QCOMPARE(read.symbolic(), QStringLiteral("rwxr-xr-x"));
        // The value just read goes back unchanged, and the item still loses its setuid bit: 04755
        // becomes 0755.
        PermissionsService().apply(read, tree.url(QStringLiteral("tool")), false);
        QCOMPARE(modeOf(file), mode_t(0755));
    }

    void readingAMissingItemFails()
    {
        PelkTest::TempTree tree;
        try {
            PermissionsService().read(tree.url(QStringLiteral("missing")));
            // The checks stand in the catch block, so a read that throws nothing would pass
            // without this line.
            QFAIL("no error");
        } catch (const PermissionsError &error) {
            QCOMPARE(error.kind(), PermissionsError::Kind::StatFailed);
            QCOMPARE(error.code(), ENOENT);
            QCOMPARE(error.url(), tree.url(QStringLiteral("missing")));
        }
    }

    // As the tree's (unprivileged) owner: modes that take away owner read or search still
    // reach every item, because contents are changed before their folder.
    void recursiveApplyReachesEveryItem_data()
    {
        QTest::addColumn<int>("mode");
        // 644 lacks the search bit. Set on a folder before its contents, it would shut the owner
        // out of everything below.
        QTest::newRow("644") << 0644;
        QTest::newRow("000") << 0;
        QTest::newRow("751") << 0751;
    }
    void recursiveApplyReachesEveryItem()
    {
        // The test reads the closed tree back itself, through modes only root passes.
        if (::geteuid() != 0)
            QSKIP("only root reads back a tree closed to its owner");
        QFETCH(int, mode);
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("top/a.txt"), "a");
        tree.makeFile(QStringLiteral("top/.hidden"), "h");
        tree.makeFile(QStringLiteral("top/sub/b.txt"), "b");
        tree.makeFile(QStringLiteral("top/sub/deeper/c.txt"), "c");
        tree.makeDir(QStringLiteral("top/empty"));
        giveToNobody(tree.path(QStringLiteral("top")));
        // The temporary root itself is not handed over, so the child needs search permission on it
        // to reach top.
        QVERIFY(::chmod(QFile::encodeName(tree.root()).constData(), 0755) == 0);

        QCOMPARE(applyInChild(PosixPermissions::parseMode(quint16(mode)), tree.url(QStringLiteral("top"))), int(Applied));

        QStringList items{tree.path(QStringLiteral("top"))};
        QDirIterator it(tree.path(QStringLiteral("top")), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            items << it.next();
        // top, a.txt, .hidden, sub, b.txt, deeper, c.txt and empty make 8. The count guards the
        // loop below, which would not notice an item missing from the list.
        QCOMPARE(items.size(), 8);
        for (const QString &item : std::as_const(items))
            QVERIFY2(modeOf(item) == mode_t(mode), qPrintable(item));
    }

    void unreadableFolderFailsLoudly()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("top/a.txt"), "a");
        tree.makeFile(QStringLiteral("top/locked/b.txt"), "b");
        giveToNobody(tree.path(QStringLiteral("top")));
        QVERIFY(::chmod(QFile::encodeName(tree.root()).constData(), 0755) == 0);
        // Closed after the handover. The child owns the folder and could change its mode, but
        // cannot list it.
        setMode(tree.path(QStringLiteral("top/locked")), 0);
        // Read after the folder was closed, and the order matters: an ordinary user cannot reach
        // the file now, so modeOf() gives mode_t(-1) here and again at the end, and the two still
        // agree.
        const mode_t lockedFileMode = modeOf(tree.path(QStringLiteral("top/locked/b.txt")));

        QUrl failed;
        // The error names the folder that could not be listed, not the top one the call was made
        // for.
        QCOMPARE(applyInChild(PosixPermissions::parseMode(0755), tree.url(QStringLiteral("top")), &failed), int(ListFailed));
        QCOMPARE(failed, tree.url(QStringLiteral("top/locked")));
        QCOMPARE(modeOf(tree.path(QStringLiteral("top/locked/b.txt"))), lockedFileMode);
        QCOMPARE(modeOf(tree.path(QStringLiteral("top/locked"))), mode_t(0)); // left as it was
    }

    void firstChmodFailureStops()
    {
        if (::geteuid() != 0)
            QSKIP("only root can put an item of another user in the tree");
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("top/mine.txt"), "a");
        giveToNobody(tree.path(QStringLiteral("top")));
        // Made after giveToNobody(), so it stays with root, and the child may list it but not
        // change its mode.
        const QString foreign = tree.makeFile(QStringLiteral("top/roots.txt"), "r"); // owned by root
        QVERIFY(::chmod(QFile::encodeName(tree.root()).constData(), 0755) == 0);
        // Differs from the 0700 applied below, so a change would be seen.
        setMode(foreign, 0600);

        QUrl failed;
        QCOMPARE(applyInChild(PosixPermissions::parseMode(0700), tree.url(QStringLiteral("top")), &failed), int(ChmodFailed));
        QCOMPARE(failed, QUrl::fromLocalFile(foreign));
        QCOMPARE(modeOf(foreign), mode_t(0600));
        QVERIFY(modeOf(tree.path(QStringLiteral("top"))) != mode_t(0700)); // the folder comes after its contents
    }

    void linksInsideTheTreeAreNotFollowed()
    {
        PelkTest::TempTree tree;
        const QString outside = tree.makeFile(QStringLiteral("outside.txt"), "o");
        const QString outsideDir = tree.makeDir(QStringLiteral("outsideDir"));
        // Both modes differ from the 0755 applied below. As chmod follows links, calling it on one
        // of the links would show up here.
        setMode(outside, 0600);
        setMode(outsideDir, 0700);
        const QString inside = tree.makeFile(QStringLiteral("top/inside.txt"), "i");
        tree.makeLink(QStringLiteral("top/link.txt"), outside);
        tree.makeLink(QStringLiteral("top/linkDir"), outsideDir);

        PermissionsService().apply(PosixPermissions::parseMode(0755), tree.url(QStringLiteral("top")), true);
        QCOMPARE(modeOf(inside), mode_t(0755));
        QCOMPARE(modeOf(outside), mode_t(0600));
        QCOMPARE(modeOf(outsideDir), mode_t(0700));
    }

    // The recursive flag on a plain file must not reach into its folder, so the sibling keeps
    // 0640.
    void recursiveApplyOnAFileChangesOnlyThatFile()
    {
        PelkTest::TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("f.txt"), "f");
        const QString sibling = tree.makeFile(QStringLiteral("g.txt"), "g");
        setMode(sibling, 0640);
        PermissionsService().apply(PosixPermissions::parseMode(0600), tree.url(QStringLiteral("f.txt")), true);
        QCOMPARE(modeOf(file), mode_t(0600));
        QCOMPARE(modeOf(sibling), mode_t(0640));
    }
};

PELK_TEST_CLASS(PermissionsTest)
#include "PermissionsTest.moc"
