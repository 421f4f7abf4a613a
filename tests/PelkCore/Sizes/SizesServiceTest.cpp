#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Sizes/SizesService.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;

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

} // namespace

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
        const SizesNode node = blockingWait(service.calculate(tree.url(QStringLiteral("root"))));
        QCOMPARE(node.url, tree.url(QStringLiteral("root")));
        QCOMPARE(node.totalBytes, 65);
        QCOMPARE(node.itemCount, 4);
        QCOMPARE(node.children.size(), 3);
        QCOMPARE(node.children[0], (SizesNode{tree.url(QStringLiteral("root/thirty.bin")), 30, 0, {}}));
        QCOMPARE(node.children[1].url, tree.url(QStringLiteral("root/sub")));
        QCOMPARE(node.children[1].totalBytes, 25);
        QCOMPARE(node.children[1].itemCount, 1);
        QCOMPARE(node.children[1].children.size(), 1);
        QCOMPARE(node.children[2].url, tree.url(QStringLiteral("root/ten.bin")));
    }

    void rootsThatAreFilesOrMissing()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("file.bin"), QByteArray(1200, 'x'));
        int calls = 0;
        const auto count = [&calls](const SizesProgress &) { ++calls; };
        SizesService service;
        QCOMPARE(blockingWait(service.calculate(tree.url(QStringLiteral("file.bin")), count)),
                 (SizesNode{tree.url(QStringLiteral("file.bin")), 1200, 0, {}}));
        QCOMPARE(calls, 0);
        try {
            blockingWait(service.calculate(tree.url(QStringLiteral("missing"))));
            QFAIL("no error");
        } catch (const SizesError &error) {
            QCOMPARE(error, SizesError::rootNotFound(tree.url(QStringLiteral("missing"))));
        }
        tree.makeDir(QStringLiteral("empty"));
        QCOMPARE(blockingWait(service.calculate(tree.url(QStringLiteral("empty")))),
                 (SizesNode{tree.url(QStringLiteral("empty")), 0, 0, {}}));
    }

    void linksAddNothingHiddenFilesCount()
    {
        PelkTest::TempTree tree;
        const QString big = tree.makeFile(QStringLiteral("big.bin"), QByteArray(5000, 'x'));
        tree.makeFile(QStringLiteral("root/.hidden"), QByteArray(7, 'h'));
        tree.makeLink(QStringLiteral("root/link.bin"), big);
        tree.makeLink(QStringLiteral("root/linkDir"), tree.root());
        const SizesNode node = SizesService::calculateSync(tree.url(QStringLiteral("root")));
        QCOMPARE(node.totalBytes, 7);
        QCOMPARE(node.itemCount, 1);
        QCOMPARE(node.children.size(), 1);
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
        qint64 sum = 0;
        for (int i = 0; i < seen.size(); ++i) {
            QCOMPARE(seen[i].scanned, i + 1);
            QVERIFY(seen[i].bytesSoFar > sum);
            sum = seen[i].bytesSoFar;
        }
        QCOMPARE(sum, 12);
    }

    void unreadableFolderCountsOnceAsEmpty()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("r/a"), QByteArray(3, 'a'));
        tree.makeFile(QStringLiteral("r/locked/b"), QByteArray(4, 'b'));
        QVERIFY(::chmod(QFile::encodeName(tree.root()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(tree.path(QStringLiteral("r/locked"))).constData(), 0700) == 0);
        const QUrl root = tree.url(QStringLiteral("r"));
        const QUrl locked = tree.url(QStringLiteral("r/locked"));
        const int status = PelkTest::runAsUnprivileged([&]() -> int {
            const SizesNode node = SizesService::calculateSync(root);
            const bool lockedEmpty = std::any_of(node.children.cbegin(), node.children.cend(), [&](const SizesNode &child) {
                return child.url == locked && child.totalBytes == 0 && child.itemCount == 0 && child.children.isEmpty();
            });
            return node.totalBytes == 3 && node.itemCount == 2 && lockedEmpty ? 0 : 1;
        });
        QCOMPARE(status, 0);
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

    // A tree with files of many sizes, links, hidden items and empty folders agrees with find.
    void largerTreeAgreesWithFind()
    {
        PelkTest::TempTree tree;
        auto *random = QRandomGenerator::global();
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
        const SizesNode node = SizesService::calculateSync(QUrl::fromLocalFile(root));
        QCOMPARE(node.totalBytes, sumOfLines(sizes));
        QCOMPARE(node.itemCount, lineCount(items));
        for (qsizetype i = 1; i < node.children.size(); ++i)
            QVERIFY(node.children[i - 1].totalBytes >= node.children[i].totalBytes);
    }
};

PELK_TEST_CLASS(SizesServiceTest)
#include "SizesServiceTest.moc"
