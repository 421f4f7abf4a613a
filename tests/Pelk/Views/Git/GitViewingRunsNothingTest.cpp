// Looking at a repository runs none of its programs. The repository here is the user's own
// (unpacked from an archive, so safe.directory does not protect it) and names a program in
// every way git knows: an fsmonitor hook (through an includeIf), a clean filter and a process
// filter, a signature checker with log.showSignature on, a forged signature on its last
// commit and on its stash, and, as a partial clone, two promisor remotes that a missing blob
// would be fetched from: one through the upload-pack program it names, one through the ssh
// command the user's configuration would use. Each viewing surface is opened on it in turn;
// none may run one, and where a missing blob is needed the surface says why it shows nothing.
#include "TestRegistry.h"
#include "TempTree.h"
#include "../../../PelkCore/Git/GitFixture.h"

#include "Git/GitParsers.h"
#include "Git/GitService.h"
#include "Platform/BlockingWait.h"
#include "Views/Git/BlameView.h"
#include "Views/Git/BranchPicker.h"
#include "Views/Git/CommitDetailView.h"
#include "Views/Git/DiffView.h"
#include "Views/Git/HistoryView.h"
#include "Views/Git/StagingView.h"
#include "Views/Git/StashSheet.h"
#include "Views/Sheets/ListSheetParts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

// A program that records its own name in the marker folder when anything runs it, then passes
// its input through as a filter would (or, as an fsmonitor hook, answers that it knows nothing).
QString markerProgram(const QString &folder, const QString &markers, const QString &name, bool filter = true)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\necho ran > '" + QFile::encodeName(markers + QLatin1Char('/') + name) + "'\n"
               + (filter ? "cat\n" : "exit 1\n"));
    file.close();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

void writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// Rewrites every file of the work tree with the same bytes, as an archive tool does: git then
// reads (and would filter) each of them again.
void touchWorkTree(const QString &folder)
{
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        const QByteArray contents = file.readAll();
        file.resize(0);
        file.write(contents);
    }
}

// The commit `ref` names, made again with a signature header that no key made.
QString withForgedSignature(const GitRepo &repo, const QString &ref)
{
    QByteArray commit = repo.git({"cat-file", "commit", ref});
    const qsizetype split = commit.indexOf("\n\n");
    commit.insert(split, "\ngpgsig -----BEGIN PGP SIGNATURE-----\n \n iQEzBAABCAAdFiEE\n -----END PGP SIGNATURE-----");
    const QString file = repo.filePath(".git/forged");
    writeFile(file, commit);
    return QString::fromLatin1(repo.git({"hash-object", "-t", "commit", "-w", file}).trimmed());
}

struct HostileRepo
{
    TempTree tree;
    QString markers = tree.path("markers");
    GitRepo repo{tree.path("repo")};
    GitCommit head;

    HostileRepo()
    {
        QDir().mkpath(markers);
        repo.write("notes.txt", "one\ntwo\nthree\n");
        repo.write("readme.md", "# title\n");
        repo.write("old.txt", "kept\n");
        repo.write("lazy.txt", "left on the remote\n");
        repo.commitAll("first");
        repo.write("notes.txt", "one\nTWO\nthree\n");
        repo.write("lazy.txt", "fetched with the clone\n");
        repo.commitAll("second");
        // A stash, signed the same way.
        repo.write("old.txt", "stashed\n");
        repo.git({"stash", "-q"});
        const QString signedStash = withForgedSignature(repo, "refs/stash");
        repo.git({"update-ref", "-d", "refs/stash"});
        repo.git({"update-ref", "--create-reflog", "-m", "On main: signed", "refs/stash", signedStash});
        repo.git({"update-ref", "refs/heads/main", withForgedSignature(repo, "HEAD")});
        repo.git({"reset", "-q", "--hard"});

        // Every program the repository can name.
        const QString scripts = tree.path("scripts");
        QDir().mkpath(scripts);
        repo.git({"config", "filter.proc.process", markerProgram(scripts, markers, "process-filter")});
        repo.git({"config", "filter.cln.clean", markerProgram(scripts, markers, "clean-filter")});
        repo.git({"config", "filter.cln.smudge", markerProgram(scripts, markers, "smudge-filter")});
        repo.git({"config", "log.showSignature", "true"});
        repo.git({"config", "gpg.program", markerProgram(scripts, markers, "gpg")});
        const QString included = repo.filePath(".git/more.config");
        writeFile(included, "[core]\n\tfsmonitor = " + QFile::encodeName(markerProgram(scripts, markers, "fsmonitor", false)) + "\n");
        repo.git({"config", "includeIf.gitdir:" + repo.path() + "/.git.path", included});
        repo.write(".git/info/attributes", "*.txt filter=proc\n*.md filter=cln\n");

        // A partial clone whose first version of lazy.txt stayed on its promisor remotes.
        const QString upstream = tree.path("upstream");
        QDir().mkpath(upstream);
        repo.git({"config", "core.repositoryformatversion", "1"});
        repo.git({"config", "extensions.partialClone", "origin"});
        repo.git({"config", "remote.origin.url", upstream});
        repo.git({"config", "remote.origin.promisor", "true"});
        repo.git({"config", "remote.origin.uploadpack", markerProgram(scripts, markers, "upload-pack", false)});
        repo.git({"config", "remote.mirror.url", "ssh://example.invalid/repo.git"});
        repo.git({"config", "remote.mirror.promisor", "true"});
        repo.git({"config", "core.sshCommand", markerProgram(scripts, markers, "ssh-command", false)});
        // Both transports opened again by name, which outranks a plain protocol.allow=never.
        repo.git({"config", "protocol.file.allow", "always"});
        repo.git({"config", "protocol.ssh.allow", "always"});
        dropObject("HEAD~1:lazy.txt");

        // Changes to look at, in the work tree and in the index, on files read again.
        repo.write("notes.txt", "one\nTWO\nthree\nfour\n");
        repo.write("readme.md", "# title\n\nmore\n");
        repo.git({"-c", "filter.proc.process=", "-c", "filter.cln.clean=", "add", "readme.md"});
        touchWorkTree(repo.path());
        QDir(markers).removeRecursively();
        QDir().mkpath(markers);

        const QList<GitCommit> log = GitParsers::parseLog(QString::fromUtf8(repo.git(
            {"-c", "log.showSignature=false", "log", "-1", "--pretty=format:%H%x1F%an%x1F%aI%x1F%s%x1F%b%x1E"})));
        if (!log.isEmpty())
            head = log.first();
    }

    QStringList ran() const { return QDir(markers).entryList(QDir::Files); }

    // Removes the object `name` names from the object store, as a partial clone leaves it out.
    void dropObject(const QString &name) const
    {
        const QString id = QString::fromLatin1(repo.git({"rev-parse", name}).trimmed());
        QVERIFY(QFile::remove(repo.filePath(".git/objects/" + id.left(2) + "/" + id.mid(2))));
    }
};

} // namespace

class GitViewingRunsNothingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setGitIdentity(); }

    void viewingSurfaces_data()
    {
        QTest::addColumn<QString>("surface");
        for (const char *surface : {"status and discovery", "history", "a file's last commit", "commit details", "diff sheet",
                                    "staged diff sheet", "inline blame", "blame sheet", "staging sheet", "branch picker",
                                    "stash sheet", "commit details of a missing blob", "blame of a missing blob",
                                    "diff sheet of a missing blob", "staging sheet of a missing blob", "diff sheet's note on filtered files"})
            QTest::newRow(surface) << QString::fromLatin1(surface);
    }
    void viewingSurfaces()
    {
        QFETCH(QString, surface);
        HostileRepo fx;
        QVERIFY(!fx.head.sha.isEmpty());
        QVERIFY(fx.ran().isEmpty());
        const QUrl root = fx.repo.url();
        const QUrl notes = fx.repo.url("notes.txt");
        GitService &git = GitService::shared();
        const QString notInClone = QStringLiteral("A version of “lazy.txt” is not in this clone, and Pelk fetches nothing just to show it.");

        if (surface == QLatin1String("status and discovery")) {
            const auto snapshot = blockingWait(git.snapshot(root));
            QVERIFY(snapshot && snapshot->info.isDirty && snapshot->info.stashCount == 1);
            QVERIFY(!blockingWait(git.status(root)).isEmpty());
        } else if (surface == QLatin1String("history")) {
            HistoryView view(root);
            blockingWait(view.load());
            QCOMPARE(view.commits().size(), 2);
        } else if (surface == QLatin1String("a file's last commit")) {
            // What Get Info and the inspector ask.
            QCOMPARE(blockingWait(git.log(notes, root, 1)).size(), 1);
            QCOMPARE(blockingWait(git.commitSubjects({fx.head.sha}, root)).value(fx.head.sha), QStringLiteral("second"));
        } else if (surface == QLatin1String("commit details")) {
            CommitDetailView view(root, fx.head);
            blockingWait(view.loadFiles());
            QCOMPARE(view.changedFiles(), (QStringList{QStringLiteral("lazy.txt"), QStringLiteral("notes.txt")}));
            view.selectFile(QStringLiteral("notes.txt"));
            QTRY_VERIFY(!view.isLoadingDiff());
            QVERIFY(view.diffText().contains("+TWO"));
        } else if (surface == QLatin1String("commit details of a missing blob")) {
            CommitDetailView view(root, fx.head);
            blockingWait(view.loadFiles());
            view.selectFile(QStringLiteral("lazy.txt"));
            QTRY_VERIFY(!view.isLoadingDiff());
            QCOMPARE(view.diffArea(), CommitDetailView::DiffArea::noDiff);
            QCOMPARE(view.diffUnavailable().value_or(QString()), notInClone);
            QCOMPARE(view.noDiffState()->description(), notInClone);
        } else if (surface == QLatin1String("blame of a missing blob")) {
            BlameView view(fx.repo.url("lazy.txt"), root);
            blockingWait(view.load());
            QCOMPARE(view.error().value_or(QString()), notInClone);
        } else if (surface == QLatin1String("diff sheet of a missing blob")
                   || surface == QLatin1String("staging sheet of a missing blob")) {
            // The version in the index is missing too, and the work tree's differs from it.
            fx.dropObject("HEAD:lazy.txt");
            fx.repo.write("lazy.txt", "changed here\n");
            if (surface.startsWith(QLatin1String("diff"))) {
                DiffView view(root, fx.repo.url("lazy.txt"), false);
                blockingWait(view.load());
                QCOMPARE(view.error().value_or(QString()), notInClone);
            } else {
                StagingView view(root);
                blockingWait(view.load());
                QSignalSpy diffed(&view, &StagingView::diffLoadFinished);
                view.setSelection(fx.repo.url("lazy.txt"));
                QVERIFY(diffed.wait(20000));
                QCOMPARE(view.diffArea(), StagingView::DiffArea::noDiff);
                QCOMPARE(view.diffUnavailable().value_or(QString()), notInClone);
                QCOMPARE(view.noDiffState()->description(), notInClone);
            }
        } else if (surface == QLatin1String("diff sheet") || surface == QLatin1String("staged diff sheet")) {
            const bool staged = surface.startsWith(QLatin1String("staged"));
            DiffView view(root, std::nullopt, staged);
            blockingWait(view.load());
            QVERIFY2(view.raw().contains(staged ? "+more" : "+four"), view.raw().constData());
        } else if (surface == QLatin1String("diff sheet's note on filtered files")) {
            // Which files git reads through a filter is asked of the attributes alone.
            DiffView view(root, std::nullopt, false);
            blockingWait(view.load());
            QTRY_VERIFY(view.filterNote());
            QCOMPARE(*view.filterNote(), QStringLiteral("“notes.txt” is shown as it lies in the working tree: git reads it through "
                                                        "the filter “proc” and compares and stages what that gives."));
        } else if (surface == QLatin1String("inline blame")) {
            DiffView view(root, notes, false);
            blockingWait(view.load());
            view.setShowBlame(true);
            QTRY_VERIFY(!view.blameLoading());
            QVERIFY(!view.blameByNewLine().isEmpty());
        } else if (surface == QLatin1String("blame sheet")) {
            BlameView view(notes, root);
            blockingWait(view.load());
            QVERIFY(!view.isLoading());
        } else if (surface == QLatin1String("staging sheet")) {
            StagingView view(root);
            blockingWait(view.load());
            blockingWait(view.loadDiff(notes));
            QVERIFY(!view.diffText().isEmpty());
        } else if (surface == QLatin1String("branch picker")) {
            BranchPicker picker(root, {});
            blockingWait(picker.load());
            QVERIFY(!picker.error());
        } else if (surface == QLatin1String("stash sheet")) {
            StashSheet sheet(root);
            blockingWait(sheet.load());
            QCOMPARE(sheet.entries().size(), 1);
        }
        QVERIFY2(fx.ran().isEmpty(), qPrintable(QStringLiteral("ran: ") + fx.ran().join(QStringLiteral(", "))));
    }

    // The repository really does run every one of them under plain git, so the surfaces above
    // would have run them too without the guard.
    void plainGitRunsThem()
    {
        HostileRepo fx;
        fx.repo.git({"status", "--porcelain"}, {}, true);
        fx.repo.git({"log", "-1"}, {}, true);
        fx.repo.git({"blame", "lazy.txt"}, {}, true);
        QStringList ran = fx.ran();
        ran.sort();
        QCOMPARE(ran, (QStringList{QStringLiteral("clean-filter"), QStringLiteral("fsmonitor"), QStringLiteral("gpg"),
                                   QStringLiteral("process-filter"), QStringLiteral("ssh-command"), QStringLiteral("upload-pack")}));
    }

    // The guard's finding is kept while the configuration stays as it was: a status poll costs
    // one git run, not two, and so does one after the index was written (a lock file made and
    // renamed in ".git"). A filter added later is found and kept from running all the same.
    void guardIsKeptUntilTheConfigurationChanges()
    {
        HostileRepo fx;
        GitService git;
        blockingWait(git.status(fx.repo.url()));
        blockingWait(git.status(fx.repo.url()));
        QCOMPARE(git.guardProbes(), 1);
        const QStringList unguarded{"-c", "filter.proc.process=", "-c", "filter.cln.clean=", "-c", "core.fsmonitor="};
        fx.repo.git(unguarded + QStringList{"add", "notes.txt"});
        blockingWait(git.status(fx.repo.url()));
        fx.repo.git(unguarded + QStringList{"reset", "-q"});
        blockingWait(git.status(fx.repo.url()));
        QCOMPARE(git.guardProbes(), 1);

        fx.repo.write("late.dat", "late\n");
        fx.repo.git({"config", "filter.late.clean", markerProgram(fx.tree.path("scripts"), fx.markers, "late-filter")});
        fx.repo.write(".git/info/attributes", "*.dat filter=late\n");
        touchWorkTree(fx.repo.path());
        blockingWait(git.status(fx.repo.url()));
        QCOMPARE(git.guardProbes(), 2);
        QVERIFY2(fx.ran().isEmpty(), qPrintable(fx.ran().join(QStringLiteral(", "))));
    }
};

PELK_TEST_CLASS(GitViewingRunsNothingTest)
#include "GitViewingRunsNothingTest.moc"
