/*
 * Tests the inspector's git section against real repositories in a temporary tree. Each test puts
 * the repository into a known state with git commands, shows a file in a GitWindow, and reads the
 * card's widgets by object name through shown(). Actions are run through the section or its
 * buttons, and the result is compared with the card, with git's own status or with the file on
 * disk. Links to other views are checked by the requests they leave in window.sheets.
 */
#include "InspectorTestSupport.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "../../../PelkCore/Git/GitFixture.h"

#include "Platform/FileNameCodec.h"
#include "Views/Inspector/InspectorEmptyState.h"
#include "Views/Inspector/InspectorGitSection.h"

#include <QLabel>
#include <QMessageBox>
#include <QToolButton>

using namespace Pelk;
using PelkTest::GitRepo;

namespace {
using GitWindow = PelkTest::SectionWindow<InspectorGitSection>;

QString porcelain(const GitRepo &repo, const QString &path)
{
    return QString::fromUtf8(repo.git({QStringLiteral("status"), QStringLiteral("--porcelain"), QStringLiteral("--"), path})).trimmed();
}

// What the card shows of the named piece: its accessible name, else its text.
QString shown(const InspectorGitSection &section, const QString &piece)
{
    // A piece that does not exist and one that is hidden both give an empty string, so an empty
    // result means that the user does not see it. Visibility is asked relative to the card, which
    // does not depend on the window being on screen.
    const QWidget *widget = section.card()->findChild<QWidget *>(QStringLiteral("inspector.git.") + piece);
    if (!widget || !widget->isVisibleTo(section.card()))
        return QString();
    // A QLabel gives its text; other widgets give their accessible name.
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    return widget->accessibleName();
}

// Symbolic links are resolved because the section's root is compared with this exactly, and a
// temporary folder may be reached through a link.
QUrl rootOf(const GitRepo &repo)
{
    return FileNameCodec::fileUrl(QFileInfo(repo.path()).canonicalFilePath());
}
} // namespace

class InspectorGitTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PelkTest::setGitIdentity(); }

    void repositoryStripAgainstABareUpstream()
    {
        PelkTest::TempTree tree;
        GitRepo upstream(tree.path(QStringLiteral("up.git")), true);
        GitRepo work = GitRepo::withFirstCommit(tree.path(QStringLiteral("work")));
        work.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), upstream.path()});
        // With -u, main tracks origin/main; the upstream name and the ahead and behind counts
        // depend on that.
        work.git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-u"), QStringLiteral("origin"), QStringLiteral("main")});
        // Someone else pushes one commit; we make one of our own: one behind, one ahead.
        work.git({QStringLiteral("clone"), QStringLiteral("-q"), upstream.path(), tree.path(QStringLiteral("other"))});
        GitRepo other(tree.path(QStringLiteral("other")));
        other.write(QStringLiteral("theirs"), "t\n");
        other.commitAll(QStringLiteral("theirs"));
        other.git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"), QStringLiteral("main")});
        // Fetch moves origin/main to the other clone's commit without merging it. Without this
        // step the work tree would not know that it is one behind.
        work.git({QStringLiteral("fetch"), QStringLiteral("-q")});
        work.write(QStringLiteral("ours"), "o\n");
        work.commitAll(QStringLiteral("ours"));
        // Each stash puts `a` back to its committed content, so each round needs a fresh change;
        // git makes no stash when nothing has changed.
        for (const QByteArray &change : {QByteArray("2\n"), QByteArray("3\n")}) {
            work.write(QStringLiteral("a"), change);
            work.git({QStringLiteral("stash"), QStringLiteral("-q")});
        }
        // Written after the stashes and left untracked, so the repository is dirty although its
        // tracked files are unchanged.
        work.write(QStringLiteral("new.txt"), "n\n");

        GitWindow window;
        InspectorGitSection &section = *window.section;
        window.show(work.url(QStringLiteral("ours")));
        QVERIFY(!section.isLoading());
        QCOMPARE(section.repo()->root, rootOf(work));
        QCOMPARE(shown(section, QStringLiteral("branchName")), QStringLiteral("main"));
        QCOMPARE(shown(section, QStringLiteral("ahead")), QStringLiteral("1"));
        QCOMPARE(shown(section, QStringLiteral("behind")), QStringLiteral("1"));
        QVERIFY(section.card()->findChild<QWidget *>(QStringLiteral("inspector.git.dirty")));
        QCOMPARE(shown(section, QStringLiteral("stashes")), QStringLiteral("2"));
        QCOMPARE(shown(section, QStringLiteral("upstream")), QStringLiteral("origin/main"));
        QVERIFY(!section.fileEntry()); // unchanged and tracked: no status row
        QVERIFY(section.button(QStringLiteral("Stage"))->isVisibleTo(section.card()));

        // A detached head, nothing ahead or behind and no upstream: the pill says so, no badges.
        work.git({QStringLiteral("stash"), QStringLiteral("clear")});
        // origin/main lacks our own commit, so this checkout also takes `ours`, the file being
        // shown, off the disk. The strip must still read the repository after that.
        work.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("--detach"), QStringLiteral("origin/main")});
        window.reload();
        QCOMPARE(shown(section, QStringLiteral("branchName")), QStringLiteral("(detached)"));
        QVERIFY(shown(section, QStringLiteral("ahead")).isEmpty());
        QVERIFY(shown(section, QStringLiteral("behind")).isEmpty());
        QVERIFY(shown(section, QStringLiteral("stashes")).isEmpty());
        QVERIFY(shown(section, QStringLiteral("upstream")).isEmpty());
    }

    void stageUnstageAndDiscard()
    {
        PelkTest::TempTree tree;
        GitRepo work = GitRepo::withFirstCommit(tree.path(QStringLiteral("work")));
        work.write(QStringLiteral("new.txt"), "n\n");
        GitWindow window;
        InspectorGitSection &section = *window.section;
        window.show(work.url(QStringLiteral("new.txt")));
        QCOMPARE(shown(section, QStringLiteral("status:Index")), QStringLiteral("Index: untracked"));
        QCOMPARE(shown(section, QStringLiteral("status:Worktree")), QStringLiteral("Worktree: untracked"));

        // The card is read straight after the wait, so the action has to include rereading the
        // status before it counts as finished.
        Pelk::blockingWait(section.perform(InspectorGitSection::Action::stage));
        QCOMPARE(shown(section, QStringLiteral("status:Index")), QStringLiteral("Index: added"));
        QCOMPARE(shown(section, QStringLiteral("status:Worktree")), QStringLiteral("Worktree: unmodified"));
        // Asks git itself, so the test does not rest on the card alone. The first letter is the
        // index, the second the work tree: "A" and a blank mean added and not changed since.
        QCOMPARE(porcelain(work, QStringLiteral("new.txt")), QStringLiteral("A  new.txt"));

        Pelk::blockingWait(section.perform(InspectorGitSection::Action::unstage));
        QCOMPARE(shown(section, QStringLiteral("status:Index")), QStringLiteral("Index: untracked"));
        QCOMPARE(porcelain(work, QStringLiteral("new.txt")), QStringLiteral("?? new.txt"));

        // Discard asks first, naming the item; Cancel keeps the change, Discard restores the file.
        work.write(QStringLiteral("a"), "changed\n");
        window.show(work.url(QStringLiteral("a")));
        QCOMPARE(shown(section, QStringLiteral("status:Worktree")), QStringLiteral("Worktree: modified"));
        // Cancel has to come first: it leaves the change in place for the second round, while
        // Discard would leave nothing to ask about.
        for (const bool confirm : {false, true}) {
            section.button(QStringLiteral("Discard"))->click();
            // Fetched right after the click, so the question must be open by then without blocking
            // the caller.
            QMessageBox *ask = section.discardConfirmation();
            QVERIFY(ask);
            QVERIFY(ask->text().contains(work.filePath(QStringLiteral("a"))));
            QAbstractButton *answer = nullptr;
            for (QAbstractButton *candidate : ask->buttons())
                if (candidate->text() == (confirm ? QStringLiteral("Discard") : QStringLiteral("Cancel")))
                    answer = candidate;
            QVERIFY(answer);
            // The spy is connected before the answer is clicked, so a reread that finishes quickly
            // is not missed. Only Discard is waited for, since Cancel changes nothing that would
            // need reading again.
            QSignalSpy reread(&section, &InspectorSection::loaded);
            answer->click();
            if (confirm)
                QVERIFY(reread.wait(10000));
            // The first commit holds "1\n" in `a`, which is what Discard must bring back.
            QCOMPARE(PelkTest::readFile(work.filePath(QStringLiteral("a"))), confirm ? QByteArray("1\n") : QByteArray("changed\n"));
            QTRY_VERIFY(!section.discardConfirmation());
        }
        // The restored file matches its commit, so it has no status entry any more.
        QVERIFY(!section.fileEntry());
    }

    void linksAskForSheets()
    {
        PelkTest::TempTree tree;
        GitRepo work = GitRepo::withFirstCommit(tree.path(QStringLiteral("work")));
        GitWindow window;
        InspectorGitSection &section = *window.section;
        const QUrl file = work.url(QStringLiteral("a"));
        window.show(file);
        const QUrl root = rootOf(work);
        // Set to the opposite beforehand, so the check below shows that the click itself resets
        // it.
        window.sheets.setDiffStaged(true);
        section.button(QStringLiteral("Diff"))->click();
        QCOMPARE(window.sheets.diffRepo(), root);
        QCOMPARE(window.sheets.diffURL(), file);
        QVERIFY(!window.sheets.diffStaged()); // always the work tree's changes
        section.button(QStringLiteral("Blame"))->click();
        QCOMPARE(window.sheets.blameURL(), file);
        section.button(QStringLiteral("History"))->click();
        QCOMPARE(window.sheets.historyURL(), file);
        section.button(QStringLiteral("Staging"))->click();
        QCOMPARE(window.sheets.stagingRepo(), root);
        section.button(QStringLiteral("Commit…"))->click();
        QCOMPARE(window.sheets.commitRepo(), root);

        // Outside every repository: the placeholder and no buttons.
        const QString outside = tree.makeFile(QStringLiteral("loose.txt"), "l");
        // The same section goes from a repository to a loose file, so this also checks that the
        // earlier repository and its card are cleared away.
        window.show(QUrl::fromLocalFile(outside));
        QVERIFY(!section.repo());
        QVERIFY(!section.card()->isVisibleTo(&window.window));
        QVERIFY(section.findChild<InspectorEmptyState *>()->isVisibleTo(&window.window));
    }
};

PELK_TEST_CLASS(InspectorGitTest)

#include "InspectorGitTest.moc"
