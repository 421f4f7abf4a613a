/*
 * Pins the value types of the git layer without running git or touching a repository. It checks
 * the text form of file statuses in both directions, the sentences errors are shown with, and what
 * counts as equal for errors and stash entries. The error sentences are driven by a table whose
 * rows refer by number to errors built in the test body.
 */
#include "TestRegistry.h"

#include "Git/GitError.h"
#include "Git/GitFileStatus.h"
#include "Git/GitService.h"

#include <QTest>

using namespace Pelk;

class GitModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rawValuesAreTheCaseNames()
    {
        const QStringList names = {"unmodified", "modified", "added", "deleted", "renamed",
                                   "copied", "untracked", "ignored", "conflicted"};
        const auto &cases = GitFileStatusText::allCases();
        QCOMPARE(cases.size(), names.size());
        // The names are compared by position, so the list must follow the order of allCases(): a
        // status added in the middle shifts the ones after it.
        for (int i = 0; i < cases.size(); ++i) {
            QCOMPARE(GitFileStatusText::rawValue(cases.at(i)), names.at(i));
            QCOMPARE(GitFileStatusText::fromRawValue(names.at(i)), std::optional(cases.at(i)));
        }
        // The lookup is case-sensitive, and an unknown text gives no value rather than some
        // default status.
        QCOMPARE(GitFileStatusText::fromRawValue(QStringLiteral("Modified")), std::nullopt);
        QCOMPARE(GitFileStatusText::fromRawValue(QStringLiteral("typechange")), std::nullopt);
    }

    void errorSentences_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("sentence");
        // The number is an index into the errors array of errorSentences(), so a new row and its
        // error must go in at matching places.
        QTest::newRow("command failed") << 0 << "git switch feature failed (exit 128): fatal: invalid reference: feature";
        QTest::newRow("empty error text") << 1 << "git push failed (exit 1): ";
        QTest::newRow("timed out") << 2 << "git fetch --all --prune failed (exit -1): git fetch --all --prune timed out after 30s";
        QTest::newRow("not installed") << 3 << "git is not installed on this system";
        QTest::newRow("not a repository") << 4 << "Not a git repository: /tmp/plain folder";
        QTest::newRow("parse failure") << 5 << "Failed to parse git output: garbage";
        // The limit is given in milliseconds and shown in seconds, 30000 as 30 and 1500 as 1.5,
        // and of the command only its first word is named.
        QTest::newRow("out of time") << 6 << "git fetch took longer than 30 seconds and was stopped.";
        QTest::newRow("out of time over a file") << 7 << "git diff took longer than 1.5 seconds over “docs/huge.txt” and was stopped.";
    }
    void errorSentences()
    {
        QFETCH(int, which);
        QFETCH(QString, sentence);
        const GitError errors[] = {
            GitError::commandFailed("switch feature", 128, "fatal: invalid reference: feature"),
            GitError::commandFailed("push", 1, ""),
            GitError::commandFailed("fetch --all --prune", -1, "git fetch --all --prune timed out after 30s"),
            GitError::gitNotInstalled(),
            GitError::notARepository(QUrl::fromLocalFile("/tmp/plain folder")),
            GitError::parseFailure("garbage"),
            GitError::timedOut("fetch --all --prune", 30000),
            GitError::timedOut("diff --no-color -- /r/docs/huge.txt", 1500).aboutPath("docs/huge.txt"),
        };
        QCOMPARE(errors[which].message(), sentence);
        // what() must give the same sentence as UTF-8; the curly quotes of the last row would show
        // a wrong encoding.
        QCOMPARE(QString::fromUtf8(errors[which].what()), sentence);
    }

    void errorEquality()
    {
        QVERIFY(GitError::commandFailed("push", 1, "x") == GitError::commandFailed("push", 1, "x"));
        QVERIFY(!(GitError::commandFailed("push", 1, "x") == GitError::commandFailed("push", 2, "x")));
        QVERIFY(!(GitError::gitNotInstalled() == GitError::parseFailure("")));
    }

    void stashEntriesShareIdentityButNotEquality()
    {
        const GitService::GitStashEntry a{2, "main", "WIP on main: one"};
        const GitService::GitStashEntry b{2, "main", "WIP on main: two"};
        // The id stays the same when only the message differs, while equality also looks at the
        // message.
        QCOMPARE(a.id(), b.id());
        QVERIFY(!(a == b));
        QVERIFY(a == (GitService::GitStashEntry{2, "main", "WIP on main: one"}));
    }
};

PELK_TEST_CLASS(GitModelTest)
#include "GitModelTest.moc"
