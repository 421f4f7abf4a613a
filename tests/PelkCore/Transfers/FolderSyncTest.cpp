/*
 * Checks how two folders are compared and brought into line, both on real trees in a temporary
 * folder and on hand-made snapshots. Most tests lay out a left tree L and a right tree R with
 * fixed sizes and times, ask for a plan, and compare its copy, delete and conflict lists with what
 * is expected. For random trees that expectation comes from a dry run of rsync, minus the cases
 * where a mirror of files differs on purpose. Later tests hand plans to apply, which removes files
 * itself and passes copies to a transfer queue, so they must wait for the queue before reading
 * copied files.
 */
#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Transfers/FolderSnapshot.h"
#include "Transfers/FolderSync.h"
#include "Transfers/FolderSyncPlanner.h"
#include "Transfers/TransferQueue.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

constexpr qint64 baseSeconds = 1600000000;

// Sets access and modification time alike. AT_SYMLINK_NOFOLLOW stamps a link itself rather than
// its target.
void setTime(const QString &path, qint64 seconds, long nanoseconds = 0)
{
    const struct timespec times[2] = {{time_t(seconds), nanoseconds}, {time_t(seconds), nanoseconds}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

// Contents are always the letter x repeated, so size alone tells two versions apart: a later read
// of 9 bytes rather than 3 shows which file is there.
QString writeFile(TempTree &tree, const QString &relative, int size, qint64 seconds, long nanoseconds = 0)
{
    const QString path = tree.makeFile(relative, QByteArray(size, 'x'));
    // The time has to be set after the contents, since writing would move it to the present.
    setTime(path, seconds, nanoseconds);
    return path;
}

// Code-point order of the composed names, built independently of the planner.
bool codePointLess(const QString &a, const QString &b)
{
    // Composing first makes "e" plus U+0301 equal to U+00E9. Going to UCS-4 matters above U+FFFF:
    // U+1F600 begins with the surrogate D83D in UTF-16 and would sort before U+FF21, yet its code
    // point is the larger one.
    const auto x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const auto y = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

// Compares neighbours only, and fails just when a later name is strictly smaller. Equal neighbours
// pass, as do lists of no or one entry.
bool isSortedByCodePoint(const QStringList &list)
{
    for (qsizetype i = 1; i < list.size(); ++i) {
        if (codePointLess(list[i], list[i - 1]))
            return false;
    }
    return true;
}

// Relative paths of files rsync would copy to the right and remove from it. Both sets are empty
// when rsync can't be run or fails, so a caller must check for that first.
struct RsyncPlan
{
    QSet<QString> copies;
    QSet<QString> deletions;
};

// Nothing is changed, because -n makes it a dry run. The slash after each root makes rsync compare
// the contents of the folders. The window of 1 treats times up to one second apart as equal,
// --exclude=.* leaves hidden names out on both sides, and --no-links skips links on the left.
RsyncPlan rsyncDryRun(const QString &left, const QString &right)
{
    QByteArray output;
    const int code = runTool(QStringLiteral("rsync"),
                             {QStringLiteral("-rn"), QStringLiteral("--delete"), QStringLiteral("--modify-window=1"),
                              QStringLiteral("--itemize-changes"), QStringLiteral("--exclude=.*"), QStringLiteral("--no-links"),
                              left + QLatin1Char('/'), right + QLatin1Char('/')},
                             &output);
    RsyncPlan plan;
    if (code != 0)
        return plan;
    for (const QByteArray &line : output.split('\n')) {
        // An itemized line is an 11-character code, a space and the name, so the name starts at
        // 12. Deletions read "*deleting" and padding instead, which is cut at 10 and trimmed.
        // Names ending in a slash are folders, which a plan of files doesn't list.
        if (line.startsWith(">f"))
            plan.copies.insert(QString::fromUtf8(line.mid(12)));
        else if (line.startsWith("*deleting ") && !line.endsWith('/'))
            plan.deletions.insert(QString::fromUtf8(line.mid(10).trimmed()));
    }
    return plan;
}

// Order is lost here, so tests that compare sets check the order of the lists separately.
QSet<QString> asSet(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

// The sorted relative paths of a plan's conflicts, checked to name the same path on both sides.
QStringList conflictNames(const SyncPlan &plan)
{
    QStringList names;
    // The slash belongs to the prefix, so that cutting left.size() characters leaves "clash1" and
    // not "/clash1".
    const QString left = plan.leftRoot.toLocalFile() + QLatin1Char('/');
    const QString right = plan.rightRoot.toLocalFile() + QLatin1Char('/');
    for (const SyncConflict &conflict : plan.conflicts) {
        const QString name = conflict.left.toLocalFile().mid(left.size());
        // A conflict whose sides name different paths yields a one-entry list holding its URL, so
        // the caller's comparison fails and shows the culprit.
        if (conflict.right.toLocalFile() != right + name)
            return {QStringLiteral("mismatched conflict ") + conflict.left.toString()};
        names << name;
    }
    names.sort();
    return names;
}

// Left and right trees that differ in every way a mirror cares about; times are whole
// seconds, the resolution at which rsync compares.
QStringList generateTrees(TempTree &tree, quint32 seed)
{
    // The same seed gives the same trees, so a failing row can be repeated.
    QRandomGenerator rng(seed);
    // The empty name stands for the root itself. "dir" beside "dir2" tests order, as "dir/…" sorts
    // before "dir2/…": the slash is 0x2F and the digit 0x32.
    const QStringList folders = {QString(), QStringLiteral("sub"), QStringLiteral("sub/deep"), QStringLiteral("dir"),
                                 QStringLiteral("dir2"), QStringLiteral("Ünï code"), QStringLiteral(".hidden"), QStringLiteral("a b")};
    const QStringList names = {QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("Zeta.txt"), QStringLiteral("é"),
                               QStringLiteral("日本.md"), QStringLiteral("space name"), QStringLiteral("x.tar.gz"), QStringLiteral(".dot")};
    QStringList rightLinks;
    for (int i = 0; i < 400; ++i) {
        const QString folder = folders[rng.bounded(int(folders.size()))];
        // The running number keeps paths unique, so no round overwrites another's file. Round 12
        // in "sub" with name "a" gives "sub/f12 a". It also means "f12 .dot" isn't a hidden name;
        // only what lies in .hidden is.
        const QString rel = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("f%1 ").arg(i)
            + names[rng.bounded(int(names.size()))];
        const qint64 when = baseSeconds + i * 10;
        const int size = 1 + rng.bounded(40);
        // Yields 0 to 8. Cases 4 and 5 share a body, which gives time differences two chances in
        // nine, and 8 falls to the default.
        switch (rng.bounded(9)) {
        case 0: // only left
            writeFile(tree, QStringLiteral("L/") + rel, size, when);
            break;
        case 1: // only right
            writeFile(tree, QStringLiteral("R/") + rel, size, when);
            break;
        case 2: // same
            writeFile(tree, QStringLiteral("L/") + rel, size, when);
            writeFile(tree, QStringLiteral("R/") + rel, size, when);
            break;
        case 3: // size differs
            writeFile(tree, QStringLiteral("L/") + rel, size, when);
            writeFile(tree, QStringLiteral("R/") + rel, size + 1, when);
            break;
        case 4: // time differs by -3 .. +3 s
        case 5: {
            // bounded(7) is 0 to 6, so delta runs from -3 to 3. Differences of 0 and 1 second fall
            // within the window and need no copy; 2 and 3 do.
            const int delta = rng.bounded(7) - 3;
            writeFile(tree, QStringLiteral("L/") + rel, size, when);
            writeFile(tree, QStringLiteral("R/") + rel, size, when + delta);
            break;
        }
        case 6: // a link on the left, a file on the right
            tree.makeLink(QStringLiteral("L/") + rel, QStringLiteral("elsewhere"));
            writeFile(tree, QStringLiteral("R/") + rel, size, when);
            break;
        case 7: // a link only on the right; a mirror of files leaves it be
            tree.makeLink(QStringLiteral("R/") + rel, QStringLiteral("elsewhere"));
            // Collected for the caller, because rsync with --delete lists these links for removal
            // and the expected set has to be corrected for them.
            rightLinks << rel;
            break;
        default: { // a FIFO on the left is never listed
            // mkfifo doesn't create parent folders. The parent's absolute path is cut back to one
            // relative to the tree: with root "/t", "/t/L/sub/f3 a" gives "L/sub".
            tree.makeDir(QFileInfo(tree.path(QStringLiteral("L/") + rel)).path().mid(tree.root().size() + 1));
            ::mkfifo(QFile::encodeName(tree.path(QStringLiteral("L/") + rel)).constData(), 0600);
            break;
        }
        }
    }
    // A file where the other side has a folder, both ways round, and empty folders.
    writeFile(tree, QStringLiteral("L/clash1"), 3, baseSeconds);
    writeFile(tree, QStringLiteral("R/clash1/inner"), 3, baseSeconds);
    writeFile(tree, QStringLiteral("L/clash2/inner"), 3, baseSeconds);
    writeFile(tree, QStringLiteral("R/clash2"), 3, baseSeconds);
    // Folders without files must leave no trace in a plan, whichever side they are on.
    tree.makeDir(QStringLiteral("L/empty"));
    tree.makeDir(QStringLiteral("R/empty too"));
    return rightLinks;
}

// Waits for the plan. A SyncError raised while planning comes out of this call, which the tests of
// refused roots depend on.
SyncPlan plan(const SyncDirection &direction)
{
    return blockingWait(FolderSync::plan(direction));
}

// Builds a snapshot without touching the disk, for states that are hard to produce there, such as
// unknown times. Paths are relative to the root.
FolderSnapshot snapshotOf(std::initializer_list<std::pair<const char *, FolderSnapshot::Meta>> files,
                          std::vector<std::string> unreadable = {})
{
    FolderSnapshot snapshot;
    for (const auto &[path, meta] : files)
        snapshot.files[path] = meta;
    snapshot.unreadableFolders = std::move(unreadable);
    return snapshot;
}

} // namespace

// Each test builds its own trees or snapshots and shares nothing with the others, so the order in
// which they run doesn't matter.
class FolderSyncTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void oneWayPlansMatchRsync_data()
    {
        QTest::addColumn<quint32>("seed");
        // The u suffix matters: the value's type must be the column's quint32, not int.
        QTest::newRow("seed 1") << 1u;
        QTest::newRow("seed 2") << 2u;
        QTest::newRow("seed 3") << 3u;
    }
    void oneWayPlansMatchRsync()
    {
        QFETCH(quint32, seed);
        TempTree tree;
        const QStringList rightLinks = generateTrees(tree, seed);
        const RsyncPlan expected = rsyncDryRun(tree.path(QStringLiteral("L")), tree.path(QStringLiteral("R")));
        // rsyncDryRun returns empty sets when the tool fails, so this tells a missing rsync apart
        // from a wrong plan.
        QVERIFY2(!expected.copies.isEmpty() && !expected.deletions.isEmpty(), "rsync gave no plan (is it installed?)");
        const SyncPlan actual = plan(SyncDirection::oneWay(tree.url(QStringLiteral("L")), tree.url(QStringLiteral("R"))));
        // A file on one side where the other has a folder is a conflict, never a copy or a
        // removal (rsync replaces the one by the other, contents and hidden files included).
        const QSet<QString> clashes = {QStringLiteral("clash1"), QStringLiteral("clash2/inner")};
        // Only membership is compared here; the order of the list is checked further down.
        QCOMPARE(asSet(actual.toCopyLeftToRight), expected.copies - clashes);
        const QSet<QString> deletions = asSet(actual.toDeleteRight);
        // rsync also removes the right side's links, which a mirror of files leaves be.
        const QSet<QString> wanted = expected.deletions - asSet(rightLinks) - QSet<QString>{QStringLiteral("clash1/inner")};
        // Shows the difference in both directions on failure, which is far easier to read than two
        // sets of many paths.
        QVERIFY2(deletions == wanted, qPrintable(QStringLiteral("only planned: %1; only rsync: %2")
                                                     .arg(QStringList((deletions - wanted).values()).join(QLatin1String(" | ")),
                                                          QStringList((wanted - deletions).values()).join(QLatin1String(" | ")))));
        QVERIFY(isSortedByCodePoint(actual.toCopyLeftToRight));
        QVERIFY(isSortedByCodePoint(actual.toDeleteRight));
        // A one-way plan leaves the left side alone, so both lists that would change it stay
        // empty.
        QVERIFY(actual.toCopyRightToLeft.isEmpty() && actual.toDeleteLeft.isEmpty());
        // Each clash is reported once, at the name where a file meets a folder: "clash2", not
        // "clash2/inner".
        QCOMPARE(conflictNames(actual), (QStringList{QStringLiteral("clash1"), QStringLiteral("clash2")}));
        QCOMPARE(actual.leftRoot, tree.url(QStringLiteral("L")));
    }

    void timeAndSizeRules_data()
    {
        QTest::addColumn<int>("rightSize");
        QTest::addColumn<qint64>("rightOffsetMs"); // right's time minus left's
        QTest::addColumn<bool>("oneWayCopies");
        QTest::addColumn<QString>("twoWay"); // "", "toRight", "toLeft", "conflict"
        QTest::newRow("same") << 10 << qint64(0) << false << QString();
        // The limit itself still counts as the same time; only more than one second is a
        // difference.
        QTest::newRow("exactly one second apart") << 10 << qint64(1000) << false << QString();
        // The mirror copies left over right even though the right is newer. Only the two-way plan
        // goes by which side is newer.
        QTest::newRow("right newer by 1.5 s") << 10 << qint64(1500) << true << QStringLiteral("toLeft");
        QTest::newRow("left newer by 1.5 s") << 10 << qint64(-1500) << true << QStringLiteral("toRight");
        // At 400 ms apart neither side counts as newer, so a two-way plan has no ground for
        // choosing one and reports a conflict. In the next row three seconds decide it, despite
        // the sizes.
        QTest::newRow("sizes differ within a second") << 11 << qint64(400) << true << QStringLiteral("conflict");
        QTest::newRow("sizes differ, left newer") << 11 << qint64(-3000) << true << QStringLiteral("toRight");
    }
    void timeAndSizeRules()
    {
        QFETCH(int, rightSize);
        QFETCH(qint64, rightOffsetMs);
        QFETCH(bool, oneWayCopies);
        QFETCH(QString, twoWay);
        TempTree tree;
        writeFile(tree, QStringLiteral("L/f"), 10, baseSeconds, 250000000);
        // Worked out in nanoseconds and split again for writeFile. An offset of -1500 ms from 0.25
        // s past the base gives base - 2 s plus 750000000 ns. The +1500 row lands on base + 1 s,
        // so comparing whole seconds alone would see one second and wrongly call the files equal.
        // The product, about 1.6e18, fits in qint64.
        const qint64 rightNs = baseSeconds * 1000000000LL + 250000000 + rightOffsetMs * 1000000;
        writeFile(tree, QStringLiteral("R/f"), rightSize, rightNs / 1000000000, long(rightNs % 1000000000));
        const SyncPlan one = plan(SyncDirection::oneWay(tree.url(QStringLiteral("L")), tree.url(QStringLiteral("R"))));
        QCOMPARE(one.toCopyLeftToRight, oneWayCopies ? QStringList{QStringLiteral("f")} : QStringList());
        QCOMPARE(one.isEmpty(), !oneWayCopies);
        // Planning changes nothing on disk, so the second plan sees the same two files as the
        // first.
        const SyncPlan two = plan(SyncDirection::twoWay(tree.url(QStringLiteral("L")), tree.url(QStringLiteral("R"))));
        QCOMPARE(two.toCopyLeftToRight, twoWay == QLatin1String("toRight") ? QStringList{QStringLiteral("f")} : QStringList());
        QCOMPARE(two.toCopyRightToLeft, twoWay == QLatin1String("toLeft") ? QStringList{QStringLiteral("f")} : QStringList());
        if (twoWay == QLatin1String("conflict"))
            QCOMPARE(two.conflicts, (QList<SyncConflict>{{tree.url(QStringLiteral("L/f")), tree.url(QStringLiteral("R/f"))}}));
        else
            QVERIFY(two.conflicts.isEmpty());
        QVERIFY(two.toDeleteLeft.isEmpty() && two.toDeleteRight.isEmpty());
    }

    void unknownTimesFollowTheirRules()
    {
        // The values are the size, the modification time in nanoseconds and whether that time is
        // known.
        const FolderSnapshot::Meta timed{5, baseSeconds * 1000000000LL, true};
        const FolderSnapshot::Meta untimed{5, 0, false};
        const FolderSnapshot::Meta untimedOther{6, 0, false};
        const auto l = snapshotOf({{"one side", timed}, {"neither", untimed}, {"neither, sizes differ", untimed}});
        const auto r = snapshotOf({{"one side", untimed}, {"neither", untimed}, {"neither, sizes differ", untimedOther}});
        const QUrl a = QUrl::fromLocalFile(QStringLiteral("/a"));
        const QUrl b = QUrl::fromLocalFile(QStringLiteral("/b"));
        const SyncPlan one = FolderSyncPlanner::oneWay(a, b, l, r);
        // A time known on one side only counts as a difference, so "one side" is copied although
        // the sizes match. With both unknown, size decides alone: "neither" is left out and 5
        // against 6 is copied.
        QCOMPARE(one.toCopyLeftToRight, (QStringList{QStringLiteral("neither, sizes differ"), QStringLiteral("one side")}));
        // The sides are swapped here, so the known time is now on the right. It wins over the
        // unknown one, giving a copy to the left, while differing sizes with no times at all end
        // as a conflict.
        const SyncPlan two = FolderSyncPlanner::twoWay(b, a, r, l);
        QCOMPARE(two.toCopyRightToLeft, QStringList{QStringLiteral("one side")});
        QCOMPARE(two.conflicts.size(), 1);
        QCOMPARE(two.conflicts.first().left, QUrl::fromLocalFile(QStringLiteral("/b/neither, sizes differ")));
    }

    void listsHoldEachRegularFileOnceInCodePointOrder()
    {
        TempTree tree;
        // The right root must exist, even if empty, or planning would be refused.
        tree.makeDir(QStringLiteral("R"));
        // A decomposed "é". As written it would sort by its "e", before "hard"; composed to U+00E9
        // it comes after "z".
        const QString nfd = QStringLiteral("e\u0301");
        for (const QString &name : {QStringLiteral("z"), QStringLiteral("dir2"), QStringLiteral("dir/x"), QStringLiteral("a"),
                                    QStringLiteral("B"), nfd, QStringLiteral("\U0001F600"), QStringLiteral("\uFF21")})
            writeFile(tree, QStringLiteral("L/") + name, 1, baseSeconds);
        // Every name of a file with several names is a file of its own.
        const QString first = writeFile(tree, QStringLiteral("L/hard/one"), 4, baseSeconds);
        QCOMPARE(::link(QFile::encodeName(first).constData(), QFile::encodeName(tree.path(QStringLiteral("L/hard/two"))).constData()), 0);
        writeFile(tree, QStringLiteral("L/.hidden/inside"), 1, baseSeconds);
        writeFile(tree, QStringLiteral("L/.hiddenfile"), 1, baseSeconds);
        tree.makeLink(QStringLiteral("L/link"), QStringLiteral("z"));
        // Following this link would list the file of "dir" a second time, as "linked folder/x".
        tree.makeLink(QStringLiteral("L/linked folder"), tree.path(QStringLiteral("L/dir")));
        ::mkfifo(QFile::encodeName(tree.path(QStringLiteral("L/pipe"))).constData(), 0600);
        tree.makeDir(QStringLiteral("L/empty/deeper"));
        const SyncPlan result = plan(SyncDirection::oneWay(tree.url(QStringLiteral("L")), tree.url(QStringLiteral("R"))));
        // Upper case comes before lower case, "dir/x" before "dir2", and U+FF21 before U+1F600,
        // which UTF-16 order would reverse. Hidden items, links, the pipe and empty folders are
        // absent.
        QCOMPARE(result.toCopyLeftToRight, (QStringList{QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("dir/x"), QStringLiteral("dir2"),
                                                        QStringLiteral("hard/one"), QStringLiteral("hard/two"), QStringLiteral("z"), nfd,
                                                        QStringLiteral("\uFF21"), QStringLiteral("\U0001F600")}));
    }

    void missingOrNestedRootsAreRefused_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("kind");
        QTest::newRow("missing left") << QStringLiteral("gone") << QStringLiteral("R") << int(SyncError::Kind::rootMissing);
        QTest::newRow("missing right") << QStringLiteral("L") << QStringLiteral("gone") << int(SyncError::Kind::rootMissing);
        QTest::newRow("a file as root") << QStringLiteral("L/file") << QStringLiteral("R") << int(SyncError::Kind::rootMissing);
        QTest::newRow("right inside left") << QStringLiteral("L") << QStringLiteral("L/sub") << int(SyncError::Kind::nestedRoots);
        // "alias" is a link to L, so "alias/sub" is really L/sub. The names share no prefix, so
        // the nesting shows only once links are resolved.
        QTest::newRow("left inside right through a link") << QStringLiteral("alias/sub") << QStringLiteral("L") << int(SyncError::Kind::nestedRoots);
    }
    void missingOrNestedRootsAreRefused()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, kind);
        TempTree tree;
        writeFile(tree, QStringLiteral("L/file"), 1, baseSeconds);
        writeFile(tree, QStringLiteral("L/sub/x"), 1, baseSeconds);
        writeFile(tree, QStringLiteral("R/y"), 1, baseSeconds);
        tree.makeLink(QStringLiteral("alias"), tree.path(QStringLiteral("L")));
        // Both kinds of plan must refuse the same roots in the same way.
        for (auto direction : {SyncDirection::oneWay(tree.url(left), tree.url(right)), SyncDirection::twoWay(tree.url(left), tree.url(right))}) {
            try {
                plan(direction);
                QFAIL("planning succeeded");
            } catch (const SyncError &error) {
                QCOMPARE(int(error.kind()), kind);
                QVERIFY(!error.message().isEmpty());
            }
        }
        // A refusal must leave the right side's file as it was.
        QCOMPARE(tree.read(QStringLiteral("R/y")), QByteArray("x"));
    }

    void aFolderAgainstItselfGivesAnEmptyPlan()
    {
        TempTree tree;
        writeFile(tree, QStringLiteral("L/a"), 1, baseSeconds);
        // Identical roots are not treated as nested: they give an empty plan rather than an error.
        QVERIFY(plan(SyncDirection::oneWay(tree.url(QStringLiteral("L")), tree.url(QStringLiteral("L")))).isEmpty());
        QVERIFY(plan(SyncDirection::twoWay(tree.url(QStringLiteral("L")), tree.url(QStringLiteral("L")))).isEmpty());
    }

    void unreadableFoldersAreKnownAsSuch()
    {
        TempTree tree;
        writeFile(tree, QStringLiteral("L/open/a"), 1, baseSeconds);
        writeFile(tree, QStringLiteral("L/closed/b"), 1, baseSeconds);
        writeFile(tree, QStringLiteral("shut/c"), 1, baseSeconds);
        ::chmod(QFile::encodeName(tree.root()).constData(), 0755);
        // Closed to the child whoever runs the test: nobody under root, or its own user.
        const QString left = tree.path(QStringLiteral("L"));
        const QString shut = tree.path(QStringLiteral("shut"));
        const QByteArray closed = QFile::encodeName(tree.path(QStringLiteral("L/closed")));
        ::chmod(closed.constData(), 0000);
        ::chmod(QFile::encodeName(shut).constData(), 0000);
        // Declared after the tree, so it runs before the tree is destroyed and the closed folders
        // can be emptied and removed again.
        const auto reopen = qScopeGuard([&] {
            ::chmod(closed.constData(), 0700);
            ::chmod(QFile::encodeName(shut).constData(), 0700);
        });
        // Permission bits don't hold back root, hence the unprivileged child. Its verdict comes
        // back as a number: 1 if the closed root was read, 2 for the wrong error, 3 for a wrong
        // snapshot, 0 if all is well.
        const int result = runAsUnprivileged([left, shut] {
            try {
                FolderSnapshot::take(shut);
                return 1;
            } catch (const SyncError &error) {
                if (error.kind() != SyncError::Kind::rootUnreadable)
                    return 2;
            }
            // An unreadable root is an error, but an unreadable folder below it is only recorded
            // and the rest is still listed. Here that leaves "closed" noted by its relative path
            // and one file, "open/a".
            const FolderSnapshot snapshot = FolderSnapshot::take(left);
            if (snapshot.unreadableFolders != std::vector<std::string>{"closed"} || snapshot.files.size() != 1)
                return 3;
            return 0;
        });
        QCOMPARE(result, 0);
    }

    void pathsUnderUnreadableFoldersAreNeverDeletedOrOverwritten()
    {
        const FolderSnapshot::Meta meta{1, baseSeconds * 1000000000LL, true};
        const auto l = snapshotOf({{"kept", meta}}, {"closed"});
        const auto r = snapshotOf({{"kept", meta}, {"closed/inside", meta}, {"closed", meta}, {"closedness", meta}});
        const QUrl a = QUrl::fromLocalFile(QStringLiteral("/a"));
        const QUrl b = QUrl::fromLocalFile(QStringLiteral("/b"));
        // Nothing is known of what the left holds at or below "closed", so absence there is no
        // reason to delete. "closedness" merely begins with the same letters; it must be matched
        // by whole path components, and is removed.
        QCOMPARE(FolderSyncPlanner::oneWay(a, b, l, r).toDeleteRight, QStringList{QStringLiteral("closedness")});
        const SyncPlan two = FolderSyncPlanner::twoWay(a, b, l, r);
        QCOMPARE(two.toCopyRightToLeft, QStringList{QStringLiteral("closedness")});
        // With "kept" equal and "closedness" copied, "closed" and "closed/inside" are left for the
        // user to decide.
        QCOMPARE(two.conflicts.size(), 2);
    }


    void copiesAreNeverWrittenThroughALink()
    {
        TempTree tree;
        writeFile(tree, QStringLiteral("L/x/a"), 3, baseSeconds);
        writeFile(tree, QStringLiteral("L/p"), 3, baseSeconds);
        writeFile(tree, QStringLiteral("outside/a"), 9, baseSeconds);
        // Writing to R/x/a through this link would replace the 9 bytes of outside/a.
        tree.makeLink(QStringLiteral("R/x"), tree.path(QStringLiteral("outside")));
        // A link on the left keeps the right's file of that name, as with rsync.
        tree.makeLink(QStringLiteral("L/kept"), QStringLiteral("p"));
        writeFile(tree, QStringLiteral("R/kept"), 1, baseSeconds);
        const SyncPlan one = plan(SyncDirection::oneWay(tree.url(QStringLiteral("L")), tree.url(QStringLiteral("R"))));
        QCOMPARE(one.toCopyLeftToRight, (QStringList{QStringLiteral("p"), QStringLiteral("x/a")}));
        // The entry removed is the link itself, not the folder it points to.
        QCOMPARE(one.toDeleteRight, QStringList{QStringLiteral("x")});
        const SyncPlan two = plan(SyncDirection::twoWay(tree.url(QStringLiteral("L")), tree.url(QStringLiteral("R"))));
        QCOMPARE(two.toCopyLeftToRight, QStringList{QStringLiteral("p")});
        QCOMPARE(two.conflicts.size(), 2); // x/a (through the link) and kept (a link on the left)

        TransferQueue queue;
        // The link has to be gone before x/a is written, so that the copy lands in a real folder
        // R/x.
        blockingWait(FolderSync::apply(one, &queue));
        // apply only queues the copies, so the results can't be read until every job has ended.
        waitUntilAllFinal(queue);
        QCOMPARE(tree.read(QStringLiteral("outside/a")), QByteArray(9, 'x'));
        QVERIFY(!QFileInfo(tree.path(QStringLiteral("R/x"))).isSymLink());
        QCOMPARE(tree.read(QStringLiteral("R/x/a")), QByteArray(3, 'x'));
        QCOMPARE(tree.read(QStringLiteral("R/kept")), QByteArray(1, 'x'));
    }

    void applyHandsCopiesToTheQueueAndRemovesFiles()
    {
        TempTree tree;
        writeFile(tree, QStringLiteral("L/b"), 1, baseSeconds);
        writeFile(tree, QStringLiteral("L/a"), 1, baseSeconds);
        writeFile(tree, QStringLiteral("R/c"), 1, baseSeconds);
        writeFile(tree, QStringLiteral("L/gone"), 1, baseSeconds);
        SyncPlan manual;
        manual.leftRoot = tree.url(QStringLiteral("L"));
        manual.rightRoot = tree.url(QStringLiteral("R"));
        manual.toCopyLeftToRight = {QStringLiteral("a"), QStringLiteral("b")};
        manual.toCopyRightToLeft = {QStringLiteral("c")};
        // Removing something that is already gone isn't a failure; otherwise apply would report an
        // error here.
        manual.toDeleteLeft = {QStringLiteral("gone"), QStringLiteral("never there")};
        TransferQueue queue;
        blockingWait(queue.setConcurrency(1));
        blockingWait(FolderSync::apply(manual, &queue));
        const auto jobs = blockingWait(queue.jobs());
        QCOMPARE(jobs.size(), 3);
        // Copies to the right come first, then copies to the left, each in the order of its list.
        const QList<QPair<QString, QString>> expected = {{QStringLiteral("L/a"), QStringLiteral("R/a")},
                                                         {QStringLiteral("L/b"), QStringLiteral("R/b")},
                                                         {QStringLiteral("R/c"), QStringLiteral("L/c")}};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(jobs[i].source, tree.url(expected[i].first));
            QCOMPARE(jobs[i].destination, tree.url(expected[i].second));
            QCOMPARE(jobs[i].kind, TransferKind::copy);
            // A planned copy may land on an existing file, as when sizes differ, so each job must
            // say that it replaces.
            QCOMPARE(jobs[i].conflictPolicy, std::optional(ConflictPolicy::replace));
        }
        // Checked without waiting for the queue: removals are done by the time apply finishes.
        QVERIFY(!tree.exists(QStringLiteral("L/gone")));

        // By now both names are missing. apply still succeeds, and with no copies to make it adds
        // no job.
        TransferQueue untouched;
        SyncPlan deletionsOnly = manual;
        deletionsOnly.toCopyLeftToRight.clear();
        deletionsOnly.toCopyRightToLeft.clear();
        blockingWait(FolderSync::apply(deletionsOnly, &untouched));
        QCOMPARE(blockingWait(untouched.jobs()).size(), 0);
    }

    void applyReportsRemovalsItRefuses()
    {
        TempTree tree;
        writeFile(tree, QStringLiteral("outside/precious"), 1, baseSeconds);
        writeFile(tree, QStringLiteral("R/now a folder/inside"), 1, baseSeconds);
        tree.makeLink(QStringLiteral("R/swapped"), tree.path(QStringLiteral("outside")));
        writeFile(tree, QStringLiteral("R/plain"), 1, baseSeconds);
        SyncPlan manual;
        manual.leftRoot = tree.url(QStringLiteral("L"));
        manual.rightRoot = tree.url(QStringLiteral("R"));
        // Three of these must be refused: a folder where a file was planned, a path through a
        // link, and one that climbs out of the root. "plain" comes last, to show that earlier
        // refusals don't stop the remaining removals.
        manual.toDeleteRight = {QStringLiteral("now a folder"), QStringLiteral("swapped/precious"), QStringLiteral("../outside/precious"),
                                QStringLiteral("plain")};
        TransferQueue queue;
        try {
            blockingWait(FolderSync::apply(manual, &queue));
            QFAIL("apply reported success");
        } catch (const SyncError &error) {
            QCOMPARE(error.kind(), SyncError::Kind::removalsFailed);
            QCOMPARE(error.paths().size(), 3);
            QCOMPARE(error.message(), QStringLiteral("3 items couldn’t be removed."));
        }
        QVERIFY(!tree.exists(QStringLiteral("R/plain")));
        QVERIFY(tree.exists(QStringLiteral("R/now a folder/inside")));
        QVERIFY(tree.exists(QStringLiteral("outside/precious")));
    }

    void aPlannedAndAppliedMirrorEqualsItsSource()
    {
        TempTree tree;
        generateTrees(tree, 7);
        TransferQueue queue;
        const SyncPlan first = plan(SyncDirection::oneWay(tree.url(QStringLiteral("L")), tree.url(QStringLiteral("R"))));
        blockingWait(FolderSync::apply(first, &queue));
        waitUntilAllFinal(queue);
        for (const auto &job : blockingWait(queue.jobs()))
            QVERIFY2(job.status.kind() == TransferStatus::Kind::completed, qPrintable(job.status.description()));
        const SyncPlan again = plan(SyncDirection::oneWay(tree.url(QStringLiteral("L")), tree.url(QStringLiteral("R"))));
        // Empty lists also show that copies keep the modification time. A copy stamped with the
        // present would be far from 1600000000 and be planned again.
        QVERIFY(again.toCopyLeftToRight.isEmpty() && again.toDeleteRight.isEmpty());
        // What only the user can decide stays as it was.
        QCOMPARE(conflictNames(again), (QStringList{QStringLiteral("clash1"), QStringLiteral("clash2")}));
        QCOMPARE(conflictNames(first), conflictNames(again));
    }
};

// The class declares Q_OBJECT in a source file, so the generated moc file has to be included after
// the class is complete.
PELK_TEST_CLASS(FolderSyncTest)
#include "FolderSyncTest.moc"
