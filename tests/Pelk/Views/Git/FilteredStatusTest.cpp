// A file git reads through a filter of the repository's (a pointer in the index with the
// content in the work tree, as large-file storage keeps it; carriage returns the filter
// strips) whose index entry no longer matches its stat (touched, a copy of the checkout):
// git, running the filter, finds it unchanged and says nothing, while a read, which runs no
// filter, sees bytes other than the index's. Pelk runs none of the repository's programs while
// only looking, so it claims no change: the file is possibly unchanged, naming its filter, in
// the status, the badges, the staging sheet and the repository's dirtiness, until the user
// stages it (git add runs the filter and refreshes the index).
#include "TestRegistry.h"
#include "TempTree.h"
#include "../../../PelkCore/Git/GitFixture.h"

#include "Git/GitService.h"
#include "Platform/BlockingWait.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/FileViews/GitBadgeStyle.h"
#include "Views/Git/StagingFilesModel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

void executable(const QString &path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The file's times set so many seconds back: well before the index is written, so that git
// trusts the times it records for it (a file changed in the second the index is written stays
// to be looked at again).
void setTimes(const QString &path, int secondsAgo)
{
    const struct timespec earlier[2] = {{::time(nullptr) - secondsAgo, 0}, {::time(nullptr) - secondsAgo, 0}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), earlier, 0) == 0);
}

// Its times changed: git's index entry no longer vouches for it.
void touch(const QString &path)
{
    setTimes(path, 100);
}

struct FilteredRepo
{
    TempTree tree;
    QString ranLog = tree.path("filters-ran");
    GitRepo repo = GitRepo::withFirstCommit(tree.path("repo"));

    FilteredRepo()
    {
        const QByteArray store = QFile::encodeName(tree.path("store"));
        const QByteArray log = QFile::encodeName(ranLog);
        const auto script = [this](const QString &name, const QByteArray &body) {
            const QString path = tree.makeFile(QStringLiteral("bin/") + name, "#!/bin/sh\n" + body);
            executable(path);
            return path;
        };
        // The content kept aside by its hash, a pointer to it in the index; every run noted.
        const QString clean = script("pointer-clean", "echo clean >> '" + log + "'\nmkdir -p '" + store + "'\ntmp='" + store
                                                          + "/incoming.'$$\ncat > \"$tmp\"\n"
                                                            "oid=$(sha256sum < \"$tmp\" | cut -d' ' -f1)\n"
                                                            "mv \"$tmp\" '" + store + "'/\"$oid\"\n"
                                                            "printf 'version 1\\noid sha256:%s\\n' \"$oid\"\n");
        const QString smudge = script("pointer-smudge", "echo smudge >> '" + log + "'\noid=$(sed -n 's/^oid sha256://p')\nexec cat '"
                                                            + store + "'/\"$oid\"\n");
        const QString stripCR = script("strip-cr", "echo strip >> '" + log + "'\nexec tr -d '\\r'\n");
        repo.git({"config", "filter.big.clean", clean});
        repo.git({"config", "filter.big.smudge", smudge});
        repo.git({"config", "filter.crlf.clean", stripCR});
        repo.git({"config", "filter.crlf.smudge", "cat"});
        repo.write(".gitattributes", "*.bin filter=big\ncrlf.txt filter=crlf\n");
        repo.write("big.bin", "a large picture\n");
        repo.write("crlf.txt", "one\r\ntwo\r\n");
        repo.write("plain.txt", "plain\n");
        repo.git({"add", "."});
        repo.git({"commit", "-q", "-m", "filtered files"});
        // Every file clean as git sees it, its times recorded in the index.
        for (const char *name : {".gitattributes", "a", "big.bin", "crlf.txt", "plain.txt"})
            setTimes(repo.filePath(QString::fromLatin1(name)), 200);
        QCOMPARE(repo.git({"status", "--porcelain"}), QByteArray());
        QFile::remove(ranLog);
    }

    bool filtersRan() const { return QFile::exists(ranLog); }
};

const GitFileEntry *entryFor(const QList<GitFileEntry> &entries, const QUrl &url)
{
    const auto found = std::find_if(entries.cbegin(), entries.cend(), [&url](const GitFileEntry &entry) { return entry.url == url; });
    return found == entries.cend() ? nullptr : &*found;
}

} // namespace

class FilteredStatusTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setGitIdentity(); }

    void filteredFilesArePossiblyUnchanged_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("touched") << "touch";
        QTest::newRow("a copy of the checkout") << "copy";
    }
    void filteredFilesArePossiblyUnchanged()
    {
        QFETCH(QString, how);
        FilteredRepo fx;
        GitRepo repo = fx.repo;
        if (how == QLatin1String("copy")) {
            // cp -a keeps the times; the inodes, which the index also records, are new.
            QCOMPARE(runTool(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), fx.repo.path(), fx.tree.path("copy")}), 0);
            repo = GitRepo::existing(fx.tree.path("copy"));
        } else {
            for (const char *name : {"big.bin", "crlf.txt", "plain.txt"})
                touch(repo.filePath(QString::fromLatin1(name)));
        }
        GitService git(realGit());
        const std::optional<GitService::RepoSnapshot> snapshot = git.snapshotSync(repo.url());
        QVERIFY(snapshot);
        const QList<GitFileEntry> byPath = git.statusSync(repo.url(), false);
        QVERIFY2(!fx.filtersRan(), "a read ran a filter of the repository's");

        for (const QList<GitFileEntry> &entries : {snapshot->entries, byPath}) {
            QCOMPARE(entries.size(), 2); // the plain file is git's own to refresh
            const std::pair<const char *, const char *> filtered[] = {{"big.bin", "big"}, {"crlf.txt", "crlf"}};
            for (const auto &[name, driver] : filtered) {
                const GitFileEntry *entry = entryFor(entries, repo.url(QString::fromLatin1(name)));
                QVERIFY2(entry, name);
                QCOMPARE(entry->indexStatus, GitFileStatus::unmodified);
                QCOMPARE(entry->workTreeStatus, GitFileStatus::unmodified);
                QCOMPARE(entry->unverifiedFilter, QString::fromLatin1(driver));
            }
        }
        QVERIFY(!snapshot->info.isDirty);

        // The file list's badge and the staging sheet's row say what is known.
        const GitRowBadge badge = GitRowBadge::of(*entryFor(snapshot->entries, repo.url("big.bin")), true, false);
        QCOMPARE(badge.kind, GitRowBadge::Kind::lettered);
        QCOMPARE(badge.toolTip(), QStringLiteral("Git: possibly unchanged (read through the filter \u201Cbig\u201D)"));
        QCOMPARE(GitBadgeStyle::tintOf(badge, QApplication::palette()), PelkColor::secondary(QApplication::palette()));
        StagingFilesModel model(repo.url(), QApplication::font());
        model.setEntries(byPath);
        QCOMPARE(model.staged().size(), 0);
        QCOMPARE(model.unstaged().size(), 2);
        const QModelIndex row = model.index(model.rowsOf(repo.url("crlf.txt")).value(0));
        QCOMPARE(row.data().toString(), QStringLiteral("crlf.txt"));
        QCOMPARE(row.data(StagingFilesModel::StatusRole).toInt(), int(GitFileStatus::unmodified));
        QCOMPARE(row.data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("Not staged, possibly unchanged: git reads it through the filter \u201Ccrlf\u201D, which only staging runs"));

        // git, which runs the filters, agrees that nothing changed.
        QCOMPARE(repo.git({"status", "--porcelain"}), QByteArray());
    }

    // Staging the file has git read it through its filter, as git add does: the index is
    // refreshed, and the file is no longer listed at all.
    void stagingRefreshesTheIndex()
    {
        FilteredRepo fx;
        touch(fx.repo.filePath("big.bin"));
        GitService git(realGit());
        QCOMPARE(git.statusSync(fx.repo.url()).size(), 1);
        blockingWait(git.stage({fx.repo.url("big.bin")}, fx.repo.url()));
        QVERIFY(fx.filtersRan()); // the user acted
        QVERIFY(git.statusSync(fx.repo.url()).isEmpty());
        QVERIFY(!git.snapshotSync(fx.repo.url())->info.isDirty);
    }

    // A change git would see through the filter is still only possibly one: Pelk cannot tell
    // without running it. A file under no filter is modified as ever.
    void changesStayUnclaimedUnderAFilterOnly()
    {
        FilteredRepo fx;
        fx.repo.write("big.bin", "another picture\n");
        fx.repo.write("plain.txt", "changed\n");
        GitService git(realGit());
        const QList<GitFileEntry> entries = git.statusSync(fx.repo.url());
        QVERIFY(!fx.filtersRan());
        QCOMPARE(entryFor(entries, fx.repo.url("big.bin"))->unverifiedFilter, QStringLiteral("big"));
        QCOMPARE(entryFor(entries, fx.repo.url("plain.txt"))->workTreeStatus, GitFileStatus::modified);
        QVERIFY(entryFor(entries, fx.repo.url("plain.txt"))->unverifiedFilter.isEmpty());
        QVERIFY(git.snapshotSync(fx.repo.url())->info.isDirty);
    }
};

PELK_TEST_CLASS(FilteredStatusTest)
#include "FilteredStatusTest.moc"
