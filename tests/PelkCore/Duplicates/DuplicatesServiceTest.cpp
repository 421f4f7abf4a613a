/*
 * Builds small folder trees on disk and checks which files the duplicate search groups, under
 * which key, in what order and with how many redundant bytes. A test writes its files, calls
 * findSync or waits on find, then compares the result with expected lists in which order counts.
 * Expected digests come from the sha256sum tool, so they are independent of the code under test.
 * The unreadable-file case prepares its tree here but searches in the helper
 * duplicatesWithUnreadableFile, which answers through its exit code.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Duplicates/DuplicatesService.h"
#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>

using namespace Pelk;

namespace {

// The bytes cycle through seven consecutive values from the seed: filled(10, 'a') is "abcdefgabc".
// Equal size and seed therefore give equal contents, while two different seeds already differ in
// the first byte.
QByteArray filled(int size, char seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(seed + i % 7);
    return data;
}

// The tool prints the digest, blanks, then the path, so the text before the first space is the
// digest. A failed run gives an empty string, which a caller has to tell apart from a real digest.
QString sha256sum(const QString &path)
{
    QByteArray output;
    if (PelkTest::runTool(QStringLiteral("sha256sum"), {path}, &output) != 0)
        return {};
    return QString::fromLatin1(output.split(' ').value(0));
}

// Keeps the order of the relative paths, because the lists are compared with a group's entries
// item by item.
QList<QUrl> urls(const PelkTest::TempTree &tree, const QStringList &relatives)
{
    QList<QUrl> out;
    for (const QString &relative : relatives)
        out << tree.url(relative);
    return out;
}

} // namespace

// As an unprivileged user: of r/a, r/b, r/c (same 40 bytes) r/c is unreadable, and of r/d,
// r/e (same 30 bytes) r/e is.
PELK_TEST_HELPER(duplicatesWithUnreadableFile)
{
    // The root is passed in by unreadableFileLeavesItsGroup, which has to build exactly the files
    // described above.
    const QString root = arguments.value(0);
    const QList<QUrl> expected{QUrl::fromLocalFile(root + QStringLiteral("/a")), QUrl::fromLocalFile(root + QStringLiteral("/b"))};
    const auto groups = DuplicatesService::findSync({QUrl::fromLocalFile(root)}, DuplicatesService::Strategy::ContentHash);
    // The size test comes first so that groups[0] exists when it is read. Two readable 40-byte
    // copies leave (2 - 1) * 40 = 40 redundant bytes; r/d has lost its partner and must not form a
    // second group. The conditional applies to the whole conjunction, so 0 means that all three
    // checks held.
    return groups.size() == 1 && groups[0].entries == expected && groups[0].totalRedundantBytes == 40 ? 0 : 1;
}

// Each test makes its own tree and the class has no fields, so no test depends on what another
// left behind.
class DuplicatesServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sameNameAndSizeGroupsWhateverTheContents()
    {
        PelkTest::TempTree tree;
        // The three seeds make the contents differ, so a strategy that looked at bytes would not
        // group these files.
        tree.makeFile(QStringLiteral("r/x/a.txt"), filled(1000, 'a'));
        tree.makeFile(QStringLiteral("r/y/a.txt"), filled(1000, 'b'));
        tree.makeFile(QStringLiteral("r/a.txt"), filled(1000, 'c'));
        tree.makeFile(QStringLiteral("r/z/b.txt"), filled(10, 'c'));
        tree.makeFile(QStringLiteral("r/w/b.txt"), filled(10, 'd'));
        // Has the same bytes and size as r/a.txt, so the capital letter alone keeps it out of that
        // group.
        tree.makeFile(QStringLiteral("r/w/A.txt"), filled(1000, 'c')); // case matters
        tree.makeFile(QStringLiteral("r/w/c.txt"), filled(11, 'c'));   // other size
        tree.makeFile(QStringLiteral("r/v/c.txt"), filled(12, 'c'));

        DuplicatesService service;
        const QList<DuplicateGroup> groups = blockingWait(
            service.find({tree.url(QStringLiteral("r"))}, DuplicatesService::Strategy::NameAndSize));
        QCOMPARE(groups.size(), 2);
        // The key is the name, a bar and the size. One copy of the three is counted as the one to
        // keep: (3 - 1) * 1000 = 2000. The entries stand in path order, not in the order the files
        // were made.
        QCOMPARE(groups[0], (DuplicateGroup{QStringLiteral("a.txt|1000"),
                                            urls(tree, {QStringLiteral("r/a.txt"), QStringLiteral("r/x/a.txt"), QStringLiteral("r/y/a.txt")}),
                                            2000}));
        // Comes second because its redundancy, (2 - 1) * 10 = 10, is below the 2000 of the first
        // group.
        QCOMPARE(groups[1], (DuplicateGroup{QStringLiteral("b.txt|10"),
                                            urls(tree, {QStringLiteral("r/w/b.txt"), QStringLiteral("r/z/b.txt")}), 10}));
    }

    void sameContentsGroupUnderTheirDigest()
    {
        PelkTest::TempTree tree;
        const QByteArray same = filled(3000, 'q');
        tree.makeFile(QStringLiteral("r/one.bin"), same);
        tree.makeFile(QStringLiteral("r/deep/er/two.dat"), same);
        tree.makeFile(QStringLiteral("r/Z.txt"), filled(500, 'k'));
        tree.makeFile(QStringLiteral("r/b.txt"), filled(500, 'k'));
        // Same size as the 3000-byte pair but another seed, so size alone must not bring it into
        // their group.
        tree.makeFile(QStringLiteral("r/sameSizeOther.bin"), filled(3000, 'r'));
        tree.makeFile(QStringLiteral("r/unique.bin"), filled(77, 'u'));

        const QList<DuplicateGroup> groups =
            DuplicatesService::findSync({tree.url(QStringLiteral("r"))}, DuplicatesService::Strategy::ContentHash);
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups[0].key, sha256sum(tree.path(QStringLiteral("r/one.bin"))));
        // A SHA-256 digest is 32 bytes, hence 64 hex digits. This also rules out that the
        // comparison above matched two empty strings after a failed tool run.
        QCOMPARE(groups[0].key.size(), 64);
        // The names and extensions differ, which shows that contents alone decide here.
        QCOMPARE(groups[0].entries, urls(tree, {QStringLiteral("r/deep/er/two.dat"), QStringLiteral("r/one.bin")}));
        QCOMPARE(groups[0].totalRedundantBytes, 3000);
        // Plain, case-sensitive path order: "Z" sorts before "b".
        QCOMPARE(groups[1].entries, urls(tree, {QStringLiteral("r/Z.txt"), QStringLiteral("r/b.txt")}));
        QCOMPARE(groups[1].key, sha256sum(tree.path(QStringLiteral("r/b.txt"))));
    }

    // Files of one size are first told apart by their start; those that share it are still
    // compared whole: a difference past the first 4 KiB keeps them apart.
    void filesThatShareTheirStartAreComparedWhole()
    {
        PelkTest::TempTree tree;
        const QByteArray start = filled(10000, 's');
        QByteArray laterDifferent = start;
        // The last byte was 's' + 9999 % 7 = 's' + 3 = 'v', so writing 'x' really changes it. The
        // change has to stay beyond the first 4 KiB, or the files would already differ at their
        // start.
        laterDifferent[9999] = 'x';
        tree.makeFile(QStringLiteral("r/a.bin"), start);
        tree.makeFile(QStringLiteral("r/sub/b.bin"), start);
        tree.makeFile(QStringLiteral("r/c.bin"), laterDifferent);
        // Differs from the others in its first byte, so it covers the case told apart by the
        // start.
        tree.makeFile(QStringLiteral("r/d.bin"), filled(10000, 't'));
        const QList<DuplicateGroup> groups =
            DuplicatesService::findSync({tree.url(QStringLiteral("r"))}, DuplicatesService::Strategy::ContentHash);
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups[0].entries, urls(tree, {QStringLiteral("r/a.bin"), QStringLiteral("r/sub/b.bin")}));
        QCOMPARE(groups[0].key, sha256sum(tree.path(QStringLiteral("r/a.bin"))));
    }

    // Names are the folder's bytes, UTF-8 or not: such files are read, grouped, and their URLs
    // lead back to them. The search leaves no descriptor open.
    void namesThatAreNotUtf8AreFoundAndLeadBack()
    {
        PelkTest::TempTree tree;
        const QByteArray contents = filled(5000, 'u');
        // A hex escape in a literal takes in every hex digit that follows it. The names used here
        // put a '.', a '/' or the end of the string after each escape; a letter from a to f there
        // would change the byte.
        tree.makeRawDir("r");
        tree.makeRawDir("r/sub\xff");
        // Holds the paths as raw bytes, in a set because this test does not check the order of the
        // entries.
        QSet<QByteArray> files;
        for (const QByteArray &relative : {QByteArray("r/caf\xe9.bin"), QByteArray("r/sub\xff/copy\xfe.bin"), QByteArray("r/plain.bin")})
            files.insert(FileNameCodec::encode(tree.makeRawFile(relative, contents)));
        // Counted once the tree is complete and again right after the search, so files opened
        // while building the tree cannot affect the comparison.
        const int before = PelkTest::openDescriptorCount();
        const QList<DuplicateGroup> groups =
            DuplicatesService::findSync({tree.url(QStringLiteral("r"))}, DuplicatesService::Strategy::ContentHash);
        QCOMPARE(PelkTest::openDescriptorCount(), before);
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups[0].entries.size(), 3);
        // Three copies of 5000 bytes leave (3 - 1) * 5000.
        QCOMPARE(groups[0].totalRedundantBytes, 10000);
        QSet<QByteArray> reached;
        for (const QUrl &url : groups[0].entries)
            reached.insert(FileNameCodec::encode(FileNameCodec::localPath(url)));
        QCOMPARE(reached, files);
        // All three files are 5000 bytes long but have different names, so this strategy finds no
        // pair.
        const QList<DuplicateGroup> byName =
            DuplicatesService::findSync({tree.url(QStringLiteral("r"))}, DuplicatesService::Strategy::NameAndSize);
        QVERIFY(byName.isEmpty());
    }

    // Folders are walked by several threads, yet a tree gives the same groups in the same
    // order every time (groups of equal redundancy keep the order of a walk by one thread).
    void aTreeGivesTheSameGroupsEveryTime()
    {
        PelkTest::TempTree tree;
        for (int i = 0; i < 300; ++i) {
            // Pads each number to 50 characters, so 7 becomes 49 dashes and a 7. All 600 files
            // have one size and each of the 300 pairs has a redundancy of 50, so sorting by
            // redundancy settles nothing and the order rests on the tie rule alone.
            const QByteArray contents = QByteArray::number(i).rightJustified(50, '-');
            tree.makeFile(QStringLiteral("r/f%1/one").arg(i), contents);
            tree.makeFile(QStringLiteral("r/f%1/deeper/two").arg(i), contents);
        }
        const auto find = [&tree] {
            return DuplicatesService::findSync({tree.url(QStringLiteral("r"))}, DuplicatesService::Strategy::ContentHash);
        };
        // The first result is the reference for five more searches. List equality includes the
        // order of groups and entries, so a result that varied with thread timing would fail.
        const QList<DuplicateGroup> first = find();
        QCOMPARE(first.size(), 300);
        for (int run = 0; run < 5; ++run)
            QCOMPARE(find(), first);
    }

    // These rows also serve cancellationStopsBothStrategies, so a change here changes that test
    // too.
    void emptyHiddenAndLinkedFilesNeverAppear_data()
    {
        QTest::addColumn<DuplicatesService::Strategy>("strategy");
        QTest::newRow("name and size") << DuplicatesService::Strategy::NameAndSize;
        QTest::newRow("contents") << DuplicatesService::Strategy::ContentHash;
    }
    void emptyHiddenAndLinkedFilesNeverAppear()
    {
        QFETCH(DuplicatesService::Strategy, strategy);
        PelkTest::TempTree tree;
        const QByteArray data = filled(64, 'm');
        // The one file that may count. The copy in the hidden folder has its name and its bytes,
        // so counting that copy would make a group under either strategy.
        const QString target = tree.makeFile(QStringLiteral("r/f.txt"), data);
        tree.makeFile(QStringLiteral("r/sub/.f.txt"), data);             // hidden file
        tree.makeFile(QStringLiteral("r/.hiddenDir/f.txt"), data);       // inside a hidden folder
        tree.makeLink(QStringLiteral("r/link/f.txt"), target);           // link to a file
        tree.makeLink(QStringLiteral("r/linkedDir"), tree.path(QStringLiteral("r/sub")));
        // The two empty files agree in name, size and contents, so they would pair up if empty
        // files were not left out.
        tree.makeFile(QStringLiteral("r/e1/empty"), {});
        tree.makeFile(QStringLiteral("r/e2/empty"), {});
        QVERIFY(DuplicatesService::findSync({tree.url(QStringLiteral("r"))}, strategy).isEmpty());
    }

    // Each row makes at least one file reachable twice. The alias lies beside r, not inside it, so
    // it is reached as a root of its own.
    void overlappingRootsCountEachFileOnce_data()
    {
        QTest::addColumn<QStringList>("roots");
        QTest::newRow("same root twice") << QStringList{QStringLiteral("r"), QStringLiteral("r")};
        QTest::newRow("root and subfolder") << QStringList{QStringLiteral("r"), QStringLiteral("r/s")};
        QTest::newRow("subfolder first") << QStringList{QStringLiteral("r/s"), QStringLiteral("r")};
        QTest::newRow("through a linked path") << QStringList{QStringLiteral("r"), QStringLiteral("alias")};
    }
    void overlappingRootsCountEachFileOnce()
    {
        QFETCH(QStringList, roots);
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("r/s/a.txt"), filled(20, 'a'));
        tree.makeFile(QStringLiteral("r/t/a.txt"), filled(20, 'a'));
        tree.makeLink(QStringLiteral("alias"), tree.path(QStringLiteral("r")));
        for (const auto strategy : {DuplicatesService::Strategy::NameAndSize, DuplicatesService::Strategy::ContentHash}) {
            const QList<DuplicateGroup> groups = DuplicatesService::findSync(urls(tree, roots), strategy);
            QCOMPARE(groups.size(), 1);
            // Counting r/s/a.txt again through a second root would give three entries and 40
            // redundant bytes instead of two and 20.
            QCOMPARE(groups[0].entries.size(), 2);
            QCOMPARE(groups[0].totalRedundantBytes, 20);
        }
    }

    void missingOrNoRootsGiveNothing()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("f"), "x");
        QVERIFY(DuplicatesService::findSync({}, DuplicatesService::Strategy::ContentHash).isEmpty());
        // One root does not exist and the other is a file, not a folder. Both must simply yield
        // nothing, since an exception would fail the test.
        QVERIFY(DuplicatesService::findSync({tree.url(QStringLiteral("nothing")), tree.url(QStringLiteral("f"))},
                                            DuplicatesService::Strategy::NameAndSize).isEmpty());
    }

    void unreadableFileLeavesItsGroup()
    {
        PelkTest::TempTree tree;
        // The helper runs as another user, who needs search permission on the temporary root to
        // reach r at all.
        QVERIFY(::chmod(QFile::encodeName(tree.root()).constData(), 0755) == 0);
        tree.makeFile(QStringLiteral("r/a"), filled(40, 'a'));
        tree.makeFile(QStringLiteral("r/b"), filled(40, 'a'));
        tree.makeFile(QStringLiteral("r/c"), filled(40, 'a'));
        tree.makeFile(QStringLiteral("r/d"), filled(30, 'd'));
        const QString secret = tree.makeFile(QStringLiteral("r/e"), filled(30, 'd'));
        // Unreadable to the helper whoever runs the test: nobody under root, or its own user.
        QVERIFY(::chmod(QFile::encodeName(tree.path(QStringLiteral("r/c"))).constData(), 0000) == 0);
        // With r/e unreadable, r/d is the only readable file of 30 bytes, so that size must give
        // no group.
        QVERIFY(::chmod(QFile::encodeName(secret).constData(), 0000) == 0);
        // Hashing uses the pools: it runs in a fresh process as another user, never in a fork.
        QCOMPARE(PelkTest::runHelperUnprivileged(QStringLiteral("duplicatesWithUnreadableFile"), {tree.path(QStringLiteral("r"))}), 0);
    }

    // Both walks stop at the next item once cancelled, not only the hashing.
    void cancellationStopsBothStrategies_data() { emptyHiddenAndLinkedFilesNeverAppear_data(); }
    void cancellationStopsBothStrategies()
    {
        QFETCH(DuplicatesService::Strategy, strategy);
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("r/a/x"), "same");
        tree.makeFile(QStringLiteral("r/b/x"), "same");
        CancellationSource source;
        // Cancelled before the search starts, so the outcome does not depend on timing. The two
        // files match in name and contents and would form a group if the search ran to its end.
        source.cancel();
        DuplicatesService service;
        QVERIFY_THROWS_EXCEPTION(CancelledError,
                                 blockingWait(service.find({tree.url(QStringLiteral("r"))}, strategy, source.token())));
    }

    void groupsComeLargestRedundancyFirst()
    {
        PelkTest::TempTree tree;
        // Neither rising nor falling, and path order (r/2, r/3, r/4) would put the smallest
        // redundancy first. The expected 300, 200, 100 can thus come neither from creation order
        // nor from path order. The seed depends on the number of copies, so the three sets stay
        // apart.
        for (int copies : {2, 4, 3}) {
            for (int i = 0; i < copies; ++i)
                tree.makeFile(QStringLiteral("r/%1/%2").arg(copies).arg(i), filled(100, char('a' + copies)));
        }
        const auto groups = DuplicatesService::findSync({tree.url(QStringLiteral("r"))}, DuplicatesService::Strategy::ContentHash);
        QCOMPARE(groups.size(), 3);
        QCOMPARE(groups[0].totalRedundantBytes, 300);
        QCOMPARE(groups[1].totalRedundantBytes, 200);
        QCOMPARE(groups[2].totalRedundantBytes, 100);
    }
};

// A Q_OBJECT class defined in a .cpp file needs its moc output included after the class, under the
// name of this source file.
PELK_TEST_CLASS(DuplicatesServiceTest)
#include "DuplicatesServiceTest.moc"
