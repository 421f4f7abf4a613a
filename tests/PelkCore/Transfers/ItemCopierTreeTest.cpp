#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileSystemError.h"
#include "Platform/ItemCopier.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTest>

#include <atomic>
#include <functional>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

constexpr const char *tagName = "user.pelk.test";

QByteArray bytesOf(const QString &path)
{
    return FileNameCodec::encode(path);
}

// One line per entry below root, sorted by name: its kind, everything a copy keeps of it (mode
// as copies keep it, without set-id bits; owner; modification time to the nanosecond; a tag in
// an extended attribute) and what it holds (a file's bytes, a link's target).
void describe(const QByteArray &folder, const QByteArray &relative, QList<QByteArray> &lines)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const QByteArray &name : std::as_const(names)) {
        const QByteArray path = folder + '/' + name;
        const QByteArray rel = relative.isEmpty() ? name : relative + '/' + name;
        struct stat st;
        if (::lstat(path.constData(), &st) != 0)
            continue;
        QByteArray line = rel + ' ' + QByteArray::number(st.st_mode & (S_IFMT | 01777), 8) + ' '
            + QByteArray::number(st.st_uid) + ':' + QByteArray::number(st.st_gid) + ' '
            + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_mtim.tv_nsec));
        if (S_ISLNK(st.st_mode)) {
            char target[4096] = {};
            line += " -> " + QByteArray(target, int(::readlink(path.constData(), target, sizeof target)));
            lines << line;
            continue;
        }
        char tag[256] = {};
        const ssize_t tagged = ::lgetxattr(path.constData(), tagName, tag, sizeof tag);
        if (tagged > 0)
            line += " tag " + QByteArray(tag, int(tagged));
        if (S_ISREG(st.st_mode))
            line += ' ' + QCryptographicHash::hash(readFile(FileNameCodec::decode(path)), QCryptographicHash::Md5).toHex();
        lines << line;
        if (S_ISDIR(st.st_mode))
            describe(path, rel, lines);
    }
}

QList<QByteArray> description(const QString &root)
{
    QList<QByteArray> lines;
    struct stat st;
    if (::lstat(bytesOf(root).constData(), &st) == 0)
        lines << ". " + QByteArray::number(st.st_mode & (S_IFMT | 01777), 8) + ' '
                + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_mtim.tv_nsec));
    describe(bytesOf(root), {}, lines);
    return lines;
}

void setTimes(const QString &path, qint64 seconds, long nanoseconds)
{
    const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ::utimensat(AT_FDCWD, bytesOf(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

void makeFiles(TempTree &tree, const QString &folder, int count, int seed)
{
    for (int i = 0; i < count; ++i) {
        const QString path = tree.makeFile(folder + QStringLiteral("/f%1.dat").arg(i), patternBytes(i % 7 == 0 ? 0 : 1 + (i * 37) % 5000, seed + i));
        setTimes(path, 1400000000 + i, 123456789 - i);
    }
}

// The trees of the cases: many folders, one large folder (shared between the threads), a
// deep chain, and every kind of item with the modes, owners, tags and times a copy keeps.
void makeShape(TempTree &tree, const QString &shape)
{
    if (shape == QLatin1String("many folders")) {
        for (int i = 0; i < 40; ++i)
            makeFiles(tree, QStringLiteral("src/d%1/e%2").arg(i % 8).arg(i), 25, i);
    } else if (shape == QLatin1String("one large folder")) {
        makeFiles(tree, QStringLiteral("src/all"), 1500, 3);
    } else if (shape == QLatin1String("deep chain")) {
        QString folder = QStringLiteral("src");
        for (int i = 0; i < 40; ++i) {
            folder += QStringLiteral("/level%1").arg(i);
            makeFiles(tree, folder, 2, i);
        }
    } else {
        makeFiles(tree, QStringLiteral("src/plain"), 10, 1);
        tree.makeDir(QStringLiteral("src/empty/inner"));
        tree.makeLink(QStringLiteral("src/plain/to-file"), QStringLiteral("f1.dat"));
        tree.makeLink(QStringLiteral("src/plain/dangling"), QStringLiteral("/nowhere/at/all"));
        tree.makeLink(QStringLiteral("src/to-folder"), QStringLiteral("plain"));
        ::mkfifo(bytesOf(tree.path(QStringLiteral("src/plain/pipe"))).constData(), 0640);
        ::chmod(bytesOf(tree.path(QStringLiteral("src/plain/f2.dat"))).constData(), 04755);
        ::chmod(bytesOf(tree.path(QStringLiteral("src/plain/f3.dat"))).constData(), 0444);
        ::chmod(bytesOf(tree.path(QStringLiteral("src/plain/f4.dat"))).constData(), 0600);
        ::lsetxattr(bytesOf(tree.path(QStringLiteral("src/plain/f5.dat"))).constData(), tagName, "red", 3, 0);
        ::lsetxattr(bytesOf(tree.path(QStringLiteral("src/plain"))).constData(), tagName, "blue", 4, 0);
        tree.makeRawFile("src/plain/caf\xe9.txt", "bytes");
        if (::geteuid() == 0)
            ::lchown(bytesOf(tree.path(QStringLiteral("src/plain/f6.dat"))).constData(), 65534, 65534);
        // Read-only folders with files inside, one of them not even searchable but by its owner.
        makeFiles(tree, QStringLiteral("src/locked/inner"), 5, 9);
        makeFiles(tree, QStringLiteral("src/locked"), 5, 19);
        ::chmod(bytesOf(tree.path(QStringLiteral("src/locked/inner"))).constData(), 0500);
        ::chmod(bytesOf(tree.path(QStringLiteral("src/locked"))).constData(), 0555);
        ::chmod(bytesOf(tree.path(QStringLiteral("src/empty"))).constData(), 01777);
    }
    // Folders last: making what is inside changed their times.
    QList<QByteArray> lines;
    describe(bytesOf(tree.path(QStringLiteral("src"))), {}, lines);
    lines << ".";
    long nanoseconds = 1000;
    for (const QByteArray &line : std::as_const(lines)) {
        const QByteArray relative = line.left(line.indexOf(' '));
        const QString path = FileNameCodec::decode(QByteArray(bytesOf(tree.path(QStringLiteral("src"))) + '/' + relative));
        struct stat st;
        if (::lstat(bytesOf(path).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            setTimes(path, 1300000000, nanoseconds += 7);
    }
}

void unlock(const QString &root)
{
    runTool(QStringLiteral("/bin/chmod"), {QStringLiteral("-R"), QStringLiteral("u+rwx"), root});
}

} // namespace

// The copy of a folder by several threads (ItemCopier::setThreads), which every queued copy of
// a folder uses: the same copy as one made entry after entry, a failure or a cancellation
// anywhere stopping every thread, nothing left open.
class ItemCopierTreeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aFolderCopiedBySeveralThreadsIsTheSameCopy_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("threads");
        const QStringList shapes{QStringLiteral("many folders"), QStringLiteral("one large folder"), QStringLiteral("deep chain"),
                                 QStringLiteral("every kind of item")};
        for (const QString &shape : shapes) {
            for (int threads : {1, 2, 4, 8})
                QTest::newRow(qPrintable(shape + QStringLiteral(", %1 threads").arg(threads))) << shape << threads;
        }
    }
    void aFolderCopiedBySeveralThreadsIsTheSameCopy()
    {
        QFETCH(QString, shape);
        QFETCH(int, threads);
        TempTree tree;
        makeShape(tree, shape);
        const QList<QByteArray> source = description(tree.path(QStringLiteral("src")));
        const int descriptors = openDescriptorCount();
        std::atomic<qint64> bytes{0};
        ItemCopier copier({}, 4096, [&bytes](qint64 step) { bytes += step; });
        copier.setThreads(threads);
        copier.copy(tree.path(QStringLiteral("src")), tree.path(QStringLiteral("copy")));
        QCOMPARE(openDescriptorCount(), descriptors);
        const QList<QByteArray> copy = description(tree.path(QStringLiteral("copy")));
        QCOMPARE(copy.size(), source.size());
        for (qsizetype i = 0; i < source.size(); ++i)
            QCOMPARE(copy[i], source[i]);
        QVERIFY(bytes.load() > 0);
        QCOMPARE(description(tree.path(QStringLiteral("src"))), source); // the source as it was
        unlock(tree.root());
    }

    // A failure in one thread ends the copy with that failure, naming the item; the other
    // threads stop and have ended when the call returns.
    void aFailureAnywhereEndsTheWholeCopy()
    {
        TempTree tree;
        for (int i = 0; i < 30; ++i)
            makeFiles(tree, QStringLiteral("src/d%1").arg(i), 40, i);
        ::mkfifo(bytesOf(tree.path(QStringLiteral("src/d17/pipe"))).constData(), 0600);
        const int descriptors = openDescriptorCount();
        ItemCopier copier({}, 4096);
        copier.setThreads(4);
        copier.setRefuseSpecialNodes(true);
        try {
            copier.copy(tree.path(QStringLiteral("src")), tree.path(QStringLiteral("copy")));
            QFAIL("the copy of a folder holding a pipe was not refused");
        } catch (const FileSystemError &error) {
            QCOMPARE(error.code(), EOPNOTSUPP);
            QCOMPARE(error.path(), tree.path(QStringLiteral("src/d17/pipe")));
        }
        QCOMPARE(openDescriptorCount(), descriptors);
    }

    // Cancelled from its step callback, which the threads call one at a time: the copy ends
    // with CancelledError, every thread stopping at its next step or entry.
    void aCancelledCopyStopsEveryThread()
    {
        TempTree tree;
        for (int i = 0; i < 20; ++i)
            makeFiles(tree, QStringLiteral("src/d%1").arg(i), 100, i);
        CancellationSource cancel;
        std::atomic_int steps{0};
        std::atomic_int inside{0};
        std::atomic_int overlaps{0};
        constexpr int threads = 4;
        ItemCopier copier(cancel.token(), 4096, [&](qint64) {
            if (inside.fetch_add(1) != 0)
                ++overlaps;
            if (++steps == 200)
                cancel.cancel();
            inside.fetch_sub(1);
        });
        copier.setThreads(threads);
        QVERIFY_THROWS_EXCEPTION(CancelledError, copier.copy(tree.path(QStringLiteral("src")), tree.path(QStringLiteral("copy"))));
        QCOMPARE(overlaps.load(), 0);
        // A thread may finish the step it had begun before it looks again.
        QVERIFY2(steps.load() <= 200 + threads, qPrintable(QString::number(steps.load())));
    }
};

PELK_TEST_CLASS(ItemCopierTreeTest)
#include "ItemCopierTreeTest.moc"
