// Index writes of one work tree run one after another, in the order they were asked for, so
// that calls made at once never meet git's index lock.
#include "TestRegistry.h"
#include "TempTree.h"
#include "GitFixture.h"

#include "Git/GitService.h"
#include "Git/IndexWriteQueues.h"
#include "Platform/BlockingWait.h"

#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

QByteArray staged(const GitRepo &repo)
{
    return repo.git({"diff", "--cached", "--name-only", "-z"});
}

// Waits for every call; the failures' texts.
QStringList failuresOf(QList<QFuture<void>> &calls)
{
    QStringList failures;
    for (QFuture<void> &call : calls) {
        if (const std::optional<GitError> error = failureOf(call))
            failures << error->message();
    }
    return failures;
}

} // namespace

class GitIndexWritesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setGitIdentity(); }

    void callsMadeAtOnceAllLand()
    {
        GitService git;
        TempTree tree;
        GitRepo repo = GitRepo::withFirstCommit(tree.path("repo"));
        QByteArray expected;
        QList<QFuture<void>> calls;
        for (int i = 0; i < 12; ++i) {
            const QString name = QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
            repo.write(name, "new\n");
            expected += name.toUtf8() + '\0';
        }
        for (int i = 0; i < 12; ++i)
            calls << git.stage({repo.url(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')))}, repo.url());
        QCOMPARE(failuresOf(calls), QStringList());
        QCOMPARE(staged(repo), expected);

        // In their order: the last word on a file is the one that stands.
        calls.clear();
        const QUrl file = repo.url("f00.txt");
        for (int i = 0; i < 4; ++i) {
            calls << git.unstage({file}, repo.url());
            calls << git.stage({file}, repo.url());
        }
        calls << git.unstage({file}, repo.url());
        QCOMPARE(failuresOf(calls), QStringList());
        QVERIFY(!staged(repo).contains("f00.txt"));

        // A commit made while stages are queued takes what was queued before it.
        calls.clear();
        calls << git.stage({file}, repo.url());
        QFuture<QString> committed = git.commit(QStringLiteral("all"), std::nullopt, false, repo.url());
        QCOMPARE(failuresOf(calls), QStringList());
        const QString made = blockingWait(committed);
        QCOMPARE(made, repo.head());
        QCOMPARE(staged(repo), QByteArray());
    }

    // A work tree is named by its folder as given, however it is spelled.
    void oneStrandPerWorkTree()
    {
        IndexWriteQueues queues;
        SerialQueue &root = queues.queueFor(QUrl::fromLocalFile("/r"));
        QCOMPARE(&queues.queueFor(QUrl::fromLocalFile("/r/")), &root);
        QCOMPARE(&queues.queueFor(QUrl::fromLocalFile("/r/./")), &root);
        QVERIFY(&queues.queueFor(QUrl::fromLocalFile("/s")) != &root);
    }
};

PELK_TEST_CLASS(GitIndexWritesTest)
#include "GitIndexWritesTest.moc"
