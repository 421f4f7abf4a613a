#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Platform/DirectorySlices.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PartedWork.h"
#include "Platform/UniqueFd.h"
#include "Sizes/SizesListing.h"
#include "Sizes/SizesParallelWalk.h"
#include "Sizes/SizesService.h"
#include "Sizes/SizesSummary.h"

#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <cstdlib>
#include <new>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;

namespace {

// Bytes asked of operator new by this thread while counting: a buffer that grows with a folder
// shows as a total that grows faster than the folder.
thread_local bool t_countAllocations = false;
thread_local size_t t_allocatedBytes = 0;

} // namespace

// The address sanitizer keeps operator new and delete of its own, which the libraries reach
// past a replacement here: there the count is not taken.
#if defined(__SANITIZE_ADDRESS__)
#define PELK_COUNTS_ALLOCATIONS 0
#else
#define PELK_COUNTS_ALLOCATIONS 1

void *operator new(std::size_t size)
{
    if (t_countAllocations)
        t_allocatedBytes += size;
    if (void *memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}
#endif

namespace {

qint64 sumOfLines(const QByteArray &output)
{
    qint64 sum = 0;
    for (const QByteArray &line : output.split('\n')) {
        if (!line.trimmed().isEmpty())
            sum += line.trimmed().toLongLong();
    }
    return sum;
}

qint64 lineCount(const QByteArray &output)
{
    return output.count('\n');
}

// A file whose name is not UTF-8, which QTemporaryDir cannot remove by its decoded name.
class RawNamedFile
{
public:
    explicit RawNamedFile(QByteArray path) : m_path(std::move(path))
    {
        const int fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)::write(fd, "12345", 5);
            ::close(fd);
        }
    }
    ~RawNamedFile() { ::unlink(m_path.constData()); }

private:
    QByteArray m_path;
};

// Folders several levels deep with files of many sizes (some equal, so order within a size
// matters), empty folders, links, and names that URLs treat specially.
QString makeMixedTree(PelkTest::TempTree &tree)
{
    const QString root = tree.makeDir(QStringLiteral("mixed"));
    const QStringList oddNames{QStringLiteral("100%.txt"), QStringLiteral("a b#c?d"), QStringLiteral("[x]{y}"),
                               QStringLiteral("caf\u00e9 \u4e2d"), QStringLiteral("%41%2F"), QStringLiteral("semi;colon&amp=")};
    for (int i = 0; i < 400; ++i) {
        const QString folder = QStringLiteral("mixed/%1/%2/%3").arg(i % 7).arg(i % 5 ? oddNames[i % 6] : QStringLiteral("plain")).arg(i % 3);
        tree.makeFile(folder + QStringLiteral("/f%1 %2").arg(i).arg(oddNames[i % 6]), QByteArray((i * 37) % 50, 'z'));
        if (i % 41 == 0)
            tree.makeLink(folder + QStringLiteral("/link%1").arg(i), tree.path(QStringLiteral("mixed")));
        if (i % 53 == 0)
            tree.makeDir(folder + QStringLiteral("/empty%1").arg(i));
    }
    return root;
}

QByteArray nameOf(const SizesNode &node)
{
    return node.name().toByteArray();
}

// The URLs of every node below the folder at url, made from the nodes' names.
void collectUrls(const SizesNode &node, const QUrl &url, QList<QUrl> &urls)
{
    for (const SizesNode &child : node.children()) {
        const QUrl childUrl = SizesNode::childUrl(url, child);
        urls << childUrl;
        collectUrls(child, childUrl, urls);
    }
}

SizesTree walkInOrder(const QUrl &root)
{
    const auto ignore = [](const SizesProgress &) {};
    return SizesService::calculateSync(root, ignore);
}

// Branches of equal depth, each ending in entries at the deepest level (one of them a link,
// one a name that is not UTF-8), beside the mixed tree: which of them is "the deepest entry"
// depends only on listing order, never on which thread reads which branch first.
void addDeepTies(PelkTest::TempTree &tree, const QString &root)
{
    const QString relative = root.mid(tree.root().size() + 1);
    for (int i = 0; i < 6; ++i) {
        const QString branch = relative + QStringLiteral("/tie%1/a/b/c/d/e").arg(i);
        tree.makeFile(branch + QStringLiteral("/leaf%1").arg(i), QByteArray(i, 't'));
        tree.makeFile(branch + QStringLiteral("/other%1").arg(i), QByteArray(2 * i, 'o'));
    }
    tree.makeLink(relative + QStringLiteral("/tie2/a/b/c/d/e/link"), tree.root());
    tree.makeRawFile(QFile::encodeName(relative + QStringLiteral("/tie4/a/b/c/d/e/")) + "raw\xff\xfe", "12");
}

// The first entry at the greatest depth in find's order (which is the listing order of each
// folder, folders entered as they are met), and that depth.
std::pair<QString, int> deepestByFind(const QString &root)
{
    QByteArray output;
    PelkTest::runTool(QStringLiteral("find"), {root, QStringLiteral("-printf"), QStringLiteral("%d %p\\0")}, &output);
    std::pair<QString, int> best{root, 0};
    for (const QByteArray &line : output.split('\0')) {
        const qsizetype space = line.indexOf(' ');
        if (space < 0)
            continue;
        const int depth = line.left(space).toInt();
        if (depth > best.second)
            best = {FileNameCodec::decode(line.mid(space + 1)), depth};
    }
    return best;
}

} // namespace

// As an unprivileged user: r (3 bytes in r/a) holds r/locked, which that user cannot read.
PELK_TEST_HELPER(sizesOfLockedTree)
{
    const QUrl root = QUrl::fromLocalFile(arguments.value(0));
    const SizesTree tree = SizesService::calculateSync(root);
    const SizesNode &node = tree.root();
    const bool lockedEmpty = std::ranges::any_of(node.children(), [&](const SizesNode &child) {
        return child.name() == "locked" && child.totalBytes() == 0 && child.itemCount() == 0 && child.children().empty();
    });
    return node.totalBytes() == 3 && node.itemCount() == 2 && lockedEmpty ? 0 : 1;
}

class SizesServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void foldersAddUpAndOrderChildrenLargestFirst()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("root/ten.bin"), QByteArray(10, 'a'));
        tree.makeFile(QStringLiteral("root/thirty.bin"), QByteArray(30, 'b'));
        tree.makeFile(QStringLiteral("root/sub/twentyfive.bin"), QByteArray(25, 'c'));

        SizesService service;
        const SizesTree sizes = blockingWait(service.calculate(tree.url(QStringLiteral("root"))));
        const SizesNode &node = sizes.root();
        QCOMPARE(nameOf(node), "root");
        QCOMPARE(node.totalBytes(), 65);
        QCOMPARE(node.itemCount(), 4);
        QCOMPARE(node.children().size(), 3u);
        const SizesTree thirty = SizesTree::make({"thirty.bin", 30, 0, {}});
        QCOMPARE(node.children()[0], thirty.root());
        QCOMPARE(nameOf(node.children()[1]), "sub");
        QCOMPARE(node.children()[1].totalBytes(), 25);
        QCOMPARE(node.children()[1].itemCount(), 1);
        QCOMPARE(node.children()[1].children().size(), 1u);
        QCOMPARE(nameOf(node.children()[2]), "ten.bin");
        QCOMPARE(SizesNode::childUrl(tree.url(QStringLiteral("root")), node.children()[1]), tree.url(QStringLiteral("root/sub")));
        // The whole tree, as made by hand.
        QCOMPARE(sizes, SizesTree::make({"root", 65, 4, {{"thirty.bin", 30, 0, {}}, {"sub", 25, 1, {{"twentyfive.bin", 25, 0, {}}}},
                                                          {"ten.bin", 10, 0, {}}}}));
    }

    void rootsThatAreFilesOrMissing()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("file.bin"), QByteArray(1200, 'x'));
        int calls = 0;
        const auto count = [&calls](const SizesProgress &) { ++calls; };
        SizesService service;
        QCOMPARE(blockingWait(service.calculate(tree.url(QStringLiteral("file.bin")), count)),
                 SizesTree::make({"file.bin", 1200, 0, {}}));
        QCOMPARE(calls, 0);
        try {
            blockingWait(service.calculate(tree.url(QStringLiteral("missing"))));
            QFAIL("no error");
        } catch (const SizesError &error) {
            QCOMPARE(error, SizesError::rootNotFound(tree.url(QStringLiteral("missing"))));
        }
        tree.makeDir(QStringLiteral("empty"));
        QCOMPARE(blockingWait(service.calculate(tree.url(QStringLiteral("empty")))),
                 SizesTree::make({"empty", 0, 0, {}}));
    }

    // The root is named by the last part of the path it was asked for, in bytes, whether it
    // is a file, a folder named with trailing slashes or a name that is not UTF-8; its
    // children's URLs are made from those bytes.
    void rootIsNamedByItsLastPart_data()
    {
        QTest::addColumn<QByteArray>("made");
        QTest::addColumn<QByteArray>("asked");
        QTest::addColumn<bool>("withProgress");
        QTest::newRow("file") << QByteArray("f.bin") << QByteArray("f.bin") << false;
        QTest::newRow("folder, slashes") << QByteArray("dir/") << QByteArray("dir//") << false;
        QTest::newRow("folder, slashes, progress") << QByteArray("dir/") << QByteArray("dir//") << true;
        QTest::newRow("not UTF-8") << QByteArray("caf\xe9/") << QByteArray("caf\xe9") << false;
        QTest::newRow("not UTF-8, progress") << QByteArray("caf\xe9/") << QByteArray("caf\xe9") << true;
    }

    void rootIsNamedByItsLastPart()
    {
        QFETCH(QByteArray, made);
        QFETCH(QByteArray, asked);
        QFETCH(bool, withProgress);
        PelkTest::TempTree tree;
        const bool folder = made.endsWith('/');
        const QByteArray name = folder ? made.chopped(1) : made;
        if (folder) {
            tree.makeRawDir(name);
            tree.makeRawFile(name + "/inner\xff", "123");
        } else {
            tree.makeRawFile(name, "12345");
        }
        const QUrl url = FileNameCodec::fileUrl(tree.root() + QLatin1Char('/') + FileNameCodec::decode(asked));
        const auto ignore = [](const SizesProgress &) {};
        const SizesTree sizes = withProgress ? SizesService::calculateSync(url, ignore) : SizesService::calculateSync(url);
        const SizesNode &node = sizes.root();
        QCOMPARE(nameOf(node), name);
        QCOMPARE(node.totalBytes(), folder ? 3 : 5);
        if (folder) {
            QCOMPARE(node.children().size(), 1u);
            QCOMPARE(nameOf(node.children()[0]), "inner\xff");
            QCOMPARE(SizesNode::childUrl(url, node.children()[0]),
                     FileNameCodec::fileUrl(FileNameCodec::decode(QByteArray(QFile::encodeName(tree.root()) + '/' + name + "/inner\xff"))));
        }
    }

    void linksAddNothingHiddenFilesCount()
    {
        PelkTest::TempTree tree;
        const QString big = tree.makeFile(QStringLiteral("big.bin"), QByteArray(5000, 'x'));
        tree.makeFile(QStringLiteral("root/.hidden"), QByteArray(7, 'h'));
        tree.makeLink(QStringLiteral("root/link.bin"), big);
        tree.makeLink(QStringLiteral("root/linkDir"), tree.root());
        const SizesTree sizes = SizesService::calculateSync(tree.url(QStringLiteral("root")));
        QCOMPARE(sizes.root().totalBytes(), 7);
        QCOMPARE(sizes.root().itemCount(), 1);
        QCOMPARE(sizes.root().children().size(), 1u);
    }

    void progressRunsOverEveryFile()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("r/a"), QByteArray(3, 'a'));
        tree.makeFile(QStringLiteral("r/s/b"), QByteArray(4, 'b'));
        tree.makeFile(QStringLiteral("r/s/t/c"), QByteArray(5, 'c'));
        QList<SizesProgress> seen;
        const auto record = [&seen](const SizesProgress &progress) { seen << progress; };
        SizesService service;
        blockingWait(service.calculate(tree.url(QStringLiteral("r")), record));
        QCOMPARE(seen.size(), 3);
        QByteArrayList names;
        qint64 sum = 0;
        for (int i = 0; i < seen.size(); ++i) {
            names << seen[i].currentName;
            QCOMPARE(seen[i].scanned, i + 1);
            QVERIFY(seen[i].bytesSoFar > sum);
            sum = seen[i].bytesSoFar;
        }
        QCOMPARE(sum, 12);
        std::sort(names.begin(), names.end());
        QCOMPARE(names, (QByteArrayList{"a", "b", "c"}));
    }

    void unreadableFolderCountsOnceAsEmpty()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("r/a"), QByteArray(3, 'a'));
        tree.makeFile(QStringLiteral("r/locked/b"), QByteArray(4, 'b'));
        QVERIFY(::chmod(QFile::encodeName(tree.root()).constData(), 0755) == 0);
        // Closed to the helper whoever runs the test: nobody under root, or its own user.
        const QByteArray locked = QFile::encodeName(tree.path(QStringLiteral("r/locked")));
        QVERIFY(::chmod(locked.constData(), 0000) == 0);
        const auto reopen = qScopeGuard([&locked] { ::chmod(locked.constData(), 0700); });
        // The walk uses the pools: it runs in a fresh process as another user, never in a fork.
        QCOMPARE(PelkTest::runHelperUnprivileged(QStringLiteral("sizesOfLockedTree"), {tree.path(QStringLiteral("r"))}), 0);
    }

    void cancellingEndsTheWalk()
    {
        PelkTest::TempTree tree;
        for (int i = 0; i < 20; ++i)
            tree.makeFile(QStringLiteral("r/d%1/f").arg(i), "x");
        CancellationSource source;
        const auto cancelOnThird = [&source](const SizesProgress &progress) {
            if (progress.scanned == 3)
                source.cancel();
        };
        SizesService service;
        QVERIFY_THROWS_EXCEPTION(CancelledError,
                                 blockingWait(service.calculate(tree.url(QStringLiteral("r")), cancelOnThird, source.token())));
    }

    // Without progress the walk reads subfolders in parallel; it must give the very tree the
    // walk with progress gives, with every URL as the file-name codec makes it (a name that is
    // not UTF-8 keeps its bytes, as find prints them).
    void parallelWalkGivesTheSameTree()
    {
        PelkTest::TempTree tree;
        const QString root = makeMixedTree(tree);
        const RawNamedFile notUtf8(QFile::encodeName(root) + "/0/bad\xff\xfename");
        const QUrl rootUrl = QUrl::fromLocalFile(root);
        const SizesTree inOrder = walkInOrder(rootUrl);
        const SizesTree parallel = SizesService::calculateSync(rootUrl);
        QCOMPARE(parallel, inOrder);
        QCOMPARE(qHash(parallel), qHash(inOrder));
        QVERIFY(parallel.root().itemCount() > 400);

        QByteArray found;
        QCOMPARE(PelkTest::runTool(QStringLiteral("find"), {root, QStringLiteral("-mindepth"), QStringLiteral("1"), QStringLiteral("!"),
                                                            QStringLiteral("-type"), QStringLiteral("l"), QStringLiteral("-print0")}, &found), 0);
        QList<QUrl> expected;
        for (const QByteArray &path : found.split('\0')) {
            if (!path.isEmpty())
                expected << FileNameCodec::fileUrl(FileNameCodec::decode(path));
        }
        QList<QUrl> urls;
        collectUrls(parallel.root(), rootUrl, urls);
        const auto byText = [](const QUrl &a, const QUrl &b) { return a.toEncoded() < b.toEncoded(); };
        std::sort(expected.begin(), expected.end(), byText);
        std::sort(urls.begin(), urls.end(), byText);
        QCOMPARE(urls, expected);

        // A trailing slash on the root names the same folder.
        const SizesTree slashed = SizesService::calculateSync(QUrl::fromLocalFile(root + QLatin1Char('/')));
        QCOMPARE(slashed, parallel);
        QCOMPARE(nameOf(slashed.root()), "mixed");
    }

    // The walk must not depend on pool threads to finish: with none free, or none allowed, the
    // calling thread walks alone.
    void parallelWalkFinishesWithoutHelpers()
    {
        PelkTest::TempTree tree;
        const QString root = makeMixedTree(tree);
        const QUrl rootUrl = QUrl::fromLocalFile(root);
        const SizesTree expected = walkInOrder(rootUrl);
        QThreadPool busy;
        busy.setMaxThreadCount(1);
        QSemaphore release;
        // A failed comparison returns at once: the blocked task is let go on that path too, or
        // the pool's end would wait for it for good.
        auto freePool = qScopeGuard([&] {
            release.release();
            busy.waitForDone();
        });
        busy.start([&release] { release.acquire(); });
        QCOMPARE(SizesParallelWalk::run(QFile::encodeName(root), "mixed", {}, &busy, 4), expected);
        freePool.dismiss();
        release.release();
        busy.waitForDone();
        QCOMPARE(SizesParallelWalk::run(QFile::encodeName(root), "mixed", {}, &busy, 0), expected);
        QCOMPARE(SizesParallelWalk::run(QFile::encodeName(root), "mixed", {}, &busy, 3), expected);
    }

    // Cancelled at any moment, the walk without progress gives the CancelledError or the
    // whole tree, never part of one, and leaves nothing running.
    void cancellingTheParallelWalk()
    {
        PelkTest::TempTree tree;
        for (int i = 0; i < 3000; ++i)
            tree.makeFile(QStringLiteral("r/%1/%2/f%3").arg(i % 10).arg(i % 300).arg(i), QByteArray(i % 17, 'x'));
        const QUrl root = tree.url(QStringLiteral("r"));
        const SizesTree expected = walkInOrder(root);

        CancellationSource before;
        before.cancel();
        QVERIFY_THROWS_EXCEPTION(CancelledError, SizesService::calculateSync(root, {}, before.token()));

        int cancelled = 0;
        for (int delay = 0; delay < 40; ++delay) {
            CancellationSource source;
            // Joined however the round ends, a failed comparison included.
            const std::jthread canceller([&source, delay] {
                std::this_thread::sleep_for(std::chrono::microseconds(delay * 150));
                source.cancel();
            });
            SizesService service;
            QFuture<SizesTree> walking = service.calculate(root, {}, source.token());
            try {
                QCOMPARE(blockingWait(walking), expected);
            } catch (const CancelledError &) {
                ++cancelled;
            }
        }
        QVERIFY(cancelled > 0);
    }

    // Get Info's figures come from the parallel walk too, keeping no tree: the tree's own
    // totals, and the deepest entry a walk in listing order meets first, with any number of
    // helpers (none free included).
    void summaryFromTheParallelWalk_data()
    {
        QTest::addColumn<int>("helpers");
        QTest::addColumn<bool>("poolBusy");
        QTest::newRow("alone") << 0 << false;
        QTest::newRow("no pool thread free") << 4 << true;
        QTest::newRow("one helper") << 1 << false;
        QTest::newRow("seven helpers") << 7 << false;
    }

    void summaryFromTheParallelWalk()
    {
        QFETCH(int, helpers);
        QFETCH(bool, poolBusy);
        PelkTest::TempTree tree;
        const QString root = makeMixedTree(tree);
        addDeepTies(tree, root);
        const SizesTree walked = walkInOrder(QUrl::fromLocalFile(root));
        const SizesNode &expected = walked.root();
        const auto [deepestPath, deepestDepth] = deepestByFind(root);
        QVERIFY(deepestPath.contains(QStringLiteral("/tie")));

        QThreadPool pool;
        pool.setMaxThreadCount(poolBusy ? 1 : helpers + 1);
        QSemaphore release;
        const auto freePool = qScopeGuard([&] {
            release.release();
            pool.waitForDone();
        });
        if (poolBusy)
            pool.start([&release] { release.acquire(); });
        for (int run = 0; run < 5; ++run) {
            const SizesSummary summary = SizesParallelWalk::summarize(QFile::encodeName(root), QFile::encodeName(root), {},
                                                                      &pool, helpers);
            QCOMPARE(summary.totalBytes, expected.totalBytes());
            QCOMPARE(summary.itemCount, expected.itemCount());
            QCOMPARE(summary.deepestDepth, deepestDepth);
            QCOMPARE(summary.deepestPath, deepestPath);
        }

        // Through the entry Get Info calls, with the root named with a trailing slash.
        const SizesSummary viaCalculate = SizesSummary::calculate(QUrl::fromLocalFile(root + QLatin1Char('/')));
        QCOMPARE(viaCalculate.deepestPath, deepestPath);
        QCOMPARE(viaCalculate.itemCount, expected.itemCount());
    }

    // Cancelled at any moment, the summary is the CancelledError or the whole answer.
    void cancellingTheSummary()
    {
        PelkTest::TempTree tree;
        for (int i = 0; i < 3000; ++i)
            tree.makeFile(QStringLiteral("r/%1/%2/f%3").arg(i % 10).arg(i % 300).arg(i), QByteArray(i % 17, 'x'));
        const QUrl root = tree.url(QStringLiteral("r"));
        const SizesTree walked = walkInOrder(root);
        const SizesNode &expected = walked.root();
        int cancelled = 0;
        for (int delay = 0; delay < 40; ++delay) {
            CancellationSource source;
            // Joined however the round ends, a failed comparison included.
            const std::jthread canceller([&source, delay] {
                std::this_thread::sleep_for(std::chrono::microseconds(delay * 150));
                source.cancel();
            });
            try {
                const SizesSummary summary = SizesSummary::calculate(root, source.token());
                QCOMPARE(summary.totalBytes, expected.totalBytes());
                QCOMPARE(summary.itemCount, expected.itemCount());
            } catch (const CancelledError &) {
                ++cancelled;
            }
        }
        QVERIFY(cancelled > 0);
    }

    // Children go largest first and equal sizes keep listing order, whatever order they came
    // in: the order a stable sort gives.
    void childrenSortLargestFirstKeepingListingOrder_data()
    {
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::newRow("none") << QList<qint64>{};
        QTest::newRow("one") << QList<qint64>{7};
        QTest::newRow("in order") << QList<qint64>{9, 9, 5, 3, 3, 0};
        QTest::newRow("reversed") << QList<qint64>{0, 1, 2, 3, 4, 5, 6};
        QTest::newRow("all equal") << QList<qint64>(50, 4);
        QList<qint64> ties;
        QRandomGenerator generator(5);
        for (int i = 0; i < 2000; ++i)
            ties << qint64(generator.bounded(12)); // long cycles and many ties
        QTest::newRow("2,000 with ties") << ties;
        // Sizes too large to share 64 bits with their places are sorted by the pair.
        const qint64 huge = qint64(1) << 60;
        QTest::newRow("huge sizes") << QList<qint64>{huge, 3, huge, 4 * huge + 1, 3, 0, 4 * huge + 1};
    }
    void childrenSortLargestFirstKeepingListingOrder()
    {
        QFETCH(QList<qint64>, sizes);
        SizesTree::Item folder;
        for (qsizetype i = 0; i < sizes.size(); ++i)
            folder.children << SizesTree::Item{QByteArray::number(i), sizes[i], i % 3, {}};
        const SizesTree made = SizesTree::make(folder);
        std::vector<SizesNode> children(made.root().children().begin(), made.root().children().end());
        std::vector<SizesNode> expected = children;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const SizesNode &a, const SizesNode &b) { return a.totalBytes() > b.totalBytes(); });
        sortLargestFirst(children);
        QVERIFY(children == expected);
        // A sorter used again keeps no trace of the folder before.
        SizesSorter sorter;
        std::vector<SizesNode> again(made.root().children().begin(), made.root().children().end());
        std::vector<SizesNode> shorter(again.begin(), again.begin() + qsizetype(again.size()) / 2);
        std::vector<SizesNode> shorterExpected = shorter;
        std::stable_sort(shorterExpected.begin(), shorterExpected.end(),
                         [](const SizesNode &a, const SizesNode &b) { return a.totalBytes() > b.totalBytes(); });
        sorter.sort(again);
        sorter.sort(shorter);
        QVERIFY(again == expected);
        QVERIFY(shorter == shorterExpected);
    }

    // A large folder's stats are shared with other threads, in parts taken in any order: the
    // listing is the one read alone, in listing order, links kept or left out as asked.
    void aLargeFolderIsStatedInParts()
    {
        PelkTest::TempTree tree;
        const QString root = tree.makeDir(QStringLiteral("flat"));
        const size_t count = SizesListing::spreadAbove + 3 * SizesListing::spreadPart + 17;
        for (size_t i = 0; i < count; ++i) {
            const QString name = QStringLiteral("flat/f%1").arg(i);
            if (i % 211 == 0)
                tree.makeDir(name);
            else if (i % 97 == 0)
                tree.makeLink(name, tree.path(i % 2 ? QStringLiteral("flat/f1") : QStringLiteral("flat")));
            else
                tree.makeFile(name, QByteArray(int(i % 13), 'x'));
        }
        const auto entriesOf = [](const SizesListing &listing) {
            QList<std::tuple<QByteArray, bool, bool, qint64>> out;
            for (const SizesListing::Entry &entry : listing.entries())
                out.push_back({QByteArray(listing.name(entry)), entry.isFolder, entry.isLink, entry.size});
            return out;
        };
        // Parts run backwards, each on a thread of its own.
        const SizesListing::Spread backwards = [](size_t parts, const std::function<void(size_t)> &part) {
            std::vector<std::jthread> threads;
            for (size_t p = parts; p-- > 0;)
                threads.emplace_back([&part, p] { part(p); });
        };
        const UniqueFd folder(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (const bool keepLinks : {false, true}) {
            SizesListing alone;
            alone.read(folder.get(), {}, keepLinks);
            ::lseek(folder.get(), 0, SEEK_SET);
            SizesListing shared;
            shared.read(folder.get(), {}, keepLinks, backwards);
            ::lseek(folder.get(), 0, SEEK_SET);
            QCOMPARE(entriesOf(shared), entriesOf(alone));
            QCOMPARE(alone.entries().size(), keepLinks ? count : count - (count / 97 + 1) + (count / (97 * 211) + 1));
        }

        // Through the walks: the same tree with any number of helpers, and find's figures.
        const QUrl rootUrl = QUrl::fromLocalFile(root);
        const SizesTree inOrder = walkInOrder(rootUrl);
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        for (const int helpers : {0, 1, 3})
            QCOMPARE(SizesParallelWalk::run(QFile::encodeName(root), "flat", {}, &pool, helpers), inOrder);
        QByteArray sizes;
        QCOMPARE(PelkTest::runTool(QStringLiteral("find"), {root, QStringLiteral("!"), QStringLiteral("-type"), QStringLiteral("d"),
                                                            QStringLiteral("!"), QStringLiteral("-type"), QStringLiteral("l"),
                                                            QStringLiteral("-printf"), QStringLiteral("%s\\n")}, &sizes), 0);
        QCOMPARE(inOrder.root().totalBytes(), sumOfLines(sizes));
        const SizesSummary summary = SizesParallelWalk::summarize(QFile::encodeName(root), QFile::encodeName(root), {}, &pool, 3);
        QCOMPARE(summary.totalBytes, inOrder.root().totalBytes());
        QCOMPARE(summary.itemCount, inOrder.root().itemCount());
    }

    // A flat folder's listing grows its buffers geometrically: the bytes allocated per entry
    // stay the same as the folder grows. Room made to measure for each getdents block copied the
    // whole list at every block, bytes (and time) growing with the square of the folder.
    void aFlatFolderIsListedInLinearRoom()
    {
        if (!PELK_COUNTS_ALLOCATIONS)
            QSKIP("allocations are not counted under the address sanitizer");
        PelkTest::TempTree tree;
        const QString root = tree.makeDir(QStringLiteral("flat"));
        const QByteArray prefix = QFile::encodeName(root) + "/f";
        const int count = 60000;
        for (int i = 0; i < count; ++i) {
            const QByteArray path = prefix + QByteArray::number(i);
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        const UniqueFd folder(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        QVERIFY(folder.get() >= 0);
        SizesListing listing;
        t_allocatedBytes = 0;
        t_countAllocations = true;
        listing.read(folder.get(), {}, false);
        t_countAllocations = false;
        QCOMPARE(listing.entries().size(), size_t(count));
        // Doubling asks at most about four times the final room of each buffer: well under 256
        // bytes an entry here, where the copies at every block asked some 600.
        const size_t perEntry = t_allocatedBytes / size_t(count);
        QVERIFY2(perEntry < 256, QByteArray::number(qulonglong(perEntry)).constData());
    }

    // A large hashed folder's names are read in slices of its hash order, by several threads
    // or one: the listing is the very one a single reader gets, in the same order.
    void aLargeHashedFolderIsReadInSlices()
    {
        PelkTest::TempTree tree;
        const QString root = tree.makeDir(QStringLiteral("hashed"));
        const QByteArray prefix = QFile::encodeName(root) + "/a-name-long-enough-to-fill-the-folder-quickly-";
        for (int i = 0; i < 24000; ++i) {
            const QByteArray path = prefix + QByteArray::number(i);
            if (i % 1000 == 0) {
                QVERIFY(::mkdir(path.constData(), 0755) == 0);
            } else if (i % 777 == 0) {
                QVERIFY(::symlink("elsewhere", path.constData()) == 0);
            } else {
                const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                QVERIFY(fd >= 0);
                QCOMPARE(::write(fd, "xyz", size_t(i % 4)), ssize_t(i % 4));
                ::close(fd);
            }
        }
        const UniqueFd folder(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (DirectorySlices::sliceableSize(folder.get()) == 0)
            QSKIP("The temporary folder is not a large folder of ext4, whose names are read in slices.");
        const auto entriesOf = [](const SizesListing &listing) {
            QList<std::tuple<QByteArray, bool, bool, qint64>> out;
            for (const SizesListing::Entry &entry : listing.entries())
                out.push_back({QByteArray(listing.name(entry)), entry.isFolder, entry.isLink, entry.size});
            return out;
        };
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        const SizesListing::Spread onPool = [&pool](size_t parts, const std::function<void(size_t)> &part) {
            PartedWork::run(&pool, 3, parts, part);
        };
        const SizesListing::Spread oneThread = [](size_t parts, const std::function<void(size_t)> &part) {
            for (size_t p = 0; p < parts; ++p)
                part(p);
        };
        for (const bool keepLinks : {false, true}) {
            SizesListing alone;
            alone.read(folder.get(), {}, keepLinks);
            QCOMPARE(qsizetype(alone.entries().size()), keepLinks ? 24000 : 24000 - 30);
            for (const SizesListing::Spread &spread : {onPool, oneThread}) {
                ::lseek(folder.get(), 0, SEEK_SET);
                SizesListing sliced;
                sliced.read(folder.get(), {}, keepLinks, spread);
                QCOMPARE(entriesOf(sliced), entriesOf(alone));
            }
            ::lseek(folder.get(), 0, SEEK_SET);
        }
    }

    // A tree with files of many sizes, links, hidden items and empty folders agrees with find.
    void largerTreeAgreesWithFind()
    {
        PelkTest::TempTree tree;
        // Seeded: a tree that brought out a fault is made again by the next run.
        QRandomGenerator generator(1500);
        QRandomGenerator *random = &generator;
        const QString root = tree.makeDir(QStringLiteral("big"));
        for (int i = 0; i < 1500; ++i) {
            const QString folder = QStringLiteral("big/%1/%2%3").arg(random->bounded(12)).arg(i % 3 ? QString() : QStringLiteral(".h")).arg(random->bounded(5));
            tree.makeFile(folder + QStringLiteral("/f%1").arg(i), QByteArray(random->bounded(20000), 'z'));
            if (i % 97 == 0)
                tree.makeLink(folder + QStringLiteral("/l%1").arg(i), tree.path(folder + QStringLiteral("/f%1").arg(i)));
            if (i % 131 == 0)
                tree.makeDir(folder + QStringLiteral("/empty%1").arg(i));
        }
        QByteArray sizes;
        QCOMPARE(PelkTest::runTool(QStringLiteral("find"), {root, QStringLiteral("!"), QStringLiteral("-type"), QStringLiteral("d"),
                                                            QStringLiteral("!"), QStringLiteral("-type"), QStringLiteral("l"),
                                                            QStringLiteral("-printf"), QStringLiteral("%s\\n")}, &sizes), 0);
        QByteArray items;
        QCOMPARE(PelkTest::runTool(QStringLiteral("find"), {root, QStringLiteral("-mindepth"), QStringLiteral("1"), QStringLiteral("!"),
                                                            QStringLiteral("-type"), QStringLiteral("l"), QStringLiteral("-printf"),
                                                            QStringLiteral("x\\n")}, &items), 0);
        const SizesTree sizesTree = SizesService::calculateSync(QUrl::fromLocalFile(root));
        const SizesNode &node = sizesTree.root();
        QCOMPARE(node.totalBytes(), sumOfLines(sizes));
        QCOMPARE(node.itemCount(), lineCount(items));
        for (size_t i = 1; i < node.children().size(); ++i)
            QVERIFY(node.children()[i - 1].totalBytes() >= node.children()[i].totalBytes());
    }
};

PELK_TEST_CLASS(SizesServiceTest)
#include "SizesServiceTest.moc"
