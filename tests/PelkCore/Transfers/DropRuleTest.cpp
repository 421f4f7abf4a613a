/*
 * Checks the rule that turns dropped URLs and a destination folder into transfer jobs: which items
 * are left out, the order of the rest, and whether each is a move or a copy. Qt Test calls init()
 * before each test function and each data row, so every case starts from a fresh tree. The tests
 * look at the returned jobs and run none of them. Paths are written relative to the tree, turned
 * into URLs for the call, and turned back into relative names for the comparison. Cases that need
 * a second volume are skipped where there is none.
 */
#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Transfers/DropRule.h"
#include "Transfers/TransferQueue.h"

#include <QDir>
#include <QTest>

#include <sys/stat.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

// A folder on another volume than the temporary tree, when this machine has one.
QString otherVolume(const QString &than)
{
    struct stat a{};
    struct stat b{};
    const QString shm = QStringLiteral("/dev/shm");
    // Different device numbers mean different volumes. A stat that fails gives the same empty
    // answer as a shared volume, so callers need just one isEmpty() test before they skip.
    if (::stat("/dev/shm", &a) != 0 || ::stat(QFile::encodeName(than).constData(), &b) != 0 || a.st_dev == b.st_dev)
        return {};
    return shm;
}

} // namespace

// Which dropped items become jobs, and which kind each gets.
class DropRuleTest : public QObject
{
    Q_OBJECT

private:
    // Replaced by init(); the new tree is built before the assignment destroys the previous one.
    std::unique_ptr<TempTree> m_tree;

    QUrl url(const QString &relative) const { return QUrl::fromLocalFile(m_tree->path(relative)); }
    // A URL as a drag might spell it: the tree's path plus a suffix written as is.
    QUrl spelled(const QString &relativeAndSuffix) const
    {
        // Joined as plain text, so "a/./b/../b" or a trailing slash reaches the rule uncleaned and
        // the rule itself has to see through it.
        return QUrl::fromLocalFile(m_tree->root() + QLatin1Char('/') + relativeAndSuffix);
    }
    // Job sources relative to the tree, in job order. relativeFilePath cleans the path, so a
    // source spelled dest/../a/two.txt is listed as a/two.txt and the expected lists need only the
    // plain spelling.
    QStringList sources(const QList<TransferJob> &jobs) const
    {
        QStringList names;
        for (const TransferJob &job : jobs)
            names << QDir(m_tree->root()).relativeFilePath(job.source.toLocalFile());
        return names;
    }

private Q_SLOTS:
    void init()
    {
        m_tree = std::make_unique<TempTree>();
        m_tree->makeDir(QStringLiteral("a/b/c"));
        // Begins with the same text as a/b without lying inside it, for the row about a sibling
        // with a longer name.
        m_tree->makeDir(QStringLiteral("a/bc"));
        m_tree->makeFile(QStringLiteral("a/b/one.txt"), "1");
        m_tree->makeFile(QStringLiteral("a/two.txt"), "2");
        m_tree->makeFile(QStringLiteral("three.txt"), "3");
        m_tree->makeDir(QStringLiteral("dest"));
        // via points at a, so via/b and a/b are one folder under two paths.
        m_tree->makeLink(QStringLiteral("via"), m_tree->path(QStringLiteral("a")));
    }

    void whichItemsGo_data()
    {
        QTest::addColumn<QStringList>("dropped"); // spelled below the tree
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("onto itself") << QStringList{"a/b"} << "a/b" << QStringList{};
        QTest::newRow("onto itself, with a trailing slash") << QStringList{"a/b/"} << "a/b" << QStringList{};
        QTest::newRow("into its own child") << QStringList{"a/b"} << "a/b/c" << QStringList{};
        QTest::newRow("into its own child, spelt with dots") << QStringList{"a/./b/../b"} << "a/b/c" << QStringList{};
        // A check by bare text prefix would take a/bc for a place inside a/b and lose this item.
        QTest::newRow("a sibling with a longer name") << QStringList{"a/b"} << "a/bc" << QStringList{"a/b"};
        QTest::newRow("onto the folder that holds it") << QStringList{"a/b/one.txt"} << "a/b" << QStringList{};
        // The third spelling leads out of a and back to the same three.txt, so comparing the URLs
        // as text would leave two jobs.
        QTest::newRow("duplicates collapse") << QStringList{"three.txt", "three.txt", "a/../three.txt"} << "dest"
                                             << QStringList{"three.txt"};
        // one.txt already lies in a/b and drops out; the other two stay in the order they were
        // dropped.
        QTest::newRow("items already there are left out, order kept")
            << QStringList{"three.txt", "dest/../a/two.txt", "a/b/one.txt"} << "a/b" << QStringList{"three.txt", "a/two.txt"};
        // The destination resolves to a/b, which is inside the dropped a, though the two paths as
        // written share no folder.
        QTest::newRow("into its own child through a link") << QStringList{"a"} << "via/b" << QStringList{};
        QTest::newRow("already there, reached through a link") << QStringList{"a/two.txt"} << "via" << QStringList{};
        // Here the dropped link must not be followed: taken as a, it would contain the destination
        // a/b and be refused.
        QTest::newRow("a link moves as itself") << QStringList{"via"} << "a/b" << QStringList{"via"};
    }

    void whichItemsGo()
    {
        QFETCH(QStringList, dropped);
        QFETCH(QString, destination);
        QFETCH(QStringList, expected);
        QList<QUrl> urls;
        for (const QString &item : dropped)
            urls << spelled(item);
        const QList<TransferJob> jobs = DropRule::dropJobs(urls, url(destination), false, false);
        QCOMPARE(sources(jobs), expected);
        for (const TransferJob &job : jobs) {
            // Each job names the target folder plus the item's own name, never the folder alone.
            QCOMPARE(job.destination.toLocalFile(), m_tree->path(destination) + QLatin1Char('/') + job.source.fileName());
            QVERIFY(job.source != job.destination);
            QCOMPARE(job.status.kind(), TransferStatus::Kind::queued);
            QVERIFY(!job.conflictPolicy.has_value());
        }
    }

    void onlyLocalItemsIntoLocalFolders()
    {
        const QList<QUrl> mixed{url(QStringLiteral("three.txt")), QUrl(QStringLiteral("https://example.com/x.txt")),
                                QUrl(QStringLiteral("pelk-sftp://3F2504E0-4F89-11D3-9A0C-0305E82C3301/home/x"))};
        // Foreign URLs are left out one by one; they do not make the whole drop fail.
        QCOMPARE(sources(DropRule::dropJobs(mixed, url(QStringLiteral("dest")), false, false)), QStringList{"three.txt"});
        // A remote tab and an error tab take no local jobs.
        for (const QString &folder : {QStringLiteral("pelk-sftp://3F2504E0-4F89-11D3-9A0C-0305E82C3301/home"),
                                      QStringLiteral("pelk-error://3F2504E0-4F89-11D3-9A0C-0305E82C3301/")}) {
            QVERIFY(DropRule::dropJobs({url(QStringLiteral("three.txt"))}, QUrl(folder), false, false).isEmpty());
            QVERIFY(!DropRule::isLocalLocation(QUrl(folder)));
        }
        QVERIFY(DropRule::isLocalLocation(url(QStringLiteral("dest"))));
    }

    void kindByKeysAndVolume_data()
    {
        // Without keys the volume decides: move within one, copy across two. In these rows Alt
        // gives a copy, also together with Ctrl, and Ctrl alone gives a move, which changes the
        // outcome just across volumes.
        QTest::addColumn<bool>("otherVolume");
        QTest::addColumn<bool>("option");
        QTest::addColumn<bool>("command");
        QTest::addColumn<TransferKind>("expected");
        QTest::newRow("same volume") << false << false << false << TransferKind::move;
        QTest::newRow("same volume, Alt") << false << true << false << TransferKind::copy;
        QTest::newRow("same volume, Ctrl") << false << false << true << TransferKind::move;
        QTest::newRow("same volume, Alt and Ctrl") << false << true << true << TransferKind::copy;
        QTest::newRow("other volume") << true << false << false << TransferKind::copy;
        QTest::newRow("other volume, Ctrl") << true << false << true << TransferKind::move;
        QTest::newRow("other volume, Alt and Ctrl") << true << true << true << TransferKind::copy;
    }

    void kindByKeysAndVolume()
    {
        QFETCH(bool, otherVolume);
        QFETCH(bool, option);
        QFETCH(bool, command);
        QFETCH(TransferKind, expected);
        QUrl destination = url(QStringLiteral("dest"));
        // Declared outside the if because QTemporaryDir deletes its folder when destroyed, and the
        // folder must still be there when dropJobs looks at the destination.
        std::unique_ptr<QTemporaryDir> elsewhere;
        if (otherVolume) {
            // The fetched bool of the same name hides the helper function here, hence the leading
            // ::.
            const QString shm = ::otherVolume(m_tree->root());
            if (shm.isEmpty())
                QSKIP("no second volume here (/dev/shm lies on the temporary folder's volume)");
            elsewhere = std::make_unique<QTemporaryDir>(shm + QStringLiteral("/pelk-drop-XXXXXX"));
            destination = QUrl::fromLocalFile(elsewhere->path());
        }
        const QList<TransferJob> jobs = DropRule::dropJobs({url(QStringLiteral("three.txt"))}, destination, option, command);
        // A failed QCOMPARE leaves the test function, so constFirst() is not reached on an empty
        // list.
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs.constFirst().kind, expected);
    }

    void aFolderNotMadeYetUsesItsParentsVolume()
    {
        // dest/new does not exist, so it has no volume of its own to ask for. The expected move
        // shows that the answer came from dest, on the same volume as three.txt.
        const QList<TransferJob> jobs =
            DropRule::dropJobs({url(QStringLiteral("three.txt"))}, url(QStringLiteral("dest/new")), false, false);
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs.constFirst().kind, TransferKind::move);
    }

    void oneDropMixesMovesAndCopies()
    {
        const QString shm = otherVolume(m_tree->root());
        if (shm.isEmpty())
            QSKIP("no second volume here");
        QTemporaryDir elsewhere(shm + QStringLiteral("/pelk-drop-XXXXXX"));
        QFile::copy(m_tree->path(QStringLiteral("three.txt")), elsewhere.path() + QStringLiteral("/far.txt"));
        // The kind is chosen per item: far.txt comes from the other volume and is copied,
        // three.txt shares the volume of dest and is moved. Neither choice carries over to the
        // next item.
        const QList<TransferJob> jobs = DropRule::dropJobs(
            {QUrl::fromLocalFile(elsewhere.path() + QStringLiteral("/far.txt")), url(QStringLiteral("three.txt"))},
            url(QStringLiteral("dest")), false, false);
        QCOMPARE(jobs.size(), 2);
        QCOMPARE(jobs.at(0).kind, TransferKind::copy);
        QCOMPARE(jobs.at(1).kind, TransferKind::move);
    }

    void otherPaneTransfersUseTheSameChoice()
    {
        // The caller names the kind here, so three.txt is copied although a drop on the same
        // volume would move it. The choice of items still applies: a/b cannot go into its own
        // child a/b/c.
        const QList<TransferJob> jobs = DropRule::jobsOfKind(
            {url(QStringLiteral("a/b")), url(QStringLiteral("three.txt"))}, url(QStringLiteral("a/b/c")), TransferKind::copy);
        QCOMPARE(sources(jobs), QStringList{"three.txt"});
        QCOMPARE(jobs.constFirst().kind, TransferKind::copy);
    }
};

PELK_TEST_CLASS(DropRuleTest)
#include "DropRuleTest.moc"
