#include "TestRegistry.h"
#include "TempTree.h"
#include "GitFixture.h"

#include "Git/GitService.h"
#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

// A program that leaves a marker when anything runs it, then passes its input through as a
// filter would.
QString markerProgram(const QString &folder, const QString &marker)
{
    const QString path = folder + QStringLiteral("/run-me.sh");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray("#!/bin/sh\nid > '" + QFile::encodeName(marker) + "'\ncat\n"));
    file.close();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

void appendRaw(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    file.write(text);
}

// Touches every tracked file, so that its recorded stat data no longer match, as in a
// repository just extracted or copied: git then reads (and filters) each file again.
void touchAll(const QString &folder)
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

// A stash entry whose commit carries a signature: listing stashes with log.showSignature
// runs the repository's gpg.program on it.
void addSignedStash(const GitRepo &repo)
{
    repo.write(QStringLiteral("a"), "changed\n");
    repo.git({QStringLiteral("stash"), QStringLiteral("-q")});
    QByteArray commit = repo.git({QStringLiteral("cat-file"), QStringLiteral("commit"), QStringLiteral("refs/stash")});
    const qsizetype split = commit.indexOf("\n\n");
    commit.insert(split, "\ngpgsig -----BEGIN PGP SIGNATURE-----\n \n iQEzBAABCAAdFiEE\n -----END PGP SIGNATURE-----");
    const QString file = repo.filePath(QStringLiteral(".git/signed-commit"));
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(commit);
    out.close();
    const QString hash = QString::fromLatin1(repo.git({QStringLiteral("hash-object"), QStringLiteral("-t"), QStringLiteral("commit"),
                                                       QStringLiteral("-w"), file}).trimmed());
    repo.git({QStringLiteral("update-ref"), QStringLiteral("-m"), QStringLiteral("signed"), QStringLiteral("refs/stash"), hash});
}

// Makes the repository name `program` in the way `kind` says; returns the work tree whose
// files the program would see.
QString configureProgram(const QString &kind, const GitRepo &repo, const QString &program, const TempTree &tree)
{
    QString filtered = repo.path(); // the work tree whose files the filter covers
    const auto attributes = [](const QString &folder, const QByteArray &driver) {
        appendRaw(folder + QStringLiteral("/.gitattributes"), "* filter=" + driver + "\n");
    };
    if (kind == QLatin1String("clean") || kind == QLatin1String("required")) {
        repo.git({QStringLiteral("config"), QStringLiteral("filter.x.clean"), program});
        if (kind == QLatin1String("required"))
            repo.git({QStringLiteral("config"), QStringLiteral("filter.x.required"), QStringLiteral("true")});
        attributes(filtered, "x");
    } else if (kind == QLatin1String("process")) {
        repo.git({QStringLiteral("config"), QStringLiteral("filter.x.process"), program});
        attributes(filtered, "x");
    } else if (kind == QLatin1String("dotted")) {
        repo.git({QStringLiteral("config"), QStringLiteral("filter.a.b.c.clean"), program});
        attributes(filtered, "a.b.c");
    } else if (kind == QLatin1String("raw")) {
        appendRaw(repo.filePath(QStringLiteral(".git/config")), QByteArray("[filter \"\xff\"]\n\tclean = " + QFile::encodeName(program) + "\n"));
        attributes(filtered, "\xff");
    } else if (kind == QLatin1String("fsmonitor")) {
        repo.git({QStringLiteral("config"), QStringLiteral("core.fsmonitor"), program});
    } else if (kind == QLatin1String("signature")) {
        addSignedStash(repo);
        repo.git({QStringLiteral("config"), QStringLiteral("log.showSignature"), QStringLiteral("true")});
        repo.git({QStringLiteral("config"), QStringLiteral("gpg.program"), program});
    } else {
        const GitRepo inner = GitRepo::withFirstCommit(tree.path(QStringLiteral("inner")));
        repo.git({QStringLiteral("-c"), QStringLiteral("protocol.file.allow=always"), QStringLiteral("submodule"), QStringLiteral("add"),
                  QStringLiteral("-q"), inner.path(), QStringLiteral("sub")});
        repo.commitAll(QStringLiteral("with a submodule"));
        // The repository asks for its submodules to be looked into, whatever git's default.
        repo.git({QStringLiteral("config"), QStringLiteral("submodule.sub.ignore"), QStringLiteral("none")});
        filtered = repo.filePath(QStringLiteral("sub"));
        repo.git({QStringLiteral("-C"), QStringLiteral("sub"), QStringLiteral("config"), QStringLiteral("filter.x.clean"), program});
        attributes(filtered, "x");
    }
    return filtered;
}

} // namespace

class GitUntrustedRepoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setGitIdentity(); }

    // What the application runs by itself (status polling, discovery) never runs a program
    // that the repository names; the repositories here run theirs under plain git.
    void repositoryProgramsNeverRunUnattended_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("clean filter") << QStringLiteral("clean");
        QTest::newRow("required clean filter") << QStringLiteral("required");
        QTest::newRow("process filter") << QStringLiteral("process");
        QTest::newRow("filter named with dots") << QStringLiteral("dotted");
        QTest::newRow("filter named with bytes that are not UTF-8") << QStringLiteral("raw");
        QTest::newRow("fsmonitor") << QStringLiteral("fsmonitor");
        QTest::newRow("signature checker") << QStringLiteral("signature");
        QTest::newRow("a submodule's own filter") << QStringLiteral("submodule");
    }
    void repositoryProgramsNeverRunUnattended()
    {
        QFETCH(QString, kind);
        TempTree tree;
        const QString marker = tree.path(QStringLiteral("marker"));
        const QString program = markerProgram(tree.root(), marker);
        const GitRepo repo = GitRepo::withFirstCommit(tree.path(QStringLiteral("repo")));
        repo.write(QStringLiteral("b"), "2\n");
        repo.commitAll(QStringLiteral("second"));
        const QString filtered = configureProgram(kind, repo, program, tree);
        touchAll(filtered);
        QVERIFY(!QFileInfo::exists(marker));

        GitService service;
        blockingWait(service.status(repo.url()));
        const auto info = blockingWait(service.discoverRepo(repo.url()));
        QVERIFY(info.has_value());
        QVERIFY2(!QFileInfo::exists(marker), "a program of the repository ran");

        // The repository really does run it under plain git.
        if (kind != QLatin1String("fsmonitor")) {
            const QStringList plain = kind == QLatin1String("signature")
                ? QStringList{QStringLiteral("stash"), QStringLiteral("list")}
                : QStringList{QStringLiteral("status"), QStringLiteral("--porcelain")};
            repo.git(plain, {}, true);
            QVERIFY(QFileInfo::exists(marker));
        }
    }

    // Staging a file whose name is not UTF-8 passes git the name's own bytes.
    void namesThatAreNotUtf8AreStagedAsTheyAre()
    {
        TempTree tree;
        const GitRepo repo = GitRepo::withFirstCommit(tree.path(QStringLiteral("repo")));
        const QByteArray name("caf\xe9 \xff.txt");
        const RawNamedFile file(repo.path(), name);
        QVERIFY(file.exists());
        const QString path = FileNameCodec::decode(QByteArray(QFile::encodeName(repo.path()) + '/' + name));
        GitService service;
        blockingWait(service.stage({FileNameCodec::fileUrl(path)}, repo.url()));
        const QByteArray staged = repo.git({QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("--name-only"), QStringLiteral("-z")});
        QCOMPARE(staged, name + '\0');
        blockingWait(service.unstage({FileNameCodec::fileUrl(path)}, repo.url()));
        QCOMPARE(repo.git({QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("--name-only")}), QByteArray());

        // The status listing's entry names the same file: staging it from there works too,
        // while its path is the one the file listing shows.
        const auto entries = blockingWait(service.status(repo.url()));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().url.toLocalFile(), file.shownPath());
        blockingWait(service.stage({entries.first().url}, repo.url()));
        QCOMPARE(repo.git({QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("--name-only"), QStringLiteral("-z")}), name + '\0');
    }

    // git printing far more than a call can need is ended, and the call fails.
    void outputPastTheCallsLimitFails()
    {
        FakeGit fake;
        const QString flood = fake.makeScript(QStringLiteral("flood"), "#!/bin/sh\nexec cat /dev/zero\n");
        TempTree tree;
        GitService service(flood);
        const auto error = failureOf(service.currentBranch(tree.url()));
        QVERIFY(error);
        QCOMPARE(error->kind(), GitError::Kind::commandFailed);
        QCOMPARE(error->exitCode(), -1);
        QVERIFY2(error->stderrText().contains(QStringLiteral("limit of 16 MiB")), qPrintable(error->stderrText()));
    }
};

PELK_TEST_CLASS(GitUntrustedRepoTest)
#include "GitUntrustedRepoTest.moc"
