/*
 * Plans a sync between the folders L and R of a temporary tree, checks the plan's lists, applies
 * it through a real TransferQueue and then compares what is on disk. The cases are those where a
 * sync could lose data: files with several hard-linked names, a file facing a folder, and names
 * that are not UTF-8. Files are made and read with system calls on byte paths, so such names reach
 * the disk unchanged. Where a test plans again after applying, an empty plan shows that both sides
 * now count as equal.
 */
#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Transfers/FolderSync.h"
#include "Transfers/TransferQueue.h"

#include "Platform/FileNameCodec.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

// Given to each file makeRawFile writes, so twins made on both sides with the same bytes agree in
// size and time and neither looks newer.
constexpr qint64 baseSeconds = 1600000000;

// A file under raw bytes (not necessarily UTF-8) below root, with its folders and a fixed time.
void makeRawFile(const QString &root, const QByteArray &relative, const QByteArray &contents)
{
    const QByteArray path = QFile::encodeName(root) + '/' + relative;
    // Makes each parent in turn: for /t/L/d/x it tries /t, /t/L and /t/L/d, but not x itself. The
    // search starts at 1 to pass the leading slash. Results are ignored because folders that exist
    // already make mkdir fail harmlessly.
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0755);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // On failure QVERIFY and QCOMPARE return without a value, so helpers that use them have to be
    // void.
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, contents.constData(), size_t(contents.size())), ssize_t(contents.size()));
    // Access time first, then modification time. They are set after the write, which would
    // otherwise move the modification time to now.
    const struct timespec times[2] = {{time_t(baseSeconds), 0}, {time_t(baseSeconds), 0}};
    ::futimens(fd, times);
    ::close(fd);
}

// Gives "missing" when the file cannot be opened. A single read of up to 4096 bytes is enough for
// the short contents used here.
QByteArray readRaw(const QString &root, const QByteArray &relative)
{
    const int fd = ::open(QByteArray(QFile::encodeName(root) + '/' + relative).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "missing";
    QByteArray data(4096, '\0');
    const ssize_t n = ::read(fd, data.data(), size_t(data.size()));
    ::close(fd);
    return data.left(n);
}

// lstat looks at the entry itself and does not follow a link. It also serves for empty files,
// whose contents would prove little.
bool rawExists(const QString &root, const QByteArray &relative)
{
    struct stat st;
    return ::lstat(QByteArray(QFile::encodeName(root) + '/' + relative).constData(), &st) == 0;
}

// Both names are relative to root. The folder of the new name must exist already, as link() makes
// none.
void hardLink(const QString &root, const QByteArray &existing, const QByteArray &name)
{
    const QByteArray base = QFile::encodeName(root) + '/';
    QCOMPARE(::link(QByteArray(base + existing).constData(), QByteArray(base + name).constData()), 0);
}

SyncPlan plan(const SyncDirection &direction)
{
    return blockingWait(FolderSync::plan(direction));
}

// Applies a plan and waits until every copy it made has ended, checking that all completed.
void applyAll(const SyncPlan &plan)
{
    // Lives until the wait below is over, so the jobs handed to it have ended before it is
    // destroyed.
    TransferQueue queue;
    blockingWait(FolderSync::apply(plan, &queue));
    for (const TransferJob &job : waitUntilAllFinal(queue))
        QVERIFY2(job.status.kind() == TransferStatus::Kind::completed, qPrintable(job.status.description()));
}

SyncDirection direction(const TempTree &tree, bool twoWay)
{
    const QUrl left = tree.url(QStringLiteral("L"));
    const QUrl right = tree.url(QStringLiteral("R"));
    return twoWay ? SyncDirection::twoWay(left, right) : SyncDirection::oneWay(left, right);
}

} // namespace

class FolderSyncSafetyTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each name of a file with several names is an entry of its own: the right side keeps
    // every name the left has, whichever name each side's walk reaches first.
    void hardLinkedNamesAreEachKept_data()
    {
        QTest::addColumn<QString>("right");
        // cp -a keeps hard links, so each pair on the right shares one file just as on the left.
        QTest::newRow("right made by cp -a") << QStringLiteral("cp");
        QTest::newRow("right holds separate files") << QStringLiteral("separate");
        QTest::newRow("right empty") << QStringLiteral("empty");
    }
    void hardLinkedNamesAreEachKept()
    {
        QFETCH(QString, right);
        TempTree tree;
        const QString left = tree.makeDir(QStringLiteral("L"));
        QList<QByteArray> names;
        for (int i = 0; i < 20; ++i) {
            const QByteArray first = "f" + QByteArray::number(i);
            // Odd pairs reach across folders, even ones stay in one: i = 1 gives f1 and sub/g1, i
            // = 2 gives f2 and g2. Twenty pairs make 40 names.
            const QByteArray second = (i % 2 ? "sub/" : "") + QByteArray("g") + QByteArray::number(i);
            makeRawFile(left, first, "data " + QByteArray::number(i));
            if (i % 2)
                ::mkdir(QFile::encodeName(left + QStringLiteral("/sub")).constData(), 0755);
            hardLink(left, first, second);
            names << first << second;
        }
        if (right == QLatin1String("cp")) {
            // R must not exist yet, or cp would put the copy inside it as R/L; that is why the
            // folder is made in the other branch alone.
            QCOMPARE(runTool(QStringLiteral("cp"), {QStringLiteral("-a"), left, tree.path(QStringLiteral("R"))}), 0);
        } else {
            tree.makeDir(QStringLiteral("R"));
            if (right == QLatin1String("separate")) {
                // Same bytes and time as on the left, but a separate file for each name.
                for (const QByteArray &name : names)
                    makeRawFile(tree.path(QStringLiteral("R")), name, readRaw(left, name));
            }
        }
        const SyncPlan first = plan(direction(tree, false));
        // If the left's walk passed over a second name as already seen, that name would look like
        // an extra on the right and be listed here.
        QVERIFY2(first.toDeleteRight.isEmpty(), qPrintable(first.toDeleteRight.join(QLatin1String(", "))));
        // An empty right side needs all 40 names copied; the other two already match.
        QCOMPARE(first.toCopyLeftToRight.size(), right == QLatin1String("empty") ? names.size() : 0);
        applyAll(first);
        for (const QByteArray &name : names)
            QCOMPARE(readRaw(tree.path(QStringLiteral("R")), name), readRaw(left, name));
        QVERIFY(plan(direction(tree, false)).isEmpty());
        QVERIFY(plan(direction(tree, true)).isEmpty());
    }

    // A path that is a file on one side and a folder on the other is a conflict, one way and
    // two ways, and nothing at or below it is copied or deleted: the folder keeps what the
    // plan never showed (hidden files among it), and the file stays.
    void aFileWhereTheOtherSideHasAFolderIsAConflict_data()
    {
        QTest::addColumn<bool>("twoWay");
        QTest::addColumn<bool>("folderOnTheRight");
        QTest::newRow("one way, folder on the right") << false << true;
        QTest::newRow("one way, folder on the left") << false << false;
        QTest::newRow("two ways, folder on the right") << true << true;
        QTest::newRow("two ways, folder on the left") << true << false;
    }
    void aFileWhereTheOtherSideHasAFolderIsAConflict()
    {
        QFETCH(bool, twoWay);
        QFETCH(bool, folderOnTheRight);
        TempTree tree;
        // The roles swap sides so that one body serves all four rows: with the folder on the
        // right, L holds the file.
        const QString fileSide = tree.makeDir(folderOnTheRight ? QStringLiteral("L") : QStringLiteral("R"));
        const QString folderSide = tree.makeDir(folderOnTheRight ? QStringLiteral("R") : QStringLiteral("L"));
        makeRawFile(fileSide, "x", "the file");
        makeRawFile(folderSide, "x/inner.txt", "inner");
        makeRawFile(folderSide, "x/.keep", "");
        // deep is a folder on both sides and the clash comes at y, so conflicts below the top
        // level are covered too.
        makeRawFile(fileSide, "deep/y", "a file deeper down");
        makeRawFile(folderSide, "deep/y/z", "");
        // In L whichever side holds the file, so one-way rows can copy it as well; it shows that
        // conflicts do not stop the rest of the plan.
        makeRawFile(tree.path(QStringLiteral("L")), "other", "copied as usual");

        const SyncPlan result = plan(direction(tree, twoWay));
        // The left URL comes first even when the left holds the folder. Listed by left path,
        // deep/y before x, to match the sort below.
        const QList<SyncConflict> expected = {{tree.url(QStringLiteral("L/deep/y")), tree.url(QStringLiteral("R/deep/y"))},
                                              {tree.url(QStringLiteral("L/x")), tree.url(QStringLiteral("R/x"))}};
        QList<SyncConflict> conflicts = result.conflicts;
        std::sort(conflicts.begin(), conflicts.end(), [](const SyncConflict &a, const SyncConflict &b) { return a.left.path() < b.left.path(); });
        QCOMPARE(conflicts, expected);
        QCOMPARE(result.toCopyLeftToRight, QStringList{QStringLiteral("other")});
        // Taken alone, x/inner.txt on the right would be an extra to delete one way, or a file to
        // copy left two ways. Under a conflict it must be neither.
        QVERIFY(result.toCopyRightToLeft.isEmpty() && result.toDeleteLeft.isEmpty() && result.toDeleteRight.isEmpty());

        applyAll(result);
        QCOMPARE(readRaw(fileSide, "x"), QByteArray("the file"));
        QCOMPARE(readRaw(folderSide, "x/inner.txt"), QByteArray("inner"));
        QVERIFY(rawExists(folderSide, "x/.keep"));
        QCOMPARE(readRaw(fileSide, "deep/y"), QByteArray("a file deeper down"));
        QVERIFY(rawExists(folderSide, "deep/y/z"));
        QCOMPARE(readRaw(tree.path(QStringLiteral("R")), "other"), QByteArray("copied as usual"));
    }

    // Names that are not UTF-8 take part like any other, carried as their bytes: copied,
    // deleted, and shown with U+FFFD in place of each bad byte.
    void namesThatAreNotUtf8AreSyncedAsTheyAre()
    {
        TempTree tree;
        const QString left = tree.makeDir(QStringLiteral("L"));
        const QString right = tree.makeDir(QStringLiteral("R"));
        // Byte E9 starts a longer sequence in UTF-8, and the dot after it cannot continue one, so
        // the name is invalid there.
        makeRawFile(left, "d/caf\xe9.txt", "latin-1 name");
        makeRawFile(left, "\xff\xfe", "two bad bytes");
        // Present on both sides with equal contents, so it must be matched by its bytes and appear
        // in no list.
        makeRawFile(left, "same\xe9", "same");
        makeRawFile(right, "same\xe9", "same");
        makeRawFile(right, "d/old\xe9", "only on the right");

        const SyncPlan one = plan(direction(tree, false));
        QStringList copies;
        for (const QString &entry : one.toCopyLeftToRight)
            copies << FileNameCodec::display(entry);
        QCOMPARE(copies, (QStringList{QStringLiteral("d/caf\uFFFD.txt"), QStringLiteral("\uFFFD\uFFFD")}));
        QCOMPARE(one.toDeleteRight.size(), 1);
        // Compared as bytes, because different bad names can look alike once shown with U+FFFD.
        QCOMPARE(FileNameCodec::encode(one.toDeleteRight.first()), QByteArray("d/old\xe9"));

        applyAll(one);
        QCOMPARE(readRaw(right, "d/caf\xe9.txt"), QByteArray("latin-1 name"));
        QCOMPARE(readRaw(right, "\xff\xfe"), QByteArray("two bad bytes"));
        QVERIFY(!rawExists(right, "d/old\xe9"));
        QVERIFY(plan(direction(tree, false)).isEmpty());

        // Two ways, the right's own such file comes back to the left.
        makeRawFile(right, "back\xe9", "from the right");
        const SyncPlan two = plan(direction(tree, true));
        // Just the new file: the one-way sync before it left the two sides equal.
        QCOMPARE(two.toCopyRightToLeft.size(), 1);
        applyAll(two);
        QCOMPARE(readRaw(left, "back\xe9"), QByteArray("from the right"));
    }
};

PELK_TEST_CLASS(FolderSyncSafetyTest)
#include "FolderSyncSafetyTest.moc"
