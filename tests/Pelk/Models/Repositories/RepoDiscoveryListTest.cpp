#include "TestRegistry.h"
#include "DiscoveryFixture.h"

#include "Git/Discovery/RepoFolderURL.h"
#include "Platform/BlockingWait.h"
#include "Platform/JsonFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

QJsonObject cachedRecord(const QString &path, bool isManual)
{
    return QJsonObject{{"aheadCount", 1}, {"behindCount", 0}, {"isDirty", false}, {"isManual", isManual},
                       {"name", QDir(path).dirName()}, {"root", RepoFolderURL::text(RepoFolderURL::fromPath(path))},
                       {"stashCount", 0}};
}

void writeJson(const QString &path, const QJsonValue &value)
{
    JsonFile::write(path, value);
}

QJsonArray listFile(const QStringList &paths, const char *dateKey)
{
    QJsonArray array;
    for (const QString &path : paths)
        array.append(QJsonObject{{"url", RepoFolderURL::text(QUrl::fromLocalFile(path))}, {dateKey, "2024-05-06T07:08:09Z"}});
    return array;
}

QList<QUrl> folders(const DiscoveryRig &rig, const QStringList &relative)
{
    QList<QUrl> urls;
    for (const QString &path : relative)
        urls << rig.folder(path);
    return urls;
}

// A view that shows the discovery's list, as the sidebar and the settings pane do.
struct View
{
    explicit View(RepoDiscovery &discovery) : shown(discovery.repos())
    {
        QObject::connect(&discovery, &RepoDiscovery::reposChanged, &context, [this, &discovery] { shown = discovery.repos(); });
    }
    QStringList names() const
    {
        QStringList list;
        for (const DiscoveredRepo &repo : shown)
            list << repo.name;
        return list;
    }
    QObject context;
    QList<DiscoveredRepo> shown;
};

} // namespace

class RepoDiscoveryListTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The cached list shows at start, merged with the two lists and sorted; no scan runs and
    // nothing is written.
    void startsFromTheCache()
    {
        DiscoveryRig rig;
        const QString r = rig.tree.path(QStringLiteral("r"));
        const QJsonArray cache{cachedRecord(r + "/beta", true), cachedRecord(r + "/alpha", false),
                               cachedRecord(r + "/Alpha", false), cachedRecord(r + "/hiddenOnly", false),
                               cachedRecord(r + "/hiddenAndManual", false)};
        writeJson(rig.files().cache, cache);
        writeJson(rig.files().manual, listFile({r + "/hiddenAndManual"}, "addedAt"));
        writeJson(rig.files().hidden, listFile({r + "/hiddenOnly", r + "/hiddenAndManual"}, "hiddenAt"));
        const QByteArray before = readFile(rig.files().cache);

        rig.restart();
        QSignalSpy scans(rig.discovery.get(), &RepoDiscovery::scanStarted);
        QCOMPARE(rig.listed(), (QStringList{"r/alpha", "r/Alpha", "r/beta", "r/hiddenAndManual"}));
        QCOMPARE(rig.row("r/beta")->isManual, false);
        QCOMPARE(rig.row("r/beta")->aheadCount, 1);
        QCOMPARE(rig.row("r/hiddenAndManual")->isManual, true);
        QCOMPARE(rig.discovery->hiddenURLs(), folders(rig, {"r/hiddenOnly", "r/hiddenAndManual"}));
        rig.flush();
        QCOMPARE(readFile(rig.files().cache), before);
        QCOMPARE(scans.count(), 0);
    }

    // One record without "isManual" rejects the cache: the list starts empty, and the next
    // write replaces the file.
    void aBadCacheStartsEmpty()
    {
        DiscoveryRig rig;
        QJsonObject bad = cachedRecord(rig.tree.path("r/b"), false);
        bad.remove("isManual");
        writeJson(rig.files().cache, QJsonArray{cachedRecord(rig.tree.path("r/a"), false), bad});
        rig.restart();
        QVERIFY(rig.discovery->repos().isEmpty());
        rig.discovery->hideRepo(rig.folder("r/a"));
        rig.flush();
        QCOMPARE(readFile(rig.files().cache), QByteArray("[]"));
    }

    // Pins and hides are in their files at once and survive a restart; a folder without
    // ".git" is refused and nothing is written.
    void pinsAndHidesSurviveARestart()
    {
        DiscoveryRig rig;
        GitRepo::withFirstCommit(rig.tree.path("code/app"));
        rig.tree.makeFile("worktree/.git", "gitdir: /nowhere\n");
        rig.tree.makeDir("plain");

        QVERIFY(!blockingWait(rig.discovery->addManualRepo(rig.folder("plain"))));
        rig.flush();
        QVERIFY(!QFile::exists(rig.files().manual));
        QVERIFY(!QFile::exists(rig.files().cache));

        QVERIFY(blockingWait(rig.discovery->addManualRepo(QUrl::fromLocalFile(rig.tree.path("plain/../worktree")))));
        QVERIFY(blockingWait(rig.discovery->addManualRepo(rig.folder("code/app"))));
        QCOMPARE(rig.listed(), (QStringList{"code/app", "worktree"}));
        const DiscoveredRepo app = *rig.row("code/app");
        QCOMPARE(app.branch, std::optional<QString>("main"));
        QVERIFY(app.isManual);
        QCOMPARE(app.lastStatusUpdate, std::optional<QDateTime>(rig.clock->now()));
        // A folder git cannot read still lists, with no status.
        QCOMPARE(rig.row("worktree")->branch, std::nullopt);
        QVERIFY(rig.row("worktree")->lastStatusUpdate.has_value());

        rig.discovery->hideRepo(rig.folder("elsewhere/old"));
        rig.restart();
        QCOMPARE(rig.listed(), (QStringList{"code/app", "worktree"}));
        QCOMPARE(*rig.row("code/app"), app);
        QCOMPARE(rig.discovery->hiddenURLs(), folders(rig, {"elsewhere/old"}));
        const QJsonArray manual = QJsonDocument::fromJson(readFile(rig.files().manual)).array();
        QCOMPARE(manual.at(0).toObject().value("url").toString(), RepoFolderURL::text(rig.folder("worktree")));
    }

    // Hiding takes the row away at once and writes the cache; pinning a hidden repository
    // unhides it and shows it with its status.
    void hideThenPin()
    {
        DiscoveryRig rig({"code"});
        GitRepo::withFirstCommit(rig.tree.path("code/app"));
        GitRepo::withFirstCommit(rig.tree.path("code/lib"));
        blockingWait(rig.discovery->refresh(false));
        QCOMPARE(rig.listed(), (QStringList{"code/app", "code/lib"}));

        rig.discovery->hideRepo(QUrl::fromLocalFile(rig.tree.path("code/./app")));
        QCOMPARE(rig.listed(), QStringList{"code/lib"});
        QCOMPARE(rig.discovery->hiddenURLs(), folders(rig, {"code/app"}));
        rig.flush();
        QCOMPARE(QJsonDocument::fromJson(readFile(rig.files().cache)).array().size(), 1);
        blockingWait(rig.discovery->refresh(false));
        QCOMPARE(rig.listed(), QStringList{"code/lib"});

        QVERIFY(blockingWait(rig.discovery->addManualRepo(rig.folder("code/app"))));
        QCOMPARE(rig.listed(), (QStringList{"code/app", "code/lib"}));
        QVERIFY(rig.discovery->hiddenURLs().isEmpty());
        QCOMPARE(rig.row("code/app")->branch, std::optional<QString>("main"));
        QVERIFY(rig.row("code/app")->isManual);
    }

    // Unpinned, a repository under a scanned root stays (unpinned); one outside every root
    // goes. "code2" is not under the root "code".
    void unpinning()
    {
        DiscoveryRig rig({"code"});
        GitRepo::withFirstCommit(rig.tree.path("code/r"));
        GitRepo::withFirstCommit(rig.tree.path("code2/r2"));
        QVERIFY(blockingWait(rig.discovery->addManualRepo(rig.folder("code/r"))));
        QVERIFY(blockingWait(rig.discovery->addManualRepo(rig.folder("code2/r2"))));
        blockingWait(rig.discovery->refresh(false));
        QCOMPARE(rig.listed(), (QStringList{"code/r", "code2/r2"}));

        rig.discovery->removeManualRepo(rig.folder("code/r"));
        rig.discovery->removeManualRepo(rig.folder("code2/r2"));
        QCOMPARE(rig.listed(), QStringList{"code/r"});
        QVERIFY(!rig.row("code/r")->isManual);
        rig.flush();
        QCOMPARE(readFile(rig.files().manual), QByteArray("[]"));
        QCOMPARE(QJsonDocument::fromJson(readFile(rig.files().cache)).array().size(), 1);
    }

    // The list empties at once and its file goes; a scan the user sees runs and writes it again.
    void resetCache()
    {
        DiscoveryRig rig({"code"});
        GitRepo::withFirstCommit(rig.tree.path("code/r"));
        blockingWait(rig.discovery->refresh(false));
        rig.flush();
        QVERIFY(QFile::exists(rig.files().cache));

        QSignalSpy scanning(rig.discovery.get(), &RepoDiscovery::isScanningChanged);
        QCoro::Task<> reset = rig.discovery->resetCache();
        QVERIFY(rig.discovery->repos().isEmpty());
        QVERIFY(rig.discovery->isScanning());
        rig.flush();
        QVERIFY(!QFile::exists(rig.files().cache));

        blockingWait(std::move(reset));
        QVERIFY(!rig.discovery->isScanning());
        QCOMPARE(scanning.count(), 2);
        QCOMPARE(rig.listed(), QStringList{"code/r"});
        rig.flush();
        QVERIFY(QFile::exists(rig.files().cache));
    }

    // Every view shows the one instance: a change made in one shows in the other at once,
    // and each change lands in the files, so none is lost to another's stale copy.
    void viewsShareOneList()
    {
        DiscoveryRig rig({"code"});
        GitRepo::withFirstCommit(rig.tree.path("code/a"));
        GitRepo::withFirstCommit(rig.tree.path("code/b"));
        GitRepo::withFirstCommit(rig.tree.path("other/c"));
        blockingWait(rig.discovery->refresh(false));
        View sidebar(*rig.discovery);
        View settings(*rig.discovery);
        QCOMPARE(sidebar.names(), (QStringList{"a", "b"}));

        rig.discovery->hideRepo(sidebar.shown.first().root);
        QCOMPARE(settings.names(), QStringList{"b"});
        QCOMPARE(sidebar.names(), QStringList{"b"});
        QVERIFY(blockingWait(rig.discovery->addManualRepo(rig.folder("other/c"))));
        rig.discovery->hideRepo(settings.shown.first().root);
        QCOMPARE(sidebar.names(), QStringList{"c"});

        rig.restart();
        QCOMPARE(rig.listed(), QStringList{"other/c"});
        QCOMPARE(rig.discovery->hiddenURLs(), folders(rig, {"code/a", "code/b"}));
        blockingWait(rig.discovery->refresh(false));
        QCOMPARE(rig.listed(), QStringList{"other/c"});
        QVERIFY(rig.row("other/c")->isManual);
    }
};

PELK_TEST_CLASS(RepoDiscoveryListTest)
#include "RepoDiscoveryListTest.moc"
